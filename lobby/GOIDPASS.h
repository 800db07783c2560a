#pragma once
// The reconnect window: shown by the room window when the room connection is
// lost. 接続 reconnects the room (only the first press counts until the window
// is shown again); ｷｬﾝｾﾙ gives up the room and returns to the login window.
#include <QWidget>

class QLabel;
class QPushButton;

namespace lobby {

class Lobby;

class TIDPASSForm : public QWidget {
    Q_OBJECT
public:
    explicit TIDPASSForm(Lobby& lobby);

    void showWithText(const QString& text);
    void enableConnect();

    QLabel* messageLabel() const { return label_; }
    QPushButton* connectButton() const { return connectButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectClicked();
    void cancelClicked();

    Lobby& lobby_;
    QLabel* label_;
    QPushButton* connectButton_;
    QPushButton* cancelButton_;
    bool pressed_ = false;
};

}  // namespace lobby
