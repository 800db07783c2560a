/*
 * Tests the Game object through its public calls: records loaded from header text, clicks and
 * passes, navigation over the move list, take-backs, handicap placement and moves received online.
 * Most tests build the game with newGame, which loads a record-mode header, then compare board
 * rows, marks, move-list entries and the record text with fixed expectations or with snapshots
 * taken while playing. The randomised tests use fixed mt19937 seeds, so each run plays the same
 * games.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "go/engine/game.h"
#include "go/engine/tests/test_util.h"

namespace go {
namespace {

using test::expectConsistent;
using test::rowsOf;

// A record-mode game: header, then clicks.
Game newGame(int lines, int handicap, const char* komi = "6.5") {
    Game game;
    // seedPictures gets the fixed value 11 before the header loads, and the header must load
    // without problems.
    game.seedPictures(11);
    const std::string header = ";FF[4]AP[Toki IGOgame]SZ[" + std::to_string(lines) + "]KM[" + komi +
                               "]PB[黒]PW[白]HA[" + std::to_string(handicap) + "]";
    EXPECT_TRUE(game.loadRecord(header).ok());
    return game;
}

TEST(Handicap, EverySizeAndCount) {
    for (int lines : {9, 13, 19}) {
        // handicapLines is dereferenced without a check for the three sizes used; near, far and
        // centre combine into the nine star points.
        const HandicapLines l = *handicapLines(lines);
        // The set takes a function pointer as comparator; the captureless lambda converts to it,
        // ordering points by x and then by y.
        const std::set<Point, bool (*)(Point, Point)> stars(
            {Point{l.near, l.near}, Point{l.near, l.far}, Point{l.far, l.near}, Point{l.far, l.far},
             Point{l.centre, l.centre}, Point{l.near, l.centre}, Point{l.far, l.centre},
             Point{l.centre, l.near}, Point{l.centre, l.far}},
            [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        for (int handicap = 0; handicap <= 9; ++handicap) {
            Game game = newGame(lines, handicap);
            // A handicap of 1 places no stone, yet White still moves first.
            const int expected = handicap >= 2 ? handicap : 0;
            EXPECT_EQ(game.board().stoneCount(), expected) << lines << "/" << handicap;
            int onStars = 0;
            for (Point p : stars) onStars += game.board().stoneAt(p) == Colour::Black;
            EXPECT_EQ(onStars, expected) << lines << "/" << handicap;
            EXPECT_EQ(game.turn(), handicap >= 1 ? Colour::White : Colour::Black);
            // The centre takes a stone exactly for 5, 7 and 9.
            EXPECT_EQ(game.board().stoneAt({l.centre, l.centre}) == Colour::Black,
                      handicap == 5 || handicap == 7 || handicap == 9);
            // size counts an entry at index 0 as well as the moves, so 1 means no moves at all.
            EXPECT_EQ(game.moves().size(), 1) << "handicap stones are not moves";
            expectConsistent(game.board());
        }
    }
}

TEST(Handicap, TwoStonesOnNineLinesAndMoveNumbers) {
    Game game = newGame(9, 2);
    // On 9 lines the two stones go on G3 and C7, with no move number in their cells.
    EXPECT_EQ(game.board().stoneAt({7, 3}), Colour::Black);
    EXPECT_EQ(game.board().stoneAt({3, 7}), Colour::Black);
    EXPECT_EQ(game.board().cellText({7, 3}), "");
    EXPECT_EQ(game.board().cellText({3, 7}), "");
    ASSERT_EQ(game.clickPlay({5, 5}), PlaceResult::Legal);
    EXPECT_EQ(game.board().stoneAt({5, 5}), Colour::White);
    EXPECT_EQ(game.board().cellText({5, 5}), "1");
    EXPECT_EQ(game.turn(), Colour::Black);
}

TEST(MoveList, ViewLines) {
    Game game = newGame(19, 0);
    const Point moves[] = {{16, 4}, {4, 16}, {16, 16}, {4, 4}};
    for (Point p : moves) ASSERT_EQ(game.clickPlay(p), PlaceResult::Legal);
    game.passMove();
    ASSERT_EQ(game.clickPlay({4, 10}), PlaceResult::Legal);
    // Points are shown as a column letter and a two-digit row, {16, 4} as P04; Black's pass is
    // move 5 and is shown as @00.
    const std::vector<std::string> expected = {
        "==開始対局==", "  1 B   P04", "  2 W   D16", "  3 B   P16", "  4 W   D04", "  5 B   @00", "  6 W   D10",
    };
    EXPECT_EQ(game.moves().viewLines(), expected);
    EXPECT_EQ(game.moves().currentIndex(), 6);
    // With the pass left out, White's two moves stand next to each other.
    EXPECT_EQ(game.recordText(),
              ";FF[4]AP[Toki IGOgame]SZ[19]KM[6.5]PB[黒]PW[白]HA[0];B[PD];W[DP];B[PP];W[DD];W[DJ]")
        << "passes are not written to the record text in record mode";
}

TEST(MoveList, PlayingFromAnEarlierPositionCutsAndSetsTheBranchPoint) {
    Game game = newGame(9, 0);
    for (Point p : {Point{3, 3}, Point{7, 7}, Point{3, 7}, Point{7, 3}, Point{5, 5}})
        ASSERT_EQ(game.clickPlay(p), PlaceResult::Legal);
    // The branch point stays kNoBranch until a move cuts the list.
    EXPECT_EQ(game.moves().branchPoint(), kNoBranch);
    // Going back two from index 5 leaves index 3 with White to move and the fourth move, G3, off
    // the board.
    game.goBack(2);
    EXPECT_EQ(game.moves().currentIndex(), 3);
    EXPECT_EQ(game.turn(), Colour::White);
    EXPECT_EQ(game.board().stoneAt({7, 3}), Colour::None);
    // Playing B2 at index 3 cuts moves 4 and 5, makes 4 the branch point, and leaves size 5: the
    // start entry plus four moves.
    ASSERT_EQ(game.clickPlay({2, 2}), PlaceResult::Legal);
    EXPECT_EQ(game.moves().branchPoint(), 4);
    EXPECT_EQ(game.moves().size(), 5);
    EXPECT_EQ(game.moves().viewLine(4), "  4 W   B02");
    // The record text follows the move list, so a later reload shows this line.
    Game reloaded;
    reloaded.loadRecord(game.recordText());
    EXPECT_EQ(rowsOf(reloaded.board()), rowsOf(game.board()));
}

TEST(Navigation, ReplayRestoresPicturesAndLastMove) {
    Game game = newGame(13, 3);
    // Illegal random clicks are simply retried, so exactly 60 legal moves are played.
    std::mt19937 rng(5);
    int played = 0;
    while (played < 60) {
        const Point p{static_cast<int>(rng() % 13) + 1, static_cast<int>(rng() % 13) + 1};
        if (game.clickPlay(p) == PlaceResult::Legal) ++played;
    }
    std::vector<std::uint8_t> marks;
    for (int y = 1; y <= 13; ++y)
        for (int x = 1; x <= 13; ++x) marks.push_back(game.board().marks({x, y}));
    const auto rows = rowsOf(game.board());
    const Point last = game.lastMove();
    // goFirst keeps the three handicap stones and reports no last move.
    game.goFirst();
    EXPECT_EQ(game.board().stoneCount(), 3);
    EXPECT_EQ(game.lastMove(), kPass);
    game.goForward(5);
    EXPECT_EQ(game.moves().currentIndex(), 5);
    game.goLast();
    EXPECT_EQ(rowsOf(game.board()), rows);
    EXPECT_EQ(game.lastMove(), last);
    std::vector<std::uint8_t> after;
    for (int y = 1; y <= 13; ++y)
        for (int x = 1; x <= 13; ++x) after.push_back(game.board().marks({x, y}));
    EXPECT_EQ(after, marks) << "white stones keep their pictures";
    // 1手進む at the last move leaves everything as it is.
    game.goForward(1);
    EXPECT_EQ(game.moves().currentIndex(), game.moves().lastIndex());
    EXPECT_EQ(rowsOf(game.board()), rows);
    // goBack stops at index 0 however far it is asked to go.
    game.goBack(100);
    EXPECT_EQ(game.moves().currentIndex(), 0);
    expectConsistent(game.board());
}

TEST(Navigation, ForbiddenPointIsFreeAfterGoingBackToTheStart) {
    // A ko on the first line: after Black takes, B1 is forbidden.
    Game game = newGame(9, 0);
    // Black's ninth move, C2, captures White's B2 and keeps B2 as its only liberty, so B2 becomes
    // the forbidden point.
    const char* moves[] = {"BA", "CA", "AB", "BB", "BC", "DB", "EE", "CC", "CB"};
    for (const char* m : moves) ASSERT_EQ(game.clickPlay(parsePointName(m)), PlaceResult::Legal) << m;
    ASSERT_EQ(game.board().forbiddenPoint(), parsePointName("BB"));
    EXPECT_EQ(game.play(parsePointName("BB"), false), PlaceResult::Forbidden);
    game.goFirst();
    EXPECT_EQ(game.board().forbiddenPoint(), kPass);
    // At the start the board is empty, so B2 is legal for Black.
    EXPECT_EQ(game.clickPlay(parsePointName("BB")), PlaceResult::Legal);
    EXPECT_STREQ(refusalMessage(PlaceResult::Forbidden), "そこには打てません！");
    EXPECT_STREQ(refusalMessage(PlaceResult::OffBoard), "");
}

TEST(Record, HeaderValuesAndLocalSide) {
    Game game;
    game.setOnline(true);
    // PL appears twice, in lower and upper case, both with w, and the local side comes out White;
    // BL[1190.500] is read as 1190.5.
    const auto report = game.loadRecord(
        ";FF[4]PB[alpha]PW[beta]BR[3d]WR[1k]BO[30]WO[30]OB[5]OW[4]HA[0]KM[6.5]SZ[13]AP[beta vs alpha]"
        "BL[1190.500]WL[1200]TM[1200]pl[w]PL[w]");
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(game.localSide(), go::LocalSide::White);
    EXPECT_EQ(game.board().lines(), 13);
    const GameHeader& h = game.header();
    EXPECT_EQ(h.blackName, "alpha") << "names and texts keep their case";
    EXPECT_EQ(h.caption(), "beta vs alpha");
    EXPECT_EQ(h.blackRank, "3d");
    EXPECT_EQ(h.komiText, "6.5");
    EXPECT_EQ(h.blackByoyomi, 30);
    EXPECT_EQ(h.whitePeriods, 4);
    EXPECT_DOUBLE_EQ(*h.blackTimeLeft, 1190.5);
    EXPECT_EQ(game.turn(), Colour::Black);

    Game watching;
    watching.setOnline(true);
    watching.setWatching(true);
    // Watching overrides PL[B] and leaves no local side; SZ[x] gives 19 lines, HA[q] gives 0 and
    // an empty OB leaves blackPeriods at 5.
    watching.loadRecord("PL[B]SZ[x]HA[q]OB[]");
    EXPECT_EQ(watching.localSide(), go::LocalSide::None);
    EXPECT_EQ(watching.board().lines(), 19) << "a size that is not a number means 19";
    EXPECT_EQ(watching.handicap(), 0);
    EXPECT_EQ(watching.header().blackPeriods, 5);
}

TEST(Record, TakeBacksRemoveTheAskersLastStoneAndWhatFollows) {
    struct Case {
        const char* what;
        const char* record;
        std::vector<const char*> black, white;
        int moves;
    };
    // ZA asks for a take-back by its node's colour, removing that colour's last stone and
    // everything after it. Black asking after W[DD] removes CC and DD. White asking after B[CC]
    // removes BB and CC, then B[EE] follows. White asking before any stone removes nothing. Black
    // asks twice: the first request clears AA and BB, the second clears CC and DD, and W[EE] is
    // left as the only move.
    const Case cases[] = {
        {"last two undone", ";SZ[9];B[AA];W[BB];B[CC];W[DD];B[ZA]", {"AA"}, {"BB"}, 2},
        {"white asks", ";SZ[9];B[AA];W[BB];B[CC];W[ZA];B[EE]", {"AA", "EE"}, {}, 2},
        {"asked before any stone", ";SZ[9];W[ZA];B[AA]", {"AA"}, {}, 1},
        {"black asks twice", ";SZ[9];B[AA];W[BB];B[ZA];B[CC];W[DD];B[ZA];W[EE]", {}, {"EE"}, 1},
    };
    for (const Case& c : cases) {
        Game game;
        game.loadRecord(c.record);
        int stones = 0;
        for (const char* p : c.black) {
            EXPECT_EQ(game.board().stoneAt(parsePointName(p)), Colour::Black) << c.what << " " << p;
            ++stones;
        }
        for (const char* p : c.white) {
            EXPECT_EQ(game.board().stoneAt(parsePointName(p)), Colour::White) << c.what << " " << p;
            ++stones;
        }
        EXPECT_EQ(game.board().stoneCount(), stones) << c.what;
        EXPECT_EQ(game.moves().lastIndex(), c.moves) << c.what;
    }
}

TEST(Record, IllegalAndOffBoardMovesAreReported) {
    Game game;
    // W[CC] lands on Black's stone and B[ZZ] is off the board; both are skipped, while the pass
    // W[] and B[DD] are kept.
    const auto report = game.loadRecord(";SZ[9];B[CC];W[CC];B[ZZ];W[];B[DD]");
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.problems[0].issue, RecordIssue::MoveOnStone);
    EXPECT_EQ(report.problems[0].move, 2) << "which move";
    EXPECT_EQ(report.problems[0].detail, "W[cc]") << "as a file writes it";
    EXPECT_EQ(report.problems[1].issue, RecordIssue::BadPoint);
    EXPECT_EQ(game.moves().lastIndex(), 3) << "B[CC], the pass W[] and B[DD]";
    EXPECT_EQ(game.turn(), Colour::White);
}

TEST(Online, ReceivedMovesGoThroughThePlacement) {
    Game game;
    game.setOnline(true);
    game.loadRecord(";FF[4]SZ[19]HA[0]KM[6.5]PL[W]");
    ASSERT_EQ(game.localSide(), go::LocalSide::White);
    // A received stone node goes through the same placement as a click, and its BL value updates
    // Black's time left.
    auto r = game.applyReceivedMove(";B[PD]NM[1]BL[1190]WL[1200]OB[5]OW[5]C[0,0,0,0]");
    EXPECT_EQ(r.kind, ReceivedKind::Stone);
    EXPECT_EQ(game.board().stoneAt({16, 4}), Colour::Black);
    EXPECT_EQ(game.turn(), Colour::White);
    EXPECT_DOUBLE_EQ(*game.header().blackTimeLeft, 1190);
    ASSERT_EQ(game.clickPlay({4, 16}), PlaceResult::Legal);
    // moveNode writes the outgoing node from its arguments: colour, point, both times left and
    // both period counts, with NM carrying the move number 2.
    const std::string node = game.moveNode(Colour::White, {4, 16}, 1190, 1185, 5, 5);
    EXPECT_EQ(node, ";W[DP]NM[2]BL[1190]WL[1185]OB[5]OW[5]C[0,0,0,0]");
    // A take-back by Black removes Black's last stone and everything after it.
    r = game.applyReceivedMove("B[ZA]");
    EXPECT_EQ(r.kind, ReceivedKind::TakeBack);
    EXPECT_EQ(game.board().stoneAt({16, 4}), Colour::None);
    EXPECT_EQ(game.board().stoneAt({4, 16}), Colour::None);
    EXPECT_EQ(game.board().stoneCount(), 0);
    EXPECT_EQ(game.turn(), Colour::Black);
    // The list was emptied, so the received pass becomes move 1.
    r = game.applyReceivedMove(";B[]NM[0]BL[1180]WL[1185]OB[5]OW[5]C[0,0,0,0]");
    EXPECT_EQ(r.kind, ReceivedKind::Pass);
    EXPECT_EQ(game.turn(), Colour::White);
    EXPECT_EQ(game.moves().viewLine(1), "  1 B   @00");
    ASSERT_EQ(game.clickPlay({4, 16}), PlaceResult::Legal);
    // DP is D16, which White has just taken, so the received move is refused.
    r = game.applyReceivedMove(";B[DP]");
    EXPECT_EQ(r.kind, ReceivedKind::Refused) << "occupied";
    EXPECT_EQ(game.turn(), Colour::Black) << "the turn stays with the opponent";
    // C[_1] from the opponent puts the game into dame filling.
    r = game.applyReceivedMove("C[_1]");
    EXPECT_EQ(r.kind, ReceivedKind::EnteredStep1);
    EXPECT_EQ(game.endPhase(), EndPhase::DameFilling);
}

}  // namespace
}  // namespace go

namespace go {
namespace {

// Long random games with passes, captures and kos: replaying to any index gives
// exactly the position that stood at that index while playing.
TEST(Navigation, ReplayMatchesEveryPositionOfRandomGames) {
    for (int lines : {9, 13, 19}) {
        Game game = newGame(lines, lines == 9 ? 0 : 4);
        std::mt19937 rng(77 + static_cast<unsigned>(lines));
        // Snapshots are pushed only after a pass or a legal move, so entry i is the position at
        // move index i, with entry 0 taken before any move.
        std::vector<std::vector<std::string>> snapshots{rowsOf(game.board())};
        std::vector<int> prisoners{0};
        while (game.moves().lastIndex() < 400) {
            if (rng() % 30 == 0) {
                game.passMove();
            } else {
                const Point p{static_cast<int>(rng() % static_cast<unsigned>(lines)) + 1,
                              static_cast<int>(rng() % static_cast<unsigned>(lines)) + 1};
                if (game.clickPlay(p) != PlaceResult::Legal) continue;
            }
            snapshots.push_back(rowsOf(game.board()));
            // Both capture counts are packed into one int, so a single comparison checks both
            // while White's count stays under 1000.
            prisoners.push_back(game.board().captures(Colour::Black) * 1000 + game.board().captures(Colour::White));
        }
        // At least one capture must have happened, or the capture check would prove nothing.
        ASSERT_GT(prisoners.back(), 0);
        for (int round = 0; round < 60; ++round) {
            const int index = static_cast<int>(rng() % snapshots.size());
            game.goTo(index);
            ASSERT_EQ(game.moves().currentIndex(), index);
            ASSERT_EQ(rowsOf(game.board()), snapshots[static_cast<std::size_t>(index)]) << lines << " @" << index;
            ASSERT_EQ(game.board().captures(Colour::Black) * 1000 + game.board().captures(Colour::White),
                      prisoners[static_cast<std::size_t>(index)]);
            expectConsistent(game.board());
        }
    }
}

TEST(Online, AMoveAfterTheCountUndoesItFirst) {
    Game game;
    game.setOnline(true);
    game.loadRecord(";SZ[9]KM[0]PL[B]");
    // Four legal moves, then the opponent's C[_2] moves the game straight into the dead-stone
    // phase.
    for (const char* m : {"CC", "GG", "CG", "GC"}) ASSERT_EQ(game.clickPlay(parsePointName(m)), PlaceResult::Legal);
    game.applyReceivedMove("C[_2]");
    ASSERT_EQ(game.endPhase(), EndPhase::DeadStones);
    game.count();
    ASSERT_TRUE(game.counted());
    // A received move after the count undoes the count and marks G7's stone dead, leaving no
    // territory mark anywhere on the board.
    const ReceivedMove r = game.applyReceivedMove(";W[GG]");
    EXPECT_EQ(r.kind, ReceivedKind::Marked);
    EXPECT_FALSE(game.counted());
    EXPECT_TRUE(game.board().marks({7, 7}) & mark::kDead);
    for (int y = 1; y <= 9; ++y)
        for (int x = 1; x <= 9; ++x)
            EXPECT_EQ(game.board().marks({x, y}) & (mark::kBlackTerritory | mark::kWhiteTerritory), 0);
}

TEST(Play, StonesPlayedWhileFillingDameCarryTheCross) {
    Game game = newGame(9, 0);
    game.enterStep1();
    // A stone played during dame filling takes the dame cross on top of its picture on the board.
    ASSERT_EQ(game.play({5, 5}, true), PlaceResult::Legal);
    EXPECT_EQ(game.board().marks({5, 5}), mark::kBlackPicture | mark::kDame);
    EXPECT_EQ(game.moves().entry(1).marks, mark::kBlackPicture) << "the entry keeps the marks before the cross";
}

}  // namespace
}  // namespace go
