#pragma once
// Game conditions as the conditions page holds them (list indexes), the proposal
// computed from two ratings, and the game header built from them and read back.
// Plain C++ (UTF-8).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/roommodel.h"

namespace lobby {

// The texts of the conditions page's lists.
const std::vector<std::string>& goHandicapItems();     // "なし", "２子" .. "９子"
const std::vector<std::string>& shogiHandicapItems();  // "平手" .. "六枚落ち"
const std::vector<std::string>& komiItems();           // 42 items, index i = (i - 20) / 2 points
const std::vector<std::string>& boardSizeItems();      // "9路", "13路", "19路"
const std::vector<std::string>& periodItems();         // " 0 回" .. " 6 回"
const std::vector<std::string>& byoyomiItems();        // " 30 秒" .. "120 秒"
const std::vector<std::string>& timeItems();           // "２０分" .. "５時間"

inline constexpr int kKomiNone = 20;

struct Conditions {
    Room room = Room::Go;
    int handicap = 0;       // list index
    int komi = kKomiNone + 11;  // Go: list index (5.5 points)
    int boardSize = 19;     // Go: 9, 13 or 19
    int periods = 5;        // byo-yomi periods (index = count)
    int byoyomi = 1;        // index: 30 + 30 i seconds
    int time = 0;           // index: 1200 + 600 i seconds
    // The stronger member is White; in Shogi the first name line is the one who
    // moves first (the weaker in an even game, the stronger with a handicap).
    std::string strongerName;
    std::string weakerName;
    std::string strongerRank;  // rank labels as the member list shows them
    std::string weakerRank;

    int byoyomiSeconds() const { return 30 + 30 * byoyomi; }
    int timeSeconds() const { return 1200 + 600 * time; }
    // The two name lines of the page.
    std::string firstLine() const;
    std::string secondLine() const;
    bool operator==(const Conditions&) const = default;
};

// A side of the proposal: name, rank label and rating as the member list shows.
struct Side {
    std::string name;
    std::string rankLabel;
    int rating = 0;
};

// The proposal from the two ratings; a tie makes the own member the stronger.
Conditions proposeConditions(Room room, const Side& own, const Side& opponent);

// The game header of the conditions: ";FF[4]" for Go, ";FF[0]" for Shogi.
std::string buildHeader(const Conditions& c);

// Fills the conditions from a received header (the lists' indexes, names and
// ranks). Missing numbers fall back to the page's presets.
Conditions conditionsFromHeader(Room room, std::string_view header);

// The game topic: "IGO" + the larger member number + "_" + the smaller + the
// lobby's game counter.
std::string gameTopic(std::int32_t a, std::int32_t b, int counter);

}  // namespace lobby
