#include "bots/policy.h"

#include <algorithm>
#include <cstdlib>

namespace bots {

std::optional<lobby::Conditions> BotPolicy::counter(const lobby::Conditions& offered) const {
    lobby::Conditions c = offered;
    if (c.room == lobby::Room::Go && !boardSizes.empty() &&
        std::find(boardSizes.begin(), boardSizes.end(), c.boardSize) == boardSizes.end()) {
        // The nearest size played; between two, the smaller.
        int best = boardSizes.front();
        for (int s : boardSizes)
            if (std::abs(s - c.boardSize) < std::abs(best - c.boardSize) ||
                (std::abs(s - c.boardSize) == std::abs(best - c.boardSize) && s < best))
                best = s;
        c.boardSize = best;
    }
    // A handicap only counts where the header carries one (Go: 19 lines only).
    const bool handicapApplies = c.room == lobby::Room::Shogi || c.boardSize == 19;
    if (handicapApplies && c.handicap > maxHandicap) c.handicap = std::max(0, maxHandicap);
    if (c == offered) return std::nullopt;
    return c;
}

}  // namespace bots
