#pragma once
// What a computer member asks of a Go engine, and GNU Go behind it over GTP.
// Every request carries the whole position (size, komi, set-up stones, moves);
// the GTP engine sends only what it does not know yet (the new moves), and sets
// the board up afresh when the position is no continuation of what it has (a
// take-back, a reload). Replies come from the event loop.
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

#include "bots/gtp.h"
#include "go/engine/game.h"

namespace bots {

struct GoStone {
    go::Point point;           // the pass is (0, 0)
    go::Colour colour = go::Colour::Black;
    bool operator==(const GoStone&) const = default;
};

struct GoPosition {
    int size = 19;
    double komi = 0;
    std::vector<GoStone> setup;  // handicap stones (or a record's set-up stones)
    std::vector<GoStone> moves;  // in the order played
    bool operator==(const GoPosition&) const = default;
};

// The position of a game: its board size, the komi of its header, the handicap
// stones and the move list.
GoPosition positionOf(const go::Game& game);

// GTP vertices: columns A..T without I from the left, rows from the bottom.
std::string gtpVertex(go::Point p, int size);
// A vertex of a board of `size`; the pass for "pass"; nothing for anything else.
std::optional<go::Point> parseGtpVertex(std::string_view text, int size);

struct EngineMove {
    enum class Kind { Play, Pass, Resign, Failed };
    Kind kind = Kind::Failed;
    go::Point point;
};

class GoEngine {
public:
    virtual ~GoEngine() = default;
    // A move for `colour`, within `limit`.
    virtual void chooseMove(const GoPosition& position, go::Colour colour, std::chrono::milliseconds limit,
                            std::function<void(EngineMove)> done) = 0;
    // Whether the engine would pass for `colour` here (the game is over for
    // it); nothing when it failed.
    virtual void wouldPass(const GoPosition& position, go::Colour colour,
                           std::function<void(std::optional<bool>)> done) = 0;
    // The stones the engine judges dead; nothing when it failed.
    virtual void deadStones(const GoPosition& position,
                            std::function<void(std::optional<std::vector<go::Point>>)> done) = 0;
    // Why the engine stopped serving (None while it serves).
    virtual EngineFailure failure() const = 0;
};

// GNU Go (or any GTP engine) as a child process.
class GtpGoEngine final : public GoEngine {
public:
    // Starts the engine at once.
    GtpGoEngine(const QString& program, const QStringList& arguments);
    ~GtpGoEngine() override;

    void chooseMove(const GoPosition& position, go::Colour colour, std::chrono::milliseconds limit,
                    std::function<void(EngineMove)> done) override;
    void wouldPass(const GoPosition& position, go::Colour colour,
                   std::function<void(std::optional<bool>)> done) override;
    void deadStones(const GoPosition& position,
                    std::function<void(std::optional<std::vector<go::Point>>)> done) override;
    EngineFailure failure() const override { return client_->failure(); }

    GtpClient& client() { return *client_; }

    // The time the final-status analysis may take.
    static constexpr std::chrono::milliseconds kAnalysisLimit{120000};

private:
    // Brings the engine to `position`.
    void sync(const GoPosition& position);

    std::unique_ptr<GtpClient> client_;
    // What the engine's board holds; nothing when unknown (set up afresh).
    std::optional<GoPosition> known_;
    int genmovesPending_ = 0;
    int syncSerial_ = 0;  // counts set-ups; a genmove answer extends only its own
};

// GNU Go's argument list for GTP at a level.
QStringList gnugoArguments(int level);

}  // namespace bots
