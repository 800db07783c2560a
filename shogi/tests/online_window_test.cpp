// The Shogi window in online mode on the offscreen platform: two windows (and a
// watcher's) wired back to back through a stand-in for the lobbies and the
// server, played with the mouse and the toolbar, with screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <deque>
#include <functional>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "boardui/chatpane.h"
#include "shared/text/sjis.h"
#include "shogi/Msg1.h"
#include "shogi/Msg2.h"
#include "shogi/Msg3.h"
#include "shogi/RWAIT.h"
#include "shogi/tests/ui_support.h"

namespace darido::testing {
namespace {

// The header every window receives after OPEN. The tests expect the window title to equal the AP
// value and the clocks to start at 00:10:00 from 600 seconds. RTGAME always rebuilds the next game
// from this constant, not from a header passed to Room, and the autoplay test swaps its HA field
// for a handicap game.
const QString kHeader = QStringLiteral(
    ";FF[0]PB[先手さん]PW[後手さん]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[平手]AP[後手さん vs 先手さん]BL[600]WL[600]TM[600]");

// Strips whitespace, including a trailing CR LF, so a routed MOVE or TOI carries only its own
// text.
QString trimmed(const QString& s) { return s.trimmed(); }

// One window together with the log of every text it emitted through textSent, in order. name is
// the sender that route() writes into CHAT lines.
struct Board {
    QString name;
    std::unique_ptr<TSGForm> form;
    // Filled by the textSent handler before route() runs, so it also holds texts that reach no
    // other board, such as GAMELAST.
    QStringList sent;

    bool sentText(const QString& t) const { return sent.contains(t); }
};

// The lobbies and the server between the boards: what a board sends reaches
// the others as they would pass it on.
class Room {
public:
    // Manual time shared by every window through FormOptions. Only tick() advances it, so clocks
    // move only when a test calls tick.
    shogi::ManualTimeSource time;
    // Settings text for the program folder that every window in the room is opened with.
    ProgramFolder folder{QStringLiteral("[wind]\nwindowmax=1\n[shougigame]\nmenuchk4=1\n")};
    // Both seats start without a window; the constructor's open() calls create them.
    Board black{QStringLiteral("先手さん"), nullptr, {}};
    Board white{QStringLiteral("後手さん"), nullptr, {}};
    // Null until addWatcher. boards() includes it only once it is set, so routing reaches a
    // watcher only after it joins.
    std::unique_ptr<Board> watcher;
    // The record as a joining window is handed it: the header, then ";move" for each routed MOVE.
    // RTGAME replaces it with the next game's header.
    QString record = kHeader;

    // Opens both windows, then sends each one OPEN with its seat appended after the header. Each
    // window answers ONEGAISHIMASU, and route() queues STARTGAME for both. With start false those
    // STARTGAMEs stay queued until the test pumps.
    explicit Room(bool start = true, const QString& header = kHeader) : record(header) {
        open(black);
        open(white);
        deliver(black, QStringLiteral("OPEN\r\n先手さん\r\n") + header + QStringLiteral("PL[B]"));
        deliver(white, QStringLiteral("OPEN\r\n後手さん\r\n") + header + QStringLiteral("PL[W]"));
        if (start) pump();
    }

    // GUEST carries the current record, so the watcher catches up to the moves already routed. The
    // first test expects it to answer LOOK with the count 2. A second call replaces the previous
    // watcher.
    Board& addWatcher() {
        watcher = std::make_unique<Board>(Board{QStringLiteral("観戦者さん"), nullptr, {}});
        open(*watcher);
        deliver(*watcher, QStringLiteral("GUEST\r\n2\r\n観戦者さん\r\n") + record);
        pump();
        return *watcher;
    }

    // Always black, then white, then the watcher if present. CHAT copies are queued in this order.
    std::vector<Board*> boards() {
        std::vector<Board*> all{&black, &white};
        if (watcher) all.push_back(watcher.get());
        return all;
    }

    // A command of the lobby, through the window's link handler (Shift-JIS).
    void deliver(Board& to, const QString& text) {
        const std::string bytes = sjis::fromUtf8(text.toStdString());
        to.form->HDDEClient1Recv(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }

    // Alternates event processing with delivering one queued message, and stops once the queue is
    // empty after events. The guard bounds the rounds if windows keep answering each other. For
    // example, the constructor's two queued STARTGAMEs go out in two rounds, and the third round
    // finds the queue empty.
    void pump() {
        for (int guard = 0; guard < 10000; ++guard) {
            // Events posted by the previous delivery are handled first, so texts they emit join
            // the queue before the empty check.
            QApplication::processEvents();
            if (queue_.empty()) break;
            auto [to, text] = queue_.front();
            queue_.pop_front();
            deliver(*to, text);
        }
        // One more pass so the effects of the last delivery are on screen before the test asserts.
        QApplication::processEvents();
    }

    // Each second advances the shared time by 1000 ms, ticks every window's clock and pumps
    // whatever that caused. Example: tick(4) on black's move takes 600 s to 596 s, shown as
    // 00:09:56.
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            time.advance(1000);
            for (Board* b : boards()) b->form->clockTick();
            pump();
        }
    }

    // A cell named as the first seat reads it, on board `b`'s view.
    static QPoint cell(const Board& b, int file, int rank) {
        // Without flip, column = 9 - file and row = rank - 1, so 7七 is column 2, row 6. Flipped,
        // column = file - 1 and row = 9 - rank, so 7七 is column 6, row 2. The same names thus work
        // on either seat's board.
        const bool flip = b.form->online()->flip();
        return b.form->boardView()->cellCentre(flip ? file - 1 : 9 - file, flip ? 9 - rank : rank - 1);
    }
    // Drags between the two cell centres, then pumps so an accepted move reaches the other boards.
    // Nothing here checks acceptance; the tests compare currentMove.
    void move(Board& b, int fromFile, int fromRank, int toFile, int toRank) {
        drag(*b.form, cell(b, fromFile, fromRank), cell(b, toFile, toRank));
        pump();
    }

private:
    // Every window gets the shared folder and time and the same fixed size. The relayout after
    // processEvents makes cellCentre match the geometry the drag will hit.
    void open(Board& b) {
        FormOptions options;
        options.programFolder = folder.path();
        options.online = true;
        options.timeSource = &time;
        b.form = std::make_unique<TSGForm>(options);
        b.form->showWindow();
        // Leaves any maximised state showWindow may set, because a maximised window would not take
        // the resize that follows.
        b.form->showNormal();
        b.form->resize(1100, 720);
        QApplication::processEvents();
        b.form->boardView()->relayout();
        // Each text is logged and routed. The handler reaches the board by reference and the room
        // through this, and the connection's context is the form itself.
        QObject::connect(b.form.get(), &TSGForm::textSent, b.form.get(), [this, &b](const QString& t) {
            b.sent << t;
            route(b, t);
        });
    }

    // The first CRLF-separated line is the command word. GAMELAST and any other word not handled
    // below goes nowhere.
    void route(Board& from, const QString& text) {
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        const QString word = lines.value(0);
        // Only queues for every board but the sender. Delivery waits for pump(), so no window is
        // re-entered from inside its own textSent.
        auto toOthers = [&](const QString& t) {
            for (Board* b : boards())
                if (b != &from) queue_.push_back({b, t});
        };
        // Only the trimmed second line is kept. The other boards get it as "MOVE\r\n;<move>", and
        // the sender's extra fields are dropped.
        if (word == QLatin1String("MOVE") && lines.size() > 1) {
            record += QStringLiteral(";") + trimmed(lines[1]);
            toOthers(QStringLiteral("MOVE\r\n;") + trimmed(lines[1]));
        } else if (word == QLatin1String("TOI") || word == QLatin1String("SCORE") || word == QLatin1String("LOOK")) {
            toOthers(trimmed(text));
        } else if (word == QLatin1String("CHAT") && lines.size() > 1) {
            // Every board, the sender included, gets the line with a fixed time of 12:00. The
            // second field is "guest" only for the watcher, and a player shows such a line as
            // "name*>text".
            for (Board* b : boards())
                queue_.push_back({b, QStringLiteral("CHAT\r\n%1\r\n12:00\r\n%2\r\n%3")
                                         .arg(&from == watcher.get() ? QStringLiteral("guest") : QString(), from.name,
                                              lines[1])});
        } else if (word == QLatin1String("ONEGAISHIMASU")) {
            // Counts messages, not senders. The second ONEGAISHIMASU resets the count and starts
            // both seats, never the watcher.
            if (++ready_ == 2) {
                ready_ = 0;
                queue_.push_back({&black, QStringLiteral("STARTGAME")});
                queue_.push_back({&white, QStringLiteral("STARTGAME")});
            }
        } else if (word == QLatin1String("RTGAME")) {
            // RE takes the sent number XOR 1, so "RTGAME\r\n0" gives RE[1] and a missing number
            // also gives RE[1]; the next test expects gameNumber 1. Unlike the constructor, PL
            // comes before the game here.
            const QString game = kHeader + QStringLiteral("RE[%1]").arg(lines.value(1).toInt() ^ 1);
            record = game;
            queue_.push_back({&black, QStringLiteral("OPEN\r\n先手さん\r\nPL[B]") + game});
            queue_.push_back({&white, QStringLiteral("OPEN\r\n後手さん\r\nPL[W]") + game});
        }
    }

    // Pending (board, text) deliveries in first-in, first-out order; pump() drains it.
    std::deque<std::pair<Board*, QString>> queue_;
    // ONEGAISHIMASU messages counted since the last start.
    int ready_ = 0;
};

// The window with its floating panels and open notices, as a user sees them.
QImage composed(TSGForm& form, std::initializer_list<QWidget*> extras) {
    // Pending layout and paint run before the grab.
    QApplication::processEvents();
    QImage image = form.grab().toImage();
    QPainter p(&image);
    for (QWidget* w : extras) {
        if (!w || !w->isVisible()) continue;
        p.drawPixmap(w->frameGeometry().topLeft() - form.frameGeometry().topLeft(), w->grab());
    }
    return image;
}

void saveShot(TSGForm& form, std::initializer_list<QWidget*> extras, const QString& name) {
    // The panels over the empty top of the upper stand, the top player's first
    // (the test screen is smaller than the window, which would push them onto
    // each other).
    const QPoint corner = form.frameGeometry().topLeft() + QPoint(form.boardView()->geometry().right() - 196, 78);
    const bool flip = form.online()->flip();
    form.blackPanel()->placeAt(corner + QPoint(0, flip ? 0 : 96));
    form.whitePanel()->placeAt(corner + QPoint(0, flip ? 96 : 0));
    const QImage image = composed(form, extras);
    ASSERT_FALSE(image.isNull());
    // outputFile names where the image is saved, and a failed save only fails this expectation.
    EXPECT_TRUE(image.save(outputFile(name)));
}

// The texts sent that begin with `word`.
QStringList sentWith(const Board& b, const QString& word) {
    // Prefix match in send order, so "SCORE" would also match any longer word that begins with it.
    QStringList out;
    for (const QString& t : b.sent)
        if (t.startsWith(word)) out << t;
    return out;
}

TEST(OnlineWindow, OpenStartAndMovesBothWays) {
    // Not started: both STARTGAMEs wait in the queue, so the preparation window and the pre-start
    // state can be checked.
    Room room(false);
    for (Board* b : room.boards()) {
        EXPECT_TRUE(b->form->preparationWindow()->isVisible());
        // OPEN alone makes each window send exactly one text.
        EXPECT_EQ(b->sent, QStringList{QStringLiteral("ONEGAISHIMASU")});
        EXPECT_TRUE(b->form->action(Command::kUndo)->isVisible());
        EXPECT_TRUE(b->form->action(Command::kResign)->isVisible());
        EXPECT_FALSE(b->form->action(Command::kClose)->isVisible());
        EXPECT_FALSE(b->form->action(Command::kLoad)->isVisible());
        EXPECT_FALSE(b->form->action(Command::kSettings)->isVisible());
        EXPECT_TRUE(b->form->chatPane()->isVisible());
        EXPECT_FALSE(b->form->moveList()->isVisible());
        EXPECT_TRUE(b->form->blackPanel()->isVisible());
        EXPECT_TRUE(b->form->chatPane()->log()->toPlainText().contains(QStringLiteral("---対局を開始します---")));
    }
    EXPECT_EQ(room.white.form->windowTitle(), QStringLiteral("後手さん vs 先手さん"));
    // The name lines combine seat, name and rank, and the test expects 初段 and 三段 from the header.
    EXPECT_EQ(room.black.form->blackPanel()->nameLine(), QStringLiteral("先手 ： 先手さん 初段"));
    EXPECT_EQ(room.white.form->whitePanel()->nameLine(), QStringLiteral("後手 ： 後手さん 三段"));
    EXPECT_EQ(room.black.form->blackPanel()->infoLine(0), QStringLiteral("残り時間 00:10:00"));
    EXPECT_TRUE(room.black.form->blackPanel()->infoVisible(1));
    EXPECT_TRUE(room.black.form->blackPanel()->toMove());
    // Before STARTGAME nothing moves.
    room.move(room.black, 7, 7, 7, 6);
    EXPECT_EQ(room.black.form->game().currentMove(), 0);
    // Delivers the queued STARTGAMEs, which hides the preparation windows.
    room.pump();
    for (Board* b : room.boards()) EXPECT_FALSE(b->form->preparationWindow()->isVisible());
    room.tick(4);
    // Black's clock as white's board shows it: 600 s less 4 s is 596 s, or 00:09:56.
    EXPECT_EQ(room.white.form->blackPanel()->infoLine(0), QStringLiteral("残り時間 00:09:56"));
    room.move(room.black, 7, 7, 7, 6);
    EXPECT_EQ(room.black.form->game().currentMove(), 1);
    EXPECT_EQ(room.white.form->game().currentMove(), 1);
    // The routed MOVE carries black's 596 s left and white's untouched 600 s.
    EXPECT_EQ(room.black.sent.last(),
              QStringLiteral("MOVE\r\nBW[B]BWK[637543681]BWTT[4]BWTK[4]BWO[False]NM[1]BL[596]WL[600]OB[3]OW[3]"));
    EXPECT_TRUE(room.white.form->whitePanel()->toMove());
    EXPECT_EQ(room.white.form->statusText(4), QStringLiteral("後手の手番です。"));
    // Out of turn the board says the opponent thinks.
    room.move(room.black, 2, 7, 2, 6);
    EXPECT_EQ(room.black.form->game().currentMove(), 1);
    EXPECT_TRUE(room.black.form->infoWindow()->isVisible());
    EXPECT_EQ(room.black.form->infoWindow()->text(), QStringLiteral("相手は思考中です。"));
    // The second player's board is turned: its own pawns are at the bottom.
    room.move(room.white, 3, 3, 3, 4);
    // White's drag goes through the flipped mapping and still reaches black's board as move 2.
    EXPECT_EQ(room.black.form->game().currentMove(), 2);
    // Only the first 28 characters are compared, so the fields after BWK are not checked.
    EXPECT_EQ(room.white.sent.last().left(28), QStringLiteral("MOVE\r\nBW[W]BWK[1644192529]BW"));
    EXPECT_EQ(room.black.form->game().sfen(), room.white.form->game().sfen());
    // The received move hid the notice.
    EXPECT_FALSE(room.black.form->infoWindow()->isVisible());
}

TEST(OnlineWindow, TakeBackThroughTheToolbarAndTheConfirmationWindow) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    room.move(room.white, 3, 3, 3, 4);
    // White asks to take back its own last move. The TOI question goes to black, and white's busy
    // panel shows until an answer arrives.
    room.white.form->action(Command::kUndo)->trigger();
    room.pump();
    EXPECT_TRUE(room.white.sentText(QStringLiteral("TOI\r\nW\r\nMATTA\r\n?")));
    EXPECT_TRUE(room.white.form->busyPanel()->isVisible());
    EXPECT_EQ(room.white.form->busyPanel()->text(), QStringLiteral("待った問合わせ処理中"));
    TfrmMsg2* ask = room.black.form->confirmWindow();
    ASSERT_TRUE(ask->isVisible());
    EXPECT_EQ(ask->text(), QStringLiteral("待ったを受け入れますか？"));
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("確認"));
    // Closing while a question is open is refused.
    EXPECT_FALSE(room.black.form->close());
    EXPECT_EQ(room.black.form->infoWindow()->text(), QStringLiteral("問合わせ処理中です"));
    // Black's YES is forwarded. White then sends a MOVE with its own BWK value, and both boards go
    // back to move 1.
    QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
    room.pump();
    EXPECT_FALSE(ask->isVisible());
    EXPECT_TRUE(room.black.sentText(QStringLiteral("TOI\r\nW\r\nMATTA\r\nYES")));
    EXPECT_TRUE(room.white.sentText(QStringLiteral("MOVE\r\nBW[W]BWK[ZA]")));
    EXPECT_EQ(room.black.form->game().currentMove(), 1);
    EXPECT_EQ(room.white.form->game().currentMove(), 1);
    EXPECT_FALSE(room.white.form->busyPanel()->isVisible());
    // Again: refused at once.
    room.white.form->action(Command::kUndo)->trigger();
    room.pump();
    QTest::mouseClick(room.black.form->confirmWindow()->noButton(), Qt::LeftButton);
    room.pump();
    EXPECT_EQ(room.white.form->infoWindow()->text(), QStringLiteral("待ったは拒否されました"));
    // After a refusal the window shows this notice on the next request instead of asking again.
    room.white.form->action(Command::kUndo)->trigger();
    room.pump();
    EXPECT_EQ(room.white.form->infoWindow()->text(), QStringLiteral("今回に限り、待ったはできません。"));
}

// Both rooks sideways and back three times: the fourth start position.
void repeatFourTimes(Room& room) {
    // Four moves a round, so three rounds leave currentMove at 12. This needs a started room with
    // black to move.
    for (int round = 0; round < 3; ++round) {
        room.move(room.black, 2, 8, 3, 8);
        room.move(room.white, 8, 2, 7, 2);
        room.move(room.black, 3, 8, 2, 8);
        room.move(room.white, 7, 2, 8, 2);
    }
}

TEST(OnlineWindow, ChoiceWindowAfterARepetitionAndTheNextGame) {
    Room room;
    repeatFourTimes(room);
    ASSERT_EQ(room.white.form->game().currentMove(), 12);
    // White made the twelfth move, and its board shows the choice while black's shows the busy
    // panel.
    TfrmMsg3* choice = room.white.form->choiceWindow();
    ASSERT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("千日手"));
    EXPECT_EQ(choice->text(), QStringLiteral("千日手になりました｡\r\n同意処理を選択して下さい。"));
    EXPECT_EQ(room.white.form->statusText(0), QStringLiteral("千日手3回"));
    EXPECT_EQ(room.black.form->busyPanel()->text(), QStringLiteral("千日手問合わせ処理中"));
    EXPECT_TRUE(room.black.form->busyPanel()->isVisible());
    saveShot(*room.white.form, {room.white.form->blackPanel(), room.white.form->whitePanel(), choice},
             QStringLiteral("darido-online-repetition-choice.png"));
    // 継続 refused: the window stays with the button disabled.
    QTest::mouseClick(choice->button(TfrmMsg3::kContinue), Qt::LeftButton);
    room.pump();
    EXPECT_TRUE(choice->isVisible());
    EXPECT_FALSE(choice->button(TfrmMsg3::kContinue)->isEnabled());
    EXPECT_EQ(room.black.form->confirmWindow()->text(), QStringLiteral("千日手になりました\r\n継続を受け入れますか？"));
    QTest::mouseClick(room.black.form->confirmWindow()->noButton(), Qt::LeftButton);
    room.pump();
    EXPECT_EQ(room.white.form->infoWindow()->text(), QStringLiteral("拒否されました。\r\nその他を選んでください。"));
    // やり直し accepted: RTGAME, and the lobby's OPEN starts the next game, W first.
    QTest::mouseClick(choice->button(TfrmMsg3::kRetry), Qt::LeftButton);
    room.pump();
    QTest::mouseClick(room.black.form->confirmWindow()->yesButton(), Qt::LeftButton);
    room.pump();
    EXPECT_FALSE(choice->isVisible());
    EXPECT_TRUE(room.white.sentText(QStringLiteral("RTGAME\r\n0")));
    for (Board* b : room.boards()) {
        EXPECT_EQ(b->form->game().currentMove(), 0);
        EXPECT_EQ(b->form->online()->header().gameNumber, 1);
        EXPECT_FALSE(b->form->busyPanel()->isVisible());
    }
    EXPECT_EQ(room.black.form->statusText(4), QStringLiteral("後手の手番です。"));
    room.move(room.white, 3, 3, 3, 4);
    EXPECT_EQ(room.black.form->game().currentMove(), 1);
    EXPECT_EQ(room.black.form->game().sfen(), room.white.form->game().sfen());
}

TEST(OnlineWindow, ClosingAsksWithoutWaitingAndTheLinkGoesOn) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    // The close box: the window stays while the question shows, and nothing waits.
    EXPECT_FALSE(room.white.form->close());
    TfrmMsg2* ask = room.white.form->confirmWindow();
    ASSERT_TRUE(ask->isVisible());
    EXPECT_EQ(ask->text(), QStringLiteral("投了となりますが宜しいですか？"));
    // The toolbar is disabled while the question is open.
    EXPECT_FALSE(room.white.form->toolBar()->isEnabled());
    // Link commands and clock seconds are handled meanwhile.
    room.deliver(room.white, QStringLiteral("LOOK\r\n4\r\n誰か"));
    EXPECT_EQ(room.white.form->statusText(3), QStringLiteral("観戦者4人"));
    // White is to move after 7六, so its 600 s fall to 598 s, or 00:09:58.
    room.tick(2);
    EXPECT_EQ(room.white.form->whitePanel()->infoLine(0), QStringLiteral("残り時間 00:09:58"));
    // No: the window stays and plays on.
    QTest::mouseClick(ask->noButton(), Qt::LeftButton);
    room.pump();
    EXPECT_TRUE(room.white.form->isVisible());
    EXPECT_TRUE(room.white.form->toolBar()->isEnabled());
    EXPECT_TRUE(sentWith(room.white, QStringLiteral("SCORE")).isEmpty());
    // Yes: resigned, LOOK 0, and the window closes.
    room.white.form->close();
    QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
    room.pump();
    EXPECT_EQ(sentWith(room.white, QStringLiteral("SCORE")), QStringList{QStringLiteral("SCORE\r\nW\r\nARIMASEN")});
    EXPECT_EQ(room.white.sent.last(), QStringLiteral("LOOK\r\n0\r\n後手さん"));
    EXPECT_FALSE(room.white.form->isVisible());
    // Black gets the forwarded SCORE and is expected to answer GAMELAST WIN OK, which is routed to
    // nobody.
    EXPECT_EQ(sentWith(room.black, QStringLiteral("GAMELAST")), QStringList{QStringLiteral("GAMELAST\r\nWIN\r\nOK")});
    EXPECT_TRUE(room.black.form->action(Command::kClose)->isVisible());
    EXPECT_FALSE(room.black.form->action(Command::kResign)->isVisible());
    EXPECT_EQ(room.black.form->infoWindow()->text(), QStringLiteral("後手(後手さん)は投了しました。\r\n結果、先手の勝ち\r\n"));
    saveShot(*room.black.form, {room.black.form->blackPanel(), room.black.form->whitePanel(), room.black.form->infoWindow()},
             QStringLiteral("darido-online-finished.png"));
    // After the result: closes at once with LOOK 0.
    EXPECT_TRUE(room.black.form->close());
    EXPECT_EQ(room.black.sent.last(), QStringLiteral("LOOK\r\n0\r\n先手さん"));
}

TEST(OnlineWindow, WatchingWithGuest) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    // Joins after one move, so the record it gets holds that move.
    Board& w = room.addWatcher();
    EXPECT_EQ(w.sent, QStringList{QStringLiteral("LOOK\r\n2\r\n観戦者さん")});
    EXPECT_FALSE(w.form->preparationWindow()->isVisible());
    EXPECT_FALSE(w.form->action(Command::kUndo)->isVisible());
    EXPECT_FALSE(w.form->action(Command::kResign)->isVisible());
    EXPECT_FALSE(w.form->action(Command::kRefuseWatchers)->isVisible());
    EXPECT_EQ(w.form->game().currentMove(), 1);
    // The watcher's LOOK 2 is forwarded, and black's status shows the count.
    EXPECT_EQ(room.black.form->statusText(3), QStringLiteral("観戦者2人"));
    // The watcher cannot move a piece.
    room.move(w, 3, 3, 3, 4);
    EXPECT_EQ(w.form->game().currentMove(), 1);
    room.move(room.white, 3, 3, 3, 4);
    EXPECT_EQ(w.form->game().sfen(), room.black.form->game().sfen());
    // A spectator's line reaches a player unless refused.
    w.form->chatPane()->input()->setText(QStringLiteral("がんばれ"));
    QTest::keyClick(w.form->chatPane()->input(), Qt::Key_Return);
    room.pump();
    // The CHAT copy carries the guest flag, so the player's log marks the sender with "*".
    EXPECT_TRUE(room.black.form->chatPane()->log()->toPlainText().contains(QStringLiteral("観戦者さん*>がんばれ")));
}

TEST(OnlineWindow, DisconnectionWindowAndClaim) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    // ERR goes to black only; white's window never sees it.
    room.deliver(room.black, QStringLiteral("ERR"));
    TNetWaitForm* wait = room.black.form->netWaitForm();
    ASSERT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->windowTitle(), QStringLiteral("選択"));
    EXPECT_TRUE(wait->text().startsWith(QStringLiteral("相手側の接続が切れました。")));
    // Neither the wait window nor the main window may be closed while the choice is open.
    EXPECT_FALSE(wait->close());
    EXPECT_FALSE(room.black.form->close());
    QTest::mouseClick(wait->claimButton(), Qt::LeftButton);
    room.pump();
    EXPECT_FALSE(wait->isVisible());
    EXPECT_TRUE(room.black.sentText(QStringLiteral("GAMELAST\r\nWIN\r\nERR")));
    EXPECT_TRUE(room.black.sentText(QStringLiteral("SCORE\r\nB\r\nARIMASEN2")));
    EXPECT_TRUE(room.black.form->action(Command::kClose)->isVisible());
    // White gets black's forwarded SCORE and answers that it lost.
    EXPECT_TRUE(room.white.sentText(QStringLiteral("GAMELAST\r\nLOOSE\r\nOK")));
}

TEST(OnlineWindow, GameInProgressFromTheSecondSeat) {
    Room room;
    room.tick(3);
    room.move(room.black, 7, 7, 7, 6);
    room.tick(5);
    room.move(room.white, 3, 3, 3, 4);
    room.move(room.black, 8, 8, 2, 2);  // 角 takes 角, no promotion question: it promotes by choice below
    // Answered only if the question appeared, so the test continues either way.
    if (room.black.form->confirmWindow()->isVisible())
        QTest::mouseClick(room.black.form->confirmWindow()->yesButton(), Qt::LeftButton);
    room.pump();
    room.move(room.white, 3, 1, 2, 2);  // 銀 takes back
    // Delivered straight to white, not routed, so only white's log holds this line.
    room.deliver(room.white, QStringLiteral("CHAT\r\n\r\n12:01\r\n先手さん\r\nよろしくお願いします"));
    ASSERT_EQ(room.white.form->game().currentMove(), 4);
    // After bishop takes bishop and silver takes back, hand 0 holds one bishop.
    EXPECT_EQ(room.white.form->game().position().hand(0).count(shogi::kBishop), 1);
    saveShot(*room.white.form, {room.white.form->blackPanel(), room.white.form->whitePanel()},
             QStringLiteral("darido-online-second-seat.png"));
}

// The last choice needs no question: the information window says what
// happens and its OK sends the answer.
TEST(OnlineWindow, InformationWindowSendsItsDeferredRepliesOnOk) {
    Room room;
    repeatFourTimes(room);
    TfrmMsg3* choice = room.white.form->choiceWindow();
    // Each refusal disables its button, leaving only the draw enabled.
    for (TfrmMsg3::Choice refused : {TfrmMsg3::kRetry, TfrmMsg3::kContinue}) {
        QTest::mouseClick(choice->button(refused), Qt::LeftButton);
        room.pump();
        QTest::mouseClick(room.black.form->confirmWindow()->noButton(), Qt::LeftButton);
        room.pump();
    }
    EXPECT_TRUE(choice->button(TfrmMsg3::kDraw)->isEnabled());
    EXPECT_FALSE(choice->button(TfrmMsg3::kRetry)->isEnabled());
    QTest::mouseClick(choice->button(TfrmMsg3::kDraw), Qt::LeftButton);
    room.pump();
    // White proposes the draw, and the TOI is forwarded to black.
    EXPECT_EQ(room.white.sent.last(), QStringLiteral("TOI\r\nW\r\nDRAW\r\n?\r\n千日手\r\nY"));
    TfrmMsg1* info = room.black.form->infoWindow();
    ASSERT_TRUE(info->isVisible());
    EXPECT_EQ(info->text(), QStringLiteral("引分となります。"));
    EXPECT_FALSE(room.black.form->confirmWindow()->isVisible());
    // Black's answer is held back while the information window shows.
    EXPECT_TRUE(sentWith(room.black, QStringLiteral("GAMELAST")).isEmpty());
    QTest::mouseClick(info->okButton(), Qt::LeftButton);
    room.pump();
    EXPECT_FALSE(info->isVisible());
    // OK sends the held YES and then black's own GAMELAST. White gets the forwarded YES and ends
    // the game as a draw too.
    EXPECT_EQ(sentWith(room.black, QStringLiteral("TOI")).last(), QStringLiteral("TOI\r\nW\r\nDRAW\r\nYES\r\n千日手"));
    EXPECT_EQ(sentWith(room.black, QStringLiteral("GAMELAST")), QStringList{QStringLiteral("GAMELAST\r\nDRAW\r\nOK")});
    EXPECT_EQ(sentWith(room.white, QStringLiteral("GAMELAST")), QStringList{QStringLiteral("GAMELAST\r\nDRAW\r\nOK")});
    EXPECT_EQ(room.white.form->infoWindow()->text(), QStringLiteral("了承されました。\r\n引分となります。"));
    EXPECT_FALSE(choice->isVisible());
    for (Board* b : room.boards()) EXPECT_TRUE(b->form->action(Command::kClose)->isVisible());
}

// The lobby's other commands, each with what the window shows.
TEST(OnlineWindow, LinkCommandsSuspendResumeAndEnd) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    room.move(room.white, 3, 3, 3, 4);
    // ERR2: the lobby lost the server. Nothing moves, nothing closes, the clock stands.
    room.deliver(room.black, QStringLiteral("ERR2"));
    // Before ERR2 black was to move; now a query counts as pending, and the drag below is refused.
    EXPECT_TRUE(room.black.form->queryPending());
    room.move(room.black, 2, 7, 2, 6);
    EXPECT_EQ(room.black.form->game().currentMove(), 2);
    EXPECT_FALSE(room.black.form->close());
    // Three ticks leave the line unchanged, so the clock stands while the link is down.
    const QString before = room.black.form->blackPanel()->infoLine(0);
    room.tick(3);
    EXPECT_EQ(room.black.form->blackPanel()->infoLine(0), before);
    // RTGAME: the link is back.
    room.deliver(room.black, QStringLiteral("RTGAME"));
    EXPECT_FALSE(room.black.form->queryPending());
    room.move(room.black, 2, 7, 2, 6);
    EXPECT_EQ(room.black.form->game().currentMove(), 3);
    // ERR and RECONNECT: the disconnection window comes and goes.
    room.deliver(room.white, QStringLiteral("ERR"));
    EXPECT_TRUE(room.white.form->netWaitForm()->isVisible());
    room.deliver(room.white, QStringLiteral("RECONNECT"));
    EXPECT_FALSE(room.white.form->netWaitForm()->isVisible());
    room.deliver(room.white, QStringLiteral("RTGAME"));
    // CHATSYS: the announcement in the chat log.
    room.deliver(room.white, QStringLiteral("CHATSYS\r\nサーバーからのお知らせ"));
    EXPECT_TRUE(room.white.form->chatPane()->log()->toPlainText().contains(QStringLiteral("サーバーからのお知らせ")));
    // A player who refuses watchers' lines does not see them.
    room.white.form->action(Command::kRefuseWatchers)->trigger();
    room.deliver(room.white, QStringLiteral("CHAT\r\nguest\r\n12:00\r\n見物\r\nがんばれ"));
    room.deliver(room.white, QStringLiteral("CHAT\r\n\r\n12:00\r\n先手さん\r\nどうも"));
    const QString log = room.white.form->chatPane()->log()->toPlainText();
    EXPECT_FALSE(log.contains(QStringLiteral("がんばれ")));
    EXPECT_TRUE(log.contains(QStringLiteral("先手さん >どうも")));
    // ENDIGOGAME: the window closes as in record mode.
    room.deliver(room.white, QStringLiteral("ENDIGOGAME"));
    room.pump();
    // Unsaved moves are asked about first, as in record mode.
    ASSERT_TRUE(answerSaveQuestion("discardAnswer"));
    room.pump();
    EXPECT_FALSE(room.white.form->isVisible());
}

TEST(OnlineWindow, StartResumesAPlayersGame) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    room.move(room.white, 3, 3, 3, 4);
    // A new window outside the room: its texts are logged but never routed, so no other board
    // hears it.
    Board again{QStringLiteral("後手さん"), nullptr, {}};
    FormOptions options;
    options.programFolder = room.folder.path();
    options.online = true;
    options.timeSource = &room.time;
    again.form = std::make_unique<TSGForm>(options);
    again.form->showWindow();
    QObject::connect(again.form.get(), &TSGForm::textSent, again.form.get(), [&again](const QString& t) { again.sent << t; });
    // START carries the seat before the record. The window replays both moves, turns the board for
    // the second seat and sends only ONEGAISHIMASU.
    room.deliver(again, QStringLiteral("START\r\nPL[W]") + room.record);
    QApplication::processEvents();
    EXPECT_EQ(again.sent, QStringList{QStringLiteral("ONEGAISHIMASU")});
    EXPECT_EQ(again.form->game().sfen(), room.black.form->game().sfen());
    EXPECT_TRUE(again.form->action(Command::kUndo)->isVisible());
    EXPECT_FALSE(again.form->action(Command::kClose)->isVisible());
    EXPECT_TRUE(again.form->online()->flip());
    // Two moves are played, so black is to move again.
    EXPECT_EQ(again.form->statusText(4), QStringLiteral("先手の手番です。"));
}

// A question of the opponent takes the confirmation window from a waiting
// promotion question: the piece goes back, the question is answered.
TEST(OnlineWindow, AQuestionArrivingDuringThePromotionQuestion) {
    Room room;
    room.move(room.black, 7, 7, 7, 6);
    room.move(room.white, 3, 3, 3, 4);
    room.move(room.black, 8, 8, 2, 2);  // 角 takes 角: promote?
    TfrmMsg2* ask = room.black.form->confirmWindow();
    ASSERT_TRUE(ask->isVisible());
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("成確認"));
    // The capture waits on the promotion answer, so the count stays at 2.
    EXPECT_EQ(room.black.form->game().currentMove(), 2);
    // Meanwhile the clock runs and the link is served.
    room.tick(2);
    // Black's full 600 s lose the two ticks and show 00:09:58.
    EXPECT_EQ(room.black.form->blackPanel()->infoLine(0), QStringLiteral("残り時間 00:09:58"));
    // The question reuses black's confirmation window, whose title switches from 成確認 to 確認.
    room.white.form->action(Command::kUndo)->trigger();
    room.pump();
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("確認"));
    EXPECT_EQ(ask->text(), QStringLiteral("待ったを受け入れますか？"));
    QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
    room.pump();
    // The YES takes back white's move, and black's pending capture is dropped with it.
    EXPECT_EQ(room.black.form->game().currentMove(), 1);
    EXPECT_EQ(room.black.form->game().sfen(), room.white.form->game().sfen());
    EXPECT_FALSE(room.black.form->queryPending());
}

// The diagnostics: both players' boards play a 角落ち game from one autoplay
// list, the moves behind "*" waiting for a watcher, and write their reports.
TEST(OnlineWindow, AutoplayPlaysFromOneListAndTheReportsFollow) {
    QTemporaryDir dir;
    // Unstarted, with the handicap header. pumpUntil's pumps deliver the STARTGAMEs.
    Room room(false, QString(kHeader).replace(QStringLiteral("HA[平手]"), QStringLiteral("HA[角落ち]")));
    // Moves in USI notation. The "*" entry holds the list until a watcher joins, and "resign" ends
    // it.
    const QStringList list = {"3c3d", "7g7f", "*", "8c8d", "8h2b+", "3a2b", "resign"};
    for (Board* b : room.boards()) {
        BoardReport report;
        // One report file per seat, each with the same list.
        report.setPath(dir.filePath(b == &room.black ? "SHOGI1_5-1.txt" : "SHOGI1_5-2.txt"));
        report.setAutoplay(list);
        b->form->setBoardReport(report);
    }
    // Reads "key=value" lines from a report. The result is empty when the file is not there yet or
    // the key is missing, so polling may start early.
    auto value = [&](const char* file, const QString& key) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
            if (line.startsWith(key + "=")) return line.mid(key.size() + 1);
        return QString();
    };
    auto pumpUntil = [&](const std::function<bool()>& done) {
        // At most 200 pumps, then the final check decides the result.
        for (int i = 0; i < 200 && !done(); ++i) room.pump();
        return done();
    };
    // The handicap giver (the second seat) begins; then the list waits.
    ASSERT_TRUE(pumpUntil([&] { return value("SHOGI1_5-2.txt", "moves") == "2"; }));
    room.pump();
    EXPECT_EQ(room.black.form->game().currentMove(), 2);
    EXPECT_EQ(value("SHOGI1_5-1.txt", "usi"), "3c3d 7g7f");
    EXPECT_EQ(value("SHOGI1_5-1.txt", "row"), "lnsgkgsnl");
    // After 3c3d and 7g7f the second seat is to move, and the move number in the sfen is 3.
    EXPECT_EQ(value("SHOGI1_5-2.txt", "sfen"), "lnsgkgsnl/1r7/pppppp1pp/6p2/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL w - 3");
    EXPECT_EQ(value("SHOGI1_5-1.txt", "side"), "B");
    EXPECT_EQ(value("SHOGI1_5-2.txt", "side"), "W");
    EXPECT_EQ(value("SHOGI1_5-1.txt", "flip"), "0");
    EXPECT_EQ(value("SHOGI1_5-2.txt", "flip"), "1");
    EXPECT_EQ(value("SHOGI1_5-1.txt", "handicap"), "2");
    EXPECT_EQ(value("SHOGI1_5-1.txt", "watchers"), "0");

    // A watcher comes: the rest is played, and the first seat resigns.
    room.addWatcher();
    ASSERT_TRUE(pumpUntil([&] { return value("SHOGI1_5-2.txt", "over") == "1"; }));
    for (const char* file : {"SHOGI1_5-1.txt", "SHOGI1_5-2.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(value(file, "usi"), "3c3d 7g7f 8c8d 8h2b+ 3a2b");
        EXPECT_EQ(value(file, "over"), "1");
        EXPECT_EQ(value(file, "sfen"), QString::fromStdString(room.watcher->form->game().sfen()));
    }
    EXPECT_EQ(value("SHOGI1_5-1.txt", "words"), value("SHOGI1_5-2.txt", "words"));
    EXPECT_EQ(value("SHOGI1_5-1.txt", "watchers"), QString::number(room.black.form->online()->watcherCount()));
    EXPECT_NE(value("SHOGI1_5-1.txt", "watchers"), "0");
    // The report writes the sent line breaks as "||", so this is the last text, GAMELAST LOOSE OK.
    EXPECT_EQ(value("SHOGI1_5-1.txt", "lastsent"), "GAMELAST||LOOSE||OK");
    // Exactly one SCORE, the resignation.
    EXPECT_EQ(sentWith(room.black, QStringLiteral("SCORE")).size(), 1);
    // Times: the first seat clicked moves 2 and 4 and received 1, 3 and 5.
    auto moves = [&](const char* file, const QString& key) {
        QStringList out;
        // Each stamp keeps its part before the first colon, so "2:…,4:…" gives "2 4".
        for (const QString& stamp : value(file, key).split(',', Qt::SkipEmptyParts)) out << stamp.section(':', 0, 0);
        return out.join(' ');
    };
    EXPECT_EQ(moves("SHOGI1_5-1.txt", "sent"), "2 4");
    EXPECT_EQ(moves("SHOGI1_5-1.txt", "received"), "1 3 5");
    // The second seat, which moves first in this handicap game, sent moves 1, 3 and 5.
    EXPECT_EQ(moves("SHOGI1_5-2.txt", "sent"), "1 3 5");
}

}  // namespace
}  // namespace darido::testing
