#pragma once
// A Shogi game played by a computer member through the same online model that
// the Shogi board uses, so that its moves (turned by the orientation rule),
// clocks, questions and results are the texts a board sends. A USI engine
// chooses the moves; the bot answers the opponent as a fair player would:
//
// - 待った is declined with a polite chat line;
// - after a fourfold repetition or entering kings the bot proposes 引分 (and,
//   when that is refused, 継続, then やり直し); proposed 引分 is accepted, and so
//   is 継続 after entering kings; the rest is declined with a chat line;
// - when the opponent left its king in check, the bot takes the king;
// - it resigns when the engine resigns, and when the engine is missing,
//   crashes, stops answering in time or answers what is no move, with a chat
//   line saying why;
// - an engine that declares a win (入玉宣言, which this club does not know) is
//   answered by a move of the bot's own that keeps its king safe;
// - the engine's time for a move is a share of the main time, or the current
//   period less a margin, never more than the clock allows, so that the bot
//   never loses on time while its clock allows a move.
//
// When the game has its result the bot says goodbye (LOOK 0) and closes.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bots/botgame.h"
#include "bots/shogiengine.h"
#include "shogi/engine/online.h"

namespace bots {

struct ShogiBotSettings {
    // Kept back from the clock when the engine's time for a move is set.
    std::chrono::milliseconds safetyMargin{3000};
    // The engine's time for a move never goes beyond this, nor below the least
    // (unless the clock allows no more).
    std::chrono::milliseconds longestThought{10000};
    std::chrono::milliseconds shortestThought{500};
    // While the main time lasts, a move takes this share of it (1/n).
    int mainTimeShare = 20;
};

// Chat lines of the bot.
inline constexpr std::string_view kShogiGreetingLine = "よろしくお願いします。";
inline constexpr std::string_view kShogiResignLine = "負けました。ありがとうございました。";
inline constexpr std::string_view kShogiDeclineTakeBackLine = "すみません、待ったはご遠慮ください。";
inline constexpr std::string_view kShogiAcceptDrawLine = "引分で了承します。ありがとうございました。";
inline constexpr std::string_view kShogiAcceptContinueLine = "継続で了承します。";
inline constexpr std::string_view kShogiDeclineProposalLine = "すみません、引分でお願いします。";
inline constexpr std::string_view kShogiNoDeclarationLine = "入玉宣言はできませんので、指し続けます。";

// The engine's time for the next move of the seat whose clock is `c`.
std::chrono::milliseconds shogiThinkingTime(const shogi::SeatClock& c, const ShogiBotSettings& settings);

class ShogiBotGame final : public BotGame {
public:
    using EngineFactory = std::function<std::unique_ptr<ShogiEngine>()>;

    // `engines` makes the game's engine when the game is loaded (null: missing).
    ShogiBotGame(const shogi::TimeSource& time, EngineFactory engines, ShogiBotSettings settings = {});
    ~ShogiBotGame() override;

    void receive(std::string_view text) override;
    void tick() override;
    void lobbyLost() override;

    const shogi::OnlineGame& model() const { return online_; }
    const shogi::Game& game() const { return game_; }
    bool closed() const { return closed_; }
    // The failure that made the bot give up the engine (None while it serves).
    EngineFailure engineFailure() const { return engineFailure_; }
    // Whether a move request is waiting for the engine's reply.
    bool engineBusy() const { return busy_; }

private:
    void afterInput();
    void drain();
    void act();
    void close();

    std::chrono::milliseconds thinkingTime() const;
    void requestMove();
    // Carries out the engine's answer; false when it must wait (the board
    // takes no move now).
    bool useMove(const ShogiEngineMove& move);
    bool play(shogi::MoveWord word);
    void answerQuestion();
    void engineFailed(EngineFailure why);
    void chat(std::string_view text);
    bool engineUsable() const { return engine_ && engineFailure_ == EngineFailure::None; }
    bool myTurn() const { return online_.mayPickUp() && game_.sideToMove() == 0; }

    shogi::Game game_;
    shogi::OnlineGame online_;
    EngineFactory engines_;
    ShogiBotSettings settings_;
    std::unique_ptr<ShogiEngine> engine_;
    EngineFailure engineFailure_ = EngineFailure::None;

    bool closed_ = false;
    bool closeWanted_ = false;    // the server closed the game or the lobby went
    bool busy_ = false;           // a move request is out
    bool greeted_ = false;
    bool resignPending_ = false;  // resign as soon as the model allows
    bool declarationSaid_ = false;
    // An answer of the engine that waits for the board to take moves again,
    // with the position it was asked about.
    std::optional<ShogiEngineMove> held_;
    std::string heldFor_;
};

}  // namespace bots
