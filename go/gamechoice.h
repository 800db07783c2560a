#pragma once
// The two choices the settings dialog and the new-game dialog share: the board
// size (路盤: 9, 13 or 19 lines) and the handicap list (なし, ２子 .. ９子).
#include <QComboBox>
#include <QGroupBox>

class QRadioButton;

namespace goui {

class BoardSizeGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit BoardSizeGroup(QWidget* parent = nullptr);
    // The button of 9 or 13 lines; any other count is 19.
    QRadioButton* button(int lines) const;
    void setLines(int lines);
    int lines() const;

private:
    QRadioButton* size9_;
    QRadioButton* size13_;
    QRadioButton* size19_;
};

class HandicapList : public QComboBox {
    Q_OBJECT
public:
    explicit HandicapList(QWidget* parent = nullptr);
    // Entry oki - 1, entry 0 (なし) for fewer than two stones.
    void setHandicap(int oki);
    // 0 for なし, else entry + 1.
    int handicap() const;
};

}  // namespace goui
