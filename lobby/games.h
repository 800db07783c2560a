#pragma once
// The lobby's games: one entry per game topic (and per negotiation that may
// become a game), holding what the relay needs to know about it. Entries are kept
// in registration order with a look-up by topic; a closed entry loses its key and
// is released later, one per tick of the room window's timer, so that nothing
// still running on its behalf is freed under it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lobby/conditions.h"

namespace lobby {

// The result state of a game that the server has closed: the relay stops.
inline constexpr int kGameOverOnServer = 255;

// The member window of a game: which page it shows and where the negotiation
// stands. The window draws this and forwards its clicks to the session.
struct GameForm {
    enum class Page { None, Profile, Conditions };
    Page page = Page::None;
    bool visible = false;
    std::string caption = "情報";
    Conditions conditions;
    bool acceptShown = false;      // 了承
    bool acceptEnabled = true;
    bool sendEnabled = true;
    std::string sendText = "条件申込み";
    bool waiting = false;          // the waiting window is shown
    bool atRoomCorner = false;     // placed at the room window's top-left corner
    bool challengeEnabled = false; // 対戦 on the profile page
    bool transferShown = false;    // 転送 on the profile page
};

inline constexpr std::string_view kComposingCaption = "対局設定";

struct Game {
    std::string topic;
    bool boardStarted = false;
    bool spectator = true;          // until the member's own game is set up
    int resultState = 0;            // 0 or 1 after GAMELAST; kGameOverOnServer
    std::int32_t opponent = -1;     // -1: none, or the game has finished
    std::int32_t ownNumber = 0;
    std::string whiteName;          // the stronger member
    std::string blackName;          // the weaker member
    std::string header;             // the agreed game header
    std::int32_t replayValue = 0;   // RE of the last RTGAME
    bool closed = false;
    GameForm form;

    bool over() const { return resultState == kGameOverOnServer; }
};

class GameRegistry {
public:
    // The game registered under `topic`; a new hidden entry when there is none.
    Game& get(std::string_view topic);
    // The game registered under `topic`, or null.
    Game* find(std::string_view topic);
    const Game* find(std::string_view topic) const;
    // Closes the game: its key becomes "-" and a later get() makes a new one.
    void close(std::string_view topic);
    // Releases the last entry when it is closed; returns whether it did.
    bool releaseOne();

    // Open games in registration order.
    std::vector<Game*> open();
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string key;  // the topic, or "-" once closed
        std::unique_ptr<Game> game;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, Game*> byTopic_;
};

}  // namespace lobby
