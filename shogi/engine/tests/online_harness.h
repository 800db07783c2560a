#pragma once
// Two online models (and a watcher) wired back to back through a stand-in for
// lobby, server and lobby. What a board sends reaches the others as the lobbies
// and the server hand it on: a MOVE gains the ";" the lobby puts before the
// node, questions, results and watchers' notices pass unchanged, ONEGAISHIMASU
// from both players brings STARTGAME, RTGAME brings the next game's OPEN to
// both. Deliveries wait in a queue until pump(), so two boards can act "at
// once". Time is a manual source.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shogi/engine/online.h"

namespace shogi::test {

inline std::string trimmed(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return s.substr(i);
}

inline std::vector<std::string> lines(std::string_view text) {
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

// One board program with everything it was asked to do.
struct Seat {
    std::string name;
    Game game;
    OnlineGame model;
    std::vector<OnlineEvent> events;   // every event, in order
    std::vector<std::string> sent;     // every text sent to the lobby
    std::vector<std::string> messages; // information window texts
    std::vector<std::string> asked;    // confirmation window questions
    std::string chat;                  // the chat log as text
    std::vector<int> sounds;
    bool closed = false;               // CloseWindow or ServerClosed

    Seat(std::string n, const TimeSource& time) : name(std::move(n)), model(game, time) {}

    bool sentText(std::string_view text) const {
        for (const std::string& s : sent)
            if (s == text) return true;
        return false;
    }
    int sentCount(std::string_view word) const {
        int n = 0;
        for (const std::string& s : sent) n += s.starts_with(word);
        return n;
    }
    const std::string& lastMessage() const {
        static const std::string kNone;
        return messages.empty() ? kNone : messages.back();
    }
    void forget() {
        events.clear();
        sent.clear();
        messages.clear();
        asked.clear();
        chat.clear();
        sounds.clear();
    }
};

class Table {
public:
    static constexpr const char* kEvenHeader =
        ";FF[0]PB[sente]PW[gote]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[平手]AP[gote vs sente]BL[600]WL[600]TM[600]";

    ManualTimeSource time;
    Seat black{"sente", time};
    Seat white{"gote", time};
    std::unique_ptr<Seat> watcher;
    std::string header;
    // The server's record of the game: the header and every move node.
    std::string record;

    // OPEN for both players (the lobby's negotiation form: header, then PL);
    // with `start` the server's STARTGAME follows once both said ONEGAISHIMASU.
    explicit Table(std::string gameHeader = kEvenHeader, bool start = true) : header(std::move(gameHeader)) {
        record = header;
        deliver(black, "OPEN\r\nsente\r\n" + header + "PL[B]");
        deliver(white, "OPEN\r\ngote\r\n" + header + "PL[W]");
        if (start) pump();
    }

    // A spectator joins now with the game so far.
    Seat& addWatcher(int value = 3) {
        watcher = std::make_unique<Seat>("gamma", time);
        deliver(*watcher, "GUEST\r\n" + std::to_string(value) + "\r\ngamma\r\n" + record);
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

    // One-second timer events on every board, `seconds` times.
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            time.advance(1000);
            for (Seat* s : seats()) {
                s->model.tick();
                collect(*s);
            }
            pump();
        }
    }

    // A move by a player between two cells named as the first seat reads them
    // ("７七" -> "７六"), as that player's board shows them; then everything
    // that follows it.
    bool play(Seat& s, std::string_view from, std::string_view to, bool promote = false) {
        const bool ok = s.model.playMove(word(s, from, to, promote));
        pump();
        return ok;
    }
    static MoveWord word(const Seat& s, std::string_view from, std::string_view to, bool promote = false) {
        const Square f = cell(s, from);
        const Square t = cell(s, to);
        return s.game.boardMove(f.x, f.y, t.x, t.y, promote);
    }
    // A cell named as the first seat reads it, as board `s` displays it.
    static Square cell(const Seat& s, std::string_view name) {
        static const char* const kDigits[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
        static const char* const kRanks[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
        int file = 0, rank = 0;
        for (int i = 0; i < 9; ++i) {
            if (name.starts_with(kDigits[i])) file = i + 1;
            if (name.ends_with(kRanks[i])) rank = i + 1;
        }
        if (s.model.flip()) return {file - 1, 9 - rank};
        return {9 - file, rank - 1};
    }

    // What a board sent last.
    static const std::string& last(const std::vector<std::string>& v) {
        static const std::string kNone;
        return v.empty() ? kNone : v.back();
    }

private:
    void collect(Seat& from) {
        for (OnlineEvent& e : from.model.takeEvents()) {
            switch (e.kind) {
                case OnlineEventKind::Send:
                    from.sent.push_back(e.text);
                    route(from, e.text);
                    break;
                case OnlineEventKind::Message: from.messages.push_back(e.text); break;
                case OnlineEventKind::Ask: from.asked.push_back(e.text); break;
                case OnlineEventKind::Sound: from.sounds.push_back(e.code); break;
                case OnlineEventKind::ChatSystem: from.chat += e.text; break;
                case OnlineEventKind::ChatClear: from.chat.clear(); break;
                case OnlineEventKind::CloseWindow:
                case OnlineEventKind::ServerClosed: from.closed = true; break;
                default: break;
            }
            from.events.push_back(std::move(e));
        }
    }

    void route(Seat& from, const std::string& text) {
        const std::vector<std::string> l = lines(text);
        if (l.empty()) return;
        const std::string& word = l.front();
        auto toOthers = [&](const std::string& t) {
            for (Seat* s : seats())
                if (s != &from) queue_.push_back({s, t});
        };
        if (word == "MOVE" && l.size() > 1) {
            std::string node(1, ';');
            node += trimmed(l[1]);
            record += node;
            toOthers("MOVE\r\n" + node);
        } else if (word == "TOI" || word == "SCORE" || word == "LOOK") {
            toOthers(trimmed(text));
        } else if (word == "ONEGAISHIMASU") {
            if (++ready_ == 2) {
                ready_ = 0;
                queue_.push_back({&black, "STARTGAME"});
                queue_.push_back({&white, "STARTGAME"});
            }
        } else if (word == "RTGAME") {
            // The asking lobby opens the next game on its board and tells the
            // server, which sends the game again to the other player.
            const int next = std::stoi(l.size() > 1 ? l[1] : "0") ^ 1;
            const std::string game = header + "RE[" + std::to_string(next) + "]";
            record = game;
            ready_ = 0;
            queue_.push_back({&black, "OPEN\r\nsente\r\nPL[B]" + game});
            queue_.push_back({&white, "OPEN\r\ngote\r\nPL[W]" + game});
        }
        // GAMELAST and the rest stay with the lobby (the sent list keeps them).
    }

    std::deque<std::pair<Seat*, std::string>> queue_;
    int ready_ = 0;
};

}  // namespace shogi::test
