#pragma once
// The new-game window (新規): the two player names and the handicap.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace darido {

// The handicap list of the new-game and settings windows: every handicap but
// 飛香落ち, each with its index in the full handicap table.
void fillHandicapList(QComboBox* list, int current);
// Index in the full handicap table of the list's chosen entry.
int chosenHandicap(const QComboBox* list);

struct NewGameChoice {
    int handicap = 0;
    QString blackName, whiteName;
    QString blackLabel, whiteLabel;
};

class TfrmNew : public QDialog {
    Q_OBJECT
public:
    TfrmNew(const QString& blackLabel, const QString& whiteLabel, const QString& blackName,
            const QString& whiteName, int handicap, QWidget* parent = nullptr);

    QComboBox* handicapList() const { return list_; }
    QLineEdit* blackEdit() const { return black_; }
    QLineEdit* whiteEdit() const { return white_; }
    QLabel* blackLabel() const { return blackLabel_; }
    QLabel* whiteLabel() const { return whiteLabel_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void chosen(const darido::NewGameChoice& choice);

private:
    void relabel();

    QLabel* blackLabel_;
    QLabel* whiteLabel_;
    QLineEdit* black_;
    QLineEdit* white_;
    QComboBox* list_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace darido
