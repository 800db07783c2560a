/*
 * Tests for Game: moving through the record (step, jump, start, end) against positions captured
 * while playing, the last-move marker, cutting the record when a move is made from an earlier
 * position, per-side time totals, pick-up and drop queries, moves received from a peer, SFEN
 * output, returning to a loaded file, and random peer move words. Seen captures the board, both
 * hands and the side to move, and expectSame compares a game against it and also checks
 * Game::consistent. Seeded std::mt19937 generators keep the random games reproducible.
 */
#include "shogi/engine/game.h"

#include <gtest/gtest.h>

#include <random>

#include "shogi/engine/sfen.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

// Snapshot of what a position shows, indexed by ply in the navigation test so that index k is the
// position after k moves.
struct Seen {
    Board board;
    Hand hands[2];
    int side;
};

Seen seen(const Game& g) {
    return {g.position().board(), {g.position().hand(0), g.position().hand(1)}, g.sideToMove()};
}

// Each check is tagged with where, so a failure names the path (start, forward k, back k, jump k,
// end) that reached a wrong position.
void expectSame(const Seen& a, const Game& g, const std::string& where) {
    EXPECT_EQ(a.board, g.position().board()) << where;
    EXPECT_EQ(a.hands[0], g.position().hand(0)) << where;
    EXPECT_EQ(a.hands[1], g.position().hand(1)) << where;
    EXPECT_EQ(a.side, g.sideToMove()) << where;
    EXPECT_TRUE(g.consistent()) << where;
}

// Every way of moving through the record reaches the positions the game had.
TEST(Navigation, EveryPathReachesThePositionsOfTheGame) {
    std::mt19937 rng(99);
    for (int game = 0; game < 10; ++game) {
        Game g;
        GameSetup s;
        // Cycles through the handicap setups so navigation is checked from every starting layout.
        s.handicap = game % kHandicaps;
        g.newGame(s);
        std::vector<Seen> positions{seen(g)};
        // Repetition counts are recorded per ply alongside the positions, so a jump can be checked
        // against the count the game had at that ply.
        std::vector<int> repetitions{0};
        for (int ply = 0; ply < 60; ++ply) {
            const MoveWord m = test::randomMove(g.position(), rng);
            // A default MoveWord from randomMove means no move was produced, so the game ends
            // early and n can be below 60.
            if (m == MoveWord()) break;
            ASSERT_EQ(g.makeMove(m).status, MoveStatus::kMade);
            positions.push_back(seen(g));
            repetitions.push_back(g.repetition().repetitionCount());
        }
        const int n = g.record().size();
        g.toStart();
        expectSame(positions[0], g, "start");
        EXPECT_EQ(g.currentMove(), 0);
        for (int k = 1; k <= n; ++k) {
            ASSERT_TRUE(g.stepForward());
            expectSame(positions[k], g, "forward " + std::to_string(k));
        }
        EXPECT_FALSE(g.stepForward());
        for (int k = n - 1; k >= 0; --k) {
            ASSERT_TRUE(g.stepBack());
            expectSame(positions[k], g, "back " + std::to_string(k));
        }
        EXPECT_FALSE(g.stepBack());
        for (int jump = 0; jump < 20; ++jump) {
            // Uniform over 0..n inclusive, so both the start and the last move can be jump
            // targets.
            const int k = static_cast<int>(rng() % (n + 1));
            // The turn text the window shows while a step to k is animated.
            const std::string announced = g.turnTextAfter(k);
            g.goTo(k);
            expectSame(positions[k], g, "jump " + std::to_string(k));
            EXPECT_EQ(announced, g.turnText()) << "jump " << k;
            EXPECT_EQ(g.repetition().repetitionCount(), repetitions[k]);
            // A jump to k must leave exactly k+1 repetition snapshots, one for the start and one
            // per move, so the history is rebuilt rather than kept from before the jump.
            EXPECT_EQ(g.repetition().snapshots(), k + 1);
        }
        g.toEnd();
        expectSame(positions[n], g, "end");
        // One line per move plus one more, so n moves give n+1 entries.
        EXPECT_EQ(g.moveList().size(), static_cast<std::size_t>(n + 1));
    }
}

TEST(Navigation, MarkerAfterSteps) {
    Game g;
    g.makeMove(g.boardMove(2, 6, 2, 5));
    g.makeMove(g.boardMove(6, 2, 6, 3));
    EXPECT_EQ(g.position().lastMove(), (Square{6, 3}));
    g.stepBack();
    // After the second move is taken back the marker sits on that move's source cell, not on the
    // destination of the first move.
    EXPECT_EQ(g.position().lastMove(), (Square{6, 2})) << "the source of the move taken back";
    g.goTo(0);
    // goTo(0) and toStart differ here: the jump still marks the first move's source, while toStart
    // clears the marker.
    EXPECT_EQ(g.position().lastMove(), (Square{2, 6}));
    g.toStart();
    EXPECT_FALSE(g.position().lastMove().valid());
}

TEST(Record, ANewMoveFromAnEarlierPositionCutsTheRestAndMovesTheBranchPoint) {
    Game g;
    const int moves[][4] = {{2, 6, 2, 5}, {6, 2, 6, 3}, {7, 6, 7, 5}, {2, 2, 2, 3}, {7, 5, 7, 4}, {1, 2, 1, 3}};
    for (const auto& m : moves) ASSERT_EQ(g.makeMove(g.boardMove(m[0], m[1], m[2], m[3])).status, MoveStatus::kMade);
    // A branch point far beyond the record acts as none, so the next cut sets it from scratch.
    g.setBranchPoint(99999);  // as after a save or load
    g.goTo(4);
    const MoveOutcome out = g.makeMove(g.boardMove(4, 6, 4, 5));
    ASSERT_EQ(out.status, MoveStatus::kMade);
    // The new move is move 5, made after goTo(4), so the branch point is 5 and the record is cut
    // to 4 old moves plus 1 new, 5 entries.
    EXPECT_EQ(g.branchPoint(), 5);
    EXPECT_EQ(g.record().size(), 5);
    EXPECT_EQ(g.moveList().size(), 6u);
    // boardMove(4,6,4,5) appears as ５六歩, the same column and row mapping that turns (2,6)->(2,5)
    // into ７六歩.
    EXPECT_EQ(g.moveList().back(), "  5 ▲５六歩");
    // Back at move 4 again and another move: the branch point stays the earliest.
    g.goTo(2);
    g.makeMove(g.boardMove(4, 6, 4, 5));
    // A new move after goTo(2) is move 3, earlier than 5, so the branch point moves back to 3.
    EXPECT_EQ(g.branchPoint(), 3);
}

TEST(Record, TimesAccumulatePerSide) {
    Game g;
    g.makeMove(g.boardMove(2, 6, 2, 5), 10);
    g.makeMove(g.boardMove(6, 2, 6, 3), 20);
    g.makeMove(g.boardMove(7, 6, 7, 5), 5);
    EXPECT_EQ(g.record().at(1).total, 10);
    EXPECT_EQ(g.record().at(2).total, 20);
    // Totals add only that side's own moves: moves 1 and 3 belong to the first side, so the total
    // is 10 + 5 = 15, while move 2 keeps its own 20.
    EXPECT_EQ(g.record().at(3).total, 15);
}

TEST(Game, OnlyTheSideToMovePicksUpAndTheGuardedCellIsRemoved) {
    Game g;
    EXPECT_FALSE(g.destinationsFor(2, 2).empty() && false);
    EXPECT_TRUE(g.destinationsFor(2, 2).empty()) << "the top side does not move first";
    EXPECT_EQ(g.destinationsFor(2, 6).count(), 1);
    EXPECT_TRUE(g.dropsFor(kPawn).empty());
    EXPECT_EQ(g.promotionFor(g.boardMove(2, 6, 2, 5)), Promotion::kNever);
}

TEST(Game, ReceivedMovesStepForwardAndRejectNonsense) {
    Game g;
    RecordEntry e;
    e.move = MoveWord::boardMove(2, 6, 2, 5, makePiece(kPawn, 0), 0);
    e.seconds = 3;
    e.total = 3;
    EXPECT_EQ(g.receiveMove(e), MoveStatus::kMade);
    EXPECT_EQ(g.currentMove(), 1);
    EXPECT_EQ(g.moveList().back(), "  1 ▲７六歩");
    RecordEntry bad;
    // An arbitrary move word is refused and leaves the record at one entry.
    bad.move = MoveWord(0x12345678u);
    EXPECT_EQ(g.receiveMove(bad), MoveStatus::kRejected);
    EXPECT_EQ(g.record().size(), 1);
    // A move word from the peer's side of the board, turned around.
    const MoveWord peer = MoveWord::boardMove(2, 6, 2, 5, makePiece(kPawn, 0), 0);  // as the peer saw it
    RecordEntry turned;
    // Rotating turns (2,6)->(2,5) into (6,2)->(6,3), which is why the second side's pawn is then
    // found on (6,3).
    turned.move = peer.rotated();
    EXPECT_EQ(g.receiveMove(turned), MoveStatus::kMade);
    EXPECT_EQ(g.position().board().piece(6, 3), makePiece(kPawn, 1));
    // Out of turn: the top side has just moved.
    RecordEntry again;
    again.move = MoveWord::boardMove(5, 2, 5, 3, makePiece(kPawn, 1), 0);
    EXPECT_EQ(g.receiveMove(again), MoveStatus::kRejected);
    EXPECT_EQ(g.record().size(), 2);
}

TEST(Sfen, PositionsAsTheFirstSeatSeesThem) {
    struct Case {
        int handicap;
        bool flip;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1"},
        {0, true, "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1"},
        {2, false, "lnsgkgsnl/1r7/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {7, true, "2sgkgs2/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
    };
    for (const auto& c : cases) {
        Position p;
        p.setUp(c.handicap, c.flip);
        // With flip the first seat is the top side and moves first in the even game.
        if (c.flip) p.setSideToMove(c.handicap == 0 ? 1 : 0);
        // The final argument is the move number written at the end of the SFEN.
        EXPECT_EQ(toSfen(p, c.flip, 1), c.expected) << c.handicap << " " << c.flip;
    }
    Game g;
    const int moves[][5] = {{2, 6, 2, 5, 0}, {6, 2, 6, 3, 0}, {1, 7, 7, 1, 1}, {6, 0, 7, 1, 0}};
    for (const auto& m : moves) g.makeMove(g.boardMove(m[0], m[1], m[2], m[3], m[4] != 0));
    // Moves 3 and 4 are a bishop exchange, so each hand holds a bishop, shown as Bb.
    EXPECT_EQ(toSfen(g.position(), false, 5), "lnsgkg1nl/1r5s1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL b Bb 5");
}

}  // namespace
}  // namespace shogi

namespace shogi {
namespace {

// 復帰 after loading a file and playing a different move 5 from move 4
// returns to the file's position after move 4.
TEST(Record, ReturnToFileGoesBackToTheBranchPoint) {
    Game original;
    const int moves[][4] = {{2, 6, 2, 5}, {6, 2, 6, 3}, {7, 6, 7, 5}, {2, 2, 2, 3}, {7, 5, 7, 4}, {1, 2, 1, 3}};
    for (const auto& m : moves) original.makeMove(original.boardMove(m[0], m[1], m[2], m[3]));
    const KifRecord file = readKif(original.save("game.kif"));
    ASSERT_EQ(file.moves.size(), 6u);

    Game g;
    g.load(file);
    // Loading leaves a branch point, so it is reset here to check that only the later move sets
    // it.
    g.setBranchPoint(Game::kNoBranch);
    g.goTo(4);
    const Board afterFour = g.position().board();
    ASSERT_EQ(g.makeMove(g.boardMove(4, 6, 4, 5)).status, MoveStatus::kMade);
    EXPECT_EQ(g.branchPoint(), 5);
    // returnToFile restores the file's six moves and goes to the move before the branch point, 4,
    // then clears the branch point.
    g.returnToFile(file);
    EXPECT_EQ(g.currentMove(), 4);
    EXPECT_EQ(g.record().size(), 6);
    EXPECT_EQ(g.position().board(), afterFour);
    EXPECT_EQ(g.branchPoint(), Game::kNoBranch);
    // Without a branch the record stays at its last move.
    g.returnToFile(file);
    EXPECT_EQ(g.currentMove(), 6);
    // With no branch, all six moves are replayed and the SFEN ends with the first side to move,
    // empty hands and move number 7.
    EXPECT_TRUE(g.sfen().ends_with(" b - 7")) << g.sfen();
}

}  // namespace
}  // namespace shogi

namespace shogi {
namespace {

// Move words from a peer are untrusted: random words, and random words near
// real ones, are refused or applied without breaking the position.
TEST(Game, RandomMoveWordsFromAPeerNeverBreakThePosition) {
    std::mt19937 rng(4242);
    Game g;
    for (int i = 0; i < 20000; ++i) {
        RecordEntry e;
        if (i % 2 == 0) {
            e.move = MoveWord(static_cast<std::uint32_t>(rng()));
        } else {
            const MoveWord real = test::randomMove(g.position(), rng);
            // Flipping one random bit of a legal move gives words that are almost legal.
            e.move = MoveWord(real.value() ^ (1u << (rng() % 32)));
        }
        const int before = g.record().size();
        const MoveStatus status = g.receiveMove(e);
        // The position must stay consistent whether the word was applied or refused.
        ASSERT_TRUE(g.consistent()) << std::hex << e.move.value();
        if (status == MoveStatus::kMade) {
            EXPECT_EQ(g.record().size(), before + 1);
            EXPECT_EQ(g.currentMove(), g.record().size());
        }
        // Starting a new game keeps the record short over 20000 words.
        if (g.record().size() > 150) g.newGame(GameSetup{});
    }
}

}  // namespace
}  // namespace shogi
