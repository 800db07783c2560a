#pragma once
// The login window, the lobby's main window: the title picture, the 接続, 棋譜 and
// 閉じる picture buttons, and a hidden panel with the ID and password fields.
// 接続 runs the login exchange with the login server; a first start without
// stored credentials opens the guest registration instead.
#include <QWidget>

#include <optional>
#include <string>

#include "shared/protocol/login.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace settings {
class IniFile;
}

namespace net {
class LoginExchange;
}

namespace lobby {

class Lobby;
class THButton;

class TLOGINForm : public QWidget {
    Q_OBJECT
public:
    explicit TLOGINForm(Lobby& lobby);

    // The guest window's confirmed registration: logs in as a new guest.
    void startGuestRegistration(const QString& name, const QString& goCode, const QString& shogiCode);

    THButton* connectButton() const { return connectButton_; }
    THButton* recordButton() const { return recordButton_; }
    THButton* closeButton() const { return closeButton_; }
    QLineEdit* idField() const { return idEdit_; }
    QLineEdit* passwordField() const { return passwordEdit_; }

    // The warning texts of a refused login and of a program that is too old.
    static QString refusedText(const QString& mail);
    static QString tooOldText();

signals:
    // A login succeeded and the room selection is shown.
    void loggedIn();
    // A guest registration was refused or did not reach the server; the guest
    // window takes the user back to the name.
    void guestRegistrationFailed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectClicked();
    void recordClicked();
    void idChanged(const QString& id);
    void startLogin(std::string request, bool guest);
    void onReply(const protocol::LoginReply& reply);
    void onFinished(std::size_t replyBytes);
    // `guestSecret`: the registration reply's secret (zero when the server issued none).
    void loginSucceeded(std::int32_t memberNumber, std::uint32_t guestSecret);
    // The stored ID and password, from the shared settings file as read at start.
    void readCredentials(const settings::IniFile& shared);

    Lobby& lobby_;
    QLabel* title_;
    THButton* connectButton_;
    THButton* recordButton_;
    THButton* closeButton_;
    QWidget* fieldsPanel_;
    QLineEdit* idEdit_;
    QLineEdit* passwordEdit_;
    QCheckBox* saveCheck_;
    net::LoginExchange* exchange_ = nullptr;
    bool guestLogin_ = false;
};

}  // namespace lobby
