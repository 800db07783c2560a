#pragma once
// A computer member's Shogi game against a scripted opponent: the bot
// (ShogiBotGame with a stand-in engine whose answers the test chooses) and the
// opponent's board (the online model itself, driven by the test) are wired
// back to back through a stand-in for lobby, server and lobby, as the real ones
// pass the texts on (a MOVE reaches the other board with the ";" the lobby puts
// before the node; questions and results pass unchanged; chat comes back to
// both players; STARTGAME once both boards said ONEGAISHIMASU). Deliveries and
// the engine's replies wait until pump(). Time is a manual source.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bots/shogibot.h"

namespace bots::test {

inline std::string trimmedText(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return s.substr(i);
}

inline std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            std::string l(text.substr(start, i - start));
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (i < text.size() || !l.empty()) out.push_back(l);
            start = i + 1;
        }
    }
    return out;
}

// An engine whose replies the test scripts; replies wait until flush().
class FakeShogiEngine final : public ShogiEngine {
public:
    std::deque<ShogiEngineMove> moves;               // answers in turn; then resign
    EngineFailure failWith = EngineFailure::None;    // every request fails with it
    std::vector<ShogiEnginePosition> positions;      // of every request
    std::vector<std::chrono::milliseconds> times;    // of every request

    void chooseMove(const ShogiEnginePosition& position, std::chrono::milliseconds time,
                    std::function<void(ShogiEngineMove)> done) override {
        positions.push_back(position);
        times.push_back(time);
        ShogiEngineMove m;
        if (failWith == EngineFailure::None) {
            if (moves.empty()) {
                m.kind = ShogiEngineMove::Kind::Resign;
            } else {
                m = moves.front();
                moves.pop_front();
            }
        }
        pending_.push_back([done, m] { done(m); });
    }
    EngineFailure failure() const override { return failWith; }

    void script(const std::vector<std::string>& usi) {
        for (const std::string& m : usi) moves.push_back(ShogiEngineMove{ShogiEngineMove::Kind::Play, m});
    }
    bool hasPending() const { return !pending_.empty(); }
    // Delivers the waiting replies; false when there were none.
    bool flush() {
        if (pending_.empty()) return false;
        std::vector<std::function<void()>> now = std::move(pending_);
        pending_.clear();
        for (auto& f : now) f();
        return true;
    }

private:
    std::vector<std::function<void()>> pending_;
};

class ShogiMatch {
public:
    static constexpr const char* kEvenHeader =
        ";FF[0]PB[sente]PW[gote]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[平手]AP[gote vs sente]BL[600]WL[600]TM[600]";

    shogi::ManualTimeSource time;
    FakeShogiEngine* engine = nullptr;  // owned by the bot's game
    std::unique_ptr<ShogiBotGame> bot;
    shogi::Game humanGame;
    shogi::OnlineGame human{humanGame, time};
    bool botIsWhite;
    bool autoFlush = true;  // the engine answers during pump()

    std::vector<std::string> botSent;        // everything the bot's board sent
    std::vector<std::string> botToLobby;     // GAMELAST, ONEGAISHIMASU, RTGAME
    std::vector<std::string> humanToLobby;
    std::vector<std::string> chatLines;      // name + ": " + text, as the server echoes them
    std::vector<std::string> humanMessages;  // information windows of the opponent's board
    std::vector<std::string> humanAsked;     // its confirmation windows
    bool botClosed = false;

    // `engineMissing`: the bot's engine cannot be made at all.
    explicit ShogiMatch(bool botWhite = true, std::string header = kEvenHeader, bool engineMissing = false,
                        ShogiBotSettings settings = {}, std::vector<std::string> script = {})
        : botIsWhite(botWhite) {
        auto factory = [this, engineMissing, script]() -> std::unique_ptr<ShogiEngine> {
            if (engineMissing) return nullptr;
            auto e = std::make_unique<FakeShogiEngine>();
            e->script(script);
            engine = e.get();
            return e;
        };
        bot = std::make_unique<ShogiBotGame>(time, factory, settings);
        bot->onSend = [this](const std::string& text) {
            botSent.push_back(text);
            route(true, text);
        };
        bot->onClose = [this] { botClosed = true; };
        deliver(true, "OPEN\r\n" + name(true) + "\r\n" + header + (botIsWhite ? "PL[W]" : "PL[B]"));
        deliver(false, "OPEN\r\n" + name(false) + "\r\n" + header + (botIsWhite ? "PL[B]" : "PL[W]"));
        pump();
    }

    std::string name(bool ofBot) const { return ofBot == botIsWhite ? "gote" : "sente"; }

    // Runs the deliveries and the engine's replies until all is quiet.
    void pump() {
        for (int guard = 0; guard < 10000; ++guard) {
            collectHuman();
            if (!queue_.empty()) {
                auto [toBot, text] = queue_.front();
                queue_.pop_front();
                deliver(toBot, text);
                continue;
            }
            if (autoFlush && engine && engine->flush()) continue;
            return;
        }
        ADD_FAILURE() << "the boards keep talking";
    }

    // A move of the opponent between cells named in USI ("7g7f"), then
    // everything it causes.
    bool humanPlays(std::string_view usi) {
        const auto m = moveFromUsi(humanGame, usi);
        if (!m) return false;
        const bool ok = human.playMove(*m);
        pump();
        return ok;
    }
    void humanDoes(const std::function<void(shogi::OnlineGame&)>& action) {
        action(human);
        pump();
    }

    bool botSaid(std::string_view line) const {
        for (const std::string& s : chatLines)
            if (s == name(true) + ": " + std::string(line)) return true;
        return false;
    }
    bool humanShown(std::string_view text) const {
        for (const std::string& s : humanMessages)
            if (s == text) return true;
        return false;
    }
    bool botSentText(std::string_view text) const {
        for (const std::string& s : botSent)
            if (s == text) return true;
        return false;
    }
    // The moves of the opponent's board in USI, as the first seat reads them.
    std::vector<std::string> humanMoves() const { return enginePositionOf(humanGame).moves; }

private:
    void deliver(bool toBot, const std::string& text) {
        if (toBot) bot->receive(text);
        else human.receive(text);
        collectHuman();
    }

    void collectHuman() {
        for (shogi::OnlineEvent& e : human.takeEvents()) {
            if (e.kind == shogi::OnlineEventKind::Send) route(false, e.text);
            else if (e.kind == shogi::OnlineEventKind::Message) humanMessages.push_back(e.text);
            else if (e.kind == shogi::OnlineEventKind::Ask) humanAsked.push_back(e.text);
        }
    }

    void route(bool fromBot, const std::string& text) {
        const std::vector<std::string> lines = textLines(text);
        if (lines.empty()) return;
        const std::string& word = lines.front();
        if (word == "MOVE" && lines.size() > 1) {
            queue_.push_back({!fromBot, "MOVE\r\n;" + trimmedText(lines[1])});
        } else if (word == "TOI" || word == "SCORE" || word == "LOOK") {
            queue_.push_back({!fromBot, trimmedText(text)});
        } else if (word == "CHAT" && lines.size() > 1) {
            const std::string who = name(fromBot);
            chatLines.push_back(who + ": " + lines[1]);
            const std::string echoed = "CHAT\r\n\r\n12:00\r\n" + who + "\r\n" + lines[1];
            queue_.push_back({true, echoed});
            queue_.push_back({false, echoed});
        } else if (word == "ONEGAISHIMASU") {
            (fromBot ? botToLobby : humanToLobby).push_back(text);
            if (++ready_ == 2) {
                ready_ = 0;
                queue_.push_back({true, "STARTGAME"});
                queue_.push_back({false, "STARTGAME"});
            }
        } else {
            (fromBot ? botToLobby : humanToLobby).push_back(text);
        }
    }

    std::deque<std::pair<bool, std::string>> queue_;
    int ready_ = 0;
};

}  // namespace bots::test
