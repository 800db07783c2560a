// The board layout: cell size and place of the grid in the board area.
#include <gtest/gtest.h>

#include "go/boardpaint.h"

namespace goui {
namespace {

TEST(BoardLayout, CellsAndPlaceInTheArea) {
    struct Case {
        int width, height, lines;
        int cellWidth, cellHeight, left, top;
    };
    const Case cases[] = {
        // The height limits: cells 660 wide for 700 high, centred across.
        {640, 520, 19, 22, 24, 88, 17},
        {200, 200, 9, 16, 17, 11, 15},
        // The width limits: a tall narrow area, the grid a little below the middle.
        {300, 2000, 19, 14, 14, 2, 862},
        // Too small for any cell: a 5n x 5n area, so the board is still drawn.
        {30, 20, 19, 0, 0, 51, 61},
        {0, 0, 13, 0, 0, 36, 46},
    };
    for (const Case& c : cases) {
        const BoardLayout l = layoutBoardInArea(0, 0, c.width, c.height, c.lines);
        EXPECT_EQ(l.geometry.lines, c.lines);
        EXPECT_EQ(l.geometry.cellWidth, c.cellWidth) << c.width << "x" << c.height;
        EXPECT_EQ(l.geometry.cellHeight, c.cellHeight) << c.width << "x" << c.height;
        EXPECT_EQ(l.left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(l.top, c.top) << c.width << "x" << c.height;
        // The grid fits the area whenever a cell fits at all.
        if (c.cellWidth > 0) {
            EXPECT_LE(l.geometry.gridWidth(), c.width);
            EXPECT_LE(l.geometry.gridHeight(), c.height);
        }
    }
}

}  // namespace
}  // namespace goui
