/*
 * Checks the two move-text forms by building small boards and applying moves to a copy of each.
 * The move-list form (moveListText) gets the position after the move, the move, its number and the
 * previous move, and adds the side mark, 同, the words that tell apart pieces able to reach the
 * same cell, and 成 or 不成. The fixed-width record-file form (recordFileText) gets the move, its
 * number and the previous move, and the tests check that it fills at least 12 Shift JIS bytes. A
 * sequence played through Game checks the whole move list, with 同 against the previous move.
 */
#include "shogi/engine/notation.h"

#include <gtest/gtest.h>

#include "shared/text/sjis.h"
#include "shogi/engine/game.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

using test::cellOf;
using test::positionFrom;

// One board, several moves of the bottom side (move 1, so no 同), each with the
// move-list text it must get.
struct NotationCase {
    // An empty string chooses a drop of dropKind, and then promote is not read.
    std::string_view from;  // "" for a drop
    std::string_view to;
    int dropKind;
    bool promote;
    // Only the assertion compares this text; in textOf it just labels a failure.
    std::string_view expected;
};

// With the default n of 1 and an empty previous move, no case gets 同.
std::string textOf(const Position& before, const NotationCase& c, int n = 1, MoveWord previous = {}) {
    Position after = before;
    // The move is built from the position before the move, because the moving piece and any
    // captured piece are read from the source and target cells.
    const MoveWord m = c.from.empty() ? test::dropOn(before, 0, c.dropKind, c.to)
                                      : test::moveOn(before, c.from, c.to, c.promote);
    // EXPECT rather than ASSERT, so a move the position rejects still yields a text; the expected
    // string labels which case failed.
    EXPECT_EQ(after.execute(m), Executed::kMoved) << c.expected;
    // The text is made from the position after the move, so the notation code must look at where
    // rival pieces stand once the mover has left its cell.
    return moveListText(after, m, n, previous, NotationContext{0, false});
}

TEST(MoveListText, StepPiecesTellApartBySideAndDirection) {
    const Position board = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ 金 ・ 金 ・",
        " ・ ・ ・ ・ ・ ・ 金 ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 銀 ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 銀 銀 銀 ・ ・ ・",
        " ・ ・ 桂 ・ 桂 ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    },
                                      "0金");
    // Each case is applied to its own copy of the board, so the golds, silvers and knights stay in
    // place from one case to the next.
    const NotationCase cases[] = {
        // Golds on ４二 and ２二 both move sideways onto ３二; ３三 comes straight up.
        {"２二", "３二", 0, false, "▲３二金右"},
        {"４二", "３二", 0, false, "▲３二金左"},
        {"３三", "３二", 0, false, "▲３二金直"},
        // Silvers on ６七, ５七, ４七 below ５六 and ６五 above it.
        {"６七", "５六", 0, false, "▲５六銀左上"},  // ６五 could come down too
        {"４七", "５六", 0, false, "▲５六銀右"},
        {"５七", "５六", 0, false, "▲５六銀直"},
        {"６五", "５六", 0, false, "▲５六銀引"},
        // Knights on ７八 and ５八 both reach ６六: the one on the mover's left.
        {"７八", "６六", 0, false, "▲６六桂左"},
        {"５八", "６六", 0, false, "▲６六桂右"},
        // A drop where a gold could also step in gets 打; elsewhere no word.
        {"", "３一", kGold, false, "▲３一金打"},
        {"", "５五", kGold, false, "▲５五金"},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(board, c), c.expected);
}

// Two knights that can jump to the same cell are told apart by 左 and 右 as
// the mover sees them; the word comes before 成 or 不成.
TEST(MoveListText, KnightsTellApartLeftAndRight) {
    struct Case {
        const char* what;
        std::vector<std::string_view> rows;
        std::string_view from, to;
        int side;
        bool promote;
        std::string_view expected;
    };
    const std::vector<std::string_view> bothSides = {
        " ・ ・ ・ ・ ・v桂 ・v桂v王",  // ４一, ２一
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ 桂 ・ 桂 ・ ・ ・ ・",  // ７七, ５七
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    };
    const std::vector<std::string_view> inTheZone = {
        " ・ ・ ・ ・ ・ ・ ・ ・v王", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 桂 ・ 桂 ・ ・ ・",  // ６五, ４五
        " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    };
    const std::vector<std::string_view> alone = {
        " ・ ・ ・ ・ ・ ・ ・ ・v王", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ 桂 ・ 圭 ・ ・ ・ ・",  // a knight and a promoted knight
        " ・ ・ ・ ・ ・ ・ ・ ・ ・", " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    };
    const Case cases[] = {
        {"first seat, from its left", bothSides, "７七", "６五", 0, false, "▲６五桂左"},
        {"first seat, from its right", bothSides, "５七", "６五", 0, false, "▲６五桂右"},
        {"promoting from the left", inTheZone, "６五", "５三", 0, true, "▲５三桂左成"},
        {"not promoting from the right", inTheZone, "４五", "５三", 0, false, "▲５三桂右不成"},
        {"second seat, from its right (the screen's left)", bothSides, "４一", "３三", 1, false, "▽３三桂右"},
        {"second seat, from its left", bothSides, "２一", "３三", 1, false, "▽３三桂左"},
        {"a knight with no rival", bothSides, "２一", "１三", 1, false, "▽１三桂"},
        {"a promoted knight is no rival", alone, "７七", "６五", 0, false, "▲６五桂"},
    };
    for (const Case& c : cases) {
        Position before = positionFrom(c.rows);
        before.setSideToMove(c.side);
        const Square f = cellOf(c.from);
        const Square t = cellOf(c.to);
        // The piece on the source cell and the piece on the target cell (nothing, on these boards)
        // are passed explicitly rather than looked up by boardMove.
        MoveWord m = MoveWord::boardMove(f.x, f.y, t.x, t.y, before.board().piece(f.x, f.y), before.board().piece(t.x, t.y));
        // Promotion is added after building the word, so it marks only the move word, not the
        // board setup.
        if (c.promote) m = m.withPromotion();
        Position after = before;
        ASSERT_EQ(after.execute(m), Executed::kMoved) << c.what;
        const int n = c.side == 0 ? 1 : 2;  // ▲ for move 1, ▽ for move 2
        // The previous move, a pawn drop on (0,0) (９一), never has the same target as any case
        // here, so no expected text contains 同.
        EXPECT_EQ(moveListText(after, m, n, MoveWord::drop(0, 0, makePiece(kPawn, 0)), NotationContext{0, false}),
                  c.expected)
            << c.what;
    }
}

TEST(MoveListText, UpAndBackAmongSilvers) {
    const Position board = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 銀 ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 銀 ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // The empty expected string is fine here, because textOf uses it only as a failure label.
    EXPECT_EQ(textOf(board, {"６七", "５六", 0, false, ""}), "▲５六銀上");
    EXPECT_EQ(textOf(board, {"６五", "５六", 0, false, ""}), "▲５六銀引");
}

TEST(MoveListText, SidewaysWithoutARivalFromTheOtherSideIsYori) {
    const Position board = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ 金 ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ 金 ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    });
    EXPECT_EQ(textOf(board, {"４二", "３二", 0, false, ""}), "▲３二金寄");
    EXPECT_EQ(textOf(board, {"３三", "３二", 0, false, ""}), "▲３二金直");
}

// A piece that comes up from the fourth rank or beyond "enters" (入).
TEST(MoveListText, DeepSourcesEnter) {
    const Position board = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ 銀 ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 銀 ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // ６四 is on the fourth rank, so the silver counts as coming up from deep and gets 入; it is
    // entering the zone without promoting, so 不成 follows.
    EXPECT_EQ(textOf(board, {"６四", "５三", 0, false, ""}), "▲５三銀入不成");
    // The silver on ４二 steps back to ５三, so the direction word is 引; the move starts inside the
    // zone, so 成 is possible and is written after it.
    EXPECT_EQ(textOf(board, {"４二", "５三", 0, true, ""}), "▲５三銀引成");
}

TEST(MoveListText, SlidersAndPromotion) {
    const Position board = positionFrom({
        " 竜 ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ 竜 ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ 飛 ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ 銀 ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ 飛 ・ ・ ・ ・",
    });
    const NotationCase cases[] = {
        {"５九", "５六", 0, false, "▲５六飛上"},
        {"３六", "５六", 0, false, "▲５六飛寄"},
        {"９一", "８二", 0, false, "▲８二龍引"},
        {"８四", "８二", 0, false, "▲８二龍上"},
        {"６八", "６七", 0, false, "▲６七銀"},  // outside the zone: no 成 or 不成
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(board, c), c.expected);
}

TEST(MoveListText, PromotionWordsOnlyWherePromotionWasPossible) {
    const Position board = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ 銀 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ 銀 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 金 ・ ・ ・ ・ ・ ・ ・",
    });
    EXPECT_EQ(textOf(board, {"５四", "５三", 0, true, ""}), "▲５三銀成");
    EXPECT_EQ(textOf(board, {"５四", "５三", 0, false, ""}), "▲５三銀不成");
    EXPECT_EQ(textOf(board, {"５六", "５五", 0, false, ""}), "▲５五銀");
    // A gold cannot promote, so it gets no promotion word even next to the king.
    EXPECT_EQ(textOf(board, {"８九", "８八", 0, false, ""}), "▲８八金");
}

TEST(MoveListText, SameSquareAndSideMarks) {
    Game g;
    // Each row is {from x, from y, to x, to y, promote}. (2,6)->(2,5) prints as ７六, so x=2 is file
    // 7 and y=5 is rank 6. The fourth move, (6,0)->(7,1), ends on the cell of the third move, so
    // it reads 同.
    const int moves[][5] = {{2, 6, 2, 5, 0}, {6, 2, 6, 3, 0}, {1, 7, 7, 1, 1}, {6, 0, 7, 1, 0}};
    for (const auto& m : moves)
        ASSERT_EQ(g.makeMove(g.boardMove(m[0], m[1], m[2], m[3], m[4] != 0)).status, MoveStatus::kMade);
    EXPECT_EQ(g.moveList(), (std::vector<std::string>{" == 開始局面 == ", "  1 ▲７六歩", "  2 ▽３四歩",
                                                      "  3 ▲２二角成", "  4 ▽同　銀"}));
}

TEST(MoveListText, SameSquareWithALongerPiecePartHasNoSpace) {
    const Position board = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・v王",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・v歩 ・ ・ ・ ・",
        " ・ ・ ・ 銀 ・ 銀 ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // This earlier move ends on (4,4), which is ５五, so both silvers that capture there read 同
    // followed directly by the two-character piece part.
    const MoveWord previous = MoveWord::boardMove(4, 3, 4, 4, makePiece(kPawn, 1), 0);
    EXPECT_EQ(textOf(board, {"４六", "５五", 0, false, ""}, 3, previous), "▲同銀右");
    EXPECT_EQ(textOf(board, {"６六", "５五", 0, false, ""}, 3, previous), "▲同銀左");
}

TEST(MoveListText, FlippedBoardNamesCellsFromTheSecondSeat) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 金 ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // On an unflipped board this is ９八 to ９九.
    const MoveWord m = MoveWord::boardMove(0, 7, 0, 8, makePiece(kGold, 0), 0);
    ASSERT_EQ(p.execute(m), Executed::kMoved);
    // With this context, move number 2 still gets ▲, so the mark depends on the context and not on
    // the number's parity alone.
    EXPECT_EQ(moveListText(p, m, 2, MoveWord(), NotationContext{1, true}), "▲１一金");
    // Record-file text of the same move, game number even: rotated to the first seat's view.
    EXPECT_EQ(recordFileText(m, 2, MoveWord(), true).substr(0, 6), "１一");
    // The flipped name of (0,8) is the mirror of the unflipped one on both axes: file 9 becomes 1
    // and rank 9 becomes 1.
    EXPECT_EQ(cellName(0, 8, true), "１一");
    EXPECT_EQ(cellName(0, 8, false), "９九");
}

TEST(RecordFileText, FixedWidthForms) {
    struct Case {
        MoveWord m;
        int n;
        MoveWord previous;
        std::string_view expected;
    };
    // (2,6)->(2,5) is ７七 to ７六, which the record form writes with the source as digits, (77).
    const MoveWord pawn76 = MoveWord::boardMove(2, 6, 2, 5, makePiece(kPawn, 0), 0);
    const Case cases[] = {
        {pawn76, 1, MoveWord(), "７六歩(77)  "},
        {MoveWord::boardMove(2, 3, 2, 5, makePiece(kPawn, 1), makePiece(kPawn, 0)), 2, pawn76, "同　歩(74)  "},
        {MoveWord::drop(4, 4, makePiece(kBishop, 0)), 5, pawn76, "５五角打    "},
        {MoveWord::boardMove(1, 7, 7, 1, makePiece(kBishop, 0) | kPromoteFlag, makePiece(kBishop, 1)), 3, pawn76,
         "２二角成(88)"},
        {MoveWord::boardMove(3, 2, 2, 5, makePiece(kProSilver, 0), 0), 9, pawn76, "同　成銀(63)"},
        {pawn76, 1, pawn76, "７六歩(77)  "},  // the first move never shows 同
    };
    for (const auto& c : cases) {
        const std::string text = recordFileText(c.m, c.n, c.previous, false);
        EXPECT_EQ(text, c.expected);
        // 12 Shift JIS bytes is the fixed width. For example, "７六歩(77)  " is 3 double-byte
        // characters (6 bytes) plus "(77)" (4 bytes) plus two spaces, 12 in all. "２二角成(88)" is 8 +
        // 4 = 12 with no padding.
        EXPECT_GE(sjis::byteWidth(text), 12u);
    }
}

}  // namespace
}  // namespace shogi
