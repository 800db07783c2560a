/*
 * Exercises the end of a game on 9-line boards painted from row strings: dame clicks in step 1,
 * dead-stone marking in step 2, and the count that turns territory, prisoners and komi into result
 * texts. Each test builds a Game with gameWith or by replaying moves, then calls enterStep1 and
 * enterStep2 in that order before clicking or counting. Checks read board marks, CountResult
 * fields, the in-memory record text and the saved record file. The last test shows that
 * rebuildAfterCount keeps the dead and dame marks, while leaveEnd clears them and restores the
 * play position.
 */
#include <gtest/gtest.h>

#include "go/engine/game.h"
#include "go/engine/recordfile.h"
#include "go/engine/tests/test_util.h"

namespace go {
namespace {

using test::expectConsistent;
using test::rowsOf;
using test::setUp;

// Black wall on column D, White wall on column F, a White stone at B5 inside
// Black's side: 27 points on each side, column E between them.
const std::vector<std::string> kWalls = {
    "...X.O...", "...X.O...", "...X.O...", "...X.O...", ".O.X.O...",
    "...X.O...", "...X.O...", "...X.O...", "...X.O...",
};

// The same walls without the White stone at B5, so Black's side is 27 empty points and only a dame
// mark can change its count.
const std::vector<std::string> kCleanWalls = {
    "...X.O...", "...X.O...", "...X.O...", "...X.O...", "...X.O...",
    "...X.O...", "...X.O...", "...X.O...", "...X.O...",
};

// The header is loaded first so the board already has 9 lines when setUp paints the rows; an empty
// komi string yields KM[] in the header.
Game gameWith(const std::vector<std::string>& rows, const char* komi) {
    Game game;
    game.loadRecord(std::string(";SZ[9]KM[") + komi + "]");
    setUp(game.board(), rows);
    return game;
}

TEST(Dame, ClicksCycleByTheClickersColour) {
    struct Case {
        std::uint8_t from;
        Colour own;
        bool reacts;
        std::uint8_t to;
    };
    // Each row reads: starting mark, clicking colour, whether the click reacts, and the mark it
    // becomes. Black cycles 0, 17, 18, 0 and White runs the same marks the other way, 0, 18, 17,
    // 0; marks 1, 2|8 and 16 do not react, while 32 reacts as an empty point does.
    const Case cases[] = {
        {0, Colour::Black, true, 17},  {17, Colour::Black, true, 18}, {18, Colour::Black, true, 0},
        {0, Colour::White, true, 18},  {18, Colour::White, true, 17}, {17, Colour::White, true, 0},
        {1, Colour::Black, false, 0},  {2 | 8, Colour::White, false, 0}, {16, Colour::Black, false, 0},
        {32, Colour::Black, true, 17},
    };
    for (const Case& c : cases) {
        // 99 is none of the expected results, so a call that reports a reaction but leaves next
        // untouched fails the comparison.
        std::uint8_t next = 99;
        EXPECT_EQ(nextDameMark(c.from, c.own, &next), c.reacts) << int(c.from);
        if (c.reacts) {
            EXPECT_EQ(next, c.to) << int(c.from) << " by " << int(c.own);
        }
    }
    Game game = gameWith(kWalls, "0");
    game.enterStep1();
    // Entering step 1 appends the C[_1] node to the record text.
    EXPECT_EQ(game.recordText(), ";SZ[9]KM[0]C[_1]");
    // D1 holds a Black stone from the wall rows, so the click gives no mark; E1 beside it is empty
    // and does react.
    EXPECT_FALSE(game.dameClick({4, 1}, Colour::Black).has_value()) << "a stone does not react";
    EXPECT_EQ(game.dameClick({5, 1}, Colour::Black), std::optional<std::uint8_t>(17));
    EXPECT_EQ(game.board().state({5, 1}), kStateEmpty) << "dame stones are not stones of the rules";
    expectConsistent(game.board());
}

// In these cases sightFrom gives 1 when only Black's E1 is seen, 2 when only White's E9 is, and 3
// for both.
TEST(Sight, TopAndBottomLinesAreSeenAlike) {
    Board board;
    board.initialise(9);
    board.placeStone({5, 1}, Colour::Black);
    board.placeStone({5, 9}, Colour::White);
    // E4 is three points from E1 and five from E9, so only Black is seen.
    EXPECT_EQ(sightFrom(board, {5, 4}, true).value(), 1);
    // E6 is three points from E9 and five from E1, so only White is seen.
    EXPECT_EQ(sightFrom(board, {5, 6}, true).value(), 2);
    EXPECT_EQ(sightFrom(board, {5, 5}, true).value(), 3) << "four points away is still seen";
    EXPECT_EQ(sightFrom(board, {5, 7}, true).value(), 2) << "six points away is not";
    // A nearer stone hides the one behind it on the same line.
    board.placeStone({5, 3}, Colour::White);
    // From E5 the White stone on E3 is two points away and hides Black's E1 behind it.
    EXPECT_EQ(sightFrom(board, {5, 5}, true).value(), 2);
    // Dead stones are empty for the territory search but seen by the group search.
    board.setMarks({5, 3}, board.marks({5, 3}) | mark::kDead);
    // With true the dead E3 counts as empty, so E4 sees through to Black's E1; with false it sees
    // E3 itself as White.
    EXPECT_EQ(sightFrom(board, {5, 4}, true).value(), 1);
    EXPECT_EQ(sightFrom(board, {5, 4}, false).value(), 2);
}

TEST(DeadStones, ToggleMarksTheClusterAndTwiceRestores) {
    Game game = gameWith({".........", ".........", "..X......", ".........", "..XX.....", ".........",
                          ".........", ".......X.", "O........"},
                         "0");
    // The snapshot is taken before enterStep2, so the final comparison covers entering step 2 as
    // well as the two toggles.
    const auto before = [&] {
        std::vector<int> m;
        for (int y = 1; y <= 9; ++y)
            for (int x = 1; x <= 9; ++x) m.push_back(game.board().marks({x, y}));
        return m;
    }();
    game.enterStep2();
    EXPECT_EQ(game.toggleDead({3, 3}), 3) << "C3 and the chain C5-D5 see each other";
    EXPECT_TRUE(game.board().marks({4, 5}) & mark::kDead);
    EXPECT_FALSE(game.board().marks({8, 8}) & mark::kDead) << "too far to be seen";
    EXPECT_FALSE(game.board().marks({1, 9}) & mark::kDead) << "other colour";
    // Toggling from D5, another stone of the same cluster, clears all three, so the cluster is
    // found again from whichever of its stones is clicked.
    EXPECT_EQ(game.toggleDead({4, 5}), 3);
    std::vector<int> after;
    for (int y = 1; y <= 9; ++y)
        for (int x = 1; x <= 9; ++x) after.push_back(game.board().marks({x, y}));
    EXPECT_EQ(after, before);
    EXPECT_EQ(game.toggleDead({5, 5}), 0) << "no chain on an empty point";
}

TEST(Count, TerritoryPrisonersAndKomi) {
    struct Case {
        const char* komi;
        CountOutcome outcome;
        const char* chat;
        const char* status;
        const char* message;
        const char* gameLast;
        const char* recordResult;
    };
    // Black: 27 points + 1 dead White stone; White: 27 points.
    const Case cases[] = {
        {"1", CountOutcome::Draw, "結果、引分けです。 ", "引分けです", "引分けになりました", "GAMELAST\r\nDRAW\r\nOK", "0"},
        {"0.5", CountOutcome::BlackWins, "結果、黒の0.5目勝ちです", "黒の0.5目勝ちです", "黒の0.5目勝ちです",
         "GAMELAST\r\nLOOSE\r\nOK", "B+0.5"},
        {"6.5", CountOutcome::WhiteWins, "結果、白の5.5目勝ちです", "白の5.5目勝ちです", "白の5.5目勝ちです",
         "GAMELAST\r\nLOOSE\r\nOK", "W+5.5"},
        {"-2", CountOutcome::BlackWins, "結果、黒の3目勝ちです", "黒の3目勝ちです", "黒の3目勝ちです",
         "GAMELAST\r\nLOOSE\r\nOK", "B+3"},
        {"", CountOutcome::BlackWins, "結果、黒の1目勝ちです", "黒の1目勝ちです", "黒の1目勝ちです",
         "GAMELAST\r\nLOOSE\r\nOK", "B+1"},
    };
    // Black scores 27 territory plus 1 prisoner, 28, against White's 27 plus komi: komi 1 ties,
    // 0.5 leaves Black 0.5 ahead, 6.5 gives White 33.5 − 28 = 5.5, −2 gives Black 28 − 25 = 3, and
    // an empty komi counts as 0, so Black wins by 1.
    for (const Case& c : cases) {
        Game game = gameWith(kWalls, c.komi);
        game.enterStep2();
        // B5 is the only White stone on Black's side, so the toggle marks exactly one stone; every
        // count below depends on it being dead.
        ASSERT_EQ(game.toggleDead({2, 5}), 1);
        const CountResult r = game.count();
        EXPECT_EQ(r.blackTerritory, 27) << c.komi;
        EXPECT_EQ(r.whiteTerritory, 27) << c.komi;
        EXPECT_EQ(r.deadWhite, 1);
        EXPECT_EQ(r.deadBlack, 0);
        EXPECT_EQ(r.blackPrisoners, 1);
        EXPECT_EQ(r.outcome, c.outcome) << c.komi;
        EXPECT_EQ(r.chatResult, c.chat);
        EXPECT_EQ(r.statusText, c.status);
        EXPECT_EQ(r.message, c.message);
        // Offline, the game-last text says LOOSE for either winner; only a draw differs.
        EXPECT_EQ(r.gameLast, c.gameLast);
        EXPECT_EQ(r.recordResult, c.recordResult);
        // The saved record carries the result once the game is counted.
        EXPECT_NE(recordFileText(game).find(std::string("HA[0]RE[") + c.recordResult + "]\r\n"), std::string::npos)
            << c.komi;
        // An empty komi is written as 0 in the summary.
        EXPECT_EQ(r.summary, std::string("黒地は27目、白地は27目、ｺﾐは") + (*c.komi ? c.komi : "0") + "目です。");
        // The score text carries counts only, so it is the same for every komi; the dash stands
        // where an online game writes the local side's letter.
        EXPECT_EQ(r.scoreText, "SCORE\r\n-\r\nRESULT\r\n27\r\n27\r\n0\r\n1");
        // The dead stone's point is Black territory; column E is neutral.
        EXPECT_TRUE(game.board().marks({2, 5}) & mark::kBlackTerritory);
        // pointState reports the dead stone's point as a region point rather than as a stone.
        EXPECT_EQ(game.pointState({2, 5}), kStateRegion);
        EXPECT_EQ(game.board().marks({5, 5}) & (mark::kBlackTerritory | mark::kWhiteTerritory), 0);
        EXPECT_TRUE(game.board().marks({8, 8}) & mark::kWhiteTerritory);
    }
}

TEST(Count, NoResultInTheSavedRecordBeforeTheCountOrAfterItIsUndone) {
    Game game = gameWith(kWalls, "6.5");
    EXPECT_EQ(recordFileText(game).find("RE["), std::string::npos);
    game.enterStep2();
    game.toggleDead({2, 5});
    game.count();
    EXPECT_NE(recordFileText(game).find("RE[W+5.5]"), std::string::npos);
    // rebuildAfterCount drops the counted result, and the saved text drops RE with it.
    game.rebuildAfterCount();
    EXPECT_EQ(recordFileText(game).find("RE["), std::string::npos);
}

TEST(Count, WinnerReportedByTheLocalSide) {
    Game game;
    // setOnline comes before loadRecord, so PL[B] makes Black the local side; with komi 0.5 Black
    // wins and the game-last text says WIN instead of LOOSE.
    game.setOnline(true);
    game.loadRecord(";SZ[9]KM[0.5]PL[B]");
    setUp(game.board(), kWalls);
    game.enterStep2();
    game.toggleDead({2, 5});
    EXPECT_EQ(game.count().gameLast, "GAMELAST\r\nWIN\r\nOK");
    // The second line of the score text names the local side, B here, where an offline count
    // writes a dash.
    EXPECT_EQ(game.count().scoreText.substr(0, 9), "SCORE\r\nB\r");
}

TEST(Count, DameStonesNeutralRegionsAndEmptyBoards) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Point dame;
        Colour dameColour;
        int black, white;
    };
    // A Black dame on A1 takes that point out of Black's 27; a White dame inside Black's area
    // turns the whole side neutral, leaving Black 0. An empty board has no stones to see, and
    // Black in one corner with a single White stone in the other gives no territory to either
    // colour.
    const Case cases[] = {
        {"black dame takes its point", kCleanWalls, {1, 1}, Colour::Black, 26, 27},
        {"white dame is seen as white", kCleanWalls, {1, 1}, Colour::White, 0, 27},
        {"empty board sees nothing", {".........", ".........", ".........", ".........", ".........",
                                      ".........", ".........", ".........", "........."},
         {0, 0}, Colour::None, 0, 0},
        {"mostly black but one white stone", {"XX.......", "XX.......", ".........", ".........", ".........",
                                              ".........", ".........", ".........", "........O"},
         {0, 0}, Colour::None, 0, 0},
    };
    for (const Case& c : cases) {
        Game game = gameWith(c.rows, "0");
        game.enterStep1();
        // Dame marks are set during step 1; the last two cases pass {0, 0} with no colour.
        game.setDameMark(c.dame, c.dameColour);
        game.enterStep2();
        const CountResult r = game.count();
        EXPECT_EQ(r.blackTerritory, c.black) << c.what;
        EXPECT_EQ(r.whiteTerritory, c.white) << c.what;
    }
}

TEST(Count, DeadWhiteStonesCountWhateverTheirPicture) {
    Game game = gameWith({"...X.O...", ".O.X.O...", "...X.O...", "...X.O...", ".O.X.O...",
                          "...X.O...", "...X.O...", ".O.X.O...", "...X.O..."},
                         "0");
    std::uint8_t picture = 2;
    // Marks 2, 3 and 4 go on the three White stones before step 2, so each dead stone carries a
    // different value.
    for (Point p : {Point{2, 2}, Point{2, 5}, Point{2, 8}}) game.board().setMarks(p, picture++);
    game.enterStep2();
    // B2, B5 and B8 stand three points apart on column B, so toggling B2 reaches all three.
    EXPECT_EQ(game.toggleDead({2, 2}), 3);
    const CountResult r = game.count();
    EXPECT_EQ(r.deadWhite, 3);
    // The three dead stones' points belong to Black's 27, and each adds one prisoner.
    EXPECT_EQ(r.blackTerritory, 27);
    EXPECT_EQ(r.blackPrisoners, 3);
}

TEST(Count, RebuildKeepsDeadMarksAndLeavingTheEndRestoresPlay) {
    Game game;
    game.loadRecord(";FF[4]SZ[9]KM[0]HA[0]");
    // Black fills column D and White column F in turn; Black's nineteenth move is B5 inside its
    // own side, which leaves White to move.
    const char* moves[] = {"DA", "FA", "DB", "FB", "DC", "FC", "DD", "FD", "DE", "FE", "DF", "FF",
                           "DG", "FG", "DH", "FH", "DI", "FI", "BE"};
    for (const char* m : moves) ASSERT_EQ(game.clickPlay(parsePointName(m)), PlaceResult::Legal) << m;
    const auto rows = rowsOf(game.board());
    game.enterStep1();
    game.dameClick({5, 5}, Colour::Black);
    game.enterStep2();
    ASSERT_TRUE(game.deadStoneClick({2, 5}));
    // The dame click adds nothing between the two step markers; the dead-stone click is written
    // after C[_2] as a node naming BE.
    EXPECT_NE(game.recordText().find("C[_1]C[_2];W[BE]"), std::string::npos) << game.recordText();
    // The record text replays the end phase: a reload shows the same marks.
    Game reloaded;
    reloaded.loadRecord(game.recordText());
    // The reload replays the markers and the marking node, so it arrives in the dead-stone phase
    // with B5 already marked.
    EXPECT_EQ(reloaded.endPhase(), EndPhase::DeadStones);
    EXPECT_TRUE(reloaded.board().marks({2, 5}) & mark::kDead);

    const CountResult first = game.count();
    EXPECT_TRUE(game.counted());
    // rebuildAfterCount clears territory marks such as H8's but keeps the dead mark on B5 and the
    // dame mark on E5, so a second count gives the same territory.
    game.rebuildAfterCount();
    EXPECT_FALSE(game.counted());
    EXPECT_TRUE(game.board().marks({2, 5}) & mark::kDead);
    EXPECT_EQ(game.board().marks({5, 5}), mark::kBlackDame);
    EXPECT_EQ(game.board().marks({8, 8}), 0);
    EXPECT_EQ(game.count().blackTerritory, first.blackTerritory);

    // leaveEnd clears the dame and dead marks and returns to play with all 19 moves kept and the
    // board as it stood before step 1.
    game.leaveEnd();
    EXPECT_EQ(game.endPhase(), EndPhase::Play);
    EXPECT_EQ(rowsOf(game.board()), rows);
    EXPECT_EQ(game.board().marks({5, 5}), 0);
    EXPECT_FALSE(game.board().marks({2, 5}) & mark::kDead);
    EXPECT_EQ(game.moves().lastIndex(), 19);
    EXPECT_EQ(game.turn(), Colour::White);
    expectConsistent(game.board());
}

}  // namespace
}  // namespace go
