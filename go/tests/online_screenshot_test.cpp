// Pictures of online games for people to look at, written to the test output
// folder: a game in progress with both panel layouts and chat from a player and
// a spectator, the yes/no window, the disconnection window, a counted game, and
// a newcomer's game against the computer member of the Go room.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "go/tests/online_window_util.h"

namespace goui::testing {
namespace {

constexpr go::Point at(int x, int y) { return go::Point{x, y}; }

QString outputFile(const QString& name) {
    QDir().mkpath(SUIBAN_TEST_OUTPUT);
    return QString(SUIBAN_TEST_OUTPUT) + "/tokigo-online-" + name + ".png";
}

// The main window with the floating windows drawn where they stand over it.
QImage composite(TForm1& form, std::initializer_list<QWidget*> floating) {
    QCoreApplication::processEvents();
    QImage shot = form.grab().toImage();
    QPainter painter(&shot);
    for (QWidget* w : floating) {
        if (!w->isVisible()) continue;
        const QPoint offset = w->frameGeometry().topLeft() - form.geometry().topLeft();
        painter.drawImage(offset, w->grab().toImage());
    }
    return shot;
}

void save(const QImage& shot, const QString& name) {
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(outputFile(name)));
}

// A game of a few moves with chat from both players and a spectator; the
// panels stand over the right of the board.
void playSome(OnlineTable& t) {
    const go::Point moves[] = {at(16, 4), at(4, 16), at(16, 16), at(4, 4), at(3, 6), at(6, 3),
                               at(17, 10), at(10, 17), at(14, 3), at(3, 14), at(10, 10)};
    bool black = true;
    for (go::Point p : moves) {
        t.click(black ? t.black : t.white, p);
        black = !black;
    }
    t.tick(9);
    t.addWatcher();
    for (OnlineWindow* w : t.seats()) {
        w->feed("CHAT\r\n\r\n20:01\r\nalpha\r\nよろしくお願いします");
        w->feed("CHAT\r\n\r\n20:01\r\nbeta\r\nお願いします");
        w->feed("CHAT\r\nguest\r\n20:02\r\ngamma\r\n右上の定石が面白いですね");
    }
}

void placePanels(TForm1& form, bool compact) {
    form.viewItem(0)->setChecked(compact);
    const QRect g = form.geometry();
    const int left = g.left() + g.width() - 278 - 200;
    form.whitePanel()->placeAt(QPoint(left, g.top() + 90));
    form.blackPanel()->placeAt(QPoint(left, g.top() + 90 + form.whitePanel()->height() + 4));
}

TEST(OnlineScreenshots, GameInProgressBothPanelLayouts) {
    OnlineTable t;
    playSome(t);
    TForm1& f = *t.black.form;
    placePanels(f, false);
    save(composite(f, {f.whitePanel(), f.blackPanel()}), "game-full-panels");
    placePanels(f, true);
    save(composite(f, {f.whitePanel(), f.blackPanel()}), "game-compact-panels");
    TForm1& w = *t.watcher->form;
    placePanels(w, false);
    save(composite(w, {w.whitePanel(), w.blackPanel()}), "watching");
    EXPECT_TRUE(t.black.chatText().contains("gamma*>右上の定石が面白いですね"));
}

TEST(OnlineScreenshots, YesNoAndDisconnectionWindows) {
    OnlineTable t;
    playSome(t);
    ASSERT_TRUE(t.white.command(Command::Undo));
    t.pump();
    ASSERT_TRUE(t.black.questionShown());
    save(t.black.form->yesNoWindow()->grab().toImage(), "yes-no-window");
    save(t.white.form->grab().toImage(), "asking-busy-panel");
    t.black.answer(false);
    t.pump();

    t.white.feed("ERR");
    ASSERT_TRUE(t.white.form->disconnectionWindow()->isVisible());
    save(t.white.form->disconnectionWindow()->grab().toImage(), "disconnection-window");
}

TEST(OnlineScreenshots, CountedResult) {
    OnlineTable t(kHeader9, QSize(1000, 700));
    for (int y = 1; y <= 9; ++y) {
        t.click(t.black, at(4, y));
        t.click(t.white, at(6, y));
    }
    t.click(t.black, at(8, 2));  // a Black stone left dead in White's area
    ASSERT_TRUE(t.white.command(Command::Dame));
    t.pump();
    t.black.answer(true);
    t.pump();
    t.click(t.white, at(5, 5));
    ASSERT_TRUE(t.white.command(Command::EndStep));
    t.pump();
    t.black.answer(true);
    t.pump();
    t.click(t.white, at(8, 2));  // marks the dead stone
    ASSERT_TRUE(t.white.command(Command::Count));
    t.white.answer(true);
    t.pump();
    t.black.answer(true);
    t.pump();
    TForm1& f = *t.black.form;
    placePanels(f, false);
    save(composite(f, {f.whitePanel(), f.blackPanel()}), "counted");
    EXPECT_TRUE(t.black.chatText().contains("結果、白の"));
}

// A newcomer (a guest of the same self-assessed rank, who challenged and so
// plays White) against the computer member "GNU碁" on 9 lines, as the lobby
// sets such a game up. The moves are a game GNU Go chose for both sides at the
// computer member's quick level (gnugo --level 1 --seed 7), Black first.
TEST(OnlineScreenshots, NewcomerAgainstTheComputerMember) {
    const std::string header =
        ";FF[4]PB[GNU碁]PW[しんじん]BR[10k]WR[10k]BO[60]WO[60]OB[5]OW[5]HA[0]AP[しんじん vs GNU碁]SZ[9]KM[5.5]"
        "BL[1200]WL[1200]TM[1200]";
    OnlineTable t(header, QSize(1300, 720));
    const go::Point moves[] = {at(7, 4), at(3, 3), at(5, 3), at(7, 7), at(3, 6), at(4, 4), at(5, 7),
                               at(8, 5), at(8, 4), at(4, 2), at(8, 6), at(8, 7), at(7, 5), at(6, 2),
                               at(8, 2), at(6, 8), at(5, 8), at(2, 5), at(2, 6), at(6, 6), at(6, 7),
                               at(7, 9), at(7, 6), at(8, 8), at(5, 4), at(1, 6)};
    bool black = true;
    for (go::Point p : moves) {
        t.click(black ? t.black : t.white, p);
        black = !black;
    }
    t.tick(7);
    OnlineWindow& newcomer = t.white;
    newcomer.feed("CHAT\r\n\r\n10:02\r\nGNU碁\r\nよろしくお願いします。");
    newcomer.feed("CHAT\r\n\r\n10:02\r\nしんじん\r\nよろしくお願いします！");
    TForm1& f = *newcomer.form;
    placePanels(f, false);
    save(composite(f, {f.whitePanel(), f.blackPanel()}), "computer-member");

    // Every stone of the game stands on the newcomer's board, the computer
    // member's greeting is in its chat, and it is the computer member's turn.
    EXPECT_EQ(newcomer.game().moves().lastIndex(), static_cast<int>(std::size(moves)));
    for (std::size_t i = 0; i < std::size(moves); ++i)
        EXPECT_EQ(newcomer.game().board().stoneAt(moves[i]), i % 2 == 0 ? go::Colour::Black : go::Colour::White)
            << i;
    EXPECT_EQ(newcomer.game().turn(), go::Colour::Black);
    EXPECT_TRUE(newcomer.chatText().contains("GNU碁"));
    EXPECT_TRUE(newcomer.chatText().contains("よろしくお願いします。"));
}

}  // namespace
}  // namespace goui::testing
