#pragma once
// A room server (Go or Shogi): members enter with "777" and the room login,
// get the member list, and from then on receive every entry, exit, status and
// record change, the room chat, the whispers meant for them, keep-alives and
// tests. Every frame from a member is checked; a member whose frames are
// malformed, oversized, not allowed or too many is dropped without disturbing
// anyone else.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/auth.h"
#include "server/games.h"
#include "server/options.h"
#include "server/storewriter.h"

class QSocketNotifier;

namespace club {

class AdminService;
// Output waiting for members, counted across the rooms of one server: when it
// passes its limit, the members that have not read for longest are dropped.
struct OutputBudget {
    std::size_t limit = 0;
    std::size_t used = 0;
    std::size_t peak = 0;  // the most ever used, for tests and the log
};

class Listener;

// Why a connection was dropped; counted per room for tests and the log.
enum class DropReason : std::uint8_t {
    BadOpener,      // the first bytes were not "777"
    NotLoggedIn,    // the first frame was not the room login
    LoginRefused,
    Malformed,      // a frame did not decode, or its length broke the stream
    Oversized,      // a frame longer than its type allows
    NotAllowed,     // a frame type or subtype a member may not send, or speaking as someone else
    Flooding,       // more frames than the rate limits allow
    SlowReader,     // output piled up beyond the member's cap
    OverBudget,     // the server's output budget ran out and this member had read least recently
    Silent,         // nothing received for too long
    LoginTimeout,
    Replaced,       // the same member entered again on another connection
    Count
};
const char* describe(DropReason reason);

class RoomServer : public QObject {
public:
    // `roomKind` is 8 (Go) or 9 (Shogi).
    // `store` for the game service's synchronous reads and writes; `writer`
    // for the members' own changes, off the event loop.
    RoomServer(std::uint8_t roomKind, MemberStore& store, StoreWriter& writer, Authenticator& auth,
               const ServerOptions& options, OutputBudget& budget, QObject* parent = nullptr);
    ~RoomServer() override;

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;

    std::size_t memberCount() const { return members_.size(); }
    std::size_t connectionCount() const { return clients_.size(); }
    std::uint64_t drops(DropReason reason) const { return drops_[static_cast<int>(reason)]; }
    // Member messages refused to their senders because the target could not take them.
    std::uint64_t refusedMessages() const { return refusedMessages_; }
    // Connections closed at once for lack of descriptors.
    std::uint64_t refusedConnections() const;

    // Closes every connection (shutdown).
    void closeAll();

    // Handles the administrator frames (1 to 6); without it they are ignored.
    void setAdmin(AdminService* admin) { admin_ = admin; }
    // The room's games (registration, relay, results).
    GameService& games() { return *games_; }

private:
    struct Client;
    struct GameHostAdapter;
    struct RosterChunk;
    struct ListStream;
    struct Pending;

    void accept(int fd);
    void pollEvents();
    void readFrom(Client& c);
    void peerClosed(Client& c);
    void closeSocket(Client& c);
    void writeMore(Client& c);
    bool writeOut(Client& c);
    void watchWrites(Client& c, bool on);
    bool process(Client& c);
    bool handleFrame(Client& c, std::uint8_t type, const std::string& payload);
    void startLogin(Client& c, const std::string& payload);
    void enter(Client& c, const Member& member);
    bool handleStatus(Client& c, const std::string& payload);
    bool handleProfile(Client& c, const std::string& payload);
    bool handleToMember(Client& c, const std::string& payload);
    bool handleOwnRecord(Client& c, const std::string& payload);
    bool handleChat(Client& c, const std::string& payload);
    void leave(Client& c);

    // The roster: the encoded records of the members in the order of members_,
    // in chunks that member lists being sent share until the room changes them.
    void rosterAppend(const std::string& record);
    void rosterSet(std::size_t index, const std::string& record);
    void rosterRemove(std::size_t index);
    std::string& writableChunk(std::size_t chunk);

    void markDirty(Client& c);
    bool queue(Client& c, const QByteArray& frame);
    bool queueBroadcast(Client& c, std::uint64_t seq);
    bool queued(Client& c, std::size_t cost, std::size_t bytes);
    void trimLog();
    bool flush(Client& c);
    void flushAll();
    void flushDirty();
    void account(Client& c);
    std::size_t backlog(const Client& c) const;
    void enforceBudget();
    void send(Client& c, const QByteArray& frame);
    void broadcast(const QByteArray& frame, const Client* except = nullptr);
    void drop(Client& c, DropReason reason);
    void removeMember(Client& c, bool announce);
    void bury(Client& c);
    void reap();
    void sweep();
    void refreshRecord(Client& c);
    void publishProfiles();
    void notify(Client& c, const std::string& text);

    std::uint8_t roomKind_;
    Game game_;
    MemberStore& store_;
    StoreWriter& writer_;
    Authenticator& auth_;
    AdminService* admin_ = nullptr;
    const ServerOptions& options_;
    OutputBudget& budget_;
    Listener* server_;
    QTimer sweepTimer_;
    QTimer profileTimer_;
    // Introductions received since the last tick: only the latest of a member
    // is stored and broadcast.
    std::unordered_map<std::int32_t, std::string> pendingProfiles_;
    QElapsedTimer clock_;
    qint64 lastKeepAlive_ = 0;
    qint64 lastTest_ = 0;

    std::unordered_map<std::uint64_t, std::unique_ptr<Client>> clients_;  // by connection serial
    std::uint64_t lastSerial_ = 0;
    int epoll_ = -1;  // every connection of the room, on one set
    QSocketNotifier* pollNotifier_ = nullptr;
    std::array<char, 64 * 1024> readBuffer_;  // one for all connections: received bytes go straight to the frame reader
    std::vector<Client*> members_;  // in the room, in order of entry (moved into a leaver's place)
    std::vector<std::shared_ptr<RosterChunk>> roster_;
    // Broadcast frames not yet written to every member that is to get them;
    // logBase_ is the number of the first.
    std::deque<QByteArray> log_;
    std::uint64_t logBase_ = 0;
    std::unordered_map<std::int32_t, Client*> byNumber_;
    std::vector<Client*> dead_;
    std::vector<Client*> dirty_;  // members with queued output
    bool flushQueued_ = false;
    bool reapQueued_ = false;
    bool enforcing_ = false;
    std::uint64_t drops_[static_cast<int>(DropReason::Count)] = {};
    std::unique_ptr<GameHostAdapter> gameHost_;
    std::unique_ptr<GameService> games_;
    std::uint64_t refusedMessages_ = 0;
};

}  // namespace club
