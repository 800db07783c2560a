#pragma once
// Which game conditions a computer member plays, and what it answers to an
// offer it cannot play as it stands: the nearest conditions it can. Plain C++.
#include <optional>
#include <vector>

#include "lobby/conditions.h"

namespace bots {

struct BotPolicy {
    // Go board sizes the member plays (9, 13, 19).
    std::vector<int> boardSizes{9, 13, 19};
    // The largest handicap, as the conditions page's list index (Go: 0 none,
    // 1 two stones .. 8 nine stones; Shogi: 0 平手 .. 7 六枚落ち).
    int maxHandicap = 8;

    // Nothing when the offer can be played as it is; otherwise the conditions
    // to answer with (the nearest board size, the handicap capped).
    std::optional<lobby::Conditions> counter(const lobby::Conditions& offered) const;
};

}  // namespace bots
