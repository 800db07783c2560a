// A newcomer's game against the computer member in the Shogi room, seen in the
// newcomer's darido window on the offscreen platform: the window and the bot's
// game (with a scripted engine) wired back to back through a stand-in for the
// lobbies and the server. The moves are dragged with the mouse; the picture is
// written to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTextEdit>
#include <deque>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "boardui/chatpane.h"
#include "bots/tests/shogibot_harness.h"
#include "shared/text/sjis.h"
#include "shogi/tests/ui_support.h"

namespace bots {
namespace {

using darido::TSGForm;

// The computer member gives the newcomer two pieces (二枚落ち) and moves first.
const QString kHeader = QStringLiteral(
    ";FF[0]PB[しんじん]PW[将棋ソフト]BR[15k]WR[3d]BO[30]WO[30]OB[5]OW[5]HA[二枚落ち]AP[将棋ソフト vs しんじん]"
    "BL[1200]WL[1200]TM[1200]");

// NewcomerTable stands in for the lobbies and the server. Everything either side sends goes
// through route into one queue, and pump delivers that queue to the bot or the window until both
// are quiet.
class NewcomerTable {
public:
    // One manual clock is shared by the window and the bot, and only tick advances it, so both
    // sides see the same elapsed time.
    shogi::ManualTimeSource time;
    darido::testing::ProgramFolder folder{QStringLiteral("[wind]\nwindowmax=1\n")};
    std::unique_ptr<TSGForm> form;
    // This stays null until the bot calls its engine factory, so pump must check it before
    // flushing.
    test::FakeShogiEngine* engine = nullptr;
    std::unique_ptr<ShogiBotGame> bot;

    // The window is created, shown and laid out before it is wired up. The bot comes after it,
    // then both OPEN messages are queued, and one pump carries the opening exchange through.
    explicit NewcomerTable(std::vector<std::string> script) {
        darido::FormOptions options;
        options.programFolder = folder.path();
        options.online = true;
        options.timeSource = &time;
        form = std::make_unique<TSGForm>(options);
        form->showWindow();
        form->showNormal();
        form->resize(1100, 720);
        QApplication::processEvents();
        form->boardView()->relayout();
        // The form is the context object, so this connection lasts only as long as the form.
        // Everything the window sends is treated as coming from the newcomer.
        QObject::connect(form.get(), &TSGForm::textSent, form.get(),
                         [this](const QString& t) { route(false, t.toStdString()); });
        // The script is captured by value because the factory may run after the constructor's
        // argument is gone.
        bot = std::make_unique<ShogiBotGame>(time, [this, script]() -> std::unique_ptr<ShogiEngine> {
            auto e = std::make_unique<test::FakeShogiEngine>();
            e->script(script);
            engine = e.get();
            return e;
        });
        bot->onSend = [this](const std::string& text) { route(true, text); };
        // The two OPEN messages share the header and differ only in the PL tag. The bot gets W and
        // the window gets B.
        queue_.push_back({true, "OPEN\r\n将棋ソフト\r\n" + kHeader.toStdString() + "PL[W]"});
        queue_.push_back({false, "OPEN\r\nしんじん\r\n" + kHeader.toStdString() + "PL[B]"});
        pump();
    }

    // Each round processes events and then delivers one queued message. When the queue is empty,
    // it lets the scripted engine answer, and it stops once neither has anything to do. The
    // 10000-round guard caps a conversation that never settles.
    void pump() {
        for (int guard = 0; guard < 10000; ++guard) {
            QApplication::processEvents();
            if (!queue_.empty()) {
                auto [toBot, text] = queue_.front();
                queue_.pop_front();
                if (toBot) {
                    bot->receive(text);
                } else {
                    // The window's receiver takes Shift JIS bytes, so the UTF-8 text is converted
                    // before it is handed over.
                    const std::string bytes = sjis::fromUtf8(text);
                    form->HDDEClient1Recv(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
                }
                continue;
            }
            // A flush may produce a move that route queues, so the loop runs again instead of
            // stopping.
            if (engine && engine->flush()) continue;
            break;
        }
        QApplication::processEvents();
        darido::testing::waitForAnimation(*form);
    }

    // The newcomer drags a piece between two cells named as the first seat reads them.
    void move(int fromFile, int fromRank, int toFile, int toRank) {
        darido::testing::drag(*form, darido::testing::cellOf(*form, fromFile, fromRank),
                              darido::testing::cellOf(*form, toFile, toRank));
        pump();
    }

    // Each second moves the shared clock by 1000 ms before either side's tick reads it. A pump
    // then delivers whatever those ticks sent.
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            time.advance(1000);
            form->clockTick();
            bot->tick();
            pump();
        }
    }

private:
    // route plays the server. MOVE is rewrapped with a leading semicolon and sent to the other
    // side, and TOI and SCORE pass across trimmed. CHAT is echoed to both sides with the speaker's
    // name, and ONEGAISHIMASU is counted. Any other word is dropped.
    void route(bool fromBot, const std::string& text) {
        const std::vector<std::string> lines = test::textLines(text);
        if (lines.empty()) return;
        const std::string& word = lines.front();
        if (word == "MOVE" && lines.size() > 1) {
            queue_.push_back({!fromBot, "MOVE\r\n;" + test::trimmedText(lines[1])});
        } else if (word == "TOI" || word == "SCORE") {
            queue_.push_back({!fromBot, test::trimmedText(text)});
        } else if (word == "CHAT" && lines.size() > 1) {
            // The echoed time cycles through ten values. The third chat, for example, carries
            // chats_ 2, which gives "12:02".
            const std::string echoed =
                "CHAT\r\n\r\n12:0" + std::to_string(chats_++ % 10) + "\r\n" +
                (fromBot ? "将棋ソフト" : "しんじん") + "\r\n" + lines[1];
            queue_.push_back({true, echoed});
            queue_.push_back({false, echoed});
        } else if (word == "ONEGAISHIMASU") {
            // The count covers both sides together. Only the second ONEGAISHIMASU starts the game;
            // a third makes ready_ 3 and sends nothing.
            if (++ready_ == 2) {
                queue_.push_back({true, "STARTGAME"});
                queue_.push_back({false, "STARTGAME"});
            }
        }
    }

    std::deque<std::pair<bool, std::string>> queue_;
    int ready_ = 0;
    int chats_ = 0;
};

TEST(ShogiBotWindow, ANewcomersHandicapGameAgainstTheComputerMember) {
    // The bot's moves, and the newcomer's (file, rank pairs as the first seat reads them).
    NewcomerTable t({"6a5b", "5a4b", "3c3d", "7a6b", "4a3b"});
    struct Move {
        int fromFile, fromRank, toFile, toRank;
    };
    for (const Move& m : {Move{7, 7, 7, 6}, Move{2, 7, 2, 6}, Move{2, 6, 2, 5}, Move{3, 9, 3, 8}}) {
        t.move(m.fromFile, m.fromRank, m.toFile, m.toRank);
        // Four one-second ticks, each with its own pump, follow every dragged move.
        t.tick(4);
    }
    t.form->chatPane()->input()->setText(QStringLiteral("よろしくお願いします。強いですね。"));
    // Return sends the typed line as a CHAT. The pump delivers the echo to both sides, and the
    // bot's answer if it makes one.
    QTest::keyClick(t.form->chatPane()->input(), Qt::Key_Return);
    t.pump();

    const shogi::Game& shown = t.form->game();
    EXPECT_EQ(shown.currentMove(), 9) << "the bot answered every move";
    // The window and the bot must agree on the whole position, not just the move count.
    EXPECT_EQ(shown.sfen(), t.bot->game().sfen());
    EXPECT_FALSE(shown.gameOver());
    const QString log = t.form->chatPane()->log()->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromUtf8(kShogiGreetingLine.data(),
                                               static_cast<qsizetype>(kShogiGreetingLine.size()))))
        << log.toStdString();

    // The panels over the empty top of the upper stand, the computer member's first.
    const QPoint corner =
        t.form->frameGeometry().topLeft() + QPoint(t.form->boardView()->geometry().right() - 196, 78);
    // The panels are placed in screen coordinates taken from the form's frame.
    t.form->whitePanel()->placeAt(corner);
    t.form->blackPanel()->placeAt(corner + QPoint(0, 96));
    QApplication::processEvents();
    // The form's own grab does not include the panels. Each visible panel is painted onto the
    // image at its offset from the form's frame corner.
    QImage image = t.form->grab().toImage();
    QPainter p(&image);
    for (QWidget* w : {static_cast<QWidget*>(t.form->whitePanel()), static_cast<QWidget*>(t.form->blackPanel())})
        if (w->isVisible()) p.drawPixmap(w->frameGeometry().topLeft() - t.form->frameGeometry().topLeft(), w->grab());
    p.end();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(darido::testing::outputFile(QStringLiteral("darido-newcomer-vs-computer-member.png"))));
}

}  // namespace
}  // namespace bots
