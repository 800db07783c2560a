#pragma once
// First-time guest registration: a handle name and self-assessed Go and Shogi
// ranks, confirmed once more on a panel before the login server is asked.
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lobby {

class Lobby;

class TGuestForm : public QWidget {
    Q_OBJECT
public:
    explicit TGuestForm(Lobby& lobby);

    QLineEdit* nameField() const { return nameEdit_; }
    QListWidget* goRanks() const { return goList_; }
    QListWidget* shogiRanks() const { return shogiList_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* confirmationPanel() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void okClicked();
    void cancelClicked();

    Lobby& lobby_;
    QLineEdit* nameEdit_;
    QListWidget* goList_;
    QListWidget* shogiList_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QLabel* confirm_;
};

}  // namespace lobby
