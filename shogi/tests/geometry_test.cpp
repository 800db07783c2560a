// Layout of the board area and the stands, without pixels drawn.
#include <gtest/gtest.h>

#include "shogi/boardgeometry.h"

namespace darido {
namespace {

TEST(BoardLayout, BoardIsSquareAndCentredByTheLimitingSide) {
    struct Case {
        int w, h;
        int left, top, right, bottom, standRight;
    } cases[] = {
        // Three times as wide as high: equal margins left and right, the board
        // as high as the area.
        {1200, 400, 333, 0, 734, 400, 867},
        // Tall: the width limits, equal margins above and below.
        {800, 1000, 0, 200, 600, 800, 800},
        // Exactly 4:3.
        {800, 600, 0, 0, 600, 600, 800},
    };
    for (const Case& c : cases) {
        const BoardGeometry g = layoutBoard(c.w, c.h);
        EXPECT_EQ(g.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(g.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(g.right, c.right) << c.w << "x" << c.h;
        EXPECT_EQ(g.bottom, c.bottom) << c.w << "x" << c.h;
        EXPECT_EQ(g.standRight, c.standRight) << c.w << "x" << c.h;
        EXPECT_LE(std::abs(g.boardWidth() - g.boardHeight()), 1) << "square";
        EXPECT_EQ(g.left, c.w - g.standRight) << "equal side margins";
    }
}

TEST(BoardLayout, CellsAndMarginsFollowTheBoardSize) {
    const BoardGeometry g = layoutBoard(800, 600);
    EXPECT_EQ(g.cw, 60);
    EXPECT_EQ(g.ch, 60);
    EXPECT_EQ(g.mx, 30);
    EXPECT_EQ(g.my, 30);
    EXPECT_EQ(g.standHeight, 280);  // round(800 * 0.35)
    EXPECT_EQ(g.cell(0, 0), (Rect{30, 30, 61, 61}));
    EXPECT_EQ(g.cellAt(30, 30), (shogi::Square{0, 0}));
    EXPECT_EQ(g.cellAt(30 + 9 * 60 - 1, 30 + 9 * 60 - 1), (shogi::Square{8, 8}));
    EXPECT_FALSE(g.cellAt(29, 100).valid()) << "the margin is no cell";
    EXPECT_FALSE(g.cellAt(30 + 9 * 60, 100).valid());
    EXPECT_EQ(g.stand(1), (Rect{600, 0, 200, 280}));
    EXPECT_EQ(g.stand(0), (Rect{600, 320, 200, 280}));
}

TEST(BoardLayout, RoundingSendsHalvesToTheEvenNeighbour) {
    EXPECT_EQ(roundEven(2.5), 2);
    EXPECT_EQ(roundEven(3.5), 4);
    EXPECT_EQ(roundEven(-0.5), 0);
    EXPECT_EQ(roundEven(1.49), 1);
}

TEST(StandLayout, NineteenPawnsOverlapInOneRowWithTheLastWhole) {
    const BoardGeometry g = layoutBoard(800, 600);
    shogi::Hand hand;
    for (int i = 0; i < 19; ++i) hand.add(shogi::kPawn);
    const auto entries = standEntries(g, hand, shogi::Hand{});
    ASSERT_EQ(entries.size(), 19u);
    const double u = g.standWidth() - g.cw;  // 140
    // Drawn from the rightmost to the leftmost; one row; steps of U / 18.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int j = 18 - static_cast<int>(i);
        EXPECT_EQ(entries[i].draw.x, g.stand(0).x + roundEven(j * u / 18)) << i;
        EXPECT_EQ(entries[i].draw.y, entries[0].draw.y);
        EXPECT_EQ(entries[i].draw.width, g.cw);
    }
    // The rightmost piece ends inside the stand.
    EXPECT_LE(entries.front().draw.x + entries.front().draw.width, g.standRight);
    // A press where pieces overlap finds the one drawn last (the left one).
    const Rect& leftmost = entries.back().hit;
    EXPECT_EQ(standEntryAt(entries, leftmost.x + leftmost.width - 1, leftmost.y + 1), 18);
}

TEST(StandLayout, KindsTakeTheirRowsAndHalvesPerSide) {
    const BoardGeometry g = layoutBoard(800, 600);
    struct Case {
        int side, kind, row, part;
    } cases[] = {{0, shogi::kPawn, 3, 0}, {0, shogi::kRook, 0, 1}, {0, shogi::kGold, 1, 1},
                 {1, shogi::kPawn, 0, 0}, {1, shogi::kRook, 3, 2}, {1, shogi::kGold, 2, 2}};
    for (const Case& c : cases) {
        const StandSlot s = standSlot(c.side, c.kind);
        EXPECT_EQ(s.row, c.row);
        EXPECT_EQ(s.part, c.part);
        shogi::Hand hand;
        hand.add(c.kind);
        const auto entries = c.side == 0 ? standEntries(g, hand, {}) : standEntries(g, {}, hand);
        ASSERT_EQ(entries.size(), 1u);
        const Rect stand = g.stand(c.side);
        const Rect& d = entries[0].draw;
        // Inside its own stand, in its half.
        EXPECT_GE(d.x, stand.x);
        EXPECT_LE(d.x + d.width, stand.x + stand.width);
        EXPECT_GE(d.y, stand.y);
        EXPECT_LE(d.y + d.height, stand.y + stand.height);
        const int centre = d.x + d.width / 2;
        if (c.part == 1) {
            EXPECT_LT(centre, stand.x + stand.width / 2);
        }
        if (c.part == 2) {
            EXPECT_GT(centre, stand.x + stand.width / 2);
        }
    }
}

}  // namespace
}  // namespace darido

namespace darido {
namespace {

TEST(Coordinates, LabelsTurnWithTheBoard) {
    const BoardGeometry g = layoutBoard(800, 600);
    struct Case {
        bool flip;
        const char* leftFile;
        const char* topRank;
    } cases[] = {{false, "９", "一"}, {true, "１", "九"}};
    for (const Case& c : cases) {
        const auto labels = coordinateLabels(g, c.flip);
        ASSERT_EQ(labels.size(), 18u);
        // The first file label stands over the leftmost column, the first rank
        // label beside the top row.
        EXPECT_EQ(labels[0].text, c.leftFile);
        EXPECT_EQ(labels[9].text, c.topRank);
        const Rect left = g.cell(0, 0);
        EXPECT_LT(labels[0].x, left.x + left.width / 2);
        EXPECT_GT(labels[0].x + coordinateFontHeight(g), left.x + left.width / 2);
        EXPECT_LT(labels[0].y, left.y) << "above the cells";
        EXPECT_GT(labels[9].x, left.x + 9 * g.cw - g.mx / 2) << "right of the cells";
        EXPECT_LT(labels[9].y, left.y + g.ch / 2);
        EXPECT_GT(labels[9].y + coordinateFontHeight(g), left.y + g.ch / 2);
    }
}

}  // namespace
}  // namespace darido
