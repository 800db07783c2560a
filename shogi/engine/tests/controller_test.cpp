/*
 * Exercises MoveController, which turns presses and releases on board cells and hand stands into
 * moves of a Game. A press on a piece of the side to move picks it up and marks the cells it may
 * reach. A release on a marked cell makes the move; on the cell it came from it selects the piece;
 * anywhere else, or with the right button, it puts the piece back. Some moves stop at a promotion
 * question until answerPromotion. While a query is pending, while watching, or online on the
 * opponent's turn, presses do not pick up anything.
 */
#include "shogi/engine/controller.h"

#include <gtest/gtest.h>

namespace shogi {
namespace {

TEST(MoveController, DragAPieceOntoAMarkedCell) {
    Game g;
    MoveController c(g);
    // Cells are (column from the left, row from the top), so (2, 6) is ７七 on the first seat's
    // board. Its pawn may only step to (2, 5).
    ASSERT_EQ(c.pressOnCell(2, 6), PressResult::kPicked);  // ７七歩
    EXPECT_EQ(c.state(), DragState::kDragging);
    EXPECT_EQ(c.pickedPiece(), makePiece(kPawn, 0));
    EXPECT_TRUE(g.position().board().marked(2, 5));
    EXPECT_EQ(g.position().board().marks().count(), 1);
    c.moveTo(Square{2, 5});
    EXPECT_TRUE(c.movedAway());
    // The last argument turns up as the seconds of record entry 1.
    EXPECT_EQ(c.release(Square{2, 5}, true, false, 4), ReleaseResult::kMoved);
    EXPECT_EQ(c.state(), DragState::kIdle);
    EXPECT_TRUE(g.position().board().marks().empty());
    // A move list entry is the move number right-aligned in three characters, the seat mark and
    // the move text.
    EXPECT_EQ(g.moveList().back(), "  1 ▲７六歩");
    EXPECT_EQ(g.record().at(1).seconds, 4);
}

TEST(MoveController, ClickSelectsAndTheNextReleaseMovesOrPutsBack) {
    Game g;
    MoveController c(g);
    ASSERT_EQ(c.pressOnCell(2, 6), PressResult::kPicked);
    // A release on the very cell that was pressed is a click. The piece stays selected, the press
    // of the next click is ignored, and the next release decides.
    EXPECT_EQ(c.release(Square{2, 6}, true), ReleaseResult::kSelected);
    EXPECT_EQ(c.state(), DragState::kSelected);
    EXPECT_EQ(c.pressOnCell(3, 6), PressResult::kIgnored) << "the press of the second click is ignored";
    // (4, 4) is not marked for this pawn, so nothing is recorded and the marks are cleared.
    EXPECT_EQ(c.release(Square{4, 4}, true), ReleaseResult::kPutBack) << "an unmarked cell";
    EXPECT_EQ(g.record().size(), 0);
    EXPECT_TRUE(g.position().board().marks().empty());

    ASSERT_EQ(c.pressOnCell(2, 6), PressResult::kPicked);
    EXPECT_EQ(c.release(Square{2, 6}, true), ReleaseResult::kSelected);
    EXPECT_EQ(c.release(Square{2, 5}, true), ReleaseResult::kMoved);
    EXPECT_EQ(g.record().size(), 1);
}

TEST(MoveController, RightButtonOrOffTheBoardPutsBack) {
    Game g;
    MoveController c(g);
    ASSERT_EQ(c.pressOnCell(2, 6), PressResult::kPicked);
    c.moveTo(Square{2, 5});
    // The second argument false is the right button. Below, a default Square (coordinates 15)
    // stands for the pointer being off the board.
    EXPECT_EQ(c.release(Square{2, 5}, false), ReleaseResult::kPutBack);
    ASSERT_EQ(c.pressOnCell(2, 6), PressResult::kPicked);
    c.moveTo(Square{});
    EXPECT_EQ(c.release(Square{}, true), ReleaseResult::kPutBack);
    EXPECT_EQ(g.record().size(), 0);
}

TEST(MoveController, OnlyTheSideToMoveAndNeverWhileBlocked) {
    Game g;
    MoveController c(g);
    // Side 0 makes move 1, and (2, 2) holds a pawn of the top side.
    EXPECT_EQ(c.pressOnCell(2, 2), PressResult::kIgnored) << "the top side waits";
    EXPECT_EQ(c.pressOnCell(4, 4), PressResult::kIgnored) << "empty cell";
    c.setQueryPending(true);
    EXPECT_EQ(c.pressOnCell(2, 6), PressResult::kIgnored);
    c.setQueryPending(false);
    c.setWatching(true);
    EXPECT_EQ(c.pressOnCell(2, 6), PressResult::kIgnored);
    c.setWatching(false);
    // Online: the bottom side only, on its turn; on the opponent's turn a click is answered.
    c.setOnline(true);
    ASSERT_EQ(c.pressOnCell(2, 6), PressResult::kPicked);
    c.moveTo(Square{2, 5});
    ASSERT_EQ(c.release(Square{2, 5}, true), ReleaseResult::kMoved);
    EXPECT_EQ(c.pressOnCell(2, 2), PressResult::kOpponentThinking);
    EXPECT_EQ(c.pressOnCell(2, 5), PressResult::kOpponentThinking);
}

TEST(MoveController, PromotionIsAskedOrForced) {
    Game g;
    MoveController c(g);
    // ▲７六歩 ▽３四歩 then the bishop reaches ２二: asked.
    for (auto [fx, fy, tx, ty] : {std::array{2, 6, 2, 5}, std::array{6, 2, 6, 3}}) {
        ASSERT_EQ(c.pressOnCell(fx, fy), PressResult::kPicked);
        c.moveTo(Square{tx, ty});
        ASSERT_EQ(c.release(Square{tx, ty}, true), ReleaseResult::kMoved);
    }
    ASSERT_EQ(c.pressOnCell(1, 7), PressResult::kPicked);
    c.moveTo(Square{7, 1});
    ASSERT_EQ(c.release(Square{7, 1}, true), ReleaseResult::kPromotionQuestion);
    EXPECT_TRUE(c.queryPending());
    EXPECT_EQ(c.pressOnCell(2, 5), PressResult::kIgnored) << "nothing moves while the question waits";
    EXPECT_EQ(c.answerPromotion(true), ReleaseResult::kMoved);
    EXPECT_FALSE(c.queryPending());
    EXPECT_EQ(g.moveList().back(), "  3 ▲２二角成");
    // The piece becomes a 馬 on ２二, and the taken bishop goes into the first seat's hand.
    EXPECT_EQ(g.position().board().piece(7, 1), makePiece(kHorse, 0));
    EXPECT_EQ(g.position().hand(0).count(kBishop), 1);
}

TEST(MoveController, HandPiecesAreDroppedOnMarkedCells) {
    Game g;
    MoveController c(g);
    // The fourth move is the second seat's silver on ３一, cell (6, 0), taking the unpromoted bishop
    // on ２二. Each side then has one bishop in hand.
    const int moves[][4] = {{2, 6, 2, 5}, {6, 2, 6, 3}, {1, 7, 7, 1}, {6, 0, 7, 1}};
    for (const auto& m : moves) {
        ASSERT_EQ(c.pressOnCell(m[0], m[1]), PressResult::kPicked);
        c.moveTo(Square{m[2], m[3]});
        const ReleaseResult r = c.release(Square{m[2], m[3]}, true);
        if (r == ReleaseResult::kPromotionQuestion) c.answerPromotion(false);
    }
    ASSERT_EQ(g.record().size(), 4);
    // Entry k of the move list holds move k.
    EXPECT_EQ(g.moveList()[3], "  3 ▲２二角不成");
    EXPECT_EQ(c.pressOnHand(0, kGold), PressResult::kIgnored) << "no gold in hand";
    ASSERT_EQ(c.pressOnHand(0, kBishop), PressResult::kPicked);
    EXPECT_TRUE(c.source().fromHand);
    // After two captures, 38 of the 40 pieces stand on the board. A bishop drop may go to any
    // empty cell, which gives 81 - 38 = 43 marks.
    EXPECT_EQ(g.position().board().marks().count(), 81 - 38) << "every empty cell";
    // The third argument set is a release on the piece's own stand entry, which selects it like a
    // click on a cell.
    EXPECT_EQ(c.release(Square{}, true, true), ReleaseResult::kSelected) << "released on its own stand entry";
    EXPECT_EQ(c.release(Square{4, 4}, true), ReleaseResult::kMoved);
    EXPECT_EQ(g.moveList().back(), "  5 ▲５五角");
    EXPECT_EQ(g.position().hand(0).count(kBishop), 0);
}

}  // namespace
}  // namespace shogi
