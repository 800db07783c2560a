/*
 * Unit tests for Board covering several areas, each built on small positions that setUp makes from
 * rows of text. They check point-name parsing and printing, refusal of off-board and occupied
 * points, captures with prisoner counts, the forbidden ko point, suicide and chain merging. In the
 * rows, 'X' is Black and 'O' is White; each string is a row from y = 1 and each character a column
 * from x = 1. A final randomised test plays thousands of stones on 9, 13 and 19 lines. It checks
 * every legal stone against Reference, an independent flood-fill board, and against Board's own
 * consistency check.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "go/engine/board.h"
#include "go/engine/tests/test_util.h"

namespace go {
namespace {

using test::expectConsistent;
using test::rowsOf;
using test::setUp;

// The first letter gives x and the second y, in either case, with outer blanks ignored. "tt",
// "TT", "@@", "NULL", "null" and the empty text all read as a pass, and "ab c" still reads as
// (1,2).
TEST(PointNames, ReadAndWrite) {
    struct Case {
        const char* text;
        Point expected;
    };
    const Case cases[] = {
        {"dd", {4, 4}},  {" PD ", {16, 4}}, {"", kPass},     {"NULL", kPass}, {"null", kPass},
        {"tt", kPass},   {"TT", kPass},     {"@@", kPass},   {"ss", {19, 19}}, {"zz", {26, 26}},
        {"a", {1, -64}}, {"ab c", {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(parsePointName(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(pointName({4, 16}), "DP");
    EXPECT_EQ(pointName(kPass), "@@");
    EXPECT_EQ(pointFileName({4, 16}), "dp");
    EXPECT_EQ(pointFileName(kPass), "tt");
    EXPECT_EQ(pointName({-3, 40}), "??");
}

TEST(Board, RefusesOffBoardAndOccupiedPoints) {
    Board board;
    // On 9 lines the playable points run from 1 to 9; 0 and 10 are the frame, which state()
    // reports as kStateFrame, and larger coordinates are refused too.
    board.initialise(9);
    EXPECT_EQ(board.placeStone({5, 5}, Colour::Black), PlaceResult::Legal);
    const Point refused[] = {{0, 0}, {0, 5}, {10, 5}, {5, 10}, {-1, 3}, {20, 20}, {25, 25}};
    for (Point p : refused) EXPECT_EQ(board.placeStone(p, Colour::White), PlaceResult::OffBoard);
    EXPECT_EQ(board.placeStone({5, 5}, Colour::White), PlaceResult::Occupied);
    EXPECT_EQ(board.state({0, 3}), kStateFrame);
    EXPECT_EQ(board.state({10, 3}), kStateFrame);
    // Refused stones leave no trace, so only the first stone is counted.
    EXPECT_EQ(board.stoneCount(), 1);
    expectConsistent(board);
}

TEST(Board, CapturesAndCountsPrisoners) {
    Board board;
    setUp(board, {".X...",
                  "XOX..",
                  ".....",
                  ".....",
                  "....."});
    // Black at (2,3) fills the last liberty of the lone White stone at (2,2), whose marks and move
    // number are cleared along with it.
    EXPECT_EQ(board.placeStone({2, 3}, Colour::Black), PlaceResult::Legal);
    EXPECT_EQ(board.stoneAt({2, 2}), Colour::None);
    EXPECT_EQ(board.marks({2, 2}), 0);
    EXPECT_EQ(board.moveNumber({2, 2}), 0);
    EXPECT_EQ(board.captures(Colour::Black), 1);
    EXPECT_EQ(board.captures(Colour::White), 0);
    // The taken point is a liberty of all four surrounding stones again.
    for (Point p : {Point{2, 1}, Point{1, 2}, Point{3, 2}, Point{2, 3}})
        EXPECT_GE(board.chainLiberties(board.chainId(p)), 2) << pointName(p);
    expectConsistent(board);
}

// The forbidden point: only a lone stone taking exactly one stone in all
// makes one; it forbids only the immediate recapture by the side that lost
// the stone; that side's next turn (a stone anywhere, or its pass) ends it.
TEST(Board, KoRule) {
    struct Step {
        Point point;  // kPass for a pass
        Colour colour;
        PlaceResult expected;  // for a pass: ignored
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Step capture;             // the stone that takes
        Point forbidden;          // kPass: no forbidden point
        std::vector<Step> after;  // then, in order
    };
    // Black's stone at c2 = (3,2) leaves White's b2 = (2,2) with no liberty, and the taking stone
    // is then left with b2 as its only liberty.
    const std::vector<std::string> ko = {".XO..", "XO.O.", ".XO..", ".....", "....."};
    const Point c2{3, 2}, b2{2, 2};
    const Case cases[] = {
        {"the side that lost the stone may not take back at once", ko, {c2, Colour::Black, PlaceResult::Legal}, b2,
         {{b2, Colour::White, PlaceResult::Forbidden}}},
        {"the side that took may fill the point", ko, {c2, Colour::Black, PlaceResult::Legal}, b2,
         {{b2, Colour::Black, PlaceResult::Legal}}},
        {"a stone elsewhere ends it", ko, {c2, Colour::Black, PlaceResult::Legal}, b2,
         {{{5, 5}, Colour::White, PlaceResult::Legal},
          {{5, 4}, Colour::Black, PlaceResult::Legal},
          {b2, Colour::White, PlaceResult::Legal}}},
        {"a pass by the side that lost the stone ends it", ko, {c2, Colour::Black, PlaceResult::Legal}, b2,
         {{kPass, Colour::White, PlaceResult::Legal}, {b2, Colour::Black, PlaceResult::Legal}}},
        {"after its pass that side may take back later", ko, {c2, Colour::Black, PlaceResult::Legal}, b2,
         {{kPass, Colour::White, PlaceResult::Legal},
          {kPass, Colour::Black, PlaceResult::Legal},
          {b2, Colour::White, PlaceResult::Legal}}},
        {"a pass by the side that took keeps it", ko, {c2, Colour::Black, PlaceResult::Legal}, b2,
         {{kPass, Colour::Black, PlaceResult::Legal}, {b2, Colour::White, PlaceResult::Forbidden}}},
        // The stone that took has liberties enough: playing into the lone
        // stone's point is plain suicide, not a forbidden point.
        {"taking a lone stone together with a chain is no ko",
         {".OXXO", "OX.XO", ".OXO.", "..O..", "....."},
         {{3, 2}, Colour::White, PlaceResult::Legal},
         kPass,
         {{{2, 2}, Colour::Black, PlaceResult::Suicide}}},
        {"taking two lone stones is no ko",
         {"..X..", ".OXO.", "OX.XO", ".OXO.", "..X.."},
         {{3, 3}, Colour::White, PlaceResult::Legal},
         kPass,
         {{{2, 3}, Colour::Black, PlaceResult::Suicide}}},
    };
    // Each case starts from a fresh board, and the taking stone must be legal before anything else
    // is checked.
    for (const Case& c : cases) {
        Board board;
        setUp(board, c.rows);
        ASSERT_EQ(board.placeStone(c.capture.point, c.capture.colour), PlaceResult::Legal) << c.what;
        EXPECT_EQ(board.forbiddenPoint(), c.forbidden) << c.what;
        if (!(c.forbidden == kPass)) {
            // The forbidden colour is always the side that lost the stone, the opposite of the
            // capturer.
            EXPECT_EQ(board.forbiddenColour(), opposite(c.capture.colour)) << c.what;
        }
        for (const Step& s : c.after) {
            if (s.point.isPass()) {
                // Passes go straight to pass(), and their expected result is not read.
                board.pass(s.colour);
                continue;
            }
            // check() is asked first and must give the same answer as placeStone(), which then
            // plays the move.
            EXPECT_EQ(board.check(s.point, s.colour), s.expected) << c.what;
            EXPECT_EQ(board.placeStone(s.point, s.colour), s.expected) << c.what;
        }
        expectConsistent(board);
    }
}

TEST(Board, NoKoWhenTheCapturingStoneHasRoomOrFriends) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Point move;
        Colour mover;
        int taken;
    };
    // In the first case Black at (1,2) takes the corner stone at (1,1) yet keeps the empty
    // neighbours (2,2) and (1,3), so no point becomes forbidden.
    const Case cases[] = {
        {"captures with a free neighbour", {"OX...", ".....", ".....", ".....", "....."}, {1, 2},
         Colour::Black, 1},
        {"captures two stones", {".OOX.", "OXX.X", ".OOX.", ".....", "....."}, {4, 2}, Colour::White, 2},
        {"joins a friendly chain", {"XXX..", "XO.O.", "XXO..", ".....", "....."}, {3, 2}, Colour::Black, 1},
    };
    for (const Case& c : cases) {
        Board board;
        setUp(board, c.rows);
        ASSERT_EQ(board.placeStone(c.move, c.mover), PlaceResult::Legal) << c.what;
        EXPECT_EQ(board.captures(c.mover), c.taken) << c.what;
        EXPECT_EQ(board.forbiddenPoint(), kPass) << c.what;
        expectConsistent(board);
    }
}

TEST(Board, SuicideIsRefusedUnlessItCaptures) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Point move;
        Colour colour;
        PlaceResult expected;
    };
    const Case cases[] = {
        {"single point eye", {".X...", "X....", ".....", ".....", "....."}, {1, 1}, Colour::White,
         PlaceResult::Suicide},
        {"fills own last liberty", {"O.XX.", "OXX..", "XX...", ".....", "....."}, {2, 1}, Colour::White,
         PlaceResult::Suicide},
        {"own last liberty but captures", {"XO.X.", "XOXO.", ".XO..", ".....", "....."}, {3, 1},
         Colour::White, PlaceResult::Legal},
        {"connects to a chain with room", {".O...", "XO...", ".....", ".....", "....."}, {1, 1},
         Colour::White, PlaceResult::Legal},
    };
    for (const Case& c : cases) {
        Board board;
        setUp(board, c.rows);
        // Snapshot of the rows, so a refused stone can be shown to leave the position untouched.
        const auto before = rowsOf(board);
        EXPECT_EQ(board.placeStone(c.move, c.colour), c.expected) << c.what;
        if (c.expected != PlaceResult::Legal) {
            EXPECT_EQ(rowsOf(board), before) << c.what;
        }
        // None of these cases takes exactly one stone with a lone stone, so no point may become
        // forbidden, whatever the result.
        EXPECT_EQ(board.forbiddenPoint(), kPass) << c.what;
        expectConsistent(board);
    }
}

TEST(Board, CapturingTwoChainsGainsLibertiesFromBoth) {
    Board board;
    setUp(board, {".OXO.",
                  "OX.XO",
                  ".OXO.",
                  "..O..",
                  "....."});
    // White's (3,2) takes the four lone Black stones (3,1), (2,2), (4,2) and (3,3) at once.
    ASSERT_EQ(board.placeStone({3, 2}, Colour::White), PlaceResult::Legal);
    EXPECT_EQ(board.captures(Colour::White), 4);
    const int id = board.chainId({3, 2});
    EXPECT_EQ(board.chainStoneCount(id), 1);
    // The capture emptied all four neighbours of the new stone, giving it exactly 4 liberties.
    EXPECT_EQ(board.chainLiberties(id), 4);
    // Four stones taken at once: no position can be repeated by taking back,
    // so no point is forbidden.
    EXPECT_EQ(board.forbiddenPoint(), kPass);
    expectConsistent(board);
}

TEST(Board, JoiningThreeChainsMergesStonesAndLiberties) {
    Board board;
    setUp(board, {".....",
                  "..X..",
                  ".X.X.",
                  ".....",
                  "....."});
    ASSERT_EQ(board.placeStone({3, 3}, Colour::Black), PlaceResult::Legal);
    const int id = board.chainId({3, 3});
    EXPECT_EQ(board.chainId({3, 2}), id);
    EXPECT_EQ(board.chainId({2, 3}), id);
    EXPECT_EQ(board.chainId({4, 3}), id);
    // Liberties for the check below: (3,2) brings (3,1), (2,2) and (4,2); (2,3) adds (1,3) and
    // (2,4); (4,3) adds (5,3) and (4,4); (3,3) adds (3,4). Shared points count once, giving 8.
    EXPECT_EQ(board.chainStoneCount(id), 4);
    // Union of the three stones' liberties and the new stone's, minus C3 itself.
    EXPECT_EQ(board.chainLiberties(id), 8);
    const std::vector<Point> stones = board.chainStones(id);
    // chainStones is expected in order of x, then y, and chainFirstStone returns the first stone
    // of that order.
    EXPECT_EQ(stones, (std::vector<Point>{{2, 3}, {3, 2}, {3, 3}, {4, 3}}));
    EXPECT_EQ(board.chainFirstStone(id), (Point{2, 3}));
    expectConsistent(board);
}

TEST(Board, WhitePicturesAreUniformAmongThree) {
    Board board;
    board.seedPictures(7);
    std::array<int, 8> seen{};
    // Forty rounds of ten White stones on the odd points of row 1 give 400 marks; the stones never
    // touch, so nothing is captured.
    for (int round = 0; round < 40; ++round) {
        board.initialise(19);
        for (int x = 1; x <= 19; x += 2) {
            board.placeStone({x, 1}, Colour::White);
            ++seen[board.marks({x, 1})];
        }
    }
    // White stones only ever take pictures 2, 3 and 4; an even spread of 400 draws is about 133
    // each, and each must exceed 100.
    EXPECT_EQ(seen[0] + seen[1] + seen[5] + seen[6] + seen[7], 0);
    for (int picture = 2; picture <= 4; ++picture) EXPECT_GT(seen[picture], 100) << picture;
}

// A from-scratch reference: the position after a stone, by flood fill.
struct Reference {
    int lines;
    // Raw state() values: 0 for empty, the colour value for a stone, and the frame value at x = 0
    // and y = 0 and beyond the last line.
    std::array<int, kGridSize * kGridSize> cell{};

    static int at(int x, int y) { return y * kGridSize + x; }

    explicit Reference(const Board& board) : lines(board.lines()) {
        for (int y = 0; y < kGridSize; ++y)
            for (int x = 0; x < kGridSize; ++x) cell[at(x, y)] = board.state({x, y});
    }

    // Whether the chain at i has a liberty; `mark` collects its stones.
    bool hasLiberty(int i, std::vector<int>& chain) const {
        // Breadth-first fill: chain grows while k walks over it, so it ends holding every stone of
        // the chain. Neighbours are read without bounds checks, and the walk halts at frame cells,
        // which are neither 0 nor a colour.
        std::vector<bool> seen(cell.size());
        chain.assign(1, i);
        seen[static_cast<std::size_t>(i)] = true;
        bool free = false;
        for (std::size_t k = 0; k < chain.size(); ++k)
            for (int d : {-1, kGridSize, 1, -kGridSize}) {
                const int n = chain[k] + d;
                if (cell[n] == 0) free = true;
                if (cell[n] == cell[i] && !seen[static_cast<std::size_t>(n)]) {
                    seen[static_cast<std::size_t>(n)] = true;
                    chain.push_back(n);
                }
            }
        return free;
    }

    // Plays by plain Go rules (no ko): false for suicide or occupied.
    bool play(Point p, int colour, int* taken) {
        // Captures are made before the suicide test, so a stone that takes something is kept even
        // when it had no liberty of its own.
        const int i = at(p.x, p.y);
        if (cell[i] != 0) return false;
        cell[i] = colour;
        *taken = 0;
        std::vector<int> chain;
        for (int d : {-1, kGridSize, 1, -kGridSize}) {
            const int n = i + d;
            // The opponent is 3 - colour. A chain touching the stone on two sides is removed on
            // the first look; on the second its cells are already 0, so its stones are not counted
            // twice.
            if (cell[n] == 3 - colour && !hasLiberty(n, chain)) {
                for (int s : chain) cell[s] = 0;
                *taken += static_cast<int>(chain.size());
            }
        }
        // chain is reused here, since the captured list is no longer needed.
        if (!hasLiberty(i, chain)) {
            cell[i] = 0;
            return false;
        }
        return true;
    }
};

// Thousands of random moves on each size: after every stone the incremental
// chains agree with a full recount, and the position agrees with a flood-fill
// reference; ko and captures must both have happened.
TEST(Board, RandomPlayKeepsChainsConsistent) {
    for (int lines : {9, 13, 19}) {
        int kos = 0, koRefusals = 0, suicides = 0, capturesSeen = 0;
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            // seed * 1000 + lines gives each of the nine size-and-seed runs its own stream.
            std::mt19937 rng(seed * 1000 + static_cast<std::uint32_t>(lines));
            Board board;
            board.initialise(lines);
            board.seedPictures(seed);
            Colour turn = Colour::Black;
            int games = 0;
            for (int move = 0; move < 4000; ++move) {
                Reference ref(board);
                // Mostly empty points, so that the game goes on; now and then any point.
                std::vector<Point> empty;
                for (int y = 1; y <= lines; ++y)
                    for (int x = 1; x <= lines; ++x)
                        if (board.stoneAt({x, y}) == Colour::None) empty.push_back({x, y});
                // Any point, occupied ones included, so Occupied refusals are exercised; seven
                // times in eight it is replaced by an empty point.
                Point p{static_cast<int>(rng() % static_cast<unsigned>(lines)) + 1,
                        static_cast<int>(rng() % static_cast<unsigned>(lines)) + 1};
                if (rng() % 8 != 0 && !empty.empty()) p = empty[rng() % empty.size()];
                // Half the time the forbidden point itself is tried, so that ko refusals actually
                // occur.
                if (!(board.forbiddenPoint() == kPass) && rng() % 2 == 0) p = board.forbiddenPoint();
                const Point ko = board.forbiddenPoint();
                const int capturedBefore = board.captures(turn);
                const PlaceResult r = board.placeStone(p, turn);
                int taken = 0;
                const bool refLegal = ref.play(p, static_cast<int>(turn), &taken);
                // Turn changes only after a legal stone, so a forbidden point always belongs to
                // the side to move and must be refused. The reference knows no ko, so its answer
                // is skipped; its altered copy is rebuilt on the next move.
                if (p == ko) {
                    ASSERT_EQ(r, PlaceResult::Forbidden);
                    ++koRefusals;
                    continue;
                }
                // Outside ko, Board and the reference must agree on legality, and after a legal
                // stone also on prisoners and on every point.
                ASSERT_EQ(r == PlaceResult::Legal, refLegal) << "seed " << seed << " move " << move;
                if (r == PlaceResult::Suicide) ++suicides;
                if (r != PlaceResult::Legal) continue;
                ASSERT_EQ(board.captures(turn) - capturedBefore, taken);
                for (int y = 1; y <= lines; ++y)
                    for (int x = 1; x <= lines; ++x)
                        ASSERT_EQ(board.state({x, y}), ref.cell[Reference::at(x, y)]) << x << "," << y;
                std::string why;
                ASSERT_TRUE(board.checkConsistency(&why)) << why << " seed " << seed << " move " << move;
                capturesSeen += taken > 0;
                // Counts the stones after which a forbidden point exists.
                kos += !(board.forbiddenPoint() == kPass);
                turn = opposite(turn);
                // Start over when the board fills up so that play stays varied.
                if (board.stoneCount() > lines * lines * 2) {
                    board.reset();
                    ++games;
                }
            }
            (void)games;
        }
        EXPECT_GT(capturesSeen, 30) << lines;
        EXPECT_GT(kos, 0) << lines;
        EXPECT_GT(koRefusals, 0) << lines;
        EXPECT_GT(suicides, 0) << lines;
    }
}

}  // namespace
}  // namespace go
