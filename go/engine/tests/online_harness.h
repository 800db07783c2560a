#pragma once
// Two online models (and a watcher) wired back to back through a stand-in for
// lobby, server and lobby: what a board sends reaches the others as the lobby
// hands it on (a MOVE gains the ";" the lobby puts before the node, questions and
// watchers' notices pass unchanged). Deliveries wait in a queue
// until pump(), so two boards can act "at once". Time is a manual source.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "go/engine/online.h"

namespace go::test {

inline std::string trimmed(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return s.substr(i);
}

// One board program with everything it was asked to do.
struct Seat {
    std::string name;
    Game game;
    OnlineGame model;
    std::vector<OnlineEvent> events;      // every event, in order
    std::vector<std::string> sent;        // every text sent to the lobby
    std::vector<std::string> toLobby;     // texts the lobby keeps (GAMELAST, ONEGAISHIMASU)
    std::vector<std::string> messages;    // message windows
    std::vector<std::string> chat;        // system lines and chat lines
    std::vector<int> sounds;

    Seat(std::string n, const TimeSource& time) : name(std::move(n)), model(game, time) {}

    bool said(std::string_view text) const {
        for (const std::string& s : chat)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    bool shown(std::string_view text) const {
        for (const std::string& s : messages)
            if (s == text) return true;
        return false;
    }
    int count(OnlineEventKind kind) const {
        int n = 0;
        for (const OnlineEvent& e : events) n += e.kind == kind;
        return n;
    }
    void forget() {
        events.clear();
        sent.clear();
        toLobby.clear();
        messages.clear();
        chat.clear();
        sounds.clear();
    }
};

class Table {
public:
    static constexpr const char* kHeader19 =
        ";FF[4]GN[Test]SZ[19]KM[6.5]PB[alpha]PW[beta]BR[3d]WR[2d]TM[600]"
        "BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]";

    ManualTimeSource time;
    Seat black{"alpha", time};
    Seat white{"beta", time};
    std::unique_ptr<Seat> watcher;
    std::string header;

    // OPEN for both players; with `start` the server's STARTGAME follows once
    // both have answered ONEGAISHIMASU.
    explicit Table(std::string gameHeader = kHeader19, bool start = true) : header(std::move(gameHeader)) {
        deliver(black, "OPEN\r\nalpha\r\n" + header + "PL[B]");
        deliver(white, "OPEN\r\nbeta\r\n" + header + "PL[W]");
        if (start) pump();
    }

    // A spectator joins now with the game so far (the asker's record text).
    Seat& addWatcher(int value = 3) {
        watcher = std::make_unique<Seat>("gamma", time);
        deliver(*watcher, "GUEST\r\n" + std::to_string(value) + "\r\ngamma\r\n" + black.game.recordText());
        pump();
        return *watcher;
    }

    std::vector<Seat*> seats() {
        std::vector<Seat*> all{&black, &white};
        if (watcher) all.push_back(watcher.get());
        return all;
    }
    Seat& other(Seat& s) { return &s == &black ? white : black; }

    // A command from the lobby to one board; the board's events are taken.
    void deliver(Seat& to, const std::string& text) {
        to.model.receive(text);
        collect(to);
    }

    // Takes the events of every board and routes what they sent.
    void collect() {
        for (Seat* s : seats()) collect(*s);
    }

    // Runs the queued deliveries until nothing more is sent.
    void pump() {
        collect();
        for (int guard = 0; !queue_.empty() && guard < 10000; ++guard) {
            auto [to, text] = queue_.front();
            queue_.pop_front();
            deliver(*to, text);
        }
        ASSERT_TRUE(queue_.empty()) << "the boards keep talking";
    }

    // Half-second timer events on every board, `steps` times.
    void tick(int steps) {
        for (int i = 0; i < steps; ++i) {
            time.advance(500);
            for (Seat* s : seats()) {
                s->model.tick();
                collect(*s);
            }
            pump();
        }
    }

    // The lobby of `returning` lost the server and came back: that board hears
    // ERR2 and then the whole game again (START, with the header and every node
    // the server got); the other board hears ERR and RECONNECT; then the server
    // starts both again (STARTGAME, RTGAME). Whatever was still on its way
    // between the boards is lost.
    void loseAndReturn(Seat& returning) {
        collect();
        queue_.clear();
        Seat& staying = other(returning);
        deliver(returning, "ERR2");
        deliver(staying, "ERR");
        deliver(returning, std::string("START\r\n") + (&returning == &black ? "PL[B]" : "PL[W]") + header + relayed_);
        deliver(staying, "RECONNECT");
        for (const char* text : {"STARTGAME", "RTGAME"}) {
            deliver(black, text);
            deliver(white, text);
        }
        pump();
    }

    // The game text the server keeps: every node it relayed, in order.
    const std::string& relayed() const { return relayed_; }

    // A click by a player and everything that follows it.
    void click(Seat& s, Point p) {
        s.model.boardClick(p);
        pump();
    }

    // The lobby's view of what a board sent last.
    static const std::string& last(const std::vector<std::string>& v) {
        static const std::string kNone;
        return v.empty() ? kNone : v.back();
    }

private:
    void collect(Seat& from) {
        for (OnlineEvent& e : from.model.takeEvents()) {
            switch (e.kind) {
                case OnlineEventKind::Send: from.sent.push_back(e.text); route(from, e.text); break;
                case OnlineEventKind::Message: from.messages.push_back(e.text); from.sounds.push_back(e.code); break;
                case OnlineEventKind::Sound: from.sounds.push_back(e.code); break;
                case OnlineEventKind::ChatSystem: from.chat.push_back(e.text); break;
                case OnlineEventKind::ChatReceived:
                    from.chat.push_back(e.chat.time + " " + e.chat.name + (e.chat.spectator ? "*>" : " >") + e.chat.text);
                    break;
                default: break;
            }
            from.events.push_back(std::move(e));
        }
    }

    void route(Seat& from, const std::string& text) {
        const std::vector<std::string> lines = commandLines(text);
        const std::string& word = lines.front();
        auto toOthers = [&](const std::string& t) {
            for (Seat* s : seats())
                if (s != &from) queue_.push_back({s, t});
        };
        if (word == "MOVE" && lines.size() > 1) {
            relayed_.append(";").append(trimmed(lines[1]));
            toOthers("MOVE\r\n;" + trimmed(lines[1]));
        } else if (word == "MOVE2" && lines.size() > 1) {
            relayed_.append(";").append(trimmed(lines[1]));
            toOthers("MOVE2\r\n;" + trimmed(lines[1]));
        } else if (word == "TOI" || word == "SCORE" || word == "LOOK") {
            toOthers(trimmed(text));
        } else if (word == "ONEGAISHIMASU") {
            from.toLobby.push_back(text);
            if (++ready_ == 2) {
                queue_.push_back({&black, "STARTGAME"});
                queue_.push_back({&white, "STARTGAME"});
            }
        } else {
            from.toLobby.push_back(text);
        }
    }

    std::deque<std::pair<Seat*, std::string>> queue_;
    std::string relayed_;
    int ready_ = 0;
};

// Point by column and row numbers.
constexpr Point at(int x, int y) { return Point{x, y}; }

}  // namespace go::test
