#pragma once
// The record-mode selection window: starts the Go or the Shogi board program on
// its own, to view and edit records, and closes.
#include <QWidget>

namespace lobby {

class Lobby;
class THButton;

class TKifuSeleForm : public QWidget {
    Q_OBJECT
public:
    explicit TKifuSeleForm(Lobby& lobby);

    THButton* goButton() const { return goButton_; }
    THButton* shogiButton() const { return shogiButton_; }

private:
    Lobby& lobby_;
    THButton* goButton_;
    THButton* shogiButton_;
};

}  // namespace lobby
