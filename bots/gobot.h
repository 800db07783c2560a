#pragma once
// A Go game played by a computer member through the same online model that the
// Go board uses, so that its moves, clocks, questions and results are the texts
// a board sends. The engine chooses the moves; the bot answers the opponent as
// a fair player would:
//
// - 待った and 引分け are declined, each with a polite chat line;
// - "終局ですか？" is accepted when the engine would pass, refused otherwise;
//   after the opponent's pass, when the engine would pass too, the bot asks it;
// - dame filling: the player to move when it began fills the neutral points
//   (those between living groups of both colours) and asks "ダメ詰完了ですか？";
//   asked it, the bot fills what is still open and agrees;
// - dead stones: White marks them by the engine's judgement and asks for the
//   count; asked to count, the bot agrees when the marks are the engine's, and
//   otherwise declines (a limited number of times per game), puts the marks
//   right and asks itself;
// - after a lost connection (its own or the opponent's) the questions open
//   then are gone on both boards: the bot asks again what is still to ask;
// - it resigns when the engine resigns, and when the engine is missing, crashes
//   or stops answering in time, with a chat line saying why;
// - the engine's time for a move is what the clock leaves, less a margin, so
//   that the bot never loses on time while its clock allows a move.
//
// When the game has its result the bot says goodbye (LOOK 0) and closes.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bots/botgame.h"
#include "bots/goengine.h"
#include "go/engine/online.h"

namespace bots {

struct GoBotSettings {
    // Kept back from the clock when the engine's time for a move is set.
    std::chrono::milliseconds safetyMargin{3000};
    // The engine's time for a move never goes beyond this, nor below the least.
    std::chrono::milliseconds longestThought{120000};
    std::chrono::milliseconds shortestThought{1000};
    // How often a game's count is refused before the bot gives in.
    int countRefusals = 2;
};

// Polite lines of the bot.
inline constexpr std::string_view kDeclineTakeBackLine = "すみません、待ったはご遠慮ください。";
inline constexpr std::string_view kDeclineDrawLine = "すみません、引分けはお受けできません。最後までお願いします。";
inline constexpr std::string_view kResignLine = "負けました。ありがとうございました。";
inline constexpr std::string_view kGreetingLine = "よろしくお願いします。";
inline constexpr std::string_view kCountDisputeLine = "死石の判定が違うようです。こちらの判定で印を付け直します。";

// The empty points, not yet marked, of every region that borders living stones
// of both colours; dead stones belong to the region they lie in.
std::vector<go::Point> neutralPoints(const go::Board& board, const std::vector<go::Point>& dead);

// The dead-stone clicks that bring the game's marks to `dead` (one click per
// chain whose mark differs, tried in board order on a copy; a click toggles a
// whole cluster). Empty when the marks already agree.
std::vector<go::Point> deadStoneClicks(const go::Game& game, const std::vector<go::Point>& dead);

class GoBotGame final : public BotGame {
public:
    using EngineFactory = std::function<std::unique_ptr<GoEngine>()>;

    // `engines` makes the game's engine when the game is loaded (null: missing).
    GoBotGame(const go::TimeSource& time, EngineFactory engines, GoBotSettings settings = {});
    ~GoBotGame() override;

    void receive(std::string_view text) override;
    void tick() override;
    void lobbyLost() override;

    const go::OnlineGame& model() const { return online_; }
    const go::Game& game() const { return game_; }
    bool closed() const { return closed_; }
    // The failure that made the bot give up the engine (None while it serves).
    EngineFailure engineFailure() const { return engineFailure_; }
    // Whether an engine request is waiting for its reply.
    bool engineBusy() const { return busy_; }

private:
    void afterInput();
    void drain();
    void act();
    void close();

    go::Colour ownColour() const;
    std::chrono::milliseconds thinkingTime() const;
    void requestMove();
    void playMove(const EngineMove& move);
    void answerQuestion();
    void fillDame(const std::vector<go::Point>& dead);
    void markDeadStones(const std::vector<go::Point>& dead);
    void engineFailed(EngineFailure why);
    void chat(std::string_view text);
    bool engineUsable() const { return engine_ && engineFailure_ == EngineFailure::None; }

    go::Game game_;
    go::OnlineGame online_;
    EngineFactory engines_;
    GoBotSettings settings_;
    std::unique_ptr<GoEngine> engine_;
    EngineFailure engineFailure_ = EngineFailure::None;

    bool closed_ = false;
    bool closeWanted_ = false;   // the server closed the game or the lobby went
    bool busy_ = false;          // an engine request is out
    int serial_ = 0;             // changes whenever the state a request was made in may have changed
    int questionSerial_ = 0;     // one per question asked of the bot
    bool answering_ = false;     // the open question is being answered
    bool greeted_ = false;
    bool resignPending_ = false; // resign as soon as the model allows
    int endAskedAt_ = -1;        // move count when the bot last asked 終局ですか？
    bool dameAsked_ = false;
    bool countAsked_ = false;
    int countRefusals_ = 0;
    bool suspended_ = false;     // the game waits for a lost connection
    bool resumed_ = false;       // the game came back after a lost connection
};

}  // namespace bots
