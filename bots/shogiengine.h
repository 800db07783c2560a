#pragma once
// What a computer member asks of a Shogi engine, and a USI engine behind it.
// Every request carries the whole game: the start position (the set-up of the
// handicap, with the seat that moves first) as SFEN and the moves played, in
// USI notation, as the first seat sees the board. Replies come from the event
// loop.
//
// USI squares: the file 1..9 from the first seat's right, the rank a..i from
// the far side; a board move is "7g7f" ("+" at the end when it promotes), a
// drop "P*5e" (the piece letter in capitals for both seats).
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bots/usi.h"
#include "shogi/engine/game.h"

namespace bots {

struct ShogiEnginePosition {
    std::string startSfen;           // "<board> <b|w> <hands> 1"
    std::vector<std::string> moves;  // USI moves, in the order played
    bool operator==(const ShogiEnginePosition&) const = default;
    // "position sfen ... [moves ...]"
    std::string command() const;
};

// The position of a game up to its current move.
ShogiEnginePosition enginePositionOf(const shogi::Game& game);

// The USI text of a move word of a board; `flip`: the second seat sits at the
// bottom of that board.
std::string usiMove(shogi::MoveWord m, bool flip);
// The move word of a USI text in the game's current position: a move or drop
// of the side to move with a piece that is there. Nothing for anything else.
// Whether the move is allowed by the rules is the game's to judge.
std::optional<shogi::MoveWord> moveFromUsi(const shogi::Game& game, std::string_view text);

// A move of the side to move that takes the other side's king, when its king
// stands in check (the other side left it there); nothing otherwise.
std::optional<shogi::MoveWord> kingCapture(const shogi::Game& game);
// A move of the side to move that leaves its own king out of check (board
// moves before drops, the king's own moves last); nothing when there is none.
std::optional<shogi::MoveWord> safeMove(const shogi::Game& game);

struct ShogiEngineMove {
    enum class Kind { Play, Resign, Win, Failed };
    Kind kind = Kind::Failed;
    std::string move;  // Play: the USI text
};

// Reads a "bestmove" line; Failed for anything that is no answer.
ShogiEngineMove parseBestMove(std::string_view line);

class ShogiEngine {
public:
    virtual ~ShogiEngine() = default;
    // A move for the side to move of `position`, thought about for `time`.
    virtual void chooseMove(const ShogiEnginePosition& position, std::chrono::milliseconds time,
                            std::function<void(ShogiEngineMove)> done) = 0;
    // Why the engine stopped serving (None while it serves).
    virtual EngineFailure failure() const = 0;
};

struct UsiSettings {
    // "setoption name N value V" for each, in order, before "isready".
    std::vector<std::pair<std::string, std::string>> options;
    // A fixed search depth ("go depth N") in place of the time; the time still
    // bounds it.
    std::optional<int> depth;
    // How long "usiok" and "readyok" may take (an engine that loads large
    // tables on a busy machine may need a while).
    std::chrono::milliseconds startLimit{90000};
    // A search still running this long after its time is told to stop; one
    // that has not answered this long after its time has failed.
    std::chrono::milliseconds stopAfter{300};
    std::chrono::milliseconds grace{2500};
};

// A USI engine as a child process.
class UsiShogiEngine final : public ShogiEngine {
public:
    // Starts the engine at once and sets it up (usi, options, isready).
    UsiShogiEngine(const QString& program, const QStringList& arguments, UsiSettings settings = {});
    ~UsiShogiEngine() override;

    void chooseMove(const ShogiEnginePosition& position, std::chrono::milliseconds time,
                    std::function<void(ShogiEngineMove)> done) override;
    EngineFailure failure() const override { return client_->failure(); }

    UsiClient& client() { return *client_; }

private:
    std::unique_ptr<UsiClient> client_;
    UsiSettings settings_;
    bool newGameSent_ = false;
};

}  // namespace bots
