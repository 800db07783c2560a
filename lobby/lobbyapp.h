#pragma once
// The lobby program: its program-wide values (settings, stored credentials, the
// room choice, the phrase buffer, the name cache) and its windows, created once
// at start in the order the program has always used and kept for its life.
// Everything that touches the machine (program folder, temporary folder, the
// program version, starting a board program, ending the program, the clock of
// the watchdog) comes in through Environment, so tests can run whole flows.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lobby/boardlink.h"
#include "lobby/credentials.h"
#include "lobby/namecache.h"
#include "lobby/roommodel.h"
#include "lobby/watchdog.h"
#include "shared/settings/settings.h"

class QDialog;

namespace ui {
class SoundPlayer;
}

namespace lobby {

class MessageCenter;
class TLOGINForm;
class TIDPASSForm;
class TChatForm;
class TKifuSeleForm;
class TGameSelectForm;
class TChangeST;
class TGuestForm;
class RoomSession;
class TJOBForm;

// The program version as major * 65536 + minor (the project version).
std::uint32_t programVersion();

struct Environment {
    // The program folder; empty: the folder of the executable.
    QString programFolder;
    // The temporary folder (name cache); empty: the system's.
    QString tempFolder;
    std::uint32_t version = programVersion();
    // Starts a board program detached, with an argument list (never a shell).
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingFolder)>
        startProgram;
    // Ends the program; default: quit the application's event loop.
    std::function<void()> quit;
    // Time source of the room window's watchdog; empty: the steady clock.
    Watchdog::TimeSource clock;
    // The link to the board programs; empty: the real one.
    std::function<std::unique_ptr<BoardLink>()> makeLink;
};

class Lobby : public QObject {
    Q_OBJECT
public:
    explicit Lobby(Environment env, QObject* parent = nullptr);
    // The end of the program: the name cache is deleted and a downloaded
    // updater put in place.
    ~Lobby() override;

    // Shows the login window (and with it, on a first start, the guest window).
    void start();

    // --- Program-wide values ---
    const Environment& env() const { return env_; }
    const std::filesystem::path& programFolder() const { return programFolder_; }
    QString programFile(const QString& relative) const;
    std::filesystem::path sharedSettingsFile() const;

    settings::ProgramSettings values;   // read at login window creation, applied at room choice
    std::string phraseBuffer;           // the phrase text of the current room (UTF-8)
    Room room = Room::Go;
    std::optional<CredentialRecord> credentials;  // the stored record, if any
    std::filesystem::path memberSettingsFile;     // of the logged-in member
    std::string memberId;                         // ID as typed, of the logged-in member
    bool administrator = false;
    NameCache nameCache;

    // The board program of the current room, resolved below the program folder.
    settings::ResolvedPath boardProgram(Room room) const;

    // Room choice: applies the room's values and settings files, refreshes the
    // room window and connects it.
    void chooseRoom(Room room);

    // Record mode: starts the board program without arguments. False when it
    // could not be started.
    bool startRecordMode(Room room);

    // Shows a message window (sound first).
    void showMessage(const QString& caption, const QString& text);

    // Ends the program.
    void endProgram();


    ui::SoundPlayer& sound() { return *sound_; }
    MessageCenter& messages() { return *messages_; }
    QString messageSoundFile() const;

    // The stay in the current room: connection, members, games.
    RoomSession& session() const { return *session_; }
    BoardLink* link() const { return link_.get(); }

    // The login window is made with the lobby; each other window when it is
    // first asked for, and those not asked for yet once the login window has
    // been painted.
    TLOGINForm* loginForm() const { return login_; }
    TIDPASSForm* reconnectForm();
    TChatForm* chatForm();
    TKifuSeleForm* recordModeForm();
    TGameSelectForm* roomSelectForm();
    TChangeST* statusForm();
    TGuestForm* guestForm();
    TJOBForm* settingsForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Environment env_;
    std::filesystem::path programFolder_;
    ui::SoundPlayer* sound_;
    MessageCenter* messages_;
    std::unique_ptr<BoardLink> link_;
    RoomSession* session_ = nullptr;
    TLOGINForm* login_ = nullptr;
    TIDPASSForm* idpass_ = nullptr;
    TChatForm* chat_ = nullptr;
    TKifuSeleForm* kifu_ = nullptr;
    TGameSelectForm* gameSelect_ = nullptr;
    TChangeST* changeStatus_ = nullptr;
    TGuestForm* guest_ = nullptr;
    TJOBForm* settings_ = nullptr;

    // Makes the windows not made yet, in the order the program has always
    // made them.
    void makeWindows();
};

// Puts a downloaded updater in place: when "DL2.exe" exists in the folder,
// "DL.exe" becomes "DL0.exe", then "DL2.exe" becomes "DL.exe", then "DL0.exe" is
// deleted. Nothing is moved when "DL2.exe" is absent. Returns whether a swap
// was made.
bool swapUpdater(const std::filesystem::path& folder);

}  // namespace lobby
