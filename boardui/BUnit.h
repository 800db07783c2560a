#pragma once
// The player panel of Black (Go) or of the first player (Shogi).
#include "boardui/playerpanel.h"

namespace boardui {

class TFormBPanel : public PlayerPanel {
    Q_OBJECT
public:
    // Pictures "Img/BPanelL.bmp" (full) and "Img/BPanelS.bmp" (compact) below
    // `programFolder`; design texts "黒 ： ---" (Go) or "先手 ： ---" (Shogi).
    TFormBPanel(BoardGame game, const QString& programFolder, QWidget* parent = nullptr);
};

}  // namespace boardui
