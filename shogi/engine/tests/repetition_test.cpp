#include "shogi/engine/repetition.h"

#include <gtest/gtest.h>

#include "shogi/engine/game.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

using test::positionFrom;

TEST(Repetition, StartPositionCountsNothing) {
    Game g;
    EXPECT_EQ(g.repetition().repetitionCount(), 0);
    EXPECT_EQ(g.repetition().perpetualCount(), 0);
    EXPECT_EQ(g.repetitionText(), "");
    EXPECT_EQ(g.perpetualText(), "");
    EXPECT_EQ(g.moveNumberText(), "");
}

// Both rooks step sideways and back: the start position returns after moves
// 4, 8 and 12, and the fourth occurrence is announced.
TEST(Repetition, RookShufflesCountOneTwoThree) {
    Game g;
    const int shuffle[4][4] = {{7, 7, 6, 7}, {1, 1, 2, 1}, {6, 7, 7, 7}, {2, 1, 1, 1}};
    std::vector<int> counts;
    std::vector<bool> fourfold;
    for (int n = 0; n < 12; ++n) {
        const auto& m = shuffle[n % 4];
        const MoveOutcome out = g.makeMove(g.boardMove(m[0], m[1], m[2], m[3]));
        ASSERT_EQ(out.status, MoveStatus::kMade);
        counts.push_back(g.repetition().repetitionCount());
        fourfold.push_back(out.fourfoldRepetition);
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3}));
    EXPECT_EQ(fourfold, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false,
                                           false, true}));
    EXPECT_EQ(g.repetitionText(), "千日手3回");
    EXPECT_EQ(g.moveNumberText(), "12手目");
    // Stepping back drops snapshots and the count follows.
    g.stepBack();
    EXPECT_EQ(g.repetition().repetitionCount(), 2);
    g.goTo(4);
    EXPECT_EQ(g.repetition().repetitionCount(), 1);
}

TEST(Repetition, TheSideToMoveIsNotPartOfASnapshot) {
    Position a;
    a.setUp(0, false);
    Position b = a;
    b.setSideToMove(1);
    EXPECT_EQ(snapshotOf(a), snapshotOf(b));
    b.addToHand(0, kPawn);
    EXPECT_NE(snapshotOf(a), snapshotOf(b));
}

TEST(Repetition, CheckListKeepsARunOfChecksAndEmptiesAfterTwoQuietMoves) {
    Position p;
    p.setUp(0, false);
    Repetition r;
    r.takeInitial(p);
    r.take(p, 1, true, false);  // a check
    EXPECT_EQ(r.checkSnapshots(), 1);
    r.take(p, 2, false, true);  // the reply
    EXPECT_EQ(r.checkSnapshots(), 1);
    r.take(p, 3, true, false);
    EXPECT_EQ(r.checkSnapshots(), 2);
    r.updateCounts();
    EXPECT_EQ(r.perpetualCount(), 1);  // the same (unchanged) position checked twice
    EXPECT_EQ(r.perpetualText(), "連続王手千日手1回");
    r.take(p, 4, false, true);
    EXPECT_EQ(r.checkSnapshots(), 2);
    r.take(p, 5, false, false);  // two quiet moves in a row
    EXPECT_EQ(r.checkSnapshots(), 0);
    r.updateCounts();
    EXPECT_EQ(r.perpetualCount(), 0);
    EXPECT_EQ(r.repetitionCount(), 5);
    r.dropLast();
    EXPECT_EQ(r.snapshots(), 5);
}

// A rook checks a king that steps to and fro: a record of n moves built by
// playing them on a position, with the check flags the moves give.
MoveRecord checkingCycle(int n, bool everyCheck) {
    Position p = positionFrom({
        "v王 ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 飛 ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ 玉",
    });
    p.setSideToMove(1);
    MoveRecord record;
    // ▽ king 9一→8一, ▲ rook 9五→8五 check, ▽ king 8一→9一, ▲ rook 8五→9五 check.
    const int cycle[4][4] = {{0, 0, 1, 0}, {0, 4, 1, 4}, {1, 0, 0, 0}, {1, 4, 0, 4}};
    for (int k = 0; k < n; ++k) {
        const auto& c = cycle[k % 4];
        MoveWord m = MoveWord::boardMove(c[0], c[1], c[2], c[3], p.board().piece(c[0], c[1]), 0);
        EXPECT_EQ(p.execute(m), Executed::kMoved);
        RecordEntry e{m, 0, 0, p.givesCheck(m.side())};
        if (!everyCheck && k == 5) e.check = false;
        record.append(e);
    }
    record.setCurrent(n);
    return record;
}

TEST(PerpetualCheckGuard, BansTheMoveThatRepeatsTheCycleOfChecks) {
    // After the king's 12th move the checking side is to move; its rook would
    // go to ８五 again.
    const MoveRecord r = checkingCycle(13, true);
    EXPECT_TRUE(r.at(2).check);
    const auto banned = perpetualCheckGuard(r, 13);
    ASSERT_TRUE(banned.has_value());
    EXPECT_EQ(*banned, (Square{1, 4}));
}

TEST(PerpetualCheckGuard, NeedsChecksThroughoutAndEnoughMoves) {
    const MoveRecord r = checkingCycle(13, false);
    EXPECT_FALSE(perpetualCheckGuard(r, 13).has_value());
    const MoveRecord shortRecord = checkingCycle(13, true);
    for (int n = 1; n <= 10; ++n) EXPECT_FALSE(perpetualCheckGuard(shortRecord, n).has_value()) << n;
}

TEST(EnteringKing, FiresOnceWhenBothKingsHaveEntered) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ 玉 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・v王 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
    });
    EnteringKingTest t;
    EXPECT_TRUE(t.test(p));
    EXPECT_FALSE(t.test(p));
    t.arm();
    p.removePiece(4, 6);
    p.putPiece(4, 5, makePiece(kKingOu, 1));  // one row short of the camp
    EXPECT_FALSE(t.test(p));
    EXPECT_TRUE(t.armed());
}

}  // namespace
}  // namespace shogi
