// Picking up and putting down pieces, in board terms.
#include <gtest/gtest.h>

#include "shogi/piececontrol.h"

namespace darido {
namespace {

using shogi::Square;

// Cells by the first seat's file and rank.
Square at(int file, int rank) { return {9 - file, rank - 1}; }

// Each case builds a fresh game and controller, so no state carries over. The 7七 pawn has 7六 as a
// mark and 7五 is beyond its step.
TEST(PieceControl, PressAndReleaseSequences) {
    struct Case {
        const char* name;
        Square press;
        std::vector<Square> path;  // cells the pointer passes
        Square release;
        ReleaseAction action;
    } cases[] = {
        {"drag to a marked cell", at(7, 7), {at(7, 6)}, at(7, 6), ReleaseAction::kMove},
        {"drag to an unmarked cell", at(7, 7), {at(7, 5)}, at(7, 5), ReleaseAction::kPutBack},
        {"release on the source without leaving it", at(7, 7), {}, at(7, 7), ReleaseAction::kSelected},
        {"back onto the source after leaving it", at(7, 7), {at(7, 6), at(7, 7)}, at(7, 7), ReleaseAction::kPutBack},
        {"release off the board", at(2, 8), {Square{}}, Square{}, ReleaseAction::kPutBack},
    };
    for (const Case& c : cases) {
        shogi::Game game;
        PieceController pc(game);
        ASSERT_EQ(pc.pressCell(c.press.x, c.press.y, {}), PickResult::kPicked) << c.name;
        EXPECT_EQ(pc.state(), DragState::kDragging);
        // The "back onto the source" case passes over 7六 first, which sets the moved-away flag, so
        // its release on 7七 is a put-back.
        for (Square s : c.path) pc.pointerOver(s);
        const Release r = pc.release(c.release, true, false);
        EXPECT_EQ(r.action, c.action) << c.name;
        // A selection keeps its marks for the second click, while every other ending clears them.
        if (c.action == ReleaseAction::kSelected) {
            EXPECT_EQ(pc.state(), DragState::kSelected);
            EXPECT_TRUE(pc.marks().has(at(7, 6).x, at(7, 6).y));
        } else {
            EXPECT_EQ(pc.state(), DragState::kIdle);
            EXPECT_TRUE(pc.marks().empty()) << c.name;
        }
    }
}

// Click-and-click: the first release on the source selects, a press on another piece is ignored,
// and the next release alone makes the move from 7七 to 7六.
TEST(PieceControl, SecondClickReleaseIsTheTarget) {
    shogi::Game game;
    PieceController pc(game);
    ASSERT_EQ(pc.pressCell(at(7, 7).x, at(7, 7).y, {}), PickResult::kPicked);
    ASSERT_EQ(pc.release(at(7, 7), true, false).action, ReleaseAction::kSelected);
    EXPECT_EQ(pc.pressCell(at(2, 7).x, at(2, 7).y, {}), PickResult::kNothing) << "a press while selected is ignored";
    const Release r = pc.release(at(7, 6), true, false);
    ASSERT_EQ(r.action, ReleaseAction::kMove);
    EXPECT_EQ(r.move.from(), at(7, 7));
    EXPECT_EQ(r.move.to(), at(7, 6));
    EXPECT_FALSE(r.move.promotes());
}

// One controller is reused throughout; each refused press leaves it idle, so the next press is
// judged afresh.
TEST(PieceControl, WhoMayPickUp) {
    shogi::Game game;
    PieceController pc(game);
    EXPECT_EQ(pc.pressCell(at(3, 3).x, at(3, 3).y, {}), PickResult::kNothing) << "not the side to move";
    EXPECT_EQ(pc.pressCell(at(5, 5).x, at(5, 5).y, {}), PickResult::kNothing) << "empty";
    EXPECT_EQ(pc.pressCell(at(7, 7).x, at(7, 7).y, {.blocked = true}), PickResult::kBlocked);
    // The hands start empty, so a hand press is refused before the rules are checked.
    EXPECT_EQ(pc.pressHand(0, shogi::kPawn, 0, {}), PickResult::kNothing) << "nothing in hand";
    game.setGameOver(true);
    EXPECT_EQ(pc.pressCell(at(7, 7).x, at(7, 7).y, {}), PickResult::kBlocked);
    game.setGameOver(false);
    // Online only the bottom side moves, on its turn.
    game.makeMove(game.boardMove(at(7, 7).x, at(7, 7).y, at(7, 6).x, at(7, 6).y));
    // After 7六歩 it is side 1's turn. Online even that side's own piece is refused, while offline
    // the same press picks it up.
    EXPECT_EQ(pc.pressCell(at(3, 3).x, at(3, 3).y, {.online = true}), PickResult::kOpponentThinking);
    EXPECT_EQ(pc.pressCell(at(3, 3).x, at(3, 3).y, {}), PickResult::kPicked);
}

// Release reports kAsk here and leaves the move unpromoted, since only a forced promotion is
// applied by release.
TEST(PieceControl, PromotionIsForcedOrAskedFromTheGame) {
    shogi::Game game;
    // 7六歩 3四歩: the bishop may take on 2二 and chooses promotion.
    game.makeMove(game.boardMove(at(7, 7).x, at(7, 7).y, at(7, 6).x, at(7, 6).y));
    game.makeMove(game.boardMove(at(3, 3).x, at(3, 3).y, at(3, 4).x, at(3, 4).y));
    PieceController pc(game);
    ASSERT_EQ(pc.pressCell(at(8, 8).x, at(8, 8).y, {}), PickResult::kPicked);
    // The pointer path does not matter once the release lands away from the source.
    pc.pointerOver(at(2, 2));
    const Release r = pc.release(at(2, 2), true, false);
    ASSERT_EQ(r.action, ReleaseAction::kMove);
    EXPECT_EQ(r.promotion, shogi::Promotion::kAsk);
    EXPECT_FALSE(r.move.promotes());
}

TEST(PieceControl, HandPieceReleasedOnItsEntryIsSelected) {
    shogi::Game game;
    game.makeMove(game.boardMove(at(7, 7).x, at(7, 7).y, at(7, 6).x, at(7, 6).y));
    game.makeMove(game.boardMove(at(3, 3).x, at(3, 3).y, at(3, 4).x, at(3, 4).y));
    // The bishops are traded on 2二, leaving side 0 with a bishop in hand and on the move.
    game.makeMove(game.boardMove(at(8, 8).x, at(8, 8).y, at(2, 2).x, at(2, 2).y));
    game.makeMove(game.boardMove(at(3, 1).x, at(3, 1).y, at(2, 2).x, at(2, 2).y));
    PieceController pc(game);
    ASSERT_EQ(pc.pressHand(0, shogi::kBishop, 0, {}), PickResult::kPicked);
    // Released over its own stand entry, the hand piece is selected; the invalid target plays no
    // part in that.
    EXPECT_EQ(pc.release(Square{}, true, true).action, ReleaseAction::kSelected);
    // The second release drops on 5五, an empty cell among the bishop's drop marks.
    const Release r = pc.release(at(5, 5), true, false);
    ASSERT_EQ(r.action, ReleaseAction::kMove);
    EXPECT_TRUE(r.move.isDrop());
    EXPECT_EQ(r.move.to(), at(5, 5));
}

}  // namespace
}  // namespace darido
