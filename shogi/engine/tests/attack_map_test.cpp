#include "shogi/engine/attack_map.h"

#include <gtest/gtest.h>

#include <random>

#include "shogi/engine/position.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

using test::positionFrom;

::testing::AssertionResult sameAsRebuild(const Position& p) {
    const AttackMap scratch = AttackMap::fromScratch(p.board());
    for (int side = 0; side < 2; ++side)
        for (int x = -1; x <= 9; ++x)
            for (int y = -1; y <= 9; ++y)
                if (p.attacks().word(side, x, y) != scratch.word(side, x, y))
                    return ::testing::AssertionFailure()
                           << "side " << side << " cell (" << x << "," << y << ") incremental " << std::hex
                           << p.attacks().word(side, x, y) << " rebuilt " << scratch.word(side, x, y);
    for (int side = 0; side < 2; ++side)
        if (scratch.kingSquare(side).valid() && !(scratch.kingSquare(side) == p.attacks().kingSquare(side)))
            return ::testing::AssertionFailure() << "king square of side " << side;
    return ::testing::AssertionSuccess();
}

TEST(AttackMap, EveryHandicapSetUpMatchesRebuild) {
    for (int handicap = 0; handicap < kHandicaps; ++handicap)
        for (bool flip : {false, true}) {
            Position p;
            p.setUp(handicap, flip);
            EXPECT_TRUE(sameAsRebuild(p)) << handicap << " flip " << flip;
        }
}

// The words a lone rook and the pieces around it give, bit by bit.
TEST(AttackMap, RaysStopAtTheFirstOccupiedCellAndIncludeIt) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・v歩 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ 歩 ・ ・ 飛 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
    });
    const AttackMap& m = p.attacks();
    // Forward (up for side 0): ray 0 up to and including the pawn at row 1, not beyond.
    EXPECT_EQ(m.word(0, 4, 3), (1u << 0) | (1u << 16));  // also the rook's forward step
    EXPECT_EQ(m.word(0, 4, 2), 1u << 0);
    EXPECT_EQ(m.word(0, 4, 1), 1u << 0);
    EXPECT_EQ(m.word(0, 4, 0), 0u);
    // Left for side 0 is toward column 0: direction 6 up to the own pawn at column 1.
    EXPECT_EQ(m.word(0, 3, 4), (1u << 6) | (1u << 22));  // also the rook's left step
    EXPECT_EQ(m.word(0, 2, 4), 1u << 6);
    EXPECT_EQ(m.word(0, 1, 4), 1u << 6);
    EXPECT_EQ(m.word(0, 0, 4), 0u);
    // Backward: direction 4 to the bottom edge.
    EXPECT_EQ(m.word(0, 4, 8), 1u << 4);
}

TEST(AttackMap, PlacingAPieceCutsRaysAndRemovingItRestoresThem) {
    Position p = positionFrom({
        "v香 ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 香 ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // Each lance sees the other along the file.
    EXPECT_TRUE(p.attacks().word(1, 0, 8) & 1u);
    EXPECT_TRUE(p.attacks().word(0, 0, 0) & 1u);
    p.putPiece(0, 4, makePiece(kGold, 1));
    EXPECT_TRUE(sameAsRebuild(p));
    EXPECT_FALSE(p.attacks().word(1, 0, 8) & 1u);
    EXPECT_TRUE(p.attacks().word(0, 0, 4) & 1u);
    EXPECT_FALSE(p.attacks().word(0, 0, 3) & 1u);
    p.removePiece(0, 4);
    EXPECT_TRUE(sameAsRebuild(p));
    EXPECT_TRUE(p.attacks().word(1, 0, 8) & 1u);
}

TEST(AttackMap, KingBitsNameTheKingsNeighbourDirection) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ 玉 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // The cell above the king is reached by its step in direction 0.
    EXPECT_EQ(p.attacks().word(0, 4, 3), (1u << 8) | (1u << 16));
    // Forward right for side 0 is up and to the right on the screen: direction 1.
    EXPECT_EQ(p.attacks().word(0, 5, 3), (1u << 9) | (1u << 17));
    EXPECT_EQ(p.attacks().kingSquare(0), (Square{4, 4}));
}

TEST(AttackMap, DragonAttacksAllFourDiagonalNeighbours) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ 竜 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
    });
    for (auto [x, y] : {std::pair{3, 3}, {5, 3}, {3, 5}, {5, 5}})
        EXPECT_NE(p.attacks().word(0, x, y) & kStepBits, 0u) << x << "," << y;
}

// The incremental map must equal a full rebuild after every move of many games,
// and after taking every move back again.
TEST(AttackMap, MatchesRebuildThroughoutSeededRandomGames) {
    std::mt19937 rng(20261213);
    int moves = 0;
    for (int game = 0; game < 150; ++game) {
        Position p;
        p.setUp(game % kHandicaps, game % 3 == 0);
        const Position start = p;
        std::vector<MoveWord> played;
        for (int ply = 0; ply < 160; ++ply) {
            const MoveWord m = test::randomMove(p, rng);
            if (m == MoveWord()) break;
            ASSERT_EQ(p.execute(m), Executed::kMoved);
            played.push_back(m);
            ++moves;
            ASSERT_TRUE(sameAsRebuild(p)) << "game " << game << " move " << ply + 1 << " word " << std::hex
                                          << m.value();
        }
        while (!played.empty()) {
            p.undo(played.back());
            played.pop_back();
            ASSERT_TRUE(sameAsRebuild(p)) << "game " << game << " undo to " << played.size();
        }
        EXPECT_EQ(p.board(), start.board());
        EXPECT_EQ(p.hand(0), start.hand(0));
        EXPECT_EQ(p.hand(1), start.hand(1));
    }
    EXPECT_GT(moves, 10000);
}

// Replaying the words of a game gives the position that executing them gave,
// hands and map included.
TEST(AttackMap, ReplayMovesPiecesAndHandsAsExecuteDoes) {
    std::mt19937 rng(1213);
    for (int game = 0; game < 20; ++game) {
        Position executed;
        executed.setUp(game % kHandicaps, game % 2 == 0);
        Position replayed = executed;
        for (int ply = 0; ply < 120; ++ply) {
            MoveWord m = test::randomMove(executed, rng);
            if (m == MoveWord()) break;
            m = m.withCaptured(executed.board().piece(m.toX(), m.toY()));
            ASSERT_EQ(executed.execute(m), Executed::kMoved);
            ASSERT_TRUE(replayed.replay(m));
            ASSERT_EQ(replayed.board(), executed.board()) << "game " << game << " move " << ply + 1;
            ASSERT_EQ(replayed.hand(0), executed.hand(0));
            ASSERT_EQ(replayed.hand(1), executed.hand(1));
            ASSERT_TRUE(sameAsRebuild(replayed)) << "game " << game << " move " << ply + 1;
        }
    }
}

}  // namespace
}  // namespace shogi
