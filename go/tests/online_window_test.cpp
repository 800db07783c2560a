// The Go window in online mode: link commands fed in as the lobby sends them,
// and what the window then sends, shows and asks. The rules of the online game
// are tested on the model (go/engine/tests); here the window must carry them out.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>

#include "go/tests/online_window_util.h"

namespace goui::testing {
namespace {

// Builds a 1-based board point; in a MOVE text at(4, 4) becomes DD, the fourth letter for both
// column and row.
constexpr go::Point at(int x, int y) { return go::Point{x, y}; }

// Runs one window on its own, not wired into a table, so nothing answers it; the test feeds OPEN
// and STARTGAME itself and reads back only what the window emits.
TEST(OnlineWindow, GameStartShowsThePlayersAndWaitsForTheServer) {
    ProgramFolder folder;
    go::ManualTimeSource time;
    OnlineWindow b(folder, time);
    ASSERT_NE(b.form->preparationWindow(), nullptr);
    EXPECT_TRUE(b.form->preparationWindow()->isVisible());
    EXPECT_FALSE(b.visible(Command::Load));
    EXPECT_FALSE(b.visible(Command::Settings));

    // OPEN carries the opponent's name and the game header, with PL[B] appended so this window
    // plays Black; its only reply is ONEGAISHIMASU.
    b.feed(QString("OPEN\r\nalpha\r\n") + kHeader19 + "PL[B]");
    EXPECT_EQ(b.sent, std::vector<QString>{"ONEGAISHIMASU"});
    EXPECT_EQ(b.game().localSide(), go::LocalSide::Black);
    EXPECT_EQ(b.form->windowTitle(), "対局");
    EXPECT_TRUE(b.chatText().contains("---対局を開始します---"));
    for (Command c : {Command::Draw, Command::Undo, Command::Pass, Command::Resign, Command::Dame})
        EXPECT_TRUE(b.visible(c)) << static_cast<int>(c);
    for (Command c : {Command::Quit, Command::Load, Command::Settings, Command::EndStep, Command::Count,
                      Command::First, Command::Last})
        EXPECT_FALSE(b.visible(c)) << static_cast<int>(c);
    // TM[600] is the main time in seconds, so 600 seconds is shown as 10 minutes and 0 seconds.
    EXPECT_EQ(b.form->statusText(0), "持ち時間 10分00秒");
    EXPECT_EQ(b.form->statusText(1), "ｺﾐ 6.5");
    EXPECT_TRUE(b.form->blackPanel()->isVisible());
    EXPECT_TRUE(b.form->whitePanel()->isVisible());
    EXPECT_EQ(b.form->blackPanel()->nameLine(), "黒：太郎 三段");
    EXPECT_EQ(b.form->whitePanel()->nameLine(), "白：花子 二段");
    // The panel shows BL[600] as hours, minutes and seconds: 600 s gives 00:10:00.
    EXPECT_EQ(b.form->blackPanel()->infoLine(0), "時間 00:10:00");

    // The board takes no stone before the server starts the game.
    b.click(at(4, 4));
    // The click before STARTGAME added nothing, so ONEGAISHIMASU is still the only text sent.
    EXPECT_EQ(b.sent.size(), 1u);
    // In a table STARTGAME comes only after both boards have sent ONEGAISHIMASU; here it is fed by
    // hand.
    b.feed("STARTGAME");
    EXPECT_FALSE(b.form->preparationWindow()->isVisible());
    EXPECT_TRUE(b.form->boardGrid()->isVisible());
    EXPECT_EQ(b.form->statusText(4), "黒の手番です。");
    EXPECT_TRUE(b.form->chatPane()->isVisible());
}

// The window's timer is stopped, so clocks move only when the manual time source advances and
// Timer1Timer is called, as the next two lines do.
TEST(OnlineWindow, MovesCrossInBothDirectionsWithTheClocks) {
    OnlineTable t;
    t.time.advance(3000);
    t.black.form->Timer1Timer();
    // 3000 ms elapsed against 600 s of main time leaves 597 s, shown as 00:09:57.
    EXPECT_EQ(t.black.form->blackPanel()->infoLine(0), "時間 00:09:57");

    t.click(t.black, at(4, 4));
    ASSERT_FALSE(t.black.sent.empty());
    // The MOVE node carries both clocks in whole seconds (BL 597 = 600 − 3, WL still 600) and both
    // period counts from the header.
    EXPECT_EQ(t.black.sent.back(), "MOVE\r\n;B[DD]NM[1]BL[597]WL[600]OB[5]OW[5]C[0,0,0,0]");
    // The table added the leading ";" to the node and delivered it, so White's board has the
    // stone.
    EXPECT_EQ(t.white.game().board().stoneAt(at(4, 4)), go::Colour::Black);
    EXPECT_EQ(t.white.form->statusText(4), "白の手番です。");
    // White's board takes Black's remaining time from BL in the received node, not from its own
    // clock.
    EXPECT_EQ(t.white.form->blackPanel()->infoLine(0), "時間 00:09:57");

    // Not White's turn on Black's board: a message, nothing sent.
    const std::size_t before = t.black.sent.size();
    t.click(t.black, at(5, 5));
    EXPECT_EQ(t.black.sent.size(), before);
    EXPECT_TRUE(t.black.messageTexts().contains("相手は思考中です。"));
    // messageTexts lists every open message window, not just one form's, so this message is closed
    // before White's messages are checked further down.
    closeMessages();

    t.click(t.white, at(16, 16));
    EXPECT_EQ(t.black.game().board().stoneAt(at(16, 16)), go::Colour::White);
    EXPECT_EQ(t.black.form->statusText(4), "黒の手番です。");

    // A pass: the opponent hears of it.
    ASSERT_TRUE(t.black.command(Command::Pass));
    t.pump();
    EXPECT_TRUE(t.white.messageTexts().contains("相手はパスしました。"));
    // After Black's pass it is White's turn on White's board.
    EXPECT_EQ(t.white.game().turn(), go::Colour::White);
}

TEST(OnlineWindow, TakeBackQuestionAskedAnsweredAndShown) {
    OnlineTable t;
    t.click(t.black, at(4, 4));
    t.click(t.white, at(16, 16));
    // White asks to take back its own last move; the request goes out at once and the asker shows
    // the busy panel before anything is delivered.
    ASSERT_TRUE(t.white.command(Command::Undo));
    // The asker waits behind the busy panel; the opponent is asked.
    EXPECT_TRUE(t.white.form->busyPanel()->isVisible());
    EXPECT_EQ(t.white.form->busyPanel()->text(), "待った問合わせ中");
    // Delivers White's request, so the question comes up on Black's board.
    t.pump();
    ASSERT_TRUE(t.black.questionShown());
    EXPECT_EQ(t.black.form->yesNoWindow()->question(), "待ったを受け入れますか？");
    EXPECT_EQ(t.black.form->yesNoWindow()->windowTitle(), "選択");
    // A click while the question is open is refused.
    t.click(t.black, at(3, 3));
    EXPECT_EQ(t.black.game().board().stoneAt(at(3, 3)), go::Colour::None);
    // Closes any message from the refused click, so the later messageTexts check sees only what
    // the answer brings.
    closeMessages();

    t.black.answer(true);
    // The answer names W, the side that asked, and YES.
    EXPECT_TRUE(t.black.sentText("TOI\r\nW\r\nMATTA\r\nYES"));
    EXPECT_FALSE(t.black.questionShown());
    // Delivers the answer: White's busy panel goes away and both boards take back the move.
    t.pump();
    EXPECT_FALSE(t.white.form->busyPanel()->isVisible());
    for (OnlineWindow* w : t.seats()) {
        EXPECT_EQ(w->game().board().stoneAt(at(16, 16)), go::Colour::None);
        // Taking back White's 16,16 gives the turn back to White on every board.
        EXPECT_EQ(w->game().turn(), go::Colour::White);
    }

    // Asked again and declined.
    ASSERT_TRUE(t.white.command(Command::Undo));
    // Delivers the second request to Black before Black answers.
    t.pump();
    t.black.answer(false);
    t.pump();
    EXPECT_TRUE(t.white.messageTexts().contains("待ったは拒否されました"));
    EXPECT_FALSE(t.white.form->busyPanel()->isVisible());
}

TEST(OnlineWindow, DrawAgreedEndsTheGameOnBothBoards) {
    OnlineTable t;
    ASSERT_TRUE(t.black.command(Command::Draw));
    // The asker waits behind the busy panel with this text until the reply comes back.
    EXPECT_EQ(t.black.form->busyPanel()->text(), "引分け問合わせ中です");
    t.pump();
    ASSERT_TRUE(t.white.questionShown());
    EXPECT_EQ(t.white.form->yesNoWindow()->question(), "引分けで宜しいですか？");
    t.white.answer(true);
    t.pump();
    for (OnlineWindow* w : {&t.black, &t.white}) {
        EXPECT_TRUE(w->chatText().contains("---引分けで対局を終了しました---"));
        EXPECT_TRUE(w->visible(Command::Quit));
        EXPECT_FALSE(w->visible(Command::Pass));
        // After an agreed draw resultCode is 3 on both boards; later tests show 0 while playing
        // and 2 when White wins by count.
        EXPECT_EQ(w->form->online()->resultCode(), 3);
    }
    // toLobby keeps only the texts the table does not hand to another board, so GAMELAST is what
    // the lobby receives from each side.
    EXPECT_EQ(t.toLobby(t.black).back(), "GAMELAST\r\nDRAW\r\nOK");
    EXPECT_EQ(t.toLobby(t.white).back(), "GAMELAST\r\nDRAW\r\nOK");
}

// A fresh table is built for each case, so each header starts from a new game and an empty folder.
TEST(OnlineWindow, DisconnectionWindowClaimsTheGame) {
    struct Case {
        const char* header;
        const char* gameLast;
    };
    // A 9-line game is booked as a draw, a 19-line one as a win; the opponent
    // and the chat hear of a win either way.
    for (const Case& c : {Case{kHeader19, "GAMELAST\r\nWIN\r\nERR\r\n20"},
                          Case{kHeader9, "GAMELAST\r\nDRAW\r\nERR\r\n10"}}) {
        OnlineTable t(c.header);
        // Clears ONEGAISHIMASU and earlier texts, so the comparison after the claim sees only what
        // the claim sends.
        t.black.sent.clear();
        t.black.feed("ERR");
        TForm5* f5 = t.black.form->disconnectionWindow();
        ASSERT_TRUE(f5->isVisible());
        EXPECT_EQ(f5->windowTitle(), "選択");
        // The window shows the text with plain line feeds, so CRLF in kText is turned into LF
        // before comparing.
        EXPECT_EQ(f5->text(), QString(TForm5::kText).replace("\r\n", "\n"));
        EXPECT_EQ(f5->claimButton()->text(), "待つのを止め勝利を宣言");
        // The board is blocked while the opponent is away.
        t.black.click(at(4, 4));
        EXPECT_EQ(t.black.game().board().stoneAt(at(4, 4)), go::Colour::None);

        QTest::mouseClick(f5->claimButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(f5->isVisible());
        // Order matters: GAMELAST to the lobby first, then TOI telling the opponent, whose code
        // depends on the board size as the cases show.
        EXPECT_EQ(t.black.sent, (std::vector<QString>{c.gameLast, "TOI\r\nB\r\nARIMASEN2\r\n1"})) << c.header;
        EXPECT_TRUE(t.black.visible(Command::Quit));
        EXPECT_TRUE(t.black.chatText().contains("ネット接続切れより勝利しました。"));
        // Closing now says goodbye and closes without a question.
        t.black.form->close();
        EXPECT_FALSE(t.black.form->isVisible());
        // With the game over, closing sends LOOK with 0 and the opponent name from the OPEN line
        // instead of asking.
        EXPECT_EQ(t.black.sent.back(), "LOOK\r\n0\r\nalpha");
    }
}

TEST(OnlineWindow, ReconnectedOpponentHidesTheDisconnectionWindow) {
    OnlineTable t;
    t.black.feed("ERR");
    ASSERT_TRUE(t.black.form->disconnectionWindow()->isVisible());
    // RECONNECT hides the window without any answer from the player.
    t.black.feed("RECONNECT");
    EXPECT_FALSE(t.black.form->disconnectionWindow()->isVisible());
    EXPECT_TRUE(t.black.messageTexts().contains("相手の通信が復旧しました。"));
}

TEST(OnlineWindow, ClosingDuringPlayAsksThenResigns) {
    OnlineTable t;
    t.black.form->close();
    // The first close is refused during play: the window stays and asks whether to resign.
    EXPECT_TRUE(t.black.form->isVisible());
    ASSERT_TRUE(t.black.questionShown());
    EXPECT_EQ(t.black.form->yesNoWindow()->question(), "投了となりますが宜しいですか？");
    // いいえ keeps the game.
    t.black.answer(false);
    EXPECT_TRUE(t.black.form->isVisible());
    // Answering no leaves the game running, so resultCode stays 0.
    EXPECT_EQ(t.black.form->online()->resultCode(), 0);

    // Closing again while the question is shown resigns and closes.
    t.black.form->close();
    ASSERT_TRUE(t.black.questionShown());
    t.black.sent.clear();
    // A second close while the question is still open resigns without waiting for an answer and
    // lets the window close.
    t.black.form->close();
    EXPECT_FALSE(t.black.form->isVisible());
    // Black tells the opponent first (TOI ARIMASEN) and then reports the loss to the lobby, in
    // that order.
    EXPECT_EQ(t.black.sent, (std::vector<QString>{"TOI\r\nB\r\nARIMASEN", "GAMELAST\r\nLOOSE\r\nOK"}));
    // Delivers Black's TOI, so White's chat and buttons change and White reports its win.
    t.pump();
    EXPECT_TRUE(t.white.chatText().contains("黒(太郎)は投了しました。"));
    EXPECT_TRUE(t.white.visible(Command::Quit));
    EXPECT_EQ(t.toLobby(t.white).back(), "GAMELAST\r\nWIN\r\nOK");
}

TEST(OnlineWindow, ResignButtonAndTimeOut) {
    OnlineTable t;
    // Resign on White's board sends TOI at once; pump then delivers it to Black.
    ASSERT_TRUE(t.white.command(Command::Resign));
    t.pump();
    EXPECT_TRUE(t.white.sentText("TOI\r\nW\r\nARIMASEN"));
    EXPECT_TRUE(t.black.messageTexts().contains("白が投了しました"));
    EXPECT_FALSE(t.black.visible(Command::Resign));

    // Black's clock runs out on a board of its own: 0 main time, no periods.
    OnlineTable late(";FF[4]SZ[19]KM[6.5]PB[太郎]PW[花子]TM[0]BL[0]WL[600]BO[0]WO[30]OB[0]OW[5]");
    // With no main time and no periods, two half-second ticks (1000 ms) are enough to run out
    // Black's clock.
    late.tick(2);
    EXPECT_TRUE(late.black.sentText("TOI\r\nB\r\nTIMEOVER"));
    EXPECT_TRUE(late.white.chatText().contains("黒(太郎)の時間切れ"));
    // The side whose time ran out reports the loss to the lobby.
    EXPECT_EQ(late.toLobby(late.black).back(), "GAMELAST\r\nLOOSE\r\nOK");
}

TEST(OnlineWindow, CountedGameShowsTheResult) {
    OnlineTable t(kHeader9);
    // Black walls off columns 1..4, White columns 6..9; nothing is dead.
    for (int y = 1; y <= 9; ++y) {
        // Each pass of the loop places a Black stone on column 4 and a White stone on column 6,
        // Black moving first, leaving column 5 between the walls.
        t.click(t.black, at(4, y));
        t.click(t.white, at(6, y));
    }
    // Dame starts the end of the game; the opponent must agree before both boards move to dame
    // filling.
    ASSERT_TRUE(t.black.command(Command::Dame));
    t.pump();
    ASSERT_TRUE(t.white.questionShown());
    EXPECT_EQ(t.white.form->yesNoWindow()->question(), "終局ですか？");
    t.white.answer(true);
    t.pump();
    // STEP 1 on both boards: dame filling, then 終局.
    EXPECT_TRUE(t.black.visible(Command::EndStep));
    // Black fills a point on the empty column 5 between the two walls.
    t.click(t.black, at(5, 5));  // the dame line
    // EndStep needs the opponent's agreement too; after it both boards show Count and ask for dead
    // stones.
    ASSERT_TRUE(t.black.command(Command::EndStep));
    t.pump();
    ASSERT_TRUE(t.white.questionShown());
    t.white.answer(true);
    t.pump();
    EXPECT_TRUE(t.black.visible(Command::Count));
    EXPECT_EQ(t.black.form->statusText(4), "死石を除去して下さい。");
    // Count first asks the clicking player to confirm; only a yes sends the count to the opponent.
    ASSERT_TRUE(t.black.command(Command::Count));
    ASSERT_TRUE(t.black.questionShown());
    EXPECT_EQ(t.black.form->yesNoWindow()->question(), "死石除去完了ですか？");
    t.black.answer(true);
    // After Black's yes, Black waits behind the busy panel until White accepts the count.
    EXPECT_EQ(t.black.form->busyPanel()->text(), "地計算了承確認中です");
    t.pump();
    ASSERT_TRUE(t.white.questionShown());
    t.white.answer(true);
    t.pump();
    // Black 27 points of territory (columns 1..3), White 27 (columns 7..9): White wins by komi.
    for (OnlineWindow* w : {&t.black, &t.white}) {
        // 27 against 27 plus komi 6.5 gives 34.5 to 27, so White wins by 6.5.
        EXPECT_TRUE(w->chatText().contains("結果、白の6.5目勝ちです")) << w->chatText().toStdString();
        EXPECT_EQ(w->form->statusText(4), "白の6.5目勝ちです");
        EXPECT_TRUE(w->visible(Command::Quit));
        EXPECT_EQ(w->form->online()->resultCode(), 2);
    }
    // Each side reports its own result: Black the loss, White the win.
    EXPECT_EQ(t.toLobby(t.black).back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_EQ(t.toLobby(t.white).back(), "GAMELAST\r\nWIN\r\nOK");
}

TEST(OnlineWindow, WatcherFollowsTheGameAndSaysGoodbye) {
    OnlineTable t;
    t.click(t.black, at(4, 4));
    t.click(t.white, at(16, 16));
    // addWatcher feeds GUEST with the count, the name gamma and Black's record; the watcher's
    // first text is LOOK with the same count and name.
    OnlineWindow& w = t.addWatcher(3);
    EXPECT_EQ(w.sent.front(), "LOOK\r\n3\r\ngamma");
    // The window fed GUEST is in watching mode, set up from the record it received.
    EXPECT_TRUE(w.form->online()->watching());
    EXPECT_EQ(w.game().board().stoneAt(at(4, 4)), go::Colour::Black);
    EXPECT_EQ(w.game().board().stoneAt(at(16, 16)), go::Colour::White);
    EXPECT_TRUE(w.visible(Command::Quit));
    for (Command c : {Command::Pass, Command::Draw, Command::Undo, Command::Resign, Command::Dame})
        EXPECT_FALSE(w.visible(c)) << static_cast<int>(c);
    // The players learn of the watcher from the routed LOOK, which shows 3 watchers here and 2
    // after LOOK -1 arrives.
    EXPECT_EQ(t.black.form->statusText(3), "観戦者3人");
    EXPECT_TRUE(t.black.chatText().contains("gammaさんは対局室に入室しました。"));

    // The next move reaches the watcher; its clicks do nothing.
    t.click(t.black, at(10, 10));
    EXPECT_EQ(w.game().board().stoneAt(at(10, 10)), go::Colour::Black);
    const std::size_t sent = w.sent.size();
    t.click(w, at(3, 3));
    // The watcher's click sends nothing and puts no stone on its board.
    EXPECT_EQ(w.sent.size(), sent);
    EXPECT_EQ(w.game().board().stoneAt(at(3, 3)), go::Colour::None);

    // A watcher closes without a question and says goodbye with LOOK -1.
    w.form->close();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(w.sent.back(), "LOOK\r\n-1\r\ngamma");
    t.pump();
    EXPECT_EQ(t.black.form->statusText(3), "観戦者2人");
}

TEST(OnlineWindow, ChatLinesAndTheSpectatorFilter) {
    OnlineTable t;
    t.addWatcher();
    // Typed into the chat input: CHAT with the trimmed text; blanks send nothing.
    QLineEdit* input = t.black.form->chatPane()->input();
    input->setText("  よろしくお願いします ");
    QTest::keyClick(input, Qt::Key_Return);
    // The text is trimmed before sending: the leading and trailing blanks are gone.
    EXPECT_EQ(t.black.sent.back(), "CHAT\r\nよろしくお願いします");
    input->setText("   ");
    const std::size_t sent = t.black.sent.size();
    QTest::keyClick(input, Qt::Key_Return);
    // Text of blanks only trims to nothing, so Return sends no CHAT.
    EXPECT_EQ(t.black.sent.size(), sent);
    // The table rewrites each CHAT with the sender's name and a time and hands it to every seat,
    // the sender included.
    t.pump();
    t.watcher->feed("CHAT\r\nguest\r\n12:35\r\ngamma\r\nがんばれ");
    t.black.feed("CHAT\r\nguest\r\n12:35\r\ngamma\r\nがんばれ");
    // A player's CHAT has an empty second line, shown as "alpha >"; a spectator's carries "guest",
    // shown as "gamma*>".
    EXPECT_TRUE(t.white.chatText().contains("alpha >よろしくお願いします"));
    EXPECT_TRUE(t.black.chatText().contains("gamma*>がんばれ"));

    // 観戦者ﾒｯｾｰｼﾞ拒否: a player no longer sees spectators; a watcher still does.
    t.black.form->viewItem(1)->setChecked(true);
    // The same menu item is checked on the watcher's window so the next two checks can compare a
    // player and a watcher.
    t.watcher->form->viewItem(1)->setChecked(true);
    t.black.feed("CHAT\r\nguest\r\n12:36\r\ngamma\r\n二回目");
    t.watcher->feed("CHAT\r\nguest\r\n12:36\r\ngamma\r\n二回目");
    EXPECT_FALSE(t.black.chatText().contains("二回目"));
    EXPECT_TRUE(t.watcher->chatText().contains("二回目"));

    // CHATSYS is shown even with the spectator filter on.
    t.black.feed("CHATSYS\r\nお知らせです");
    EXPECT_TRUE(t.black.chatText().contains("お知らせです"));
}

TEST(OnlineWindow, EnterOnTheBoardGoesToTheChatInput) {
    OnlineTable t;
    // Focus goes only to widgets of the active window, so the window is made active before the key
    // is sent.
    QApplication::setActiveWindow(t.black.form.get());
    t.black.form->boardGrid()->setFocus();
    QTest::keyClick(t.black.form->boardGrid(), Qt::Key_Return);
    // Either check passes, since the window may report the focus through the application rather
    // than the widget.
    EXPECT_TRUE(t.black.form->chatPane()->input()->hasFocus() ||
                QApplication::focusWidget() == t.black.form->chatPane()->input());
}

TEST(OnlineWindow, ServerClosingTheGameClosesTheWindow) {
    OnlineTable t;
    bool closed = false;
    // windowClosed is the signal checked, beside the visibility check below.
    QObject::connect(t.black.form.get(), &TForm1::windowClosed, [&closed] { closed = true; });
    t.black.feed("ENDIGOGAME");
    // Lets queued events run, so a close posted by ENDIGOGAME has happened before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(t.black.form->isVisible());
}

TEST(OnlineWindow, CompactPanelsFollowTheMenuItem) {
    OnlineTable t;
    // ChangeFLG reports the compact layout, off while the menu item is unchecked.
    EXPECT_FALSE(t.black.form->blackPanel()->ChangeFLG());
    t.black.form->viewItem(0)->setChecked(true);
    EXPECT_TRUE(t.black.form->blackPanel()->ChangeFLG());
    EXPECT_TRUE(t.black.form->whitePanel()->ChangeFLG());
    // A compact panel takes the fixed kCompactSize.
    EXPECT_EQ(t.black.form->whitePanel()->size(), boardui::PlayerPanel::kCompactSize);
}

}  // namespace
}  // namespace goui::testing
