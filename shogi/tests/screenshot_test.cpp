// Screenshots of the window for people to look at: an even game in the middle
// with pieces in hand, a handicap start with coordinates, the board turned for
// the second seat, and a piece lifted with its destinations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include "shogi/tests/ui_support.h"

namespace darido::testing {
namespace {

void save(TSGForm& form, const QString& name) {
    QApplication::processEvents();
    const QPixmap shot = form.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(outputFile(name)));
}

TEST(Screenshots, MidGameWithPiecesInHand) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=1\n[shougigame]\nmenuchk4=1\n"));
    auto form = openForm(folder, {1000, 700});
    ASSERT_TRUE(form->loadRecordFile(dataFile("midgame.kif")));
    save(*form, QStringLiteral("darido-midgame.png"));
}

TEST(Screenshots, HandicapStart) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=1\n[shougigame]\nteaiwari=6\nmenuchk4=1\nname_Black=下手\n"));
    auto form = openForm(folder, {1000, 700});
    save(*form, QStringLiteral("darido-handicap.png"));
}

TEST(Screenshots, FlippedBoard) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=1\n[shougigame]\nmenuchk4=1\n"));
    auto form = openForm(folder, {1000, 700});
    shogi::GameSetup setup;
    setup.flip = true;
    setup.firstMover = 1;
    form->setUpGame(setup);
    // The second seat sits at the bottom: its pawn 3三 is on the lower side.
    drag(*form, cellOf(*form, 7, 3), cellOf(*form, 7, 4));
    save(*form, QStringLiteral("darido-flipped.png"));
}

TEST(Screenshots, LiftedPieceWithDestinations) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=1\n"));
    auto form = openForm(folder, {1000, 700});
    ASSERT_TRUE(form->loadRecordFile(dataFile("midgame.kif")));
    click(*form, cellOf(*form, 2, 8));  // selected: the rook waits for its target
    save(*form, QStringLiteral("darido-selected.png"));
}

TEST(Screenshots, PieceUnderThePointer) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=1\n"));
    auto form = openForm(folder, {1000, 700});
    ASSERT_TRUE(form->loadRecordFile(dataFile("midgame.kif")));
    // The silver half way to 3八: the cell under the pointer is framed in red.
    QWidget* board = form->boardView();
    const QPoint from = cellOf(*form, 3, 9);
    const QPoint over = cellOf(*form, 3, 8) + QPoint(12, 8);
    QTest::mousePress(board, Qt::LeftButton, {}, from);
    QTest::mouseMove(board, (from + over) / 2);
    QTest::mouseMove(board, over);
    EXPECT_TRUE(form->boardView()->renderer().overlayActive());
    save(*form, QStringLiteral("darido-dragging.png"));
    QTest::mouseRelease(board, Qt::LeftButton, {}, over);
    EXPECT_EQ(form->game().currentMove(), 11);
}

}  // namespace
}  // namespace darido::testing
