#pragma once
// A computer member's Go game against a scripted opponent: the bot (GoBotGame
// with a stand-in engine whose answers the test chooses) and the opponent's
// board (the online model itself, driven by the test) are wired back to back
// through a stand-in for lobby, server and lobby, as the real ones pass the
// texts on (a MOVE or MOVE2 reaches the other board as MOVE with the ";" the
// lobby puts before the node; questions pass unchanged; chat comes back to both
// players; STARTGAME once both boards said ONEGAISHIMASU). Deliveries and the
// engine's replies wait until pump(). Time is a manual source.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bots/gobot.h"

namespace bots::test {

inline std::string trimmed(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return s.substr(i);
}

// An engine whose replies the test scripts; replies wait until flush().
class FakeEngine final : public GoEngine {
public:
    std::deque<EngineMove> moves;          // genmove answers in turn; then passes
    bool wouldPassAnswer = true;
    std::vector<go::Point> dead;
    EngineFailure failWith = EngineFailure::None;  // every request fails with it
    std::vector<std::chrono::milliseconds> limits;  // of every move request
    std::vector<std::string> requests;             // "move", "pass?", "dead"

    void chooseMove(const GoPosition&, go::Colour, std::chrono::milliseconds limit,
                    std::function<void(EngineMove)> done) override {
        limits.push_back(limit);
        requests.push_back("move");
        EngineMove m;
        if (failWith == EngineFailure::None) {
            if (moves.empty()) {
                m.kind = EngineMove::Kind::Pass;
            } else {
                m = moves.front();
                moves.pop_front();
            }
        }
        pending_.push_back([done, m] { done(m); });
    }
    void wouldPass(const GoPosition&, go::Colour, std::function<void(std::optional<bool>)> done) override {
        requests.push_back("pass?");
        const bool fails = failWith != EngineFailure::None;
        const bool answer = wouldPassAnswer;
        pending_.push_back([done, fails, answer] { done(fails ? std::nullopt : std::optional<bool>(answer)); });
    }
    void deadStones(const GoPosition&, std::function<void(std::optional<std::vector<go::Point>>)> done) override {
        requests.push_back("dead");
        const bool fails = failWith != EngineFailure::None;
        std::vector<go::Point> d = dead;
        pending_.push_back([done, fails, d] {
            done(fails ? std::nullopt : std::optional<std::vector<go::Point>>(d));
        });
    }
    EngineFailure failure() const override { return failWith; }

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

inline EngineMove play(int x, int y) { return EngineMove{EngineMove::Kind::Play, go::Point{x, y}}; }
inline EngineMove resignMove() { return EngineMove{EngineMove::Kind::Resign, {}}; }

class Match {
public:
    static constexpr const char* kHeader9 =
        ";FF[4]GN[Test]SZ[9]KM[5.5]PB[kuro]PW[shiro]BR[3d]WR[3d]TM[1200]"
        "BL[1200]WL[1200]BO[30]WO[30]OB[5]OW[5]HA[0]";

    go::ManualTimeSource time;
    FakeEngine* engine = nullptr;  // owned by the bot's game
    std::unique_ptr<GoBotGame> bot;
    go::Game humanGame;
    go::OnlineGame human{humanGame, time};
    bool botIsWhite;

    std::vector<std::string> botSent;        // everything the bot's board sent
    std::vector<std::string> botToLobby;     // GAMELAST, ONEGAISHIMASU
    std::vector<std::string> humanToLobby;
    std::vector<std::string> chatLines;      // name + ": " + text, as the server echoes them
    std::vector<std::string> humanMessages;  // message windows of the opponent's board
    bool botClosed = false;

    // `engineMissing`: the bot's engine cannot be made at all.
    explicit Match(bool botWhite = true, std::string header = kHeader9, bool engineMissing = false,
                   GoBotSettings settings = {})
        : botIsWhite(botWhite) {
        auto factory = [this, engineMissing]() -> std::unique_ptr<GoEngine> {
            if (engineMissing) return nullptr;
            auto e = std::make_unique<FakeEngine>();
            engine = e.get();
            return e;
        };
        bot = std::make_unique<GoBotGame>(time, factory, settings);
        bot->onSend = [this](const std::string& text) {
            botSent.push_back(text);
            route(true, text);
        };
        bot->onClose = [this] { botClosed = true; };
        const std::string botName = botIsWhite ? "shiro" : "kuro";
        const std::string humanName = botIsWhite ? "kuro" : "shiro";
        deliver(true, "OPEN\r\n" + botName + "\r\n" + header + (botIsWhite ? "PL[W]" : "PL[B]"));
        deliver(false, "OPEN\r\n" + humanName + "\r\n" + header + (botIsWhite ? "PL[B]" : "PL[W]"));
        pump();
    }

    // Runs the deliveries and the engine's replies until all is quiet.
    void pump() {
        for (int guard = 0; guard < 10000; ++guard) {
            collectHuman();
            if (!queue_.empty()) {
                auto [toBot, text] = queue_.front();
                queue_.pop_front();
                if (!lost || !lost(toBot, text)) deliver(toBot, text);
                continue;
            }
            if (engine && engine->flush()) continue;
            return;
        }
        ADD_FAILURE() << "the boards keep talking";
    }

    // The opponent's actions, each followed by everything it causes.
    void humanClick(int x, int y) {
        human.boardClick(go::Point{x, y});
        pump();
    }
    void humanDoes(const std::function<void(go::OnlineGame&)>& action) {
        action(human);
        pump();
    }

    // Texts between the boards for which this holds never arrive (a connection
    // that went down with them).
    std::function<bool(bool toBot, const std::string& text)> lost;

    // A text from the lobby for one board alone (ERR, START, RTGAME, ...).
    void lobbySays(bool toBot, const std::string& text) {
        queue_.push_back({toBot, text});
        pump();
    }
    // How many texts the bot's board sent that begin with `start`.
    int botSentStarting(std::string_view start) const {
        int n = 0;
        for (const std::string& s : botSent) n += s.starts_with(start);
        return n;
    }

    bool botSaid(std::string_view line) const {
        for (const std::string& s : chatLines)
            if (s == std::string(botIsWhite ? "shiro" : "kuro") + ": " + std::string(line)) return true;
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

private:
    void deliver(bool toBot, const std::string& text) {
        if (toBot) bot->receive(text);
        else human.receive(text);
        collectHuman();
    }

    void collectHuman() {
        for (go::OnlineEvent& e : human.takeEvents()) {
            if (e.kind == go::OnlineEventKind::Send) route(false, e.text);
            else if (e.kind == go::OnlineEventKind::Message) humanMessages.push_back(e.text);
        }
    }

    void route(bool fromBot, const std::string& text) {
        const std::vector<std::string> lines = go::commandLines(text);
        if (lines.empty()) return;
        const std::string& word = lines.front();
        const std::string name = (fromBot == botIsWhite) ? "shiro" : "kuro";
        if ((word == "MOVE" || word == "MOVE2") && lines.size() > 1) {
            queue_.push_back({!fromBot, "MOVE\r\n;" + trimmed(lines[1])});
        } else if (word == "TOI" || word == "SCORE" || word == "LOOK") {
            queue_.push_back({!fromBot, trimmed(text)});
        } else if (word == "CHAT" && lines.size() > 1) {
            chatLines.push_back(name + ": " + lines[1]);
            const std::string echoed = "CHAT\r\n\r\n12:00\r\n" + name + "\r\n" + lines[1];
            queue_.push_back({true, echoed});
            queue_.push_back({false, echoed});
        } else if (word == "ONEGAISHIMASU") {
            (fromBot ? botToLobby : humanToLobby).push_back(text);
            if (++ready_ == 2) {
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
