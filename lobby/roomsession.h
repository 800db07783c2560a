#pragma once
// The member's stay in a room, without any window: the room connection and its
// frame dispatcher, the members present, the own number, status and record, the
// watchdog, and the games with their board programs. Every frame from the server
// is handled here; the room window only shows what the session announces and
// forwards clicks. The relay between the board programs and the server lives
// here too: each command of a board becomes one frame, each game frame one
// command for the board.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/boardlink.h"
#include "lobby/chatlines.h"
#include "lobby/conditions.h"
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
    // Games accepted since the lobby started; part of every new topic.
    int gameCounter() const { return gameCounter_; }

    // --- Member windows: profiles and challenges ---
    // 入室者詳細 or a double-click on a member row.
    void openProfile(std::int32_t member);
    // 閉じる on the profile page; the own introduction when it was edited.
    void closeProfile(const std::string& topic, const std::optional<std::string>& introduction);
    // 対局申込み for the selected member (0: nothing selected).
    void challengeSelected(std::int32_t member);
    // 対局者自動選択.
    void autoChoose();
    // 対戦 on a profile page.
    void challengeFromProfile(const std::string& topic);
    // A list of the conditions page changed (the window wrote the new values).
    void conditionsEdited(const std::string& topic);
    void sendConditions(const std::string& topic);   // 申込み
    void withdraw(const std::string& topic);         // ｷｬﾝｾﾙ of the waiting window
    void decline(const std::string& topic);          // キャンセル of the conditions page
    void accept(const std::string& topic);           // 了承
    // The whisper field of a profile page.
    void whisperFromProfile(const std::string& topic, const std::string& text);
    // 転送: a file to the member of a profile page.
    void sendFile(const std::string& topic, const std::string& fileName, const std::string& content);
    // A file too large to send: the member is told why.
    void refuseFile(const QString& text) { emit message(QStringLiteral("情報"), text); }
    // 会話をミュートする.
    void setMuted(std::int32_t member, bool muted);

    // --- Watching ---
    // 対局観戦: asks the server for the games in progress.
    void requestGameList();
    // The rows of the last games list (seven comma-separated fields each).
    const std::vector<std::string>& gameListRows() const { return gameListRows_; }
    // 観戦 for a row's topic.
    void watch(const std::string& topic);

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
    // The member window of a topic changed (shown, hidden, refilled or closed).
    void gameWindowChanged(const QString& topic);
    // The watch list and the status window hide.
    void hideSideWindows();
    void messageSound();
    // A games list arrived with at least one game.
    void gameListReady();
    // A file from a member (frame 12), to be offered for saving under the
    // sender's plain file name.
    void fileReceived(const QString& senderName, const QString& fileName, const QByteArray& content);
    // The server's answer to an administrator's request (frames 1 and 2), and a
    // file it sent (frame 5).
    void adminReply(const QString& text);
    void serverFileReceived(const QByteArray& content);
    // A member's mute flag changed.
    void muteChanged(std::int32_t member, bool muted);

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
    void onServerFile(const protocol::ServerFile& frame) override;
    void onWatchStart(const protocol::WatchStart& frame) override;
    void onGameList(const protocol::GameList& frame) override;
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

    // Negotiation steps.
    void receiveOffer(const protocol::FromMember& frame);
    void receiveAcceptance(const protocol::FromMember& frame);
    void receiveDecline(const protocol::FromMember& frame);
    void startChallenge(std::int32_t member, bool composingCaption);
    // Fills the page from a header as an offer of `subtype` (0: game start).
    void fillFromHeader(Game& g, std::string_view header, int subtype);
    // The header of the game's conditions with the ranks the member list shows
    // now; empty when the opponent is no longer listed.
    std::string currentHeader(Game& g);
    Side sideOf(std::int32_t member) const;
    void toMember(std::int32_t member, std::uint8_t subtype, const std::string& topic, const std::string& text);
    void gameTraffic(const std::string& topic, std::uint8_t subtype, std::uint8_t value = 0);
    void changed(const std::string& topic);
    void closeGame(const std::string& topic);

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
    int gameCounter_ = 0;
    std::vector<std::string> gameListRows_;
};

}  // namespace lobby
