#include "bots/gobot.h"

#include <algorithm>
#include <array>
#include <deque>

namespace bots {

namespace {

using go::Colour;
using go::EndPhase;
using go::Point;

constexpr std::size_t cell(Point p) { return static_cast<std::size_t>(p.y * go::kGridSize + p.x); }

using PointSet = std::array<bool, go::kGridSize * go::kGridSize>;

PointSet setOf(const std::vector<Point>& points) {
    PointSet set{};
    for (Point p : points)
        if (p.x >= 0 && p.y >= 0 && p.x < go::kGridSize && p.y < go::kGridSize) set[cell(p)] = true;
    return set;
}

// Stones whose dead mark differs from the judgement.
int mismatchedStones(const go::Game& game, const PointSet& dead) {
    const go::Board& b = game.board();
    int n = 0;
    for (int y = 1; y <= b.lines(); ++y)
        for (int x = 1; x <= b.lines(); ++x) {
            const Point p{x, y};
            if (b.stoneAt(p) == Colour::None) continue;
            const bool marked = (b.marks(p) & go::mark::kDead) != 0;
            n += marked != dead[cell(p)];
        }
    return n;
}

}  // namespace

std::vector<Point> neutralPoints(const go::Board& board, const std::vector<Point>& dead) {
    const PointSet deadSet = setOf(dead);
    PointSet seen{};
    std::vector<Point> out;
    const int n = board.lines();
    auto inRegion = [&](Point p) {
        if (!board.onBoard(p)) return false;
        const Colour c = board.stoneAt(p);
        return c == Colour::None || deadSet[cell(p)];
    };
    for (int y = 1; y <= n; ++y)
        for (int x = 1; x <= n; ++x) {
            const Point start{x, y};
            if (seen[cell(start)] || !inRegion(start)) continue;
            std::vector<Point> region;
            std::deque<Point> todo{start};
            seen[cell(start)] = true;
            bool black = false, white = false;
            while (!todo.empty()) {
                const Point p = todo.front();
                todo.pop_front();
                region.push_back(p);
                for (Point q : {Point{p.x - 1, p.y}, Point{p.x + 1, p.y}, Point{p.x, p.y - 1}, Point{p.x, p.y + 1}}) {
                    if (!board.onBoard(q)) continue;
                    if (inRegion(q)) {
                        if (!seen[cell(q)]) {
                            seen[cell(q)] = true;
                            todo.push_back(q);
                        }
                        continue;
                    }
                    (board.stoneAt(q) == Colour::Black ? black : white) = true;
                }
            }
            if (!black || !white) continue;
            for (Point p : region)
                if (board.stoneAt(p) == Colour::None && !(board.marks(p) & go::mark::kDame)) out.push_back(p);
        }
    std::sort(out.begin(), out.end(), [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return out;
}

std::vector<Point> deadStoneClicks(const go::Game& game, const std::vector<Point>& dead) {
    const PointSet deadSet = setOf(dead);
    go::Game copy = game;
    int current = mismatchedStones(copy, deadSet);
    std::vector<Point> clicks;
    for (int id : game.board().chainIds()) {
        if (current == 0) break;
        const Point first = copy.board().chainFirstStone(id);
        const std::vector<Point> stones = copy.board().chainStones(id);
        const bool wanted = std::any_of(stones.begin(), stones.end(), [&](Point p) { return deadSet[cell(p)]; });
        const bool marked = (copy.board().marks(first) & go::mark::kDead) != 0;
        if (wanted == marked) continue;
        // A click toggles a whole cluster: it is made only when it brings the
        // marks closer to the judgement.
        go::Game trial = copy;
        trial.toggleDead(first);
        const int after = mismatchedStones(trial, deadSet);
        if (after >= current) continue;
        copy = std::move(trial);
        current = after;
        clicks.push_back(first);
    }
    return clicks;
}

// --- The game ------------------------------------------------------------------------------

GoBotGame::GoBotGame(const go::TimeSource& time, EngineFactory engines, GoBotSettings settings)
    : online_(game_, time), engines_(std::move(engines)), settings_(settings) {}

GoBotGame::~GoBotGame() = default;

void GoBotGame::receive(std::string_view text) {
    if (closed_) return;
    online_.receive(text);
    afterInput();
}

void GoBotGame::tick() {
    if (closed_) return;
    online_.tick();
    afterInput();
}

void GoBotGame::lobbyLost() {
    if (closed_) return;
    online_.lobbyLost();
    closeWanted_ = true;
    afterInput();
}

void GoBotGame::afterInput() {
    drain();
    act();
}

void GoBotGame::drain() {
    for (go::OnlineEvent& e : online_.takeEvents()) {
        switch (e.kind) {
            case go::OnlineEventKind::Send:
                if (onSend) onSend(e.text);
                break;
            case go::OnlineEventKind::Ask:
                ++questionSerial_;
                answering_ = false;
                break;
            case go::OnlineEventKind::CloseProgram:
                closeWanted_ = true;
                break;
            case go::OnlineEventKind::HeaderLoaded:
                if (!engine_ && ownColour() != Colour::None && engines_) engine_ = engines_();
                if (!engine_ && ownColour() != Colour::None)
                    engineFailed(EngineFailure::Missing);
                break;
            default:
                break;
        }
    }
}

Colour GoBotGame::ownColour() const {
    return go::playedColour(online_.localSide());
}

std::chrono::milliseconds GoBotGame::thinkingTime() const {
    const go::ClockSide& s = online_.clock().side(ownColour());
    // What the clock allows: the time left now and every period still to come.
    const std::int64_t available = s.remainingMs + (s.countLeft > 0 ? s.periodMs * s.countLeft : 0);
    const std::int64_t limit = available - settings_.safetyMargin.count();
    return std::chrono::milliseconds(
        std::clamp<std::int64_t>(limit, settings_.shortestThought.count(), settings_.longestThought.count()));
}

void GoBotGame::chat(std::string_view text) {
    if (onSend) onSend("CHAT\r\n" + std::string(text));
}

void GoBotGame::engineFailed(EngineFailure why) {
    if (engineFailure_ != EngineFailure::None) return;
    engineFailure_ = why == EngineFailure::None ? EngineFailure::Garbled : why;
    if (game_.endPhase() == EndPhase::Play && online_.resultCode() == 0) {
        chat(failureText(engineFailure_) + "。投了します。");
        resignPending_ = true;
    } else {
        chat(failureText(engineFailure_) + "。");
    }
}

void GoBotGame::close() {
    if (closed_) return;
    closed_ = true;
    // A player says goodbye to the watchers after the result (LOOK 0).
    if (!closeWanted_) online_.closeRequested();
    drain();
    // The engine stays until the owner releases the game: this may run inside
    // one of its replies.
    if (onClose) onClose();
}

void GoBotGame::act() {
    // Each step may open the way for the next (an answer lets the clock run and
    // makes it the bot's turn); a few rounds settle everything.
    for (int round = 0; round < 16 && !closed_; ++round) {
        if (closeWanted_ || online_.resultCode() != 0) {
            close();
            return;
        }
        if (ownColour() == Colour::None) return;
        if (online_.linkSuspended()) {
            suspended_ = true;
            return;
        }
        if (suspended_) {
            // Back from a lost connection: a question open then was cleared on
            // both boards (or never arrived), so what is still to ask is asked again.
            suspended_ = false;
            resumed_ = true;
            dameAsked_ = countAsked_ = false;
            endAskedAt_ = -1;
        }
        const Colour me = ownColour();
        const EndPhase phase = game_.endPhase();

        if (!greeted_ && online_.clickMode() == go::ClickMode::Play) {
            greeted_ = true;
            chat(kGreetingLine);
        }
        if (online_.question().open) {
            if (answering_) return;
            const int asked = questionSerial_;
            answerQuestion();
            drain();
            // Waiting for the engine: its reply comes back here.
            if (answering_ || (online_.question().open && questionSerial_ == asked)) return;
            continue;
        }
        if (resignPending_) {
            if (phase != EndPhase::Play) {
                resignPending_ = false;
            } else if (greeted_ && online_.buttons().resign && !online_.queryPending()) {
                resignPending_ = false;
                online_.resign();
                drain();
                continue;
            } else {
                return;
            }
        }
        if (busy_ || online_.queryPending()) return;

        switch (phase) {
            case EndPhase::Play:
                if (online_.clickMode() == go::ClickMode::Play && game_.turn() == me) {
                    if (!engineUsable()) {
                        // Without an engine the game cannot be played on: resign.
                        if (engineFailure_ == EngineFailure::None) engineFailed(EngineFailure::Missing);
                        resignPending_ = true;
                        continue;
                    }
                    requestMove();
                }
                return;
            case EndPhase::DameFilling:
                if (dameAsked_ || game_.savedTurn() != me) return;
                dameAsked_ = true;
                if (!engineUsable()) {
                    online_.askDameDone();
                    drain();
                    continue;
                }
                busy_ = true;
                engine_->deadStones(positionOf(game_), [this](std::optional<std::vector<Point>> dead) {
                    busy_ = false;
                    if (closed_) return;
                    if (!dead) {
                        engineFailed(engine_->failure());
                    } else if (game_.endPhase() == EndPhase::DameFilling && !online_.queryPending() &&
                               !online_.question().open) {
                        fillDame(*dead);
                        online_.askDameDone();
                    } else {
                        dameAsked_ = false;  // something came between: look again
                    }
                    afterInput();
                });
                return;
            case EndPhase::DeadStones:
                // White marks the dead stones and asks for the count. Once the
                // game came back after a lost connection, Black asks too: the
                // question White asked may have gone down with it, and a
                // question asked by both at once still ends in the count.
                if (countAsked_ || !online_.buttons().count || (me != Colour::White && !resumed_)) return;
                countAsked_ = true;
                if (!engineUsable()) {
                    online_.askCount();
                    drain();
                    continue;
                }
                busy_ = true;
                engine_->deadStones(positionOf(game_), [this](std::optional<std::vector<Point>> dead) {
                    busy_ = false;
                    if (closed_) return;
                    if (!dead) {
                        engineFailed(engine_->failure());
                    } else if (game_.endPhase() == EndPhase::DeadStones && !online_.queryPending() &&
                               !online_.question().open) {
                        markDeadStones(*dead);
                        online_.askCount();
                    } else {
                        countAsked_ = false;
                    }
                    afterInput();
                });
                return;
        }
        return;
    }
}

void GoBotGame::requestMove() {
    busy_ = true;
    const int moves = game_.moves().size();
    const Colour me = ownColour();
    engine_->chooseMove(positionOf(game_), me, thinkingTime(), [this, moves, me](EngineMove move) {
        busy_ = false;
        if (closed_) return;
        if (move.kind == EngineMove::Kind::Failed) {
            engineFailed(engine_->failure());
        } else if (online_.resultCode() == 0 && !online_.linkSuspended() && !online_.question().open &&
                   !online_.queryPending() && game_.endPhase() == EndPhase::Play &&
                   online_.clickMode() == go::ClickMode::Play && game_.turn() == me &&
                   game_.moves().size() == moves) {
            playMove(move);
        }
        // Otherwise the game moved on while the engine thought: look again.
        afterInput();
    });
}

void GoBotGame::playMove(const EngineMove& move) {
    const go::MoveList& list = game_.moves();
    switch (move.kind) {
        case EngineMove::Kind::Resign:
            chat(kResignLine);
            online_.resign();
            break;
        case EngineMove::Kind::Play: {
            const int before = list.size();
            online_.boardClick(move.point);
            if (list.size() != before) break;
            // The board refused the engine's stone (the rules differ somewhere): pass.
            drain();
            online_.pass();
            break;
        }
        case EngineMove::Kind::Pass: {
            // After the opponent's pass, a pass of ours ends the game: ask once at
            // this position whether the opponent agrees.
            const bool opponentPassed = list.lastIndex() > 0 && list.entry(list.lastIndex()).point.isPass() &&
                                        list.entry(list.lastIndex()).colour != ownColour();
            if (opponentPassed && endAskedAt_ != list.size()) {
                endAskedAt_ = list.size();
                online_.askEndOfGame();
            } else {
                online_.pass();
            }
            break;
        }
        case EngineMove::Kind::Failed:
            break;
    }
    drain();
}

void GoBotGame::answerQuestion() {
    const go::Question& q = online_.question();
    const EndPhase phase = game_.endPhase();
    switch (q.kind) {
        case go::QuestionKind::TakeBack:
            online_.answer(false);
            chat(kDeclineTakeBackLine);
            return;
        case go::QuestionKind::Draw:
            online_.answer(false);
            chat(kDeclineDrawLine);
            return;
        case go::QuestionKind::OwnCount:
            online_.answer(true);
            return;
        case go::QuestionKind::Closing:
            online_.answer(false);
            return;
        case go::QuestionKind::EndOfGame:
        case go::QuestionKind::Count:
            break;
    }
    if (!engineUsable()) {
        // Without an engine: the game is not ended by agreement while it is
        // played (the bot resigns instead); the end phases are agreed as asked.
        online_.answer(phase != EndPhase::Play);
        return;
    }
    // The engine is busy with another request; its reply brings the bot back.
    if (busy_) return;
    answering_ = true;
    busy_ = true;
    const int serial = questionSerial_;
    const go::QuestionKind kind = q.kind;
    auto stillOpen = [this, serial, kind] {
        return !closed_ && serial == questionSerial_ && online_.question().open && online_.question().kind == kind;
    };
    if (kind == go::QuestionKind::EndOfGame && phase == EndPhase::Play) {
        // 終局ですか？: yes when the engine has nothing more to play either.
        engine_->wouldPass(positionOf(game_), ownColour(), [this, stillOpen](std::optional<bool> pass) {
            busy_ = false;
            answering_ = false;
            if (closed_) return;
            if (!pass) engineFailed(engine_->failure());
            else if (stillOpen()) online_.answer(*pass);
            afterInput();
        });
        return;
    }
    engine_->deadStones(positionOf(game_), [this, stillOpen, kind](std::optional<std::vector<Point>> dead) {
        busy_ = false;
        answering_ = false;
        if (closed_) return;
        if (!dead) {
            engineFailed(engine_->failure());
            afterInput();  // answered without the engine
            return;
        }
        if (!stillOpen()) {
            afterInput();
            return;
        }
        if (kind == go::QuestionKind::EndOfGame) {
            // ダメ詰完了ですか？: agreed when no neutral point is left open;
            // otherwise the bot fills them itself and asks.
            if (neutralPoints(game_.board(), *dead).empty()) {
                online_.answer(true);
            } else {
                online_.answer(false);
                drain();
                fillDame(*dead);
                dameAsked_ = true;
                online_.askDameDone();
            }
        } else {
            // 死石除去完了ですか？: agreed when the marks are the engine's.
            const std::vector<Point> clicks = deadStoneClicks(game_, *dead);
            if (clicks.empty() || countRefusals_ >= settings_.countRefusals) {
                online_.answer(true);
            } else {
                ++countRefusals_;
                online_.answer(false);
                chat(kCountDisputeLine);
                drain();
                markDeadStones(*dead);
                countAsked_ = true;
                online_.askCount();
            }
        }
        afterInput();
    });
}

void GoBotGame::fillDame(const std::vector<Point>& dead) {
    for (Point p : neutralPoints(game_.board(), dead)) {
        online_.boardClick(p);
        drain();
    }
}

void GoBotGame::markDeadStones(const std::vector<Point>& dead) {
    for (Point p : deadStoneClicks(game_, dead)) {
        online_.boardClick(p);
        drain();
    }
}

}  // namespace bots
