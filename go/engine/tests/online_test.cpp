// The online model, case by case: the edge cases of play, questions and
// announcements, connection events, closing, and what the window is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "go/engine/tests/online_harness.h"
#include "go/engine/tests/test_util.h"

namespace go {
namespace {

using test::at;
using test::rowsOf;
using test::Seat;
using test::Table;

// A 9-line board with komi 0.5, given as the game text that each seat's Table is built from;
// toDeadStones needs this size so that its two walls run from edge to edge.
constexpr const char* kHeader9 =
    ";FF[4]GN[Test]SZ[9]KM[0.5]PB[alpha]PW[beta]BR[3d]WR[2d]TM[600]"
    "BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]";

// Helper for checks that only need one matching message among all those a seat sent.
bool contains(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Walls on columns D and F, a White stone at B5, then STEP 2 by agreement.
void toDeadStones(Table& t) {
    // Eighteen alternating clicks, with Black on column 4 and White on column 6 for every row.
    // Afterwards it is Black's turn again, so Black passes to let White place the B5 stone inside
    // Black's area.
    for (int y = 1; y <= 9; ++y) {
        t.click(t.black, at(4, y));
        t.click(t.white, at(6, y));
    }
    t.black.model.pass();
    t.pump();
    t.click(t.white, at(2, 5));
    // The end of the game and then the end of dame filling are each asked by Black and accepted by
    // White. Each step is pumped so the answer reaches the asker before the next question is
    // asked.
    t.black.model.askEndOfGame();
    t.pump();
    t.white.model.answer(true);
    t.pump();
    t.black.model.askDameDone();
    t.pump();
    t.white.model.answer(true);
    t.pump();
    // Both boards must reach the dead-stone phase before the click, or the last click would be
    // played as a stone instead of a dead-stone mark.
    ASSERT_EQ(t.black.game.endPhase(), EndPhase::DeadStones);
    ASSERT_EQ(t.white.game.endPhase(), EndPhase::DeadStones);
    // Marks White's B5 stone dead on Black's board. The count cases then ask for a count from this
    // position.
    t.click(t.black, at(2, 5));
}

// Each case builds its own Table inside run, so no board state carries from one case to the next.
// The name is used only to label failures.
struct EdgeCase {
    const char* name;
    std::function<void()> run;
};

TEST(OnlineEdges, PlayQuestionsAndAnnouncements) {
    const EdgeCase cases[] = {
        {"B[ZA] takes back Black's last stone and every later move on every board", [] {
             // The watcher is added before any move, so its board gets the same sequence of moves
             // and must undo them the same way as the players' boards.
             Table t;
             Seat& watcher = t.addWatcher();
             t.click(t.black, at(3, 3));
             t.click(t.white, at(4, 4));
             t.click(t.black, at(5, 5));
             t.click(t.white, at(6, 6));
             t.black.model.askTakeBack();
             t.pump();
             EXPECT_EQ(t.black.model.busyText(), "待った問合わせ中");
             ASSERT_EQ(t.white.model.question().text, "待ったを受け入れますか？");
             t.white.model.answer(true);
             t.pump();
             // A take-back travels as an ordinary MOVE whose point is ZA. Black's board sends it
             // once White has accepted.
             EXPECT_EQ(t.black.sent.back(), "MOVE\r\nB[ZA]");
             for (Seat* s : t.seats()) {
                 EXPECT_EQ(s->game.board().stoneAt(at(3, 3)), Colour::Black) << s->name;
                 EXPECT_EQ(s->game.board().stoneAt(at(4, 4)), Colour::White) << s->name;
                 EXPECT_EQ(s->game.board().stoneAt(at(5, 5)), Colour::None) << s->name;
                 EXPECT_EQ(s->game.board().stoneAt(at(6, 6)), Colour::None) << s->name;
                 EXPECT_EQ(s->game.turn(), Colour::Black) << s->name;
                 EXPECT_EQ(s->model.clock().running(), Colour::Black) << s->name;
                 EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                 EXPECT_FALSE(s->model.queryPending()) << s->name;
             }
             // Four moves were played and the single ZA removes Black's (5,5) and White's later
             // (6,6), leaving index 2. The watcher must not undo a second time when it sees the
             // ZA.
             EXPECT_EQ(watcher.game.moves().lastIndex(), 2) << "the watcher takes back once";
             // Play goes on normally after the take-back: Black's new stone reaches White's board.
             t.click(t.black, at(7, 7));
             EXPECT_EQ(t.white.game.board().stoneAt(at(7, 7)), Colour::Black);
         }},
        {"an empty point is a pass", [] {
             Table t;
             t.click(t.black, at(4, 4));
             t.black.forget();
             // W[] has no point, yet the message still carries the clocks. WL[590] becomes 590000
             // ms on White's side, while the turn and the running clock go back to Black.
             t.deliver(t.black, "MOVE\r\n;;W[]NM[1]BL[600]WL[590]OB[5]OW[5]C[0,0,0,0]");
             EXPECT_TRUE(t.black.shown("相手はパスしました。"));
             EXPECT_EQ(t.black.game.turn(), Colour::Black);
             EXPECT_EQ(t.black.model.clock().running(), Colour::Black);
             EXPECT_EQ(t.black.model.clock().side(Colour::White).remainingMs, 590000);
             EXPECT_EQ(t.black.model.status(4), "黒の手番です。");
             // Entry 1 is Black's (4,4), so the received pass is stored at entry 2 as kPass.
             EXPECT_EQ(t.black.game.moves().entry(2).point, kPass);
         }},
        {"a MOVE after counting undoes the count before it is applied", [] {
             Table t(kHeader9);
             toDeadStones(t);
             // The count is asked from the position left by toDeadStones, so the counted state and
             // the open question checked next are known to be present first.
             t.black.model.askCount();
             t.pump();
             ASSERT_TRUE(t.black.game.counted());
             ASSERT_TRUE(t.black.model.question().open);
             t.click(t.white, at(2, 5));  // White changes its mind about B5
             EXPECT_FALSE(t.black.game.counted());
             EXPECT_FALSE(t.black.model.question().open);
             EXPECT_FALSE(t.black.model.queryPending());
             // After the undo the board is back in dead-stone marking, with the count button
             // offered again. The B5 mark, the territory marks and the prisoner text are all
             // reset.
             EXPECT_TRUE(t.black.model.buttons().count);
             EXPECT_EQ(t.black.model.clickMode(), ClickMode::DeadStone);
             EXPECT_FALSE(t.black.game.board().marks(at(2, 5)) & mark::kDead);
             EXPECT_EQ(t.black.game.board().marks(at(1, 1)) & mark::kBlackTerritory, 0) << "territory cleared";
             EXPECT_EQ(t.black.model.panelTexts(Colour::Black).prisoners, "ｱｹﾞ石：0");
         }},
        {"LOOK counts never go below 0", [] {
             Table t;
             // Each LOOK carries a change in the count and a name. The count is clamped at 0, so
             // -1 from 0 stays 0, and even INT_MIN leaves 0. A change of 0 keeps the count but
             // still announces a leaving. A value that is not a number changes nothing and writes
             // no chat line.
             struct Step { const char* text; int count; const char* chat; };
             const Step steps[] = {
                 {"LOOK\r\n-1\r\nx", 0, "xさんは対局室を退出しました。"},
                 {"LOOK\r\n3\r\ny", 3, "yさんは対局室に入室しました。"},
                 {"LOOK\r\n0\r\nbeta", 3, "betaさんは対局室を退出しました。"},
                 {"LOOK\r\n-1\r\ny", 2, "yさんは対局室を退出しました。"},
                 {"LOOK\r\n-5\r\nz", 0, "zさんは対局室を退出しました。"},
                 {"LOOK\r\n-2147483648\r\nz", 0, "zさんは対局室を退出しました。"},
                 {"LOOK\r\nmany\r\nz", 0, nullptr},
             };
             // The steps run on one table and depend on each other. For example, the -1 for y
             // starts from the 3 set two steps earlier and gives 2.
             for (const Step& s : steps) {
                 t.black.forget();
                 t.deliver(t.black, s.text);
                 EXPECT_EQ(t.black.model.watcherCount(), s.count) << s.text;
                 if (s.chat) {
                     // Only when a chat line is written is the watcher count in status field 3
                     // rewritten to match.
                     EXPECT_EQ(t.black.chat, std::vector<std::string>{std::string(s.chat) + "\r\n"}) << s.text;
                     EXPECT_EQ(t.black.model.status(3), "観戦者" + std::to_string(s.count) + "人");
                 } else {
                     EXPECT_TRUE(t.black.chat.empty()) << s.text;
                 }
             }
         }},
        {"a claim on a 13-line board reports a draw to the lobby and a win to everybody else", [] {
             // A 13-line board with komi 6.5, so the outcome of the claim does not depend on the
             // 19-line default.
             Table t(";FF[4]SZ[13]KM[6.5]PB[alpha]PW[beta]TM[600]BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]");
             t.click(t.black, at(4, 4));
             // ERR marks the opponent's connection as lost, which is what lets Black claim the
             // win.
             t.deliver(t.black, "ERR");
             t.black.model.claimWin();
             t.pump();
             // Black's lobby is told a draw plus the ERR line, while White's board, given the
             // claim, reports a loss to its own lobby.
             EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nDRAW\r\nERR\r\n14");
             EXPECT_EQ(t.black.sent.back(), "TOI\r\nB\r\nARIMASEN2\r\n1");
             EXPECT_TRUE(t.black.said("ネット接続切れより勝利しました。"));
             EXPECT_EQ(t.black.model.resultCode(), 1);
             EXPECT_TRUE(t.white.said("ネット接続切れより黒の勝ち"));
             EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
         }},
        {"both players ask 待った at once", [] {
             Table t;
             t.click(t.black, at(4, 4));
             t.click(t.white, at(5, 5));
             // Both questions are asked before either side is pumped, so each board receives the
             // other's question while its own is still pending.
             t.black.model.askTakeBack();
             t.white.model.askTakeBack();
             t.pump();
             // Both boards must clear the clash the same way: no open question, no pending flags,
             // clocks enabled and no move removed.
             for (Seat* s : {&t.black, &t.white}) {
                 EXPECT_TRUE(s->shown("待った処理が同時に起動されました。")) << s->name;
                 EXPECT_FALSE(s->model.question().open) << s->name;
                 EXPECT_FALSE(s->model.queryPending() || s->model.takeBackFlag()) << s->name;
                 EXPECT_FALSE(s->model.busyShown()) << s->name;
                 EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                 EXPECT_EQ(s->game.moves().lastIndex(), 2) << s->name;
             }
         }},
        {"both players propose a draw at once", [] {
             Table t;
             t.click(t.black, at(4, 4));
             t.black.model.askDraw();
             t.white.model.askDraw();
             t.pump();
             for (Seat* s : {&t.black, &t.white}) {
                 EXPECT_TRUE(s->shown("引分確認処理が同時に起動されました。")) << s->name;
                 EXPECT_FALSE(s->model.queryPending() || s->model.drawFlag()) << s->name;
                 EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                 EXPECT_EQ(s->model.resultCode(), 0) << s->name;
             }
         }},
        {"both players propose the end of the game at once", [] {
             Table t;
             t.click(t.black, at(4, 4));
             // A clash of end-of-game questions returns both boards to normal play with clocks
             // enabled.
             t.black.model.askEndOfGame();
             t.white.model.askEndOfGame();
             t.pump();
             for (Seat* s : {&t.black, &t.white}) {
                 EXPECT_TRUE(s->shown("終局確認処理が同時に起動されました。")) << s->name;
                 EXPECT_EQ(s->model.clickMode(), ClickMode::Play) << s->name;
                 EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                 EXPECT_EQ(s->game.endPhase(), EndPhase::Play) << s->name;
             }
         }},
        {"both players finish dame filling at once", [] {
             Table t(kHeader9);
             t.click(t.black, at(4, 4));
             // White accepts the end of the game first, so both boards are in dame filling before
             // the two simultaneous dame questions.
             t.black.model.askEndOfGame();
             t.pump();
             t.white.model.answer(true);
             t.pump();
             t.black.model.askDameDone();
             t.white.model.askDameDone();
             t.pump();
             // Unlike the earlier clashes, this one leaves the clocks stopped and the click mode
             // on dame, because dame filling is still under way.
             for (Seat* s : {&t.black, &t.white}) {
                 EXPECT_TRUE(s->shown("ダメ確認処理が同時に起動されました。")) << s->name;
                 EXPECT_EQ(s->model.clickMode(), ClickMode::Dame) << s->name;
                 EXPECT_FALSE(s->model.clock().enabled()) << s->name;
                 EXPECT_EQ(s->game.endPhase(), EndPhase::DameFilling) << s->name;
             }
         }},
        {"declining the end of the game lets the clocks run again on both boards", [] {
             Table t;
             t.click(t.black, at(4, 4));
             // While the question is open, the asker's clock and clicks are frozen on both boards.
             t.black.model.askEndOfGame();
             t.pump();
             EXPECT_FALSE(t.black.model.clock().enabled());
             EXPECT_FALSE(t.white.model.clock().enabled());
             EXPECT_EQ(t.black.model.clickMode(), ClickMode::None);
             t.white.model.answer(false);
             t.pump();
             // Declining is sent to Black as SCORE NO. Black's board shows the refusal, and both
             // boards return to play with the clocks running.
             EXPECT_EQ(t.white.sent.back(), "TOI\r\nB\r\nSCORE\r\nNO");
             EXPECT_TRUE(t.black.shown("まだ終局ではないそうです"));
             for (Seat* s : {&t.black, &t.white}) {
                 EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                 EXPECT_EQ(s->model.clickMode(), ClickMode::Play) << s->name;
                 EXPECT_FALSE(s->model.queryPending()) << s->name;
                 EXPECT_EQ(s->game.endPhase(), EndPhase::Play) << s->name;
             }
             // White can move right away, which shows the turn was not changed by the refused
             // question.
             t.click(t.white, at(5, 5));
             EXPECT_EQ(t.black.game.board().stoneAt(at(5, 5)), Colour::White);
         }},
        {"a take-back asked before the asker's first stone removes every move", [] {
             Table t;
             t.click(t.black, at(3, 3));
             // White asks before having placed any stone, so the take-back reaches back past
             // Black's only move to index 0. The board keeps its 19 lines.
             t.white.model.askTakeBack();
             t.pump();
             t.black.model.answer(true);
             t.pump();
             for (Seat* s : {&t.black, &t.white}) {
                 EXPECT_EQ(s->game.board().stoneAt(at(3, 3)), Colour::None) << s->name;
                 EXPECT_EQ(s->game.moves().lastIndex(), 0) << s->name;
                 EXPECT_EQ(s->game.turn(), Colour::Black) << s->name;
                 EXPECT_EQ(s->game.board().lines(), 19) << s->name;
             }
         }},
        {"both players confirm the count at once", [] {
             Table t(kHeader9);
             toDeadStones(t);
             // Both boards ask for the count and both answer yes before any pump, so each board
             // meets the other's question while its own is pending.
             t.black.model.askCount();
             t.white.model.askCount();
             t.black.model.answer(true);
             t.white.model.answer(true);
             t.pump();
             for (Seat* s : {&t.black, &t.white}) {
                 // Each seat sends its own colour letter in the SCORE line, so the expected
                 // message depends on which seat is checked.
                 EXPECT_TRUE(contains(s->sent, "SCORE\r\n" + std::string(s == &t.black ? "B" : "W") +
                                                   "\r\nRESULT\r\n27\r\n27\r\n0\r\n1"))
                     << s->name;
                 EXPECT_EQ(s->model.resultCode(), 1) << s->name;
                 EXPECT_TRUE(s->said("結果、黒の0.5目勝ちです")) << s->name;
                 EXPECT_FALSE(s->model.busyShown()) << s->name;
                 // A count confirmed twice must still report the result to the lobby exactly once.
                 EXPECT_EQ(std::count_if(s->toLobby.begin(), s->toLobby.end(),
                                         [](const std::string& x) { return x.rfind("GAMELAST", 0) == 0; }),
                           1)
                     << s->name;
             }
             EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nWIN\r\nOK");
             EXPECT_EQ(t.white.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
         }},
        {"a watcher announces a count won by either side, or drawn, and reports nothing", [] {
             struct Row { const char* score; int result; const char* chat; const char* playerSends; };
             // The expected margins agree with the first count minus the second minus komi 6. That
             // gives 30−20−6 = 4 for Black, 20−30−6 = −16 for White, and 26−20−6 = 0 for a draw.
             const Row rows[] = {
                 {"SCORE\r\nB\r\nRESULT\r\n30\r\n20\r\n0\r\n0", 1, "結果、黒の4目勝ちです", "GAMELAST\r\nWIN\r\nOK"},
                 {"SCORE\r\nB\r\nRESULT\r\n20\r\n30\r\n0\r\n0", 2, "結果、白の16目勝ちです", "GAMELAST\r\nLOOSE\r\nOK"},
                 {"SCORE\r\nW\r\nRESULT\r\n26\r\n20\r\n0\r\nx", 3, "結果、引分けです。", "GAMELAST\r\nDRAW\r\nOK"},
             };
             for (const Row& r : rows) {
                 Table t(";FF[4]SZ[19]KM[6]PB[alpha]PW[beta]TM[600]BL[600]WL[600]HA[0]");
                 Seat& watcher = t.addWatcher();
                 // The last row's dead-stone line is not a number: it counts 0.
                 t.deliver(watcher, r.score);
                 // A watcher gets a result code and the closing chat, but sends nothing to the
                 // lobby and opens no message window.
                 EXPECT_EQ(watcher.model.resultCode(), r.result) << r.score;
                 EXPECT_TRUE(watcher.said(r.chat)) << r.score;
                 EXPECT_TRUE(watcher.said("---対局を終了します---")) << r.score;
                 EXPECT_TRUE(watcher.toLobby.empty()) << r.score;
                 EXPECT_TRUE(watcher.messages.empty()) << "no message windows while watching";
                 // The same SCORE delivered to a player does report to the lobby. Delivering it
                 // again must not add a second report.
                 t.deliver(t.black, r.score);
                 EXPECT_EQ(t.black.toLobby.back(), r.playerSends) << r.score;
                 t.deliver(t.black, r.score);
                 EXPECT_EQ(std::count(t.black.toLobby.begin(), t.black.toLobby.end(), r.playerSends), 1)
                     << "a second count changes nothing";
             }
         }},
    };
    // SCOPED_TRACE puts the case name on every failure raised inside run.
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(OnlineModel, AWaitingBoardShowsNoGameButtonsAndNoQuit) {
    ManualTimeSource time;
    Game game;
    OnlineGame model(game, time);
    // A model built without any game text waits with no side. Its buttons equal the default set
    // except that quit is off.
    EXPECT_EQ(model.localSide(), LocalSide::Waiting);
    EXPECT_EQ(model.buttons(), (OnlineButtons{.quit = false}));
    // The close box closes it at once: there is no game to resign yet.
    EXPECT_TRUE(model.closeRequested());
    EXPECT_TRUE(model.takeEvents().empty());
}

TEST(OnlineModel, GameStartShowsTheGameAndAnswers) {
    // The false argument leaves the game unstarted. The checks before pump therefore see the board
    // as it is before the server starts the game.
    Table t(Table::kHeader19, false);
    Seat& b = t.black;
    EXPECT_EQ(b.model.localSide(), go::LocalSide::Black);
    EXPECT_EQ(b.model.ownName(), "alpha");
    EXPECT_EQ(b.chat.front(), "---対局を開始します---\r\n");
    // On receiving the game, the board answers with ONEGAISHIMASU and sends nothing else.
    EXPECT_EQ(b.sent, std::vector<std::string>{"ONEGAISHIMASU"});
    EXPECT_EQ(b.model.clickMode(), ClickMode::None) << "no clicks before the server starts the game";
    EXPECT_FALSE(b.model.boardShown());
    EXPECT_FALSE(b.model.clock().enabled());
    const OnlineButtons& buttons = b.model.buttons();
    EXPECT_TRUE(buttons.draw && buttons.takeBack && buttons.pass && buttons.resign && buttons.dame);
    EXPECT_FALSE(buttons.load || buttons.settings || buttons.quit || buttons.navigation);
    EXPECT_EQ(b.model.panelTexts(Colour::White).time, "時間 00:10:00");
    EXPECT_EQ(b.model.panelTexts(Colour::White).count, "考慮回数 5回");
    // Pumping starts the game: the board is shown, clicks and clocks are enabled with Black
    // running, and the wait window is hidden once.
    t.pump();
    EXPECT_TRUE(b.model.boardShown());
    EXPECT_EQ(b.model.clickMode(), ClickMode::Play);
    EXPECT_TRUE(b.model.clock().enabled());
    EXPECT_EQ(b.model.clock().running(), Colour::Black);
    EXPECT_EQ(b.model.status(4), "黒の手番です。");
    EXPECT_EQ(b.count(OnlineEventKind::WaitWindowHidden), 1);
    // An ONEGAISHIMASU that arrives after the start only beeps.
    t.deliver(b, "ONEGAISHIMASU");
    EXPECT_EQ(b.count(OnlineEventKind::Beep), 1);
}

TEST(OnlineModel, LocalMovesAreRefusedWithTheirMessages) {
    Table t;
    // White clicks first while it is Black's turn, then clicks Black's occupied point. Each
    // refusal shows its own message.
    t.click(t.white, at(4, 4));
    EXPECT_TRUE(t.white.shown("相手は思考中です。"));
    t.click(t.black, at(4, 4));
    t.click(t.white, at(4, 4));
    EXPECT_TRUE(t.white.shown("そこには打てません！"));
    // Column 0 lies outside the 1-based lines, so the click is dropped without adding a third
    // message.
    t.click(t.white, at(0, 3));
    EXPECT_EQ(t.white.messages.size(), 2u) << "a click off the lines says nothing";
    // Once Black's draw question is pending, White's move, take-back and end-of-game request are
    // all refused, and no stone is placed.
    t.black.model.askDraw();
    t.pump();
    t.white.messages.clear();
    t.click(t.white, at(5, 5));
    EXPECT_TRUE(t.white.shown("相手からの問合わせの回答がまだです。"));
    t.white.model.askTakeBack();
    t.collect();
    EXPECT_TRUE(t.white.shown("問合わせ中です"));
    t.white.model.askEndOfGame();
    t.collect();
    EXPECT_EQ(t.white.messages.back(), "相手からの問合わせの回答がまだです。");
    EXPECT_EQ(t.white.game.board().stoneAt(at(5, 5)), Colour::None);
}

TEST(OnlineModel, ReceivedMovesCarryTheClocks) {
    Table t;
    // Each tick is half a second. Four ticks take 2000 ms off Black's 600000, giving the 598000
    // seen on White's board too.
    t.tick(4);  // two seconds of Black's time on both boards
    EXPECT_EQ(t.white.model.clock().side(Colour::Black).remainingMs, 598000);
    t.click(t.black, at(4, 4));
    // Black's board sends its remaining time in whole seconds, so 598000 ms becomes BL[598].
    EXPECT_EQ(t.black.sent.back(), "MOVE\r\n;B[DD]NM[1]BL[598]WL[600]OB[5]OW[5]C[0,0,0,0]");
    EXPECT_EQ(t.white.model.clock().running(), Colour::White);
    EXPECT_EQ(t.white.model.status(4), "白の手番です。");
    EXPECT_EQ(t.white.count(OnlineEventKind::StoneSound), 1);
    const auto sound = std::find_if(t.white.events.begin(), t.white.events.end(),
                                    [](const OnlineEvent& e) { return e.kind == OnlineEventKind::StoneSound; });
    EXPECT_FALSE(sound->flag) << "the received stone's sound";
    // Counts and times from the move, a missing value keeps the board's own.
    t.deliver(t.black, "MOVE\r\n;;W[EE]NM[2]BL[590]OW[3]C[0,0,0,0]");
    EXPECT_EQ(t.black.model.clock().side(Colour::Black).remainingMs, 590000);
    EXPECT_EQ(t.black.model.clock().side(Colour::White).remainingMs, 30000) << "White is in byo-yomi: full period";
    EXPECT_EQ(t.black.model.clock().side(Colour::White).countLeft, 3);
    EXPECT_EQ(t.black.model.panelTexts(Colour::White).summary, "時間00:00:30 ｱｹﾞ石0 考慮回数3回");
    // A stone the board cannot play leaves the turn with the opponent.
    t.deliver(t.black, "MOVE\r\n;;W[DD]NM[2]");
    EXPECT_EQ(t.black.game.turn(), Colour::White);
    EXPECT_EQ(t.black.game.board().stoneAt(at(4, 4)), Colour::Black);
}

TEST(OnlineModel, TakeBackKeepsTheClocks) {
    Table t;
    t.click(t.black, at(4, 4));
    // Twenty ticks are ten seconds, so White's 600000 drops to 590000. Black's time is still full
    // because it clicked before any tick.
    t.tick(20);  // ten seconds of White's time
    t.click(t.white, at(5, 5));
    t.black.model.askTakeBack();
    t.pump();
    t.white.model.answer(true);
    t.pump();
    for (Seat* s : {&t.black, &t.white}) {
        // Undoing White's move must not give back the ten seconds White spent.
        EXPECT_EQ(s->model.clock().side(Colour::White).remainingMs, 590000) << s->name;
        EXPECT_EQ(s->model.clock().side(Colour::Black).remainingMs, 600000) << s->name;
    }
}

TEST(OnlineModel, AGameSentAgainKeepsItsClocksFromTheLastMove) {
    Table t;
    // Ten ticks of Black's time (5 s) and six ticks of White's (3 s) give 595000 and 597000. The
    // resumed model reads these from the BL and WL of the last moves in the resent record.
    t.tick(10);
    t.click(t.black, at(4, 4));
    t.tick(6);
    t.click(t.white, at(5, 5));
    Game game;
    OnlineGame resumed(game, t.time);
    resumed.receive("OPEN\r\nbeta\r\n" + t.white.game.recordText());
    EXPECT_EQ(resumed.clock().side(Colour::Black).remainingMs, 595000);
    EXPECT_EQ(resumed.clock().side(Colour::White).remainingMs, 597000);
    // White made the last move, so the resumed clock runs for Black.
    EXPECT_EQ(resumed.clock().running(), Colour::Black);
    EXPECT_EQ(game.board().stoneAt(at(5, 5)), Colour::White);
}

TEST(OnlineModel, WatchingStartsFromEitherFormOfGuest) {
    Table t;
    t.click(t.black, at(4, 4));
    Game game;
    OnlineGame w(game, t.time);
    // The long GUEST form carries a count and a name before the game. It starts watching with no
    // side and sends LOOK with the same count and name.
    w.receive("GUEST\r\n7\r\ngamma\r\n" + t.black.game.recordText());
    std::vector<OnlineEvent> events = w.takeEvents();
    EXPECT_TRUE(w.watching());
    EXPECT_EQ(w.localSide(), go::LocalSide::None);
    EXPECT_EQ(w.ownName(), "gamma");
    EXPECT_EQ(game.board().stoneAt(at(4, 4)), Colour::Black);
    EXPECT_EQ(w.clock().running(), Colour::White);
    EXPECT_TRUE(w.clock().enabled());
    // A watcher's buttons keep quit and hide dame, with the rest at their defaults.
    EXPECT_EQ(w.buttons(), (OnlineButtons{.dame = false, .quit = true}));
    auto sends = [](const std::vector<OnlineEvent>& ev) {
        std::vector<std::string> out;
        for (const OnlineEvent& e : ev)
            if (e.kind == OnlineEventKind::Send) out.push_back(e.text);
        return out;
    };
    EXPECT_EQ(sends(events), std::vector<std::string>{"LOOK\r\n7\r\ngamma"});
    // The game sent again: only the game text; the name stays, nothing is announced.
    w.receive("GUEST\r\n" + t.black.game.recordText() + ";;W[EE]");
    events = w.takeEvents();
    EXPECT_TRUE(sends(events).empty());
    EXPECT_EQ(w.ownName(), "gamma");
    EXPECT_EQ(game.board().stoneAt(at(5, 5)), Colour::White);
    // A watcher clicks nothing, asks nothing and resigns nothing.
    w.boardClick(at(6, 6));
    w.askTakeBack();
    w.resign();
    w.pass();
    EXPECT_TRUE(sends(w.takeEvents()).empty());
    EXPECT_EQ(game.board().stoneAt(at(6, 6)), Colour::None);
}

TEST(OnlineModel, ChatLinesAndAnnouncements) {
    Table t;
    Seat& watcher = t.addWatcher();
    // An empty second CHAT line gives an entry whose guest flag is false, and "guest" sets it to
    // true. A trailing CRLF does not become part of the text.
    t.deliver(t.black, "CHAT\r\n\r\n12:01\r\nbeta\r\nよろしく");
    t.deliver(t.black, "CHAT\r\nguest\r\n12:02\r\ngamma\r\nがんばれ\r\n");
    // CHATSYS text goes straight to the chat window as a line, not as a ChatReceived event, so
    // only the two CHAT lines are counted.
    t.deliver(t.black, "CHATSYS\r\nまもなくメンテナンスです");
    std::vector<ChatEntry> lines;
    for (const OnlineEvent& e : t.black.events)
        if (e.kind == OnlineEventKind::ChatReceived) lines.push_back(e.chat);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (ChatEntry{"12:01", "beta", "よろしく", false}));
    EXPECT_EQ(lines[1], (ChatEntry{"12:02", "gamma", "がんばれ", true}));
    EXPECT_EQ(t.black.chat.back(), "まもなくメンテナンスです\r\n");
    (void)watcher;
}

TEST(OnlineModel, ClosingDuringPlayAsksAndClosingAgainResigns) {
    Table t;
    t.click(t.black, at(4, 4));
    // Closing while a game is in play does not close the window but asks the closing question.
    // That question is already open after the click in this test.
    EXPECT_FALSE(t.black.model.closeRequested());
    ASSERT_TRUE(t.black.model.question().open);
    EXPECT_EQ(t.black.model.question().text, "投了となりますが宜しいですか？");
    EXPECT_EQ(t.black.model.question().kind, QuestionKind::Closing);
    t.collect();
    EXPECT_EQ(t.black.sounds.back(), 0);
    EXPECT_TRUE(t.black.model.closeRequested());
    t.pump();
    // Once the close goes through, it resigns: ARIMASEN is sent, Black's lobby gets a loss, and
    // White's board records result 2.
    EXPECT_TRUE(contains(t.black.sent, "TOI\r\nB\r\nARIMASEN"));
    EXPECT_EQ(t.black.toLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_EQ(t.white.model.resultCode(), 2);
    EXPECT_TRUE(t.black.model.closePermission());

    // Answering no keeps the game.
    Table u;
    // White's board in a fresh game also refuses to close at once. Answering no closes the
    // question, keeps the game unresolved and sends nothing more to the lobby.
    EXPECT_FALSE(u.white.model.closeRequested());
    u.white.model.answer(false);
    EXPECT_FALSE(u.white.model.question().open);
    EXPECT_EQ(u.white.model.resultCode(), 0);
    u.collect();
    EXPECT_EQ(u.white.toLobby.size(), 1u);
}

TEST(OnlineModel, ClosingWithoutAGameOrWithoutTheLobby) {
    ManualTimeSource time;
    Game game;
    // With no game yet there is nothing to resign, so closing is allowed and emits no events.
    OnlineGame waiting(game, time);
    EXPECT_TRUE(waiting.closeRequested()) << "nothing to resign before the game arrives";
    EXPECT_TRUE(waiting.takeEvents().empty());

    Table t;
    // After ERR2 the close is still refused and no question opens, until lobbyLost allows closing
    // without resigning.
    t.deliver(t.black, "ERR2");
    EXPECT_FALSE(t.black.model.closeRequested());
    EXPECT_FALSE(t.black.model.question().open);
    t.black.model.lobbyLost();
    EXPECT_TRUE(t.black.model.closeRequested()) << "a board whose lobby is gone can be closed";

    // ENDIGOGAME asks the program to close once and permits closing the board.
    t.deliver(t.white, "ENDIGOGAME");
    EXPECT_EQ(t.white.count(OnlineEventKind::CloseProgram), 1);
    EXPECT_TRUE(t.white.model.closeRequested());
}

TEST(OnlineModel, AConnectionLostDuringAQuestionComesBackToPlay) {
    Table t;
    t.click(t.black, at(4, 4));
    // White's own question blocks White's board. The lost and restored connection must give clicks
    // back without yet clearing the pending question.
    t.white.model.askEndOfGame();  // White's board is blocked while it asks
    t.deliver(t.white, "ERR");
    EXPECT_TRUE(t.white.model.disconnectShown());
    t.deliver(t.white, "RECONNECT");
    EXPECT_FALSE(t.white.model.disconnectShown());
    EXPECT_TRUE(t.white.shown("相手の通信が復旧しました。"));
    EXPECT_EQ(t.white.model.clickMode(), ClickMode::Play);
    EXPECT_TRUE(t.white.model.queryPending()) << "until the game resumes";
    // Only STARTGAME clears the pending question and runs the clock again, after which White's
    // move reaches Black.
    t.deliver(t.white, "STARTGAME");
    EXPECT_FALSE(t.white.model.queryPending());
    EXPECT_TRUE(t.white.model.clock().enabled());
    t.click(t.white, at(5, 5));
    EXPECT_EQ(t.black.game.board().stoneAt(at(5, 5)), Colour::White);
}

TEST(OnlineModel, AFinishedGameNeverRunsItsClockAgain) {
    Table t;
    t.click(t.black, at(4, 4));
    t.black.model.resign();
    t.pump();
    // After the resignation, none of these commands, including a refused take-back, may re-enable
    // the clock or clicks.
    for (const char* text : {"RTGAME", "STARTGAME", "RECONNECT", "TOI\r\nB\r\nMATTA\r\nNO"}) {
        t.deliver(t.white, text);
        EXPECT_FALSE(t.white.model.clock().enabled()) << text;
        EXPECT_EQ(t.white.model.clickMode(), ClickMode::None) << text;
    }
}

TEST(OnlineModel, UnknownCommandsChangeNothing) {
    Table t;
    const std::string before = t.black.game.recordText();
    // These texts include a bare point, an unknown word, empty input, a lone CRLF and a lower-case
    // command. None of them may raise events or change the record.
    for (const char* text : {"DD", "XYZ\r\nfoo", "", "\r\n", "move\r\n;;W[DD]"}) {
        t.black.forget();
        t.deliver(t.black, text);
        EXPECT_TRUE(t.black.events.empty()) << text;
    }
    EXPECT_EQ(t.black.game.recordText(), before);
    EXPECT_EQ(t.black.game.board().stoneAt(at(4, 4)), Colour::None);
}

TEST(OnlineModel, CommandLines) {
    // Lines split at CRLF, lone LF and lone CR. A trailing break adds no empty line, but a CR
    // right after a CRLF does give one.
    EXPECT_EQ(commandLines("ERR"), std::vector<std::string>{"ERR"});
    EXPECT_EQ(commandLines("ERR2\r\n"), std::vector<std::string>{"ERR2"});
    EXPECT_EQ(commandLines("CHAT\r\n\r\n12:00\nx\r\ny"),
              (std::vector<std::string>{"CHAT", "", "12:00", "x", "y"}));
    EXPECT_EQ(commandLines("TOI\rB\r\n\rMATTA"), (std::vector<std::string>{"TOI", "B", "", "MATTA"}));
    EXPECT_TRUE(commandLines("").empty());
}

}  // namespace
}  // namespace go
