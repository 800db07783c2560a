#pragma once
// Helpers shared by the Go engine tests: boards from diagrams and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "go/engine/board.h"

namespace go::test {

// Rows top first: 'X' Black, 'O' White, anything else empty. Stones are placed
// row by row; every stone must be legal when placed.
inline void setUp(Board& board, const std::vector<std::string>& rows) {
    board.initialise(static_cast<int>(rows.size()));
    for (int y = 1; y <= static_cast<int>(rows.size()); ++y)
        for (int x = 1; x <= static_cast<int>(rows[y - 1].size()); ++x) {
            const char c = rows[y - 1][x - 1];
            if (c != 'X' && c != 'O') continue;
            const PlaceResult r = board.placeStone({x, y}, c == 'X' ? Colour::Black : Colour::White);
            EXPECT_EQ(r, PlaceResult::Legal) << "diagram stone at " << x << "," << y;
        }
}

inline std::vector<std::string> rowsOf(const Board& board) {
    std::vector<std::string> rows;
    for (int y = 1; y <= board.lines(); ++y) {
        std::string row;
        for (int x = 1; x <= board.lines(); ++x) {
            const Colour c = board.stoneAt({x, y});
            row += c == Colour::Black ? 'X' : c == Colour::White ? 'O' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

inline void expectConsistent(const Board& board) {
    std::string why;
    EXPECT_TRUE(board.checkConsistency(&why)) << why;
}

}  // namespace go::test
