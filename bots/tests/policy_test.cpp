// Which offers a computer member accepts, and what it answers otherwise.
#include <gtest/gtest.h>

#include "bots/policy.h"

namespace bots {
namespace {

// The counter answer must carry these names through unchanged.
const std::string kStronger = "shiro", kWeaker = "kuro";

// counter returns nothing when the bot accepts the offer; otherwise it returns the nearest
// conditions it would play.
TEST(BotPolicy, AnswersWithTheNearestConditionsItPlays) {
    struct Case {
        const char* name;
        std::vector<int> sizes;
        int maxHandicap;
        lobby::Room room;
        int size, handicap;
        bool accepted;
        int answeredSize, answeredHandicap;
    };
    // An offer of 13 between 9 and 19 gets the smaller size, and a handicap above the maximum is
    // cut to it. With sizes {9} and maxHandicap 0, a 9-line offer with handicap 4 is still
    // accepted. Shogi cases give no sizes, and only the handicap is capped there.
    const std::vector<Case> cases = {
        {"every size", {9, 13, 19}, 8, lobby::Room::Go, 19, 3, true, 19, 3},
        {"9 only, 19 offered", {9}, 8, lobby::Room::Go, 19, 0, false, 9, 0},
        {"9 and 19, 13 offered: the smaller", {9, 19}, 8, lobby::Room::Go, 13, 0, false, 9, 0},
        {"13 and 19, 9 offered", {13, 19}, 8, lobby::Room::Go, 9, 0, false, 13, 0},
        {"handicap capped", {19}, 2, lobby::Room::Go, 19, 5, false, 19, 2},
        {"no handicap on 9 lines", {9}, 0, lobby::Room::Go, 9, 4, true, 9, 4},
        {"size and handicap", {19}, 1, lobby::Room::Go, 9, 3, false, 19, 1},
        {"shogi handicap capped", {}, 2, lobby::Room::Shogi, 19, 6, false, 19, 2},
        {"shogi even game", {}, 0, lobby::Room::Shogi, 19, 0, true, 19, 0},
    };
    for (const Case& c : cases) {
        BotPolicy policy;
        policy.boardSizes = c.sizes;
        policy.maxHandicap = c.maxHandicap;
        lobby::Conditions offered;
        offered.room = c.room;
        offered.boardSize = c.size;
        offered.handicap = c.handicap;
        offered.strongerName = kStronger;
        offered.weakerName = kWeaker;
        const std::optional<lobby::Conditions> answer = policy.counter(offered);
        // An offer counts as accepted exactly when no counter comes back.
        EXPECT_EQ(!answer.has_value(), c.accepted) << c.name;
        if (!answer) continue;
        EXPECT_EQ(answer->boardSize, c.answeredSize) << c.name;
        EXPECT_EQ(answer->handicap, c.answeredHandicap) << c.name;
        EXPECT_EQ(answer->strongerName, kStronger) << c.name;
        // Fed back in, the counter itself must be accepted, so a counter never leads to another
        // round.
        EXPECT_FALSE(policy.counter(*answer).has_value()) << c.name << ": the answer is playable";
    }
}

}  // namespace
}  // namespace bots
