#pragma once
// The games of one room: registration, the relay between the two players and
// their spectators, the start signal, the game kept in SQLite move by move, the
// resumption after a lost connection, and the result, which the server books
// itself from what the game shows. The room hands every game frame here and
// tells of entries and exits; the service speaks to members only through its
// GameHost, so that it can be driven without sockets.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/store.h"
#include "shared/protocol/frames.h"

namespace club {

// What the game service needs from its room.
class GameHost {
public:
    virtual ~GameHost() = default;
    // Whether the member is in the room now.
    virtual bool present(std::int32_t member) const = 0;
    // The name the member's record shows (the boards know the players by it).
    virtual std::string memberName(std::int32_t member) const = 0;
    // Queues a whole frame for a member in the room; nothing when absent.
    virtual void sendTo(std::int32_t member, const std::string& frame) = 0;
    // The member's standing in this room's game is now `standing`: the room
    // shows the record again.
    virtual void standingChanged(std::int32_t member, const GameStanding& standing) = 0;
};

// Milliseconds of a monotonic clock; tests replace it.
using GameClock = std::function<std::chrono::milliseconds()>;

class GameService {
public:
    // `roomKind` is 8 (Go) or 9 (Shogi). The games live in tables of their own in
    // the store's database; unfinished games of this room are loaded at once and
    // wait for their players as after a lost connection.
    GameService(std::uint8_t roomKind, MemberStore& store, GameHost& host, std::chrono::milliseconds reconnectWait);
    ~GameService();
    GameService(const GameService&) = delete;
    GameService& operator=(const GameService&) = delete;

    void setClock(GameClock clock);

    // Frames from a member of the room, already decoded. Frames that break the
    // rules are dropped; the member stays.
    void registerGame(std::int32_t sender, const protocol::RegisterGame& frame);
    void traffic(std::int32_t sender, const protocol::GameTraffic& frame);
    void listGames(std::int32_t sender);
    // The lobby's own record after a game: a claim, never stored as sent.
    void ownRecord(std::int32_t sender, const protocol::MemberRecord& record);

    // Room events: a member entered (also again, on a new connection), or left
    // the room for good (by leaving, closing or being dropped).
    void memberEntered(std::int32_t member);
    void memberLeft(std::int32_t member);

    // Ends the games whose players stayed away too long; the room calls it
    // from its sweep timer.
    void tick();

    // Games registered and not yet closed.
    std::size_t openGames() const;
    // False when the game tables could not be opened: every game is refused.
    bool storageReady() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace club
