#pragma once
// The settings window (設定): the record-mode player names, the handicap and
// the pictures of the board, the stands and the background.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace darido {

struct MenteChoice {
    int handicap = 0;
    QString blackName, whiteName;
    QString imgMoku, imgOki, imgBack;  // relative to the program folder
};

class TfrmMente : public QDialog {
    Q_OBJECT
public:
    // `apply` stores a choice and answers whether the window may close.
    TfrmMente(const MenteChoice& current, const QString& programFolder,
              std::function<bool(const MenteChoice&)> apply, QWidget* parent = nullptr);

    QComboBox* handicapList() const { return list_; }
    QLineEdit* blackEdit() const { return black_; }
    QLineEdit* whiteEdit() const { return white_; }
    QLabel* blackLabel() const { return blackLabel_; }
    QLabel* whiteLabel() const { return whiteLabel_; }
    QPushButton* updateButton() const { return update_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void relabel();
    void browse(QLineEdit* field, const QString& filter);

    QString folder_;
    std::function<bool(const MenteChoice&)> apply_;
    QLabel* blackLabel_;
    QLabel* whiteLabel_;
    QLineEdit* black_;
    QLineEdit* white_;
    QComboBox* list_;
    QLineEdit* pictures_[3];
    QPushButton* update_;
    QPushButton* cancel_;
};

}  // namespace darido
