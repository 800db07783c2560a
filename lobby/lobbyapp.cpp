/*
 * Builds the lobby program's shared state and windows. The constructor fills Environment's empty
 * entries with defaults, then makes the sound player, message center, board link and room session,
 * and of the windows only the login window. The others are made after the login window's first
 * paint, or earlier when a getter asks for one. Room choice applies the shared and the member's
 * settings files before connecting the room window. The destructor deletes the windows and
 * session, removes the name cache and then swaps in a downloaded updater.
 */
#include "lobby/lobbyapp.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include "lobby/ChangeStatus.h"
#include "lobby/CUnit.h"
#include "lobby/GOIDPASS.h"
#include "lobby/GameSelectUnit.h"
#include "lobby/GuestUnit.h"
#include "lobby/KifuSeleUnit.h"
#include "lobby/LOGIN.h"
#include "lobby/hddelink.h"
#include "lobby/menteUnit.h"
#include "lobby/net/netmodule.h"
#include "lobby/messageUnit.h"
#include "lobby/roomsession.h"
#include "shared/ui/sound.h"

namespace lobby {

namespace fs = std::filesystem;

std::uint32_t programVersion() { return protocol::makeVersion(SUIBAN_VERSION_MAJOR, SUIBAN_VERSION_MINOR); }

namespace {

QString folderWithSlash(QString folder) {
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // The trailing slash lets programFile join by plain concatenation: folder "/opt/suiban" and
    // "wav/message.wav" give "/opt/suiban/wav/message.wav".
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

fs::path toPath(const QString& s) { return fs::path(s.toStdString()); }

}  // namespace

Lobby::Lobby(Environment env, QObject* parent)
    : QObject(parent), nameCache(fs::path()), env_(std::move(env)) {
    if (env_.programFolder.isEmpty()) env_.programFolder = QCoreApplication::applicationDirPath();
    env_.programFolder = folderWithSlash(env_.programFolder);
    if (env_.tempFolder.isEmpty()) env_.tempFolder = QDir::tempPath();
    if (!env_.startProgram) {
        env_.startProgram = [](const QString& program, const QStringList& args, const QString& folder) {
            return QProcess::startDetached(program, args, folder);
        };
    }
    if (!env_.quit) env_.quit = [] { QCoreApplication::quit(); };
    programFolder_ = toPath(env_.programFolder);
    nameCache = NameCache(settings::nameCachePath(toPath(env_.tempFolder)));
    QCoreApplication::setApplicationName(QStringLiteral("翠盤"));

    sound_ = new ui::SoundPlayer(this);
    // The message center is given the sound player, so the player is made first.
    messages_ = new MessageCenter(*sound_, messageSoundFile(), this);
    link_ = env_.makeLink ? env_.makeLink() : std::make_unique<HddeBoardLink>();
    session_ = new RoomSession(nameCache, env_.clock, this);
    // The session receives a raw pointer while link_ keeps ownership of the link.
    session_->setLink(link_.get());

    // The login window is the first one shown; the others follow once it has
    // been painted (makeWindows).
    login_ = new TLOGINForm(*this);
    // The filter lets eventFilter catch the login window's first paint.
    login_->installEventFilter(this);
}

void Lobby::makeWindows() {
    reconnectForm();
    // chatForm also makes the settings window, which it attaches, so that window exists before the
    // record mode, room select, status and guest windows.
    chatForm();
    recordModeForm();
    roomSelectForm();
    statusForm();
    guestForm();
    settingsForm();
}

TIDPASSForm* Lobby::reconnectForm() {
    if (idpass_ == nullptr) idpass_ = new TIDPASSForm(*this);
    return idpass_;
}

TChatForm* Lobby::chatForm() {
    if (chat_ == nullptr) {
        chat_ = new TChatForm(*this);
        chat_->attachSettingsForm(settingsForm());
    }
    return chat_;
}

TKifuSeleForm* Lobby::recordModeForm() {
    if (kifu_ == nullptr) kifu_ = new TKifuSeleForm(*this);
    return kifu_;
}

TGameSelectForm* Lobby::roomSelectForm() {
    if (gameSelect_ == nullptr) gameSelect_ = new TGameSelectForm(*this);
    return gameSelect_;
}

TChangeST* Lobby::statusForm() {
    if (changeStatus_ == nullptr) changeStatus_ = new TChangeST(*this);
    return changeStatus_;
}

TGuestForm* Lobby::guestForm() {
    if (guest_ == nullptr) guest_ = new TGuestForm(*this);
    return guest_;
}

TJOBForm* Lobby::settingsForm() {
    if (settings_ == nullptr) settings_ = new TJOBForm(*this);
    return settings_;
}

Lobby::~Lobby() {
    delete guest_;
    delete changeStatus_;
    delete gameSelect_;
    delete kifu_;
    delete chat_;
    delete session_;
    delete idpass_;
    delete login_;
    delete settings_;
    messages_->closeAll();
    nameCache.remove();
    swapUpdater(programFolder_);
}

bool Lobby::eventFilter(QObject* watched, QEvent* event) {
    if (watched == login_ && event->type() == QEvent::Paint) {
        // Removing the filter first makes this run on the first paint only.
        login_->removeEventFilter(this);
        // A zero-delay timer runs once control is back in the event loop, so the paint finishes
        // before the windows are made.
        QTimer::singleShot(0, this, [this] {
            makeWindows();
            // Qt Network comes with the network module; loaded now, the first
            // connection does not wait for it.
            net::module::api();
        });
    }
    return QObject::eventFilter(watched, event);
}

void Lobby::start() { login_->show(); }

QString Lobby::programFile(const QString& relative) const { return env_.programFolder + relative; }

fs::path Lobby::sharedSettingsFile() const { return settings::sharedSettingsPath(programFolder_); }

QString Lobby::messageSoundFile() const {
    // Taken from the program folder rather than the working folder, which a
    // desktop shortcut may have set anywhere.
    return programFile(QStringLiteral("wav/message.wav"));
}

settings::ResolvedPath Lobby::boardProgram(Room r) const {
    const std::string& stored = r == Room::Go ? values.igo.path : values.shougi.path;
    return settings::resolveProgramPath(programFolder_, stored);
}

void Lobby::chooseRoom(Room r) {
    makeWindows();
    room = r;
    const settings::Room sr = r == Room::Go ? settings::Room::Go : settings::Room::Shogi;
    // The member's file is applied after the shared one, so it is applied last where both set a
    // value.
    settings::ApplySettingsFile(sharedSettingsFile(), sr, programFolder_, memberId, values, phraseBuffer);
    // When no member settings file is known, only the shared file is applied.
    if (!memberSettingsFile.empty())
        settings::ApplySettingsFile(memberSettingsFile, sr, programFolder_, memberId, values, phraseBuffer);
    makeWindows();
    chat_->applySettings();
    chat_->setRoom(r);
    settings_->setRoom(r);
    if (values.wind.windowMax) chat_->setWindowState(chat_->windowState() | Qt::WindowMaximized);
    chat_->connectRoom();
}

bool Lobby::startRecordMode(Room r) {
    settings::ResolvedPath path = boardProgram(r);
    if (path.status != settings::PathStatus::Ok) return false;
    // No topic on the command line: the board program runs alone in record mode.
    return env_.startProgram(QString::fromStdString(path.path.string()), QStringList(), env_.programFolder);
}

void Lobby::showMessage(const QString& caption, const QString& text) { messages_->show(caption, text); }

void Lobby::endProgram() { env_.quit(); }


bool swapUpdater(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder / "DL2.exe", ec)) return false;
    // When DL.exe is missing or cannot be renamed, this fails and nothing has been moved.
    fs::rename(folder / "DL.exe", folder / "DL0.exe", ec);
    if (ec) return false;
    fs::rename(folder / "DL2.exe", folder / "DL.exe", ec);
    if (ec) {
        // Never leave the folder without its updater.
        fs::rename(folder / "DL0.exe", folder / "DL.exe", ec);
        return false;
    }
    // A failed delete leaves DL0.exe behind, but the swap still counts as made.
    fs::remove(folder / "DL0.exe", ec);
    return true;
}

}  // namespace lobby
