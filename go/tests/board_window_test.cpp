// The board of the Go window driven through its widgets: clicks play and
// capture, refused clicks answer with the message window, the pass button,
// the right button and the navigation buttons, the painted cells, the layout.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>

#include "go/boardpaint.h"
#include "go/tests/go_ui_test_util.h"
#include "shared/ui/sound.h"

namespace goui::testing {
namespace {

using go::Colour;
using go::Point;

// Each test works on its own copy of the program folder with goban set to 9, so every window below
// opens on a 9-line board.
class BoardWindow : public ::testing::Test {
protected:
    void SetUp() override { folder.set("igogame", "goban", "9"); }
    ProgramFolder folder;
};

// Black surrounds a White stone at (2,2) and takes it at (3,2): the White
// stone's point is now the forbidden (ko) point, and (1,1) would be suicide.
void playKoShape(Window& w) {
    // Moves alternate from Black, so the Black move at (9,9) lets White play (2,2) next; Black's
    // (3,2) then takes the last liberty of (2,2), leaving (3,2) itself with (2,2) as its only
    // liberty.
    for (Point p : {Point{2, 1}, Point{3, 1}, Point{1, 2}, Point{4, 2}, Point{2, 3}, Point{3, 3}, Point{9, 9},
                    Point{2, 2}, Point{3, 2}})
        w.click(p);
}

TEST_F(BoardWindow, ClicksPlayStonesInTurnAndCapture) {
    Window w(folder);
    ASSERT_EQ(w.game().board().lines(), 9);
    QSignalSpy beeps(w.form->sounds(), &ui::SoundPlayer::beeped);
    QSignalSpy played(w.form->sounds(), &ui::SoundPlayer::played);

    // Status field 4 shows whose turn it is: Black before the first click, White after the nine
    // moves.
    EXPECT_EQ(w.form->statusText(4), "黒の手番です。");
    playKoShape(w);
    const go::Board& b = w.game().board();
    EXPECT_EQ(b.stoneAt({3, 2}), Colour::Black);
    EXPECT_EQ(b.stoneAt({2, 2}), Colour::None) << "the White stone was captured";
    EXPECT_EQ(b.captures(Colour::Black), 1);
    EXPECT_EQ(w.game().lastMove(), (Point{3, 2}));
    EXPECT_EQ(w.form->statusText(4), "白の手番です。");
    // Every stone sounds: the wave file, or two beeps without an audio device.
    EXPECT_EQ(played.count() + beeps.count() / 2, 9);

    // The move list view shows every move and follows the last one.
    QListWidget* kbox = w.form->moveListView();
    // Row 0 is the heading and rows 1 to 9 are the moves, so a row index equals its move number.
    ASSERT_EQ(kbox->count(), 10);
    EXPECT_EQ(kbox->item(0)->text(), "==開始対局==");
    // Move 9 is Black's stone at (3,2), written as column letter C and row 02.
    EXPECT_EQ(kbox->item(9)->text(), "  9 B   C02");
    EXPECT_EQ(kbox->currentRow(), 9);
    EXPECT_TRUE(openMessages().empty());
    EXPECT_TRUE(b.checkConsistency());
}

struct RefusedClick {
    const char* name;
    Point point;
};

class RefusedClicks : public BoardWindow, public ::testing::WithParamInterface<RefusedClick> {};

// After the ko shape White is to move; each case clicks a point White may not take and expects one
// message, one sound and an unchanged record.
TEST_P(RefusedClicks, ShowTheMessageAndChangeNothing) {
    Window w(folder);
    playKoShape(w);
    const auto before = w.viewLines();
    QSignalSpy sounds(w.form->sounds(), &ui::SoundPlayer::played);
    w.click(GetParam().point);
    // A refused click plays only the message sound, no stone sound.
    ASSERT_EQ(sounds.count(), 1);
    EXPECT_TRUE(sounds.at(0).at(0).toString().endsWith("wav/message.wav"));
    const auto messages = openMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->text(), "そこには打てません！");
    EXPECT_EQ(messages[0]->windowTitle(), "Message");
    EXPECT_TRUE(messages[0]->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(messages[0]->isModal());
    EXPECT_EQ(w.viewLines(), before);
    EXPECT_EQ(w.game().turn(), Colour::White);
    // OK closes it.
    QTest::mouseClick(messages[0]->okButton(), Qt::LeftButton);
    // Flushes deferred deletions so the closed window is gone before the list is taken again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openMessages().empty());
}

// (2,1) already holds Black, (2,2) would be White's immediate retake of the ko, and (1,1) would
// leave White without liberties.
INSTANTIATE_TEST_SUITE_P(Points, RefusedClicks,
                         ::testing::Values(RefusedClick{"occupied", {2, 1}}, RefusedClick{"ko", {2, 2}},
                                           RefusedClick{"suicide", {1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardWindow, ClicksOffThePointsAreIgnoredSilently) {
    Window w(folder);
    BoardGrid* grid = w.form->boardGrid();
    // The frame half-cells around the lines belong to no point.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(grid->width() - 2, grid->height() - 2));
    // A fresh record holds only its start entry, so size 1 means neither click added a move.
    EXPECT_EQ(w.game().moves().size(), 1);
    EXPECT_TRUE(openMessages().empty());
}

TEST_F(BoardWindow, PassChangesTheTurnAndEndsTheKoOfThePasser) {
    Window w(folder);
    playKoShape(w);
    ASSERT_TRUE(w.command(Command::Pass));
    EXPECT_EQ(w.game().turn(), Colour::Black);
    EXPECT_EQ(w.form->statusText(4), "黒の手番です。");
    // The tenth entry is White's pass, written @00.
    EXPECT_EQ(w.viewLines().back(), " 10 W   @00");
    EXPECT_EQ(w.game().lastMove(), (Point{3, 2})) << "a pass leaves the last-move marker";
    // White passed instead of taking back: Black may fill the ko.
    w.click({2, 2});
    EXPECT_TRUE(openMessages().empty());
    EXPECT_EQ(w.game().board().stoneAt({2, 2}), Colour::Black);
}

TEST_F(BoardWindow, RightButtonStepsOneMoveBack) {
    Window w(folder);
    w.click({5, 5});
    w.click({6, 6});
    // Clicked on the empty (1,1), the right button places nothing and steps back from index 2 to
    // 1, taking White's (6,6) off the board.
    w.click({1, 1}, Qt::RightButton);
    EXPECT_EQ(w.game().moves().currentIndex(), 1);
    EXPECT_EQ(w.game().board().stoneAt({6, 6}), Colour::None);
    EXPECT_EQ(w.game().turn(), Colour::White);
    EXPECT_EQ(w.form->moveListView()->currentRow(), 1);
    EXPECT_EQ(w.game().moves().size(), 3) << "stepping back keeps the later moves";
}

TEST_F(BoardWindow, NavigationButtonsMoveThroughTheRecord) {
    Window w(folder);
    // i 1 to 9 fill row 1 at x 1 to 9 and i 10 to 12 take x 1 to 3 on row 5; nothing is captured,
    // so the stone count equals the move index.
    for (int i = 1; i <= 12; ++i) w.click({1 + (i - 1) % 9, 1 + (i - 1) / 9 * 4});
    ASSERT_EQ(w.game().moves().lastIndex(), 12);
    struct Step {
        Command command;
        int index;
    };
    // Forward1 at index 12 stays at 12 and the last Back5 from 1 stops at 0, so both ends clamp.
    const Step steps[] = {{Command::First, 0},    {Command::Forward5, 5}, {Command::Forward1, 6},
                          {Command::Last, 12},    {Command::Forward1, 12}, {Command::Back5, 7},
                          {Command::Back1, 6},    {Command::Back5, 1},    {Command::Back5, 0}};
    for (const Step& s : steps) {
        ASSERT_TRUE(w.command(s.command));
        EXPECT_EQ(w.game().moves().currentIndex(), s.index);
        EXPECT_EQ(w.form->moveListView()->currentRow(), s.index);
        int stones = 0;
        for (int y = 1; y <= 9; ++y)
            for (int x = 1; x <= 9; ++x) stones += w.game().board().stoneAt({x, y}) != Colour::None;
        EXPECT_EQ(stones, s.index) << "after the step to " << s.index;
    }
    // A click on a line of the move list goes to that move.
    QListWidget* kbox = w.form->moveListView();
    // Row 4 is move 4 because row 0 is the heading.
    QTest::mouseClick(kbox->viewport(), Qt::LeftButton, Qt::NoModifier, kbox->visualItemRect(kbox->item(4)).center());
    EXPECT_EQ(w.game().moves().currentIndex(), 4);

    // Playing from an earlier position cuts the later moves.
    w.click({9, 9});
    EXPECT_EQ(w.game().moves().lastIndex(), 5);
    EXPECT_EQ(w.game().moves().branchPoint(), 5);
}

// The colour of the grid picture at the centre of a point.
pictures::Rgb centreColour(const Window& w, Point p) {
    const BoardGrid* grid = w.form->boardGrid();
    const GridGeometry& g = grid->geometry();
    return grid->gridPicture().pixel(g.cellX(p.x) + g.cellWidth / 2 - 3, g.cellY(p.y) + g.cellHeight / 2 - 3);
}

int brightness(pictures::Rgb c) { return (c.r + c.g + c.b) / 3; }

TEST_F(BoardWindow, CellsShowStonesAndGoBackToWoodWhenCaptured) {
    Window w(folder);
    w.form->boardGrid()->repaintCells();
    // The wood reference is taken at (2,2) before any stone is there.
    const int wood = brightness(centreColour(w, {2, 2}));
    playKoShape(w);
    w.form->boardGrid()->repaintCells();
    EXPECT_LT(brightness(centreColour(w, {2, 1})), 90) << "black stone";
    EXPECT_GT(brightness(centreColour(w, {3, 1})), 170) << "white stone";
    EXPECT_NEAR(brightness(centreColour(w, {2, 2})), wood, 25) << "captured: wood again";
    // The last move carries the red marker in its middle.
    const pictures::Rgb marker = centreColour(w, {3, 2});
    EXPECT_GT(marker.r, 150);
    EXPECT_LT(marker.g, 80);
}

TEST_F(BoardWindow, LayoutKeepsCellProportionsAndSurvivesATinyArea) {
    Window w(folder);
    const GridGeometry g = w.form->boardGrid()->geometry();
    ASSERT_GT(g.cellWidth, 10);
    // Cells are 700 high for every 660 wide (within the rounding of one cell).
    EXPECT_NEAR(double(g.cellHeight) / g.cellWidth, 700.0 / 660.0, 0.05);
    // The grid fits the board area in width and may pass its height by up to 20 pixels.
    const QRect area = w.form->boardArea()->rect();
    EXPECT_LE(g.gridWidth(), area.width());
    EXPECT_LE(g.gridHeight(), area.height() + 20);

    // processEvents applies the resize to 340 by 205 before layoutBoard recomputes the geometry.
    w.form->resize(340, 205);
    QCoreApplication::processEvents();
    w.form->layoutBoard();
    w.click({5, 5});  // must not crash on a degenerate board
    w.form->boardGrid()->repaint();
    SUCCEED();
}

TEST_F(BoardWindow, MessageWindowsAreTrackedUpToTheirSlots) {
    Window w(folder);
    // One more than kSlots windows are opened; all of them show, but the register holds only
    // kSlots.
    for (int i = 0; i < MessageWindows::kSlots + 1; ++i) w.form->showMessage(QString::number(i), 0);
    EXPECT_EQ(w.form->messages().openCount(), MessageWindows::kSlots);
    EXPECT_EQ(openMessages().size(), static_cast<std::size_t>(MessageWindows::kSlots + 1));
    // closeAll closes only the tracked windows; the one beyond the slots stays visible until
    // closeMessages at the end.
    w.form->closeAllMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.form->messages().openCount(), 0);
    EXPECT_EQ(openMessages().size(), 1u) << "the untracked window stays";
    closeMessages();
}

TEST_F(BoardWindow, MissingPicturesAreDrawnWithStandIns) {
    std::filesystem::remove(folder.path() / "Img" / "kuro00.bmp");
    std::filesystem::remove(folder.path() / "Img" / "GoMask.bmp");
    std::filesystem::remove(folder.path() / "Img" / "moku.jpg");
    Window w(folder);
    w.click({5, 5});
    w.form->boardGrid()->repaintCells();
    EXPECT_LT(brightness(centreColour(w, {5, 5})), 120) << "a dark disc stands in for the black stone";
    EXPECT_GT(brightness(centreColour(w, {2, 2})), 120) << "a plain wood colour stands in for the board";
}

TEST_F(BoardWindow, MemberSettingsFileIsTheEffectiveFile) {
    // An ID in the USE section makes member7.ini, set to 13 lines here, the file the window reads
    // and writes.
    folder.set("USE", "ID", "member7");
    settings::IniFile member;
    member.writeString("igogame", "goban", "13");
    member.save(folder.path() / "member7.ini");
    const QByteArray shared = folder.iniBytes();
    {
        // The block destroys the window before the files are compared, so whatever it writes up to
        // then is included.
        Window w(folder);
        EXPECT_EQ(w.game().board().lines(), 13);
        // Checking view item 2 is expected to show up as menuchk2=1 in the member file.
        w.form->viewItem(2)->setChecked(true);
    }
    EXPECT_EQ(folder.iniBytes(), shared) << "the shared file is not written";
    EXPECT_EQ(settings::IniFile::load(folder.path() / "member7.ini").readString("igogame", "menuchk2", ""), "1");
}

TEST_F(BoardWindow, MoveNumbersFollowTheHandicap) {
    // With two handicap stones (7,3) holds an unnumbered Black stone, White moves first, and
    // White's first stone is numbered 1.
    folder.set("igogame", "oki", "2");
    Window w(folder);
    ASSERT_EQ(w.game().handicap(), 2);
    EXPECT_EQ(w.game().board().stoneAt({7, 3}), Colour::Black);
    EXPECT_EQ(w.game().board().cellText({7, 3}), "");
    EXPECT_EQ(w.game().turn(), Colour::White);
    w.click({5, 5});
    EXPECT_EQ(w.game().board().cellText({5, 5}), "1");
    EXPECT_EQ(w.form->statusText(2), "置石 2");
}

}  // namespace
}  // namespace goui::testing
