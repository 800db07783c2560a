/*
 * Tests the rules layer of the engine: handicap set-up, destination sets and their agreement with
 * the attack map, promotion classes, drop rules including pawn-drop mate, executing and undoing
 * move words, the move word bit layout and rotation, and a king capture ending a game. Most
 * positions come from text diagrams through positionFrom, which places only the pieces drawn, so
 * many boards have no king or just one. Cells are named with cellOf, which gives x = 9 - file and
 * y = rank - 1, so "７六" is (2, 5).
 */
#include <gtest/gtest.h>

#include "shogi/engine/game.h"
#include "shogi/engine/position.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

using test::cellOf;
using test::positionFrom;

// handicap is passed straight to setUp; emptied names the cells that must end up empty on the
// unflipped board, and the test turns them 180 degrees itself for the flipped board.
struct HandicapCase {
    int handicap;
    std::vector<std::string_view> emptied;  // shogi names, unflipped
};

// For every handicap and both layouts, each cell is compared with the even start board. Emptied
// cells must be empty and are counted, king cells are left to the checks after the loop, and every
// other cell must hold exactly the even board's piece.
TEST(SetUp, EveryHandicapEmptiesItsCellsAndTheGiverMovesFirst) {
    const HandicapCase cases[] = {
        {0, {}},
        {1, {"１一"}},
        {2, {"２二"}},
        {3, {"８二"}},
        {4, {"８二", "１一"}},
        {5, {"８二", "２二"}},
        {6, {"９一", "８二", "２二", "１一"}},
        {7, {"９一", "８一", "８二", "２二", "２一", "１一"}},
    };
    // Handicaps only remove pieces, so the even board is the reference for every cell that is not
    // emptied.
    const Board even = initialBoard(0, false);
    for (const auto& c : cases)
        for (bool flip : {false, true}) {
            Position p;
            p.setUp(c.handicap, flip);
            int removed = 0;
            for (int x = 0; x < 9; ++x)
                for (int y = 0; y < 9; ++y) {
                    // The flipped board is the even board turned around.
                    const int ex = flip ? 8 - x : x;
                    // Example with flip: cell (0, 0) is compared with even cell (8, 8).
                    const int ey = flip ? 8 - y : y;
                    PieceByte expected = even.piece(ex, ey);
                    // A piece moved to the other half by the turn also changes side number, so
                    // side 1 stays on the top rows in both layouts.
                    if (expected) expected = makePiece(kindOf(expected), sideOf(expected) ^ (flip ? 1 : 0));
                    bool isEmptied = false;
                    for (auto name : c.emptied) {
                        Square s = cellOf(name);
                        if (flip) s = {8 - s.x, 8 - s.y};
                        // A cell counts as emptied if any of the case's names maps to it, after
                        // that name has been turned for the flipped board.
                        isEmptied |= s == Square{x, y};
                    }
                    if (isEmptied) {
                        EXPECT_EQ(p.board().piece(x, y), 0) << c.handicap << " " << x << "," << y;
                        ++removed;
                    } else if (!isKing(kindOf(expected))) {
                        EXPECT_EQ(p.board().piece(x, y), expected) << c.handicap << " " << x << "," << y;
                    }
                }
            // Each name must have matched a distinct cell, so a duplicate or misplaced name shows
            // up as a count that is too low.
            EXPECT_EQ(removed, static_cast<int>(c.emptied.size()));
            // 玉 always belongs to the first seat: bottom without flip, top with it.
            EXPECT_EQ(p.board().piece(4, 8), makePiece(flip ? kKingOu : kKingGyoku, 0));
            EXPECT_EQ(p.board().piece(4, 0), makePiece(flip ? kKingGyoku : kKingOu, 1));
            // The attack map's king squares do not depend on the flip, since side 0's king is
            // always on (4, 8) and side 1's on (4, 0).
            EXPECT_EQ(p.attacks().kingSquare(0), (Square{4, 8}));
            EXPECT_EQ(p.attacks().kingSquare(1), (Square{4, 0}));
            // Side 1 moves first in every handicap game and side 0 in the even game, in both
            // layouts.
            EXPECT_EQ(p.sideToMove(), c.handicap == 0 ? 0 : 1);
        }
}

TEST(Destinations, CountsFromTheStartPosition) {
    Position p;
    p.setUp(0, false);
    struct Case {
        std::string_view cell;
        int count;
    };
    const Case cases[] = {
        {"７七", 1},  // pawn
        {"２八", 6},  // rook: sideways to 3..7 and 1 (file 9 side blocked by its own pieces)
        {"８八", 0},  // bishop blocked
        {"９九", 1},  // lance: one step, the pawn blocks the rest
        {"８九", 0},  // knight: both targets hold own pawns
        {"７九", 2},  // silver
        {"６九", 3},  // gold
        {"５九", 3},  // king
        {"５一", 3},  // the top king
    };
    for (const auto& c : cases) {
        // For example "２八" gives (7, 7).
        const Square s = cellOf(c.cell);
        EXPECT_EQ(p.destinations(s.x, s.y).count(), c.count) << c.cell;
    }
}

TEST(Destinations, SlidersStopOnTheFirstPieceAndMayTakeIt) {
    Position p = positionFrom({
        " ・ ・ ・ ・v歩 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ 歩 ・ ・ 竜 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // A dragon on (4, 4), an enemy pawn on (4, 0) and an own pawn on (1, 4); no kings are on the
    // board.
    const CellSet d = p.destinations(4, 4);
    EXPECT_TRUE(d.has(4, 0));   // takes the pawn
    EXPECT_FALSE(d.has(1, 4));  // own pawn
    // Leftward the slide stops just before the own pawn on (1, 4), so (2, 4) is the last cell
    // reached.
    EXPECT_TRUE(d.has(2, 4));
    EXPECT_FALSE(d.has(0, 4));
    EXPECT_TRUE(d.has(3, 3));   // diagonal step
    EXPECT_FALSE(d.has(2, 2));  // but no diagonal slide
    // Up 4 cells (4,3) to (4,0), the capture included; left 2 cells, up to the own pawn; right 4
    // cells to the edge; down 4 cells to the edge; plus 4 diagonal single steps.
    EXPECT_EQ(d.count(), 4 + 2 + 4 + 4 + 4);
}

// The movement rules and the attack map describe each piece twice: once as
// the destination rules, once as the step and slide tables the map is built
// from. On a board with nothing else, or with the other side's pieces two
// cells away in every line, both must name the same cells.
TEST(Destinations, AgreeWithTheAttackMapTables) {
    // Centre, corners, edge middles and near-edge cells, so rays and steps are cut by the board
    // edge in every direction at some source.
    const Square from[] = {{4, 4}, {0, 0}, {8, 8}, {0, 8}, {8, 0}, {4, 0}, {0, 4}, {8, 5}, {3, 1}, {5, 7}};
    // The final check on this counter guards against loop bounds that silently skip cases.
    int compared = 0;
    for (int kind = kPawn; kind <= kProSilver; ++kind)
        for (int side = 0; side < 2; ++side)
            for (const Square s : from)
                for (bool blockers : {false, true}) {
                    Position p;
                    p.clear();
                    p.putPiece(s.x, s.y, makePiece(kind, side));
                    // Enemy golds go two cells away in each of the eight lines, where they fit on
                    // the board, so every slide stops on one of them while single steps are
                    // unaffected.
                    if (blockers)
                        for (int dx = -2; dx <= 2; dx += 2)
                            for (int dy = -2; dy <= 2; dy += 2)
                                if ((dx || dy) && onBoard(s.x + dx, s.y + dy))
                                    p.putPiece(s.x + dx, s.y + dy, makePiece(kGold, side ^ 1));
                    // The tables: a step in every step direction, a ray in
                    // every slide direction up to and including the first piece.
                    CellSet tables;
                    for (int dir = 0; dir < kDirections; ++dir) {
                        // The offset depends on the side, so the same direction index points the
                        // other way for side 1.
                        const Offset d = directionOffset(dir, side);
                        if (stepsIn(kind, dir) && onBoard(s.x + d.dx, s.y + d.dy)) tables.add(s.x + d.dx, s.y + d.dy);
                        if (!slidesIn(kind, dir)) continue;
                        // The ray includes the first occupied cell and then stops: a rook on (4,
                        // 4) with a gold on (4, 2) adds (4, 3) and (4, 2) upward.
                        for (int x = s.x + d.dx, y = s.y + d.dy; onBoard(x, y); x += d.dx, y += d.dy) {
                            tables.add(x, y);
                            if (p.board().occupied(x, y)) break;
                        }
                    }
                    // What the map holds for the side: only this piece attacks.
                    CellSet attacked;
                    // Only the tested piece belongs to side, because the blockers are the other
                    // side's, so every cell the map marks for side comes from that piece.
                    for (int x = 0; x < kBoardSize; ++x)
                        for (int y = 0; y < kBoardSize; ++y)
                            if (p.attacks().attacked(side, x, y)) attacked.add(x, y);
                    const std::string where = std::string(pieceName(kind)) + " of side " + std::to_string(side) +
                                              " on (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")" +
                                              (blockers ? " between the other side's pieces" : "");
                    EXPECT_EQ(p.destinations(s.x, s.y), tables) << where;
                    EXPECT_EQ(attacked, tables) << where;
                    ++compared;
                }
    // 15 kinds, 2 sides, 10 source cells and 2 blocker settings; the loop bounds assume kPawn
    // through kProSilver span 15 kinds.
    EXPECT_EQ(compared, 15 * 2 * 10 * 2);
}

// promotionTest classifies a move from its start and end rows and the moving piece. The zone is
// rows 0 to 2 for side 0 and rows 6 to 8 for side 1, and a move that starts or ends there may
// promote. It is forced where the unpromoted piece could never move again: a pawn or lance
// reaching the last row, or a knight reaching either of the last two rows.
TEST(Promotion, ZoneForcedAndNever) {
    struct Case {
        int kind;
        int side;
        int fromY;
        int toY;
        Promotion expected;
    };
    const Case cases[] = {
        {kSilver, 0, 3, 2, Promotion::kAsk},    // entering the zone
        {kSilver, 0, 2, 3, Promotion::kAsk},    // leaving it
        {kSilver, 0, 5, 4, Promotion::kNever},  // outside
        {kGold, 0, 3, 2, Promotion::kNever},    // gold never promotes
        {kPawn, 0, 1, 0, Promotion::kForced},
        {kPawn, 0, 2, 1, Promotion::kAsk},
        {kLance, 0, 5, 0, Promotion::kForced},
        {kKnight, 0, 3, 1, Promotion::kForced},
        {kKnight, 0, 4, 2, Promotion::kAsk},
        {kPawn, 1, 7, 8, Promotion::kForced},
        {kKnight, 1, 5, 7, Promotion::kForced},
        {kSilver, 1, 5, 6, Promotion::kAsk},
        {kRook, 1, 0, 5, Promotion::kNever},
        {kRook, 1, 6, 0, Promotion::kAsk},
        {kDragon, 0, 0, 1, Promotion::kNever},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Position::promotionTest(c.fromY, c.toY, makePiece(c.kind, c.side)), c.expected)
            << c.kind << " side " << c.side << " " << c.fromY << "->" << c.toY;
}

TEST(Drops, DeadRanksAndTheSecondPawn) {
    // Side 0 has a pawn on (2, 4) and a tokin on (4, 4); the two kings are in opposite corners.
    Position p = positionFrom({
        "v王 ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ 歩 ・ と ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ 玉",
    });
    const CellSet pawn = p.drops(makePiece(kPawn, 0));
    // The file holds side 0's unpromoted pawn on (2, 4), so a second pawn is refused on every row
    // of it, empty cells included.
    for (int y = 0; y < 9; ++y) EXPECT_FALSE(pawn.has(2, y)) << "file with an own pawn, row " << y;
    EXPECT_TRUE(pawn.has(4, 5)) << "a tokin does not count as a pawn";
    EXPECT_FALSE(pawn.has(5, 0)) << "last rank";
    EXPECT_TRUE(pawn.has(5, 1));
    const CellSet lance = p.drops(makePiece(kLance, 0));
    EXPECT_FALSE(lance.has(5, 0));
    EXPECT_TRUE(lance.has(5, 1));
    const CellSet knight = p.drops(makePiece(kKnight, 0));
    // A knight on row 1 could never move again, so side 0 may not drop one on rows 0 or 1.
    EXPECT_FALSE(knight.has(5, 1));
    EXPECT_TRUE(knight.has(5, 2));
    // The top side's dead ranks are at the bottom.
    const CellSet knight1 = p.drops(makePiece(kKnight, 1));
    EXPECT_FALSE(knight1.has(5, 7));
    EXPECT_TRUE(knight1.has(5, 6));
    EXPECT_FALSE(knight1.has(4, 4)) << "occupied";
    const CellSet gold = p.drops(makePiece(kGold, 0));
    EXPECT_TRUE(gold.has(5, 0));
    // A gold has no dead rank, so it may go on every empty cell: 81 cells minus the 4 occupied
    // ones.
    EXPECT_EQ(gold.count(), 81 - 4);
}

// Pawn drops in front of the top king at １一, dropped by side 0 on １二.
struct DropMateCase {
    const char* name;
    std::vector<std::string_view> rows;
    // The expected result of pawnDropMates; the test also expects the drop to be legal exactly
    // when this is false.
    bool mates;
};

TEST(Drops, PawnDropMateTest) {
    const DropMateCase cases[] = {
        {"unsupported pawn: the king takes it",
         {" ・ ・ ・ ・ ・ ・ ・v香v王", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ 玉"},
         false},
        {"supported, no escape, no defender",
         {" ・ ・ ・ ・ ・ ・ ・v香v王", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ 金 ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ 玉"},
         true},
        {"supported, but the king escapes to ２二",
         {" ・ ・ ・ ・ ・ ・ ・v香v王", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ 香",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ 玉 ・"},
         false},
        {"an unpinned gold beside can take it",
         {" ・ ・ ・ ・ ・ ・ ・v香v王", " ・ ・ ・ ・ ・ ・ ・v金 ・", " ・ ・ ・ ・ ・ ・ ・ 金 ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ 玉"},
         false},
        {"a distant rook of the defender does not count",
         {" ・ ・ ・ ・ ・ ・ ・v香v王", " ・ ・ ・ ・v飛 ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ 金 ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・",
          " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ ・", " ・ ・ ・ ・ ・ ・ ・ ・ 玉"},
         true},
    };
    for (const auto& c : cases) {
        // "0歩" gives side 0 one pawn in hand, and the drop cell "１二" is (8, 1), just in front of
        // the top king.
        Position p = positionFrom(c.rows, "0歩");
        const Square at = cellOf("１二");
        EXPECT_EQ(p.pawnDropMates(at.x, at.y, 0), c.mates) << c.name;
        // drops must leave out the mating cell and keep it in every other case, so the drop list
        // and the mate test agree.
        EXPECT_EQ(p.drops(makePiece(kPawn, 0)).has(at.x, at.y), !c.mates) << c.name;
    }
}

TEST(Drops, APinnedDefenderDoesNotSave) {
    // The gold on ２二 could take the pawn on １二 but is pinned by the bishop on
    // ４四 against the king on １一.
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・v香v王",
        " ・ ・ ・ ・ ・ ・ ・v金 ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ 香",
        " ・ ・ ・ ・ ・ 角 ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ 玉",
    },
                              "0歩");
    const Square at = cellOf("１二");
    EXPECT_TRUE(p.pawnDropMates(at.x, at.y, 0));
    // Without the pin the gold takes the pawn.
    p.removePiece(cellOf("４四").x, cellOf("４四").y);
    EXPECT_FALSE(p.pawnDropMates(at.x, at.y, 0));
}

TEST(Execute, CaptureGoesToHandUnpromotedAndUndoRestores) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・v王 ・ ・ ・ ・",
        " ・ ・ ・ ・vと ・ ・ ・ ・",
        " ・ ・ ・ ・ 銀 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ 玉 ・ ・ ・ ・",
    });
    const Position before = p;
    // moveOn reads the captured byte from the target cell, so the word already records the tokin.
    const MoveWord m = test::moveOn(p, "５四", "５三", true);
    EXPECT_EQ(m.captured(), makePiece(kTokin, 1));
    ASSERT_EQ(p.execute(m), Executed::kMoved);
    EXPECT_EQ(p.board().piece(4, 2), makePiece(kProSilver, 0));
    // The captured tokin goes to side 0's hand as a plain pawn.
    EXPECT_EQ(p.hand(0).count(kPawn), 1);
    EXPECT_EQ(p.sideToMove(), 1);
    EXPECT_EQ(p.lastMove(), (Square{4, 2}));
    // The promoted silver on (4, 2) attacks the king on (4, 1) directly in front of it.
    EXPECT_TRUE(p.givesCheck(0));
    p.undo(m);
    EXPECT_EQ(p.board(), before.board());
    EXPECT_EQ(p.hand(0), before.hand(0));
    // After the undo the incrementally kept attack map must match one built from the restored
    // board.
    EXPECT_TRUE(p.attacksConsistent());
}

TEST(Execute, ADragonChecksFromTheBackLeftDiagonal) {
    Position p = positionFrom({
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・v王 ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ 飛 ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " ・ ・ ・ ・ ・ ・ ・ ・ ・",
        " 玉 ・ ・ ・ ・ ・ ・ ・ ・",
    });
    // The rook goes to ４二 and promotes; the king on ５三 is then its
    // back-left diagonal neighbour, which only the dragon's step reaches.
    const MoveWord m = test::moveOn(p, "４五", "４二", true);
    ASSERT_EQ(p.execute(m), Executed::kMoved);
    EXPECT_EQ(p.board().piece(5, 1), makePiece(kDragon, 0));
    EXPECT_TRUE(p.givesCheck(0));
    // The king's cell (4, 2) holds exactly one attack bit for side 0, the dragon's step in
    // direction 5; the rook's slide bits and the far king add nothing there.
    EXPECT_EQ(p.attacks().word(0, 4, 2), 1u << (kStepShift + 5)) << "the step of direction 5 (back left)";
}

TEST(Execute, RejectsWordsThatDoNotFit) {
    Position p;
    p.setUp(0, false);
    const Position before = p;
    const MoveWord cases[] = {
        MoveWord::boardMove(4, 4, 4, 3, makePiece(kPawn, 0), 0),                    // empty source
        MoveWord::boardMove(2, 6, 2, 5, makePiece(kPawn, 1), 0),                    // wrong side
        MoveWord::boardMove(1, 7, 7, 7, makePiece(kBishop, 0), makePiece(kRook, 0)),  // own piece
        MoveWord::drop(4, 4, makePiece(kGold, 0)),                                  // nothing in hand
        MoveWord::boardMove(2, 6, 9, 5, makePiece(kPawn, 0), 0),                    // off the board
        MoveWord(0xFFFFFFFFu),
    };
    for (MoveWord m : cases) {
        // Each malformed word must be refused, and the board must be left exactly as before.
        EXPECT_EQ(p.execute(m), Executed::kRejected) << std::hex << m.value();
        EXPECT_EQ(p.board(), before.board());
    }
}

TEST(MoveWord, FieldsAndRotation) {
    const MoveWord m = MoveWord::boardMove(2, 6, 2, 5, makePiece(kPawn, 0), makePiece(kSilver, 1));
    EXPECT_EQ(m.fromX(), 2);
    EXPECT_EQ(m.fromY(), 6);
    EXPECT_EQ(m.toX(), 2);
    EXPECT_EQ(m.toY(), 5);
    // The layout read off this value: from x in bits 28 to 31, from y in 24 to 27, the captured
    // byte in 16 to 23, to x in 12 to 15, to y in 8 to 11 and the moving byte in 0 to 7.
    EXPECT_EQ(m.value(), (2u << 28) | (6u << 24) | (0x16u << 16) | (2u << 12) | (5u << 8) | 0x01u);
    const MoveWord r = m.rotated();
    // Rotation maps every coordinate c to 8 - c, so (2, 6) becomes (6, 2) and (2, 5) becomes (6,
    // 3), and flips 0x10 in both piece bytes: 0x16 becomes 0x06 and 0x01 becomes 0x11.
    EXPECT_EQ(r.value(), (6u << 28) | (2u << 24) | (0x06u << 16) | (6u << 12) | (3u << 8) | 0x11u);
    EXPECT_EQ(r.rotated(), m);
    const MoveWord d = MoveWord::drop(0, 8, makePiece(kGold, 1) | kPromoteFlag);
    // The from fields of a drop stay 15 after rotation while (0, 8) becomes (8, 0), so the rotated
    // word is still a drop.
    EXPECT_EQ(d.rotated().value(), (15u << 28) | (15u << 24) | (0u << 16) | (8u << 12) | (0u << 8) | 0x47u);
    EXPECT_TRUE(d.rotated().isDrop());
    // Only the captured byte changes, to the byte given.
    const MoveWord c = m.withCaptured(makePiece(kDragon, 1));
    // The mask keeps every bit except the captured byte in bits 16 to 23.
    EXPECT_EQ(c.value(), (m.value() & 0xFF00FFFFu) | (0x1Bu << 16));
    EXPECT_EQ(c.withCaptured(0).captured(), 0);
    EXPECT_EQ(c.withCaptured(0).moving(), m.moving());
}

TEST(KingCapture, EndsTheGameAndLeavesPositionAndRecord) {
    Game g;
    GameSetup setup;
    setup.blackName = "alice";
    setup.whiteName = "bob";
    g.newGame(setup);
    // The top king walks to ３二 while a pawn of the bottom side promotes on ２三.
    const int moves[][5] = {{7, 6, 7, 5, 0}, {4, 0, 4, 1, 0}, {7, 5, 7, 4, 0}, {4, 1, 5, 1, 0},
                            {7, 4, 7, 3, 0}, {5, 1, 6, 1, 0}, {7, 3, 7, 2, 1}, {0, 2, 0, 3, 0}};
    for (const auto& m : moves)
        ASSERT_EQ(g.makeMove(g.boardMove(m[0], m[1], m[2], m[3], m[4] != 0)).status, MoveStatus::kMade);
    const Board before = g.position().board();
    // The tokin on (7, 2) captures the king on (6, 1).
    const MoveOutcome out = g.makeMove(g.boardMove(7, 2, 6, 1));
    EXPECT_EQ(out.status, MoveStatus::kKingCaptured);
    EXPECT_EQ(out.winnerSeat, 0);
    EXPECT_EQ(out.winnerText, "先手(alice)の勝ち");
    EXPECT_TRUE(g.gameOver());
    // The king capture ends the game without changing the board and without adding to the record,
    // which still holds the 8 moves made.
    EXPECT_EQ(g.position().board(), before);
    EXPECT_EQ(g.record().size(), 8);
    // moveList holds one more entry than the 8-move record.
    EXPECT_EQ(g.moveList().size(), 9u);
    // Nothing moves until a step back.
    EXPECT_TRUE(g.destinationsFor(0, 6).empty());
    EXPECT_EQ(g.makeMove(g.boardMove(0, 6, 0, 5)).status, MoveStatus::kRejected);
    // Stepping back leaves the finished state, so play goes on from move 7.
    EXPECT_TRUE(g.stepBack());
    EXPECT_FALSE(g.gameOver());
    EXPECT_EQ(g.currentMove(), 7);
}

}  // namespace
}  // namespace shogi
