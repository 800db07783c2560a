#pragma once
// The new-game dialog `TForm3` ("新規"): board size, player names and handicap
// of a new record. 決定 accepts; the main window starts the record.
#include <QDialog>

#include "go/gamechoice.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace goui {

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    // Presets the size (9, 13, anything else 19) and the handicap entry oki - 1.
    void prepare(int goban, int oki);
    int lines() const;
    int handicap() const;  // 0, 2 .. 9
    QString blackName() const;
    QString whiteName() const;

    QRadioButton* sizeButton(int lines) const;
    QLineEdit* blackField() const { return black_; }
    QLineEdit* whiteField() const { return white_; }
    QComboBox* handicapList() const { return handicap_; }
    QPushButton* decideButton() const { return decide_; }

private:
    BoardSizeGroup* sizes_;
    QLineEdit* black_;
    QLineEdit* white_;
    HandicapList* handicap_;
    QPushButton* decide_;
};

}  // namespace goui
