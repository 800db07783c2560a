// Whole games between two online models (and a watcher) wired back to back,
// to each way a game ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "go/engine/tests/online_harness.h"
#include "go/engine/tests/test_util.h"

namespace go {
namespace {

using test::at;
using test::rowsOf;
using test::Seat;
using test::Table;

constexpr const char* kHeader9 =
    ";FF[4]GN[Test]SZ[9]KM[0.5]PB[alpha]PW[beta]BR[3d]WR[2d]TM[600]"
    "BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]";

// Checks every seat, including the watcher once one has joined, against Black's board and turn.
// Black's own entry is compared with itself, so in practice this covers White and the watcher. The
// seat name is streamed so that a failure names the board that drifted.
void expectSameBoards(Table& t) {
    for (Seat* s : t.seats()) {
        EXPECT_EQ(rowsOf(s->game.board()), rowsOf(t.black.game.board())) << s->name;
        EXPECT_EQ(s->game.turn(), t.black.game.turn()) << s->name;
    }
}

// Follows one game through every step to a counted result: the moves, a pass, the end question,
// dame filling, dead stones, the count, and the closing notices to the watcher.
TEST(OnlineGame, PlayedToTheCountWithAMargin) {
    Table t(kHeader9);
    // The Table constructor already pumped. Each board's ONEGAISHIMASU reply was kept in its
    // toLobby, and once both replies were in, route queued STARTGAME for both boards.
    EXPECT_EQ(t.black.toLobby.front(), "ONEGAISHIMASU");
    EXPECT_EQ(t.black.model.clickMode(), ClickMode::Play);
    EXPECT_EQ(t.white.model.localSide(), go::LocalSide::White);
    EXPECT_TRUE(t.black.model.clock().enabled());
    // The name line comes from PB[alpha] and BR[3d] in kHeader9, and the text check shows the
    // name's lower case is left as typed.
    EXPECT_EQ(t.black.model.panelTexts(Colour::Black).nameLine, "黒：alpha 三段") << "names keep their case";
    EXPECT_EQ(t.white.model.panelTexts(Colour::White).nameLine, "白：beta 二段");

    // at(4,1) becomes the node B[DA]: the column is the fourth letter and the row the first. The
    // expected text carries the BL/WL/OB/OW values that the header set.
    t.click(t.black, at(4, 1));
    EXPECT_EQ(Table::last(t.black.sent), "MOVE\r\n;B[DA]NM[1]BL[600]WL[600]OB[5]OW[5]C[0,0,0,0]");
    // addWatcher's default value is 3. The watcher answers GUEST with a LOOK carrying that value
    // and its name, and route passes it unchanged to both players. White's status line then shows
    // a count of 3.
    Seat& watcher = t.addWatcher();
    EXPECT_EQ(Table::last(watcher.sent), "LOOK\r\n3\r\ngamma");
    EXPECT_TRUE(t.black.said("gammaさんは対局室に入室しました。"));
    EXPECT_EQ(t.white.model.status(3), "観戦者3人");
    EXPECT_TRUE(watcher.model.watching());
    EXPECT_EQ(watcher.model.clickMode(), ClickMode::None);

    // The rest of the walls.
    t.click(t.white, at(6, 1));
    // With the first pair already placed, this loop fills rows 2 to 9. Columns 4 and 6 become full
    // nine-stone walls with column 5 left between them.
    for (int y = 2; y <= 9; ++y) {
        t.click(t.black, at(4, y));
        t.click(t.white, at(6, y));
    }
    // pass() is not a click, so nothing reaches the other boards until pump() collects and routes
    // what Black's board sent.
    t.black.model.pass();
    t.pump();
    EXPECT_TRUE(t.white.shown("相手はパスしました。"));
    EXPECT_TRUE(watcher.said("黒はパスしました。"));
    // This White stone at B5 sits inside Black's side. It is later marked dead and becomes Black's
    // one prisoner in the count.
    t.click(t.white, at(2, 5));
    expectSameBoards(t);

    // The end of the game is agreed: dame filling.
    t.black.model.askEndOfGame();
    t.pump();
    EXPECT_TRUE(t.black.model.busyShown());
    EXPECT_EQ(t.black.model.busyText(), "終局問合わせ中です");
    ASSERT_TRUE(t.white.model.question().open);
    EXPECT_EQ(t.white.model.question().text, "終局ですか？");
    t.white.model.answer(true);
    t.pump();
    // All seats enter dame filling, the watcher included, and every clock is stopped.
    for (Seat* s : t.seats()) {
        EXPECT_EQ(s->game.endPhase(), EndPhase::DameFilling) << s->name;
        EXPECT_FALSE(s->model.clock().enabled()) << s->name;
    }
    EXPECT_TRUE(t.black.said("終局処理STEP１に入りました"));
    EXPECT_EQ(t.black.model.clickMode(), ClickMode::Dame);
    EXPECT_EQ(t.white.model.clickMode(), ClickMode::Dame);
    EXPECT_TRUE(t.white.model.buttons().endStep);
    EXPECT_FALSE(t.white.model.buttons().pass);

    // Dame marks cross over: Black marks E1, White marks E2, Black clears E2.
    t.click(t.black, at(5, 1));
    EXPECT_EQ(Table::last(t.black.sent), "MOVE2\r\nB[EA]");
    t.click(t.white, at(5, 2));
    EXPECT_EQ(Table::last(t.white.sent), "MOVE2\r\nW[EB]");
    // A mark made on White's board arrives on Black's board as White's dame mark, not Black's.
    EXPECT_EQ(t.black.game.board().marks(at(5, 2)), mark::kWhiteDame);
    // When Black clicks a point that carries White's mark, the board sends CL for that point
    // rather than a mark of its own. The point is then cleared on every seat.
    t.click(t.black, at(5, 2));
    EXPECT_EQ(Table::last(t.black.sent), "MOVE2\r\nCL[EB]");
    for (Seat* s : t.seats()) {
        EXPECT_EQ(s->game.board().marks(at(5, 1)), mark::kBlackDame) << s->name;
        EXPECT_EQ(s->game.board().marks(at(5, 2)), 0) << s->name;
    }

    // Dame filling done: dead stones.
    t.black.model.askDameDone();
    t.pump();
    ASSERT_TRUE(t.white.model.question().open);
    EXPECT_EQ(t.white.model.question().text, "ダメ詰完了ですか？");
    t.white.model.answer(true);
    t.pump();
    for (Seat* s : t.seats()) {
        EXPECT_EQ(s->game.endPhase(), EndPhase::DeadStones) << s->name;
        EXPECT_EQ(s->model.status(4), "死石を除去して下さい。") << s->name;
    }
    // In the dead-stone step a click on White's B5 stone is sent as a plain MOVE node. Every board
    // shows it as a dead mark, not as a new stone.
    t.click(t.black, at(2, 5));
    EXPECT_EQ(Table::last(t.black.sent), "MOVE\r\n;B[BE]");
    for (Seat* s : t.seats()) EXPECT_TRUE(s->game.board().marks(at(2, 5)) & mark::kDead) << s->name;

    // The count: Black confirms its own count and asks, White agrees.
    t.black.model.askCount();
    t.pump();
    ASSERT_TRUE(t.black.model.question().open);
    EXPECT_EQ(t.black.model.question().kind, QuestionKind::OwnCount);
    EXPECT_EQ(t.black.model.panelTexts(Colour::Black).prisoners, "ｱｹﾞ石：1");
    t.black.model.answer(true);
    t.pump();
    // Only after Black confirms its own count does the question go on to White.
    EXPECT_EQ(t.black.model.busyText(), "地計算了承確認中です");
    ASSERT_TRUE(t.white.model.question().open);
    EXPECT_EQ(t.white.model.question().text, "問合わせがありました。\r\n死石除去完了ですか？");
    t.white.model.answer(true);
    t.pump();

    // The SCORE text is looked for anywhere in White's sent list, not at its end, because other
    // texts are sent after it.
    EXPECT_TRUE(std::find(t.white.sent.begin(), t.white.sent.end(),
                          "SCORE\r\nW\r\nRESULT\r\n27\r\n27\r\n0\r\n1") != t.white.sent.end());
    // The totals are 27 points plus 1 prisoner for Black against 27 points plus 0.5 komi for
    // White, so 28 against 27.5 gives Black the 0.5-point win on every seat.
    for (Seat* s : t.seats()) {
        EXPECT_EQ(s->model.resultCode(), 1) << s->name;
        EXPECT_TRUE(s->said("黒地は27目、白地は27目、ｺﾐは0.5目です。")) << s->name;
        EXPECT_TRUE(s->said("結果、黒の0.5目勝ちです")) << s->name;
        EXPECT_EQ(s->model.panelTexts(Colour::Black).prisoners, "ｱｹﾞ石：1") << s->name;
        // TM[600] seconds is shown as 00:10:00, and OB[5] as the count of 5.
        EXPECT_EQ(s->model.panelTexts(Colour::Black).summary, "時間00:10:00 ｱｹﾞ石1 考慮回数5回") << s->name;
        EXPECT_EQ(s->model.clickMode(), ClickMode::None) << s->name;
        EXPECT_TRUE(s->model.buttons().quit) << s->name;
        EXPECT_FALSE(s->model.busyShown()) << s->name;
    }
    EXPECT_EQ(t.black.model.status(4), "黒の0.5目勝ちです");
    EXPECT_TRUE(t.black.shown("結果、黒の0.5目勝ちです"));
    EXPECT_TRUE(t.white.shown("黒の0.5目勝ちです"));
    // Only the players report a result to the lobby. Each toLobby holds exactly the opening reply
    // and the GAMELAST line.
    EXPECT_EQ(t.black.toLobby, (std::vector<std::string>{"ONEGAISHIMASU", "GAMELAST\r\nWIN\r\nOK"}));
    EXPECT_EQ(t.white.toLobby, (std::vector<std::string>{"ONEGAISHIMASU", "GAMELAST\r\nLOOSE\r\nOK"}));
    EXPECT_TRUE(watcher.toLobby.empty()) << "a watcher has no result to report";

    // Closing after the result says goodbye to the watchers.
    EXPECT_TRUE(t.white.model.closeRequested());
    // The close has queued White's LOOK with value 0. collect() routes it, and pump() delivers it
    // to the others.
    t.collect();
    EXPECT_EQ(Table::last(t.white.sent), "LOOK\r\n0\r\nbeta");
    t.pump();
    EXPECT_TRUE(t.black.said("betaさんは対局室を退出しました。"));
    // Starting from the GUEST value of 3, White's LOOK 0 leaves the watcher count at 3. The
    // watcher's own LOOK -1 then brings it to 2.
    EXPECT_EQ(t.black.model.watcherCount(), 3);
    EXPECT_TRUE(watcher.model.closeRequested());
    t.collect();
    EXPECT_EQ(Table::last(watcher.sent), "LOOK\r\n-1\r\ngamma");
    t.pump();
    EXPECT_EQ(t.black.model.watcherCount(), 2);
}

TEST(OnlineGame, EndsByResignation) {
    // This test uses the default 19×19 header from Table::kHeader19.
    Table t;
    Seat& watcher = t.addWatcher();
    t.click(t.black, at(4, 4));
    t.click(t.white, at(16, 16));
    t.white.model.resign();
    t.pump();
    // TOI is second to last because another text follows it in White's sent list.
    EXPECT_EQ(t.white.sent[t.white.sent.size() - 2], "TOI\r\nW\r\nARIMASEN");
    EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_TRUE(t.white.said("白(beta)は投了しました。\r\n結果、黒の勝ち\r\n"));
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_TRUE(t.black.shown("白が投了しました"));
    EXPECT_TRUE(t.black.said("---対局を終了します--*-"));
    EXPECT_TRUE(watcher.said("白(beta)は投了しました。"));
    EXPECT_TRUE(watcher.toLobby.empty());
    for (Seat* s : {&t.black, &t.white}) {
        EXPECT_EQ(s->model.resultCode(), 1) << s->name;
        EXPECT_EQ(s->model.clickMode(), ClickMode::None) << s->name;
        EXPECT_FALSE(s->model.buttons().resign) << s->name;
        EXPECT_TRUE(s->model.buttons().quit) << s->name;
        EXPECT_EQ(s->model.clock().running(), Colour::None) << s->name;
    }
    // A resignation that crosses a finished game changes nothing.
    t.deliver(t.black, "TOI\r\nW\r\nTIMEOVER");
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_EQ(t.black.toLobby.size(), 2u);
}

TEST(OnlineGame, EndsOnTime) {
    // TM[3] gives 3 seconds of main time, and BO/OB of 1 give one 1-second period, so White has 4
    // seconds in all.
    Table t(";FF[4]SZ[19]KM[6.5]PB[alpha]PW[beta]TM[3]BL[3]WL[3]BO[1]WO[1]OB[1]OW[1]HA[0]");
    Seat& watcher = t.addWatcher();
    t.click(t.black, at(4, 4));  // White's clock runs: 3 s, then one period of 1 s
    // Seven 500 ms steps make 3.5 s. Main time is spent and half the period is used, with
    // countLeft at 0, but there is no result yet. The eighth step at 4 s ends the game.
    t.tick(7);
    EXPECT_EQ(t.white.model.resultCode(), 0);
    EXPECT_EQ(t.white.model.clock().side(Colour::White).countLeft, 0);
    t.tick(1);
    EXPECT_EQ(t.white.model.resultCode(), 1);
    EXPECT_EQ(t.white.sent[t.white.sent.size() - 2], "TOI\r\nW\r\nTIMEOVER");
    EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_TRUE(t.white.said("白(beta)の時間切れ\r\n結果、黒の勝ち\r\n"));
    // The sounds are copied so that the counts below do not change if later events are appended.
    const std::vector<int> warned = t.white.sounds;
    EXPECT_EQ(std::count(warned.begin(), warned.end(), kSoundCall), 2) << "main time and the period";
    EXPECT_EQ(std::count(warned.begin(), warned.end(), kSoundByoyomi), 2) << "at 2 s and 1 s of the main time";
    EXPECT_EQ(t.black.model.resultCode(), 1);
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_TRUE(t.black.shown("白の時間切れです"));
    EXPECT_TRUE(t.black.said("---対局を終了します---"));
    EXPECT_TRUE(watcher.said("白(beta)の時間切れ"));
    EXPECT_TRUE(watcher.toLobby.empty());
    // Nothing more happens, however long the boards stay open.
    const std::size_t sent = t.white.sent.size();
    // A further 20 steps, 10 s in all, must send nothing and must leave the clock off.
    t.tick(20);
    EXPECT_EQ(t.white.sent.size(), sent);
    EXPECT_FALSE(t.white.model.clock().enabled());
}

TEST(OnlineGame, EndsInADrawByAgreement) {
    Table t;
    Seat& watcher = t.addWatcher();
    t.click(t.black, at(4, 4));
    t.black.model.askDraw();
    t.pump();
    EXPECT_EQ(t.black.model.busyText(), "引分け問合わせ中です");
    // While the draw question is open, White's clock is already stopped.
    EXPECT_FALSE(t.white.model.clock().enabled());
    ASSERT_EQ(t.white.model.question().text, "引分けで宜しいですか？");
    t.white.model.answer(true);
    t.pump();
    for (Seat* s : t.seats()) {
        // Code 3 here differs from the 1 reported in the win tests.
        EXPECT_EQ(s->model.resultCode(), 3) << s->name;
        EXPECT_TRUE(s->said("---引分けで対局を終了しました---")) << s->name;
        EXPECT_FALSE(s->model.buttons().draw) << s->name;
        EXPECT_EQ(s->model.clickMode(), ClickMode::None) << s->name;
    }
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nDRAW\r\nOK");
    EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nDRAW\r\nOK");
    EXPECT_TRUE(watcher.toLobby.empty());
}

TEST(OnlineGame, ClaimedAfterTheOpponentsConnectionIsLost) {
    Table t;
    Seat& watcher = t.addWatcher();
    t.click(t.black, at(4, 4));
    // ERR2 tells White's board that its own lobby lost the server. The board suspends itself and
    // takes no clicks.
    t.deliver(t.white, "ERR2");  // White's lobby lost the server
    EXPECT_TRUE(t.white.model.linkSuspended());
    EXPECT_EQ(t.white.model.clickMode(), ClickMode::None);
    EXPECT_FALSE(t.white.model.closeRequested()) << "a suspended player cannot resign by closing";
    // ERR tells Black's board that its opponent left. It opens one disconnect window and stops the
    // clock.
    t.deliver(t.black, "ERR");   // Black's lobby saw White leave
    EXPECT_TRUE(t.black.model.disconnectShown());
    EXPECT_EQ(t.black.count(OnlineEventKind::DisconnectWindow), 1);
    EXPECT_FALSE(t.black.model.clock().enabled());
    EXPECT_EQ(t.black.sounds.back(), 0);

    // The claim sends TOI to the other boards and GAMELAST to Black's lobby. pump() delivers the
    // TOI so that White and the watcher learn the result.
    t.black.model.claimWin();
    t.pump();
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nWIN\r\nERR\r\n20");
    EXPECT_EQ(t.black.sent.back(), "TOI\r\nB\r\nARIMASEN2\r\n1");
    EXPECT_TRUE(t.black.said("ネット接続切れより勝利しました。"));
    EXPECT_EQ(t.black.model.resultCode(), 1);
    EXPECT_TRUE(t.black.model.closePermission());
    EXPECT_FALSE(t.black.model.disconnectShown());

    EXPECT_TRUE(t.white.said("ネット接続切れより黒の勝ち"));
    EXPECT_TRUE(t.white.shown("ネット接続切れより黒の勝ち"));
    EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_TRUE(watcher.said("ネット接続切れより黒の勝ち"));
    EXPECT_TRUE(watcher.toLobby.empty());
    // White's game is over too: closing does not ask to resign once more.
    t.deliver(t.white, "RTGAME");
    EXPECT_FALSE(t.white.model.clock().enabled());
    EXPECT_TRUE(t.white.model.closeRequested());
    t.collect();
    EXPECT_EQ(t.white.sent.back(), "LOOK\r\n0\r\nbeta");
    EXPECT_EQ(std::count(t.white.toLobby.begin(), t.white.toLobby.end(), "GAMELAST\r\nLOOSE\r\nOK"), 1);
}

// Walls on columns 4 (Black) and 6 (White), a White stone at B5 inside Black's
// area, Black passes, and the end of the game is agreed: dame filling.
void playToDameFilling(Table& t) {
    t.click(t.black, at(4, 1));
    t.click(t.white, at(6, 1));
    for (int y = 2; y <= 9; ++y) {
        t.click(t.black, at(4, y));
        t.click(t.white, at(6, y));
    }
    t.black.model.pass();
    t.pump();
    // White's stone at B5 comes right after Black's pass. Black is therefore the player to move
    // when dame filling begins, which expectResumedIn checks through savedTurn.
    t.click(t.white, at(2, 5));
    t.black.model.askEndOfGame();
    t.pump();
    ASSERT_TRUE(t.white.model.question().open);
    t.white.model.answer(true);
    t.pump();
    ASSERT_EQ(t.white.game.endPhase(), EndPhase::DameFilling);
    t.click(t.black, at(5, 1));  // a dame mark that must survive the return
}

// Takes both boards from dame filling to the dead-stone step. A failed ASSERT only returns from
// this helper, so callers check HasFatalFailure.
void agreeDameFilling(Table& t) {
    t.black.model.askDameDone();
    t.pump();
    ASSERT_TRUE(t.white.model.question().open);
    t.white.model.answer(true);
    t.pump();
    ASSERT_EQ(t.black.game.endPhase(), EndPhase::DeadStones);
    ASSERT_EQ(t.white.game.endPhase(), EndPhase::DeadStones);
}

// White asks for the count, confirming its own first; the question reaches Black.
void askForTheCount(Table& t) {
    // White confirms its own count first, and only then does the Count question reach Black. Both
    // boards are left counted, with Black's question open.
    t.white.model.askCount();
    t.pump();
    ASSERT_TRUE(t.white.model.question().open);
    t.white.model.answer(true);
    t.pump();
    ASSERT_TRUE(t.black.model.question().open);
    ASSERT_EQ(t.black.model.question().kind, QuestionKind::Count);
}

// Both boards in the step `phase`, with its buttons and click handler, no
// question left, no count shown, clocks stopped, and the same marks.
void expectResumedIn(Table& t, EndPhase phase) {
    // Dame filling and the dead-stone step differ only in their click mode, the endStep/count
    // buttons and the status line. Everything else must match in both.
    const bool dame = phase == EndPhase::DameFilling;
    for (Seat* s : {&t.black, &t.white}) {
        SCOPED_TRACE(s->name);
        EXPECT_EQ(s->game.endPhase(), phase);
        EXPECT_EQ(s->model.clickMode(), dame ? ClickMode::Dame : ClickMode::DeadStone);
        EXPECT_EQ(s->model.buttons().endStep, dame);
        EXPECT_EQ(s->model.buttons().count, !dame);
        EXPECT_FALSE(s->model.buttons().pass);
        EXPECT_FALSE(s->model.buttons().takeBack);
        EXPECT_FALSE(s->model.buttons().draw);
        EXPECT_FALSE(s->model.buttons().dame);
        EXPECT_FALSE(s->model.question().open);
        EXPECT_FALSE(s->model.queryPending());
        EXPECT_FALSE(s->model.busyShown());
        EXPECT_FALSE(s->game.counted());
        EXPECT_FALSE(s->model.clock().enabled()) << "no clock runs while the players mark";
        if (!dame) {
            EXPECT_EQ(s->model.status(4), "死石を除去して下さい。");
        }
        // The E1 mark was made before the cut. Afterwards it is present only if the replayed game
        // text or the staying board kept it.
        EXPECT_EQ(s->game.board().marks(at(5, 1)), mark::kBlackDame);
        // Who fills the dame: the player to move when dame filling began.
        if (dame) {
            EXPECT_EQ(s->game.savedTurn(), Colour::Black);
        }
        EXPECT_EQ(rowsOf(s->game.board()), rowsOf(t.black.game.board()));
    }
}

// From dame filling, or the dead stones, to the count: Black 27 + 1 against
// White 27 + 0.5, on both boards.
void finishByCount(Table& t) {
    // The helper works from either step. A fatal failure inside agreeDameFilling or askForTheCount
    // returns only from that helper, so this function checks HasFatalFailure and stops itself.
    if (t.black.game.endPhase() == EndPhase::DameFilling) agreeDameFilling(t);
    if (::testing::Test::HasFatalFailure()) return;
    // B5 is clicked only when it is not yet dead, so the cases that marked it before the cut are
    // not clicked a second time.
    if (!(t.black.game.board().marks(at(2, 5)) & mark::kDead)) t.click(t.black, at(2, 5));
    for (Seat* s : {&t.black, &t.white}) EXPECT_TRUE(s->game.board().marks(at(2, 5)) & mark::kDead) << s->name;
    askForTheCount(t);
    if (::testing::Test::HasFatalFailure()) return;
    t.black.model.answer(true);
    t.pump();
    for (Seat* s : {&t.black, &t.white}) {
        EXPECT_EQ(s->model.resultCode(), 1) << s->name;
        EXPECT_TRUE(s->said("結果、黒の0.5目勝ちです")) << s->name;
    }
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
}

// A lost connection during the end of the game: the board given the game again
// comes back in the step its game text shows, the other board keeps its step,
// and the questions the loss swallowed can be asked again to the count.
TEST(OnlineGame, ALostConnectionInTheEndPhasesResumesInTheSameStep) {
    // Each cut stops the game at a different point: with the dame question open on White, after
    // the dead stone is marked, or with the count question open on Black. Each is tried with
    // either player returning.
    enum class Cut { DameQuestion, DeadStones, CountQuestion };
    struct Case {
        const char* name;
        Cut cut;
        bool blackReturns;
        EndPhase resumedIn;
    };
    const Case cases[] = {
        {"the dame question reached White, White returns", Cut::DameQuestion, false, EndPhase::DameFilling},
        {"the dame question reached White, Black returns", Cut::DameQuestion, true, EndPhase::DameFilling},
        {"marking dead stones, White returns", Cut::DeadStones, false, EndPhase::DeadStones},
        {"marking dead stones, Black returns", Cut::DeadStones, true, EndPhase::DeadStones},
        {"the count question reached Black, Black returns", Cut::CountQuestion, true, EndPhase::DeadStones},
        {"the count question reached Black, White returns", Cut::CountQuestion, false, EndPhase::DeadStones},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table per case means no queue, marks or relayed text carry over from the
        // previous case.
        Table t(kHeader9);
        playToDameFilling(t);
        // playToDameFilling's ASSERTs only leave the helper, so the case stops here if one of them
        // failed.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        switch (c.cut) {
            case Cut::DameQuestion:
                t.black.model.askDameDone();
                t.pump();
                ASSERT_TRUE(t.white.model.question().open);
                break;
            case Cut::DeadStones:
                agreeDameFilling(t);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                t.click(t.black, at(2, 5));
                break;
            case Cut::CountQuestion:
                agreeDameFilling(t);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                t.click(t.black, at(2, 5));
                askForTheCount(t);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                // Both boards show a count, and White is busy waiting. After the return,
                // expectResumedIn requires all of that to be gone.
                EXPECT_TRUE(t.black.game.counted());
                EXPECT_TRUE(t.white.game.counted());
                EXPECT_TRUE(t.white.model.busyShown());
                break;
        }
        // loseAndReturn clears the queue, so the answer to any open question is lost. Both boards
        // restart from STARTGAME and RTGAME.
        t.loseAndReturn(c.blackReturns ? t.black : t.white);
        expectResumedIn(t, c.resumedIn);
        if (c.cut != Cut::DameQuestion) {
            for (Seat* s : {&t.black, &t.white})
                EXPECT_TRUE(s->game.board().marks(at(2, 5)) & mark::kDead) << s->name;
        }
        // A click of the returned board on a neutral point is a dame mark in
        // dame filling and nothing with the dead stones; never a stone.
        const int moves = t.black.game.moves().size();
        // E9 lies between the walls and belongs to neither side.
        t.click(c.blackReturns ? t.black : t.white, at(5, 9));
        for (Seat* s : {&t.black, &t.white}) {
            EXPECT_EQ(s->game.board().stoneAt(at(5, 9)), Colour::None) << s->name;
            EXPECT_EQ(s->game.moves().size(), moves) << s->name;
            EXPECT_EQ(s->game.board().marks(at(5, 9)) != 0, c.resumedIn == EndPhase::DameFilling) << s->name;
        }
        finishByCount(t);
        // The loop stops at the first failing case so that later cases do not repeat the same
        // failures.
        if (::testing::Test::HasFailure()) return;
    }
}

// Random legal games with passes and take-backs: every board and the watcher
// stay in step, and each record text loads back to the same position.
TEST(OnlineGame, RandomGamesStayInStepOnEveryBoard) {
    // Six seeds of 90 turns each. A fixed seed makes any failure repeat the same game.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Table t(kHeader9);
        t.addWatcher();
        std::mt19937 rng(seed);
        for (int turn = 0; turn < 90; ++turn) {
            // The mover is chosen from Black's board only. expectSameBoards has checked every
            // turn, so all boards agree on whose turn it is.
            Seat& mover = t.black.game.turn() == Colour::Black ? t.black : t.white;
            const int r = static_cast<int>(rng() % 100);
            // Values 0 to 5 pass, 6 to 11 ask to take back (skipped on the first turn, which has
            // no move yet), and the rest place a stone.
            if (r < 6) {
                mover.model.pass();
                t.pump();
            } else if (r < 12 && turn > 0) {
                // The player who moved last asks to take it back.
                Seat& asker = t.other(mover);
                asker.model.askTakeBack();
                t.pump();
                ASSERT_TRUE(mover.model.question().open);
                // The take-back is accepted when rng() % 3 is 1 or 2, so about two times in three.
                mover.model.answer(rng() % 3 != 0);
                t.pump();
            } else {
                // Up to 200 random points are tried. If none is legal, the turn places nothing and
                // the checks still run.
                for (int tries = 0; tries < 200; ++tries) {
                    const Point p = at(1 + static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 9));
                    if (mover.game.board().check(p, mover.game.turn()) != PlaceResult::Legal) continue;
                    t.click(mover, p);
                    break;
                }
            }
            expectSameBoards(t);
            for (Seat* s : t.seats()) {
                test::expectConsistent(s->game.board());
                Game reloaded;
                reloaded.setOnline(true);
                // The record text is loaded into a fresh Game with setOnline(true). The position
                // it rebuilds must match the live board, so the text alone carries the whole game.
                reloaded.loadRecord(s->game.recordText());
                EXPECT_EQ(rowsOf(reloaded.board()), rowsOf(s->game.board())) << s->name;
            }
            // Stopping at the first failure keeps later turns from repeating it.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace go
