/*
 * Runs the login window: it loads the lobby settings and any stored credentials, then sends a
 * member or guest login request through a LoginExchange and reacts to its callbacks. startLogin
 * disables 接続 and records whether the attempt is a guest registration. onReply classifies the
 * reply; on acceptance, loginSucceeded stores the ID and password in the member and shared
 * settings files and opens room selection. The finish callback, onFinished, re-enables 接続 and, if
 * a guest attempt was never accepted, clears the ID and signals the guest window.
 */
#include "lobby/LOGIN.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include "lobby/CUnit.h"
#include "lobby/GameSelectUnit.h"
#include "lobby/GuestUnit.h"
#include "lobby/HButton.h"
#include "lobby/facepicture.h"
#include "lobby/KifuSeleUnit.h"
#include "lobby/lobbyapp.h"
#include "lobby/net/loginexchange.h"
#include "shared/settings/inifile.h"
#include "shared/ui/picturecache.h"

namespace lobby {

namespace {

constexpr const char* kPasswordSection = "PASSWORD";
constexpr const char* kPasswordKey = "PASSWORD";
constexpr const char* kSupportMail = "support@suiban.example.jp";
constexpr const char* kUpdatePage = "https://suiban.example.jp/update/";

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

// Uses the mail address from the server settings, or the built-in support address when that
// setting is empty.
QString TLOGINForm::refusedText(const QString& mail) {
    return QStringLiteral("ログインの手続きができません。\nお手数ですが、サポート窓口（%1）までご連絡ください。")
        .arg(mail.isEmpty() ? QString::fromLatin1(kSupportMail) : mail);
}

QString TLOGINForm::tooOldText() {
    return QStringLiteral("パッチのアップデートをしてから接続してください。\n%1").arg(QString::fromLatin1(kUpdatePage));
}

TLOGINForm::TLOGINForm(Lobby& lobby) : lobby_(lobby) {
    const std::uint32_t version = lobby_.env().version;
    // The version packs major and minor numbers in its high and low 16 bits, so 0x00020005 shows
    // as 2.5.
    setWindowTitle(QStringLiteral("翠盤 %1.%2").arg(version >> 16).arg(version & 0xFFFF));

    // The lobby's values as the login window has always read them: the shared file only.
    settings::IniFile shared = settings::IniFile::load(lobby_.sharedSettingsFile());
    // lobby_.values is filled before any widget is built, and startLogin later reads the server
    // address from it while loginSucceeded reads the window setting.
    lobby_.values = settings::read(shared, settings::Program::Lobby);

    title_ = new QLabel(this);
    const ui::PictureCache& pictures = ui::PictureCache::standard();
    title_->setPixmap(facePicture(lobby_.programFile(QStringLiteral("img/Logintitle.jpg")), pictures));
    title_->setAlignment(Qt::AlignCenter);

    auto makeButton = [this, &pictures](const char* name, const QString& picture, const QString& accessible) {
        auto* b = new THButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setPicture(facePicture(lobby_.programFile(picture), pictures));
        b->setAccessibleName(accessible);  // the face carries the caption; the button text stays empty
        return b;
    };
    connectButton_ = makeButton("connectButton", QStringLiteral("img/setuzokuji.jpg"), QStringLiteral("接続"));
    recordButton_ = makeButton("recordButton", QStringLiteral("img/kifuji.jpg"), QStringLiteral("棋譜"));
    closeButton_ = makeButton("closeButton", QStringLiteral("img/endji.jpg"), QStringLiteral("閉じる"));
    connect(connectButton_, &QAbstractButton::clicked, this, &TLOGINForm::connectClicked);
    connect(recordButton_, &QAbstractButton::clicked, this, &TLOGINForm::recordClicked);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { lobby_.endProgram(); });

    fieldsPanel_ = new QWidget(this);
    auto* fields = new QHBoxLayout(fieldsPanel_);
    auto* idLabel = new QLabel(fieldsPanel_);
    idLabel->setPixmap(facePicture(lobby_.programFile(QStringLiteral("img/Idpassji.jpg")), pictures));
    idEdit_ = new QLineEdit(fieldsPanel_);
    idEdit_->setObjectName(QStringLiteral("idField"));
    idEdit_->setMaxLength(31);
    passwordEdit_ = new QLineEdit(fieldsPanel_);
    passwordEdit_->setObjectName(QStringLiteral("passwordField"));
    passwordEdit_->setMaxLength(31);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    saveCheck_ = new QCheckBox(QStringLiteral("ＩＤとパスワードを保存する"), fieldsPanel_);
    // The save box starts checked and hidden, as does the whole fields panel; loginSucceeded
    // records the box's state as the credential record's save flag.
    saveCheck_->setChecked(true);
    saveCheck_->setVisible(false);
    fields->addWidget(idLabel);
    fields->addWidget(idEdit_);
    fields->addWidget(passwordEdit_);
    fields->addWidget(saveCheck_);
    fieldsPanel_->setVisible(false);
    connect(idEdit_, &QLineEdit::textChanged, this, &TLOGINForm::idChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    layout->addWidget(fieldsPanel_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(connectButton_);
    buttons->addWidget(recordButton_);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Stored credentials are read after the fields exist because readCredentials fills them;
    // setting the ID text also fires idChanged, which may replace the password from the member
    // file.
    readCredentials(shared);

    exchange_ = new net::LoginExchange(this);
    // The exchange's callbacks route into this form, and onConnected only retitles the window.
    exchange_->onReply = [this](const protocol::LoginReply& reply) { onReply(reply); };
    exchange_->onFinished = [this](std::size_t bytes, const QString&) { onFinished(bytes); };
    exchange_->onConnected = [this] { setWindowTitle(QStringLiteral("ログイン（接続しました）")); };
}

void TLOGINForm::readCredentials(const settings::IniFile& shared) {
    settings::BytesValue stored = shared.readBytes(kPasswordSection, kPasswordKey);
    // Any read or decode failure leaves the fields empty, so the next show opens the guest window;
    // the password is filled only when the record's save flag is set.
    if (stored.status != settings::BytesStatus::Ok) return;
    CredentialRead read = decodeCredentialRecord(stored.bytes);
    if (read.status != CredentialStatus::Ok) return;
    lobby_.credentials = read.record;
    idEdit_->setText(qs(read.record.id));
    if (read.record.save) passwordEdit_->setText(qs(read.record.password));
}

void TLOGINForm::idChanged(const QString& id) {
    // With no member path for this ID, no file there, or an unreadable entry, the password field
    // stays as it is.
    auto file = settings::memberSettingsPath(lobby_.programFolder(), utf8(id));
    if (!file || !std::filesystem::exists(*file)) return;
    settings::IniFile member = settings::IniFile::load(*file);
    settings::BytesValue stored = member.readBytes(kPasswordSection, kPasswordKey);
    if (stored.status == settings::BytesStatus::Ok) passwordEdit_->setText(qs(decodeMemberPassword(stored.bytes)));
}

void TLOGINForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An empty ID means no stored account, so the guest window is brought up over the login window
    // on every show.
    if (idEdit_->text().isEmpty()) {
        lobby_.guestForm()->show();
        lobby_.guestForm()->raise();
        lobby_.guestForm()->activateWindow();
    }
}

void TLOGINForm::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program.
    event->accept();
    lobby_.endProgram();
}

void TLOGINForm::connectClicked() {
    // A member login encodes the request from the current field texts; false marks it as not a
    // guest attempt.
    startLogin(protocol::encodeLoginRequest(utf8(idEdit_->text()), utf8(passwordEdit_->text())), false);
}

void TLOGINForm::startGuestRegistration(const QString& name, const QString& goCode, const QString& shogiCode) {
    idEdit_->setText(QString::fromLatin1(protocol::kGuestId.data(), static_cast<int>(protocol::kGuestId.size())));
    // The registration text does not fit the password field's limit; it travels
    // straight into the request instead.
    passwordEdit_->clear();
    startLogin(protocol::encodeGuestRequest(utf8(name), utf8(goCode), utf8(shogiCode)), true);
}

void TLOGINForm::startLogin(std::string request, bool guest) {
    // A request made while another is running is dropped, and the running attempt's guestLogin_
    // and disabled 接続 button stay until onFinished.
    if (exchange_->running()) return;
    guestLogin_ = guest;
    connectButton_->setEnabled(false);
    auto address = settings::splitServerAddress(lobby_.values.server.login);
    QString host = address ? qs(address->host) : QString();
    QString port = address ? qs(address->port) : QString();
    // A setting without ":" has no host: the attempt fails like an unreachable server.
    exchange_->start(host, port, std::move(request));
    std::fill(request.begin(), request.end(), '\0');
}

void TLOGINForm::onReply(const protocol::LoginReply& reply) {
    // Refused and TooOld only warn and leave guestLogin_ set, so after a guest attempt onFinished
    // sends the user back to the guest window.
    switch (classifyLoginReply(reply, lobby_.env().version)) {
        case LoginOutcome::Refused:
            lobby_.showMessage(QStringLiteral("警告"), refusedText(qs(lobby_.values.server.mail)));
            return;
        case LoginOutcome::TooOld:
            lobby_.showMessage(QStringLiteral("警告"), tooOldText());
            return;
        case LoginOutcome::Accepted:
            loginSucceeded(reply.member, reply.reserved);
            return;
    }
}

void TLOGINForm::loginSucceeded(std::int32_t memberNumber, std::uint32_t guestSecret) {
    std::string id = utf8(idEdit_->text());
    std::string password = utf8(passwordEdit_->text());
    // A guest login replaces the typed ID and password with ones derived from the new member
    // number and the reply's secret. It also clears guestLogin_ so that onFinished treats the
    // attempt as done.
    if (guestLogin_) {
        id = guestId(memberNumber);
        password = guestPassword(memberNumber, guestSecret);
        idEdit_->setText(qs(id));
        passwordEdit_->setText(qs(password));
        guestLogin_ = false;  // registered
    }
    lobby_.memberId = id;
    const std::filesystem::path folder = lobby_.programFolder();
    // Without a member settings path the member file stays unset, and only the shared file is
    // written.
    auto memberFile = settings::memberSettingsPath(folder, id);
    lobby_.memberSettingsFile = memberFile ? *memberFile : std::filesystem::path();
    if (memberFile) {
        settings::IniFile member = settings::IniFile::load(*memberFile);
        member.writeBytes(kPasswordSection, kPasswordKey, encodeMemberPassword(password));
        member.save(*memberFile, settings::FileAccess::OwnerOnly);
    }
    CredentialRecord record;
    record.save = saveCheck_->isChecked();
    record.id = id;
    record.password = password;
    record.number = std::to_string(memberNumber);
    lobby_.credentials = record;
    // The shared file gets the encoded credential record and the last-used ID, and, like the
    // member file, it is saved readable by the owner only.
    settings::IniFile shared = settings::IniFile::load(lobby_.sharedSettingsFile());
    shared.writeBytes(kPasswordSection, kPasswordKey, encodeCredentialRecord(record));
    settings::writeUseId(shared, id);
    shared.save(lobby_.sharedSettingsFile(), settings::FileAccess::OwnerOnly);
    // The local copies of the password are overwritten before they go out of scope.
    std::fill(password.begin(), password.end(), '\0');
    std::fill(record.password.begin(), record.password.end(), '\0');

    // Room selection opens only after both files are written, and the chat window is maximised
    // when the window setting asks for it.
    lobby_.roomSelectForm()->showForChoice();
    if (lobby_.values.wind.windowMax)
        lobby_.chatForm()->setWindowState(lobby_.chatForm()->windowState() | Qt::WindowMaximized);
    emit loggedIn();
}

void TLOGINForm::onFinished(std::size_t replyBytes) {
    connectButton_->setEnabled(true);
    // Zero reply bytes is reported as a failed connection.
    if (replyBytes == 0) lobby_.showMessage(QStringLiteral("警告"), QStringLiteral("サーバに接続できませんでした。"));
    if (guestLogin_) {
        // No guest number came back: nothing was registered, so the user goes
        // back to the guest window rather than being left with the bare ID "guest".
        guestLogin_ = false;
        idEdit_->clear();
        emit guestRegistrationFailed();
    }
}

void TLOGINForm::recordClicked() {
    settings::IniFile shared = settings::IniFile::load(lobby_.sharedSettingsFile());
    // The ID in the field is saved as the last-used one even without a login, and then the
    // record-mode window is shown.
    settings::writeUseId(shared, utf8(idEdit_->text()));
    shared.save(lobby_.sharedSettingsFile(), settings::FileAccess::OwnerOnly);
    lobby_.recordModeForm()->show();
    lobby_.recordModeForm()->raise();
}

}  // namespace lobby
