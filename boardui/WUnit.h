#pragma once
// The player panel of White (Go) or of the second player (Shogi).
#include "boardui/playerpanel.h"

namespace boardui {

class TFormWPanel : public PlayerPanel {
    Q_OBJECT
public:
    // Pictures "Img/WPanelL.bmp" and "Img/WPanelS.bmp"; design texts
    // "白 ： ---" (Go) or "後手 ： ---" (Shogi).
    TFormWPanel(BoardGame game, const QString& programFolder, QWidget* parent = nullptr);

protected:
    // The White panel goes back to its saved position whenever it is shown.
    void showEvent(QShowEvent* event) override;
};

}  // namespace boardui
