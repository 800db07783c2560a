#pragma once
// The member's stay in a room, without any window: the room connection and its
// frame dispatcher, the members present, the own number, status and record, the
// watchdog, and the games with their board programs. Every frame from the server
// is handled here; the room window only shows what the session announces and
// forwards clicks. The relay between the board programs and the server lives
// here too: each command of a board becomes one frame, each game frame one
// command for the board.
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "lobby/boardlink.h"
#include "lobby/chatlines.h"
#include "lobby/games.h"
#include "lobby/namecache.h"
#include "lobby/roommodel.h"
#include "lobby/watchdog.h"
#include "shared/protocol/dispatcher.h"
#include "shared/protocol/memberrecord.h"

namespace net {
class TClientH;
}

namespace lobby {

class RoomSession : public QObject, private protocol::ServerFrameHandler {
    Q_OBJECT
public:
    // `names` is the lobby's member-name cache; `clock` the watchdog's time source
    // (empty: the steady clock).
    RoomSession(NameCache& names, Watchdog::TimeSource clock, QObject* parent = nullptr);
    ~RoomSession() override;

    // --- Set-up, before connecting ---
    struct Login {
        std::string id;
        std::string password;
        std::string number;  // as stored, decimal text
    };
    void setLogin(const Login& login);
    void setRoom(Room room);
    Room room() const { return members_.room(); }
    // The board program of the room, started for every game of this member.
    void setBoardProgram(const std::string& path) { boardProgram_ = path; }
    // The link to the board programs; null: games are not relayed.
    void setLink(BoardLink* link);
    // Each received frame's type is announced as a chat line (diagnostics).
    void setShowFrameTypes(bool on) { showFrameTypes_ = on; }
    void setAlertWord(const std::string& word) { alertWord_ = word; }

    // --- The connection ---
    // Opens the room connection to host:port ("777", then the entry frame).
    void connectTo(const QString& host, const QString& port);
    bool connected() const;
    // 退室: the first asks the server, the second shuts the socket.
    void leave();
    bool leaving() const { return leaveFlag_; }
    // The room window closes: the connection goes without the close handling.
    void dropConnection();
    // Sends a whole frame; nothing without a connection.
    void sendFrame(std::string_view frame) override;
    void announceStatus(std::int32_t status);
    // Sends the typed line as room chat; false when nothing was sent.
    bool sendRoomChat(const std::string& typed);

    // The one-second timer's work: the watchdog and the release of one closed
    // game. Runs by itself while connected; tests call it.
    void tick();
    Watchdog& watchdog() { return watchdog_; }

    // --- The room ---
    const RoomMembers& members() const { return members_; }
    RoomMembers& members() { return members_; }
    std::int32_t ownNumber() const { return ownNumber_; }
    std::int32_t ownStatus() const { return ownStatus_; }
    const protocol::MemberRecord& ownRecord() const { return ownRecord_; }
    bool chatEnabled() const { return chatEnabled_; }
    bool administrator() const { return administrator_; }
    // A member's name: from the list, else from the name cache, else the number.
    std::string memberName(std::int32_t number) const;

    // --- Games ---
    GameRegistry& games() { return games_; }
    // Whether any game of this member still has an opponent (the room window
    // stays hidden while one does).
    bool gamesInProgress();
    // Starts the board program for a topic; true when it answered.
    bool launchBoard(const std::string& topic);
    // Sends a command text to the board program of a topic (logged, except
    // CHATSYS).
    void sendToBoard(const std::string& topic, std::string_view command);
    // The commands sent to board programs, one line each, oldest first.
    const std::deque<std::string>& commandLog() const { return commandLog_; }
    // Set while the member composes a challenge; every step that ends or answers
    // a negotiation clears it.
    bool challengeComposing = false;

signals:
    // The connection is up and the entry frame went out.
    void connectionOpened();
    // The full member list arrived: the room is entered.
    void roomEntered();
    void membersChanged();
    void chatCleared();
    void chatLine(const lobby::ChatLine& line);
    void message(const QString& caption, const QString& text);
    void alert();
    // The connection is gone (lost, watchdog, or left); `leaving` says whether the
    // member asked to leave.
    void connectionClosed(bool leaving);
    // The room window hides while this member plays and shows again when a board
    // program has closed.
    void hideRoomWindow();
    void showRoomWindow();
    // A command could not be delivered because its board program vanished.
    void boardVanished();

private:
    // protocol::ServerFrameHandler
    void onFrameType(std::uint8_t type) override;
    void onAdminReply(const protocol::AdminReply& frame) override;
    void onMemberEntered(const protocol::MemberEntered& frame) override;
    void onMemberList(const protocol::MemberList& frame) override;
    void onMemberLeft(const protocol::MemberLeft& frame) override;
    void onMemberChanged(const protocol::MemberChanged& frame) override;
    void onStatusChanged(const protocol::StatusChanged& frame) override;
    void onFromMember(const protocol::FromMember& frame) override;
    void onGameStart(const protocol::GameStart& frame) override;
    void onGameMove(const protocol::GameMove& frame) override;
    void onGameCommand(const protocol::GameCommand& frame) override;
    void onGameChat(const protocol::GameChat& frame) override;
    void onGameOver(const protocol::GameOver& frame) override;
    void onGameRecord(const protocol::GameRecord& frame) override;
    void onAnnouncement(const protocol::Announcement& frame) override;
    void onRoomChat(const protocol::RoomChat& frame) override;
    void onUnknownFrame(std::uint8_t type, std::size_t bytesRemaining, const std::string& message) override;
    void onConnectionLost(std::int32_t length) override;

    void onConnected();
    void onRead(const char* bytes, int count);
    void closeHandling();
    void releaseConnection();
    void scheduleNameCacheFlush();

    // The link's events.
    void boardReceived(const std::string& topic, const std::string& payload);
    void boardDisconnected(const std::string& topic, int noo);
    // The own number as the stored credentials give it.
    std::int32_t credentialNumber() const;

    NameCache& names_;
    Watchdog watchdog_;
    RoomMembers members_;
    GameRegistry games_;
    BoardLink* link_ = nullptr;
    net::TClientH* client_ = nullptr;
    QTimer* timer_;
    QTimer* cacheTimer_;
    Login login_;
    std::string boardProgram_;
    std::string alertWord_;
    bool showFrameTypes_ = false;
    std::int32_t ownNumber_ = 0;
    std::int32_t ownStatus_ = 0;
    protocol::MemberRecord ownRecord_;
    bool chatEnabled_ = false;
    bool leaveFlag_ = false;
    bool administrator_ = false;
    std::deque<std::string> commandLog_;
};

}  // namespace lobby
