#pragma once
// The status window: the member says whether they wish to play (対局希望) or
// refuse games (対局拒否). While playing, both choices are disabled.
#include <QWidget>

#include <cstdint>

class QPushButton;
class QRadioButton;

namespace lobby {

class Lobby;

class TChangeST : public QWidget {
    Q_OBJECT
public:
    explicit TChangeST(Lobby& lobby);

    // Opens the window for the own status: 6 (対局拒否 checked), 7 (対局希望
    // checked), 9 (both disabled); any other status does nothing. Returns
    // whether the window was opened.
    bool openFor(std::int32_t ownStatus);

    QRadioButton* wishButton() const { return wish_; }
    QRadioButton* refuseButton() const { return refuse_; }
    QPushButton* setButton() const { return setButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    Lobby& lobby_;
    QRadioButton* wish_;
    QRadioButton* refuse_;
    QPushButton* setButton_;
    QPushButton* cancelButton_;
};

}  // namespace lobby
