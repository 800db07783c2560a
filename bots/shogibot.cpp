#include "bots/shogibot.h"

#include <algorithm>
#include <cstdint>

namespace bots {

namespace {

using shogi::Choice;
using shogi::QuestionKind;

}  // namespace

std::chrono::milliseconds shogiThinkingTime(const shogi::SeatClock& c, const ShogiBotSettings& s) {
    const std::int64_t remaining = std::int64_t{std::max(0, c.remaining)} * 1000;
    const std::int64_t period = std::int64_t{std::max(0, c.period)} * 1000;
    const std::int64_t periodsLeft = std::max(0, c.periodsLeft);
    // Everything the clock allows: the time left now and every period to come.
    const std::int64_t total = remaining + period * periodsLeft;
    const std::int64_t margin = std::min<std::int64_t>(s.safetyMargin.count(), total / 2);
    const std::int64_t shortest = s.shortestThought.count();
    // The main time lasts while no period has been taken.
    const bool mainTime = c.periodsLeft >= c.periodsAtStart;
    std::int64_t want = mainTime ? remaining / std::max(1, s.mainTimeShare) : remaining - margin;
    if (want < shortest) {
        if (remaining - margin >= shortest)
            want = shortest;
        else if (periodsLeft > 0)
            want = remaining + period - margin;  // the next period begins meanwhile
        else
            want = shortest;
    }
    want = std::min<std::int64_t>(want, s.longestThought.count());
    want = std::min(want, total - margin);
    return std::chrono::milliseconds(std::max<std::int64_t>(want, 100));
}

ShogiBotGame::ShogiBotGame(const shogi::TimeSource& time, EngineFactory engines, ShogiBotSettings settings)
    : online_(game_, time), engines_(std::move(engines)), settings_(settings) {}

ShogiBotGame::~ShogiBotGame() = default;

void ShogiBotGame::receive(std::string_view text) {
    if (closed_) return;
    online_.receive(text);
    afterInput();
}

void ShogiBotGame::tick() {
    if (closed_) return;
    online_.tick();
    afterInput();
}

void ShogiBotGame::lobbyLost() {
    if (closed_) return;
    online_.lobbyLost();
    closeWanted_ = true;
    afterInput();
}

void ShogiBotGame::afterInput() {
    drain();
    act();
}

void ShogiBotGame::drain() {
    for (shogi::OnlineEvent& e : online_.takeEvents()) {
        switch (e.kind) {
            case shogi::OnlineEventKind::Send:
                if (onSend) onSend(e.text);
                break;
            case shogi::OnlineEventKind::ServerClosed:
            case shogi::OnlineEventKind::CloseWindow:
                closeWanted_ = true;
                break;
            case shogi::OnlineEventKind::GameLoaded:
                // A new game (OPEN) or a resumed one (START): the engine is made
                // once, for the first.
                held_.reset();
                if (!online_.playing()) break;
                if (!engine_ && engineFailure_ == EngineFailure::None) {
                    if (engines_) engine_ = engines_();
                    if (!engine_) engineFailed(EngineFailure::Missing);
                }
                break;
            default:
                break;
        }
    }
}

std::chrono::milliseconds ShogiBotGame::thinkingTime() const {
    return shogiThinkingTime(online_.clock().seat(online_.localSeat()), settings_);
}

void ShogiBotGame::chat(std::string_view text) {
    if (onSend) onSend("CHAT\r\n" + std::string(text));
}

void ShogiBotGame::engineFailed(EngineFailure why) {
    if (engineFailure_ != EngineFailure::None) return;
    engineFailure_ = why == EngineFailure::None ? EngineFailure::Garbled : why;
    if (online_.playing() && !online_.gameOver()) {
        chat(failureText(engineFailure_) + "。投了します。");
        resignPending_ = true;
    } else {
        chat(failureText(engineFailure_) + "。");
    }
}

void ShogiBotGame::close() {
    if (closed_) return;
    closed_ = true;
    // A player says goodbye to the watchers after the result (LOOK 0).
    if (!closeWanted_) online_.closeRequested();
    drain();
    // The engine stays until the owner releases the game: this may run inside
    // one of its replies.
    if (onClose) onClose();
}

void ShogiBotGame::act() {
    // Each step may open the way for the next (an answer lets the clock run and
    // makes it the bot's turn); a few rounds settle everything.
    for (int round = 0; round < 16 && !closed_; ++round) {
        // Replies that a board sends when its information window is confirmed.
        const auto& replies = online_.deferredReplies();
        if (!replies[0].empty() || !replies[1].empty()) {
            online_.messageOk();
            drain();
            continue;
        }
        if (closeWanted_ || (online_.playing() && online_.gameOver())) {
            close();
            return;
        }
        if (!online_.playing()) return;

        if (!greeted_ && online_.started()) {
            greeted_ = true;
            chat(kShogiGreetingLine);
        }
        if (online_.question().kind != QuestionKind::None) {
            answerQuestion();
            drain();
            continue;
        }
        const shogi::ChoiceWindow& choice = online_.choice();
        if (choice.shown && choice.mayChoose) {
            // 引分 first; when it is refused, 継続, then やり直し.
            for (Choice c : {Choice::Draw, Choice::Continue, Choice::Regame}) {
                if (!choice.enabled[static_cast<std::size_t>(c)]) continue;
                online_.choose(c);
                break;
            }
            drain();
            continue;
        }
        if (resignPending_) {
            // A resignation counts once the game has started.
            if (online_.started() && online_.buttons().resign && !online_.queryPending()) {
                resignPending_ = false;
                online_.resign();
                drain();
                continue;
            }
            return;
        }
        if (!myTurn()) return;
        if (const auto capture = kingCapture(game_)) {
            // The opponent left its king in check: the game ends here.
            held_.reset();
            play(*capture);
            continue;
        }
        if (held_) {
            const ShogiEngineMove move = *held_;
            const bool fresh = heldFor_ == game_.sfen();
            held_.reset();
            if (fresh) {
                useMove(move);
                continue;
            }
        }
        if (busy_) return;
        if (!engineUsable()) {
            // Without an engine the game cannot be played on: resign.
            if (engineFailure_ == EngineFailure::None) engineFailed(EngineFailure::Missing);
            resignPending_ = true;
            continue;
        }
        requestMove();
        return;
    }
}

void ShogiBotGame::requestMove() {
    busy_ = true;
    const std::string asked = game_.sfen();
    engine_->chooseMove(enginePositionOf(game_), thinkingTime(), [this, asked](ShogiEngineMove move) {
        busy_ = false;
        if (closed_) return;
        if (move.kind == ShogiEngineMove::Kind::Failed) {
            engineFailed(engine_->failure());
        } else if (!online_.gameOver() && game_.sfen() == asked) {
            // The board may take no move just now (a question, a suspended
            // link): the answer waits for it.
            if (!myTurn() || !useMove(move)) {
                held_ = move;
                heldFor_ = asked;
            }
        }
        // Otherwise the game moved on while the engine thought: look again.
        afterInput();
    });
}

bool ShogiBotGame::useMove(const ShogiEngineMove& move) {
    switch (move.kind) {
        case ShogiEngineMove::Kind::Resign:
            chat(kShogiResignLine);
            resignPending_ = true;
            return true;
        case ShogiEngineMove::Kind::Win:
            // This club knows no declaration: the bot plays on with a move of
            // its own; without one its king is mated.
            if (!declarationSaid_) {
                declarationSaid_ = true;
                chat(kShogiNoDeclarationLine);
            }
            if (const auto m = safeMove(game_)) return play(*m);
            chat(kShogiResignLine);
            resignPending_ = true;
            return true;
        case ShogiEngineMove::Kind::Play:
            if (const auto m = moveFromUsi(game_, move.move)) {
                if (play(*m)) return true;
            }
            // The engine's answer is no move here (the rules differ somewhere).
            engineFailed(EngineFailure::Garbled);
            return true;
        case ShogiEngineMove::Kind::Failed:
            engineFailed(engine_ ? engine_->failure() : EngineFailure::Missing);
            return true;
    }
    return true;
}

bool ShogiBotGame::play(shogi::MoveWord word) {
    const bool made = online_.playMove(word);
    drain();
    return made;
}

void ShogiBotGame::answerQuestion() {
    const shogi::Question& q = online_.question();
    switch (q.kind) {
        case QuestionKind::TakeBack:
            online_.answer(false);
            chat(kShogiDeclineTakeBackLine);
            return;
        case QuestionKind::Proposal: {
            // A fair end of a repetition is a draw; after entering kings play
            // may also go on.
            const bool yes = q.proposal == Choice::Draw || (q.proposal == Choice::Continue && q.caption == "入玉");
            const Choice c = q.proposal;
            online_.answer(yes);
            if (!yes) chat(kShogiDeclineProposalLine);
            else chat(c == Choice::Draw ? kShogiAcceptDrawLine : kShogiAcceptContinueLine);
            return;
        }
        case QuestionKind::Closing:
            online_.answer(false);
            return;
        case QuestionKind::None:
            return;
    }
}

}  // namespace bots
