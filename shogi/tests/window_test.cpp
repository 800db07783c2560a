// The window driven as a user drives it: moves with the mouse, the promotion
// question, drops, navigation, new games, settings and the exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "shogi/Msg1.h"
#include "shogi/Msg2.h"
#include "shogi/engine/repetition.h"
#include "shogi/tests/ui_support.h"

namespace darido::testing {
namespace {

using shogi::kindOf;
using shogi::sideOf;

// A drag 7七→7六 makes move 1. The pawn stands on 7六 and 7七 is empty. The list holds the start row
// plus one move, and row 1 is selected. Status field 4 names the side to move and field 2 the move
// number.
TEST(WindowMouse, DragMovesThePawnAndWritesTheMoveList) {
    ProgramFolder folder;
    auto form = openForm(folder);
    drag(*form, cellOf(*form, 7, 7), cellOf(*form, 7, 6));
    ASSERT_EQ(form->game().currentMove(), 1);
    EXPECT_EQ(pieceAt(*form, 7, 6), shogi::kPawn);
    EXPECT_EQ(pieceAt(*form, 7, 7), 0);
    ASSERT_EQ(form->moveList()->count(), 2);
    EXPECT_TRUE(form->moveList()->item(1)->text().contains(QStringLiteral("▲７六歩")));
    EXPECT_EQ(form->moveList()->currentRow(), 1);
    EXPECT_EQ(form->statusText(4), QStringLiteral("後手の手番です。"));
    EXPECT_EQ(form->statusText(2), QStringLiteral("1手目"));
}

// The pixels of the board view where the board picture lies, against that picture.
int boardPixelsDiffering(BoardView& view) {
    const QImage shot = view.grab().toImage();
    const pictures::Image24& picture = view.renderer().shown();
    if (picture.isNull() || shot.width() < picture.width() || shot.height() < picture.height()) return -1;
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const pictures::Rgb p = picture.pixel(x, y);
            if (shot.pixel(x, y) != qRgb(p.r, p.g, p.b)) ++differing;
        }
    return differing;
}

TEST(WindowMouse, TheBoardViewShowsExactlyTheBoardPicture) {
    // menuchk4=0 is the mark written when the coordinates command is switched off (see the menu
    // mark test below), so the board starts without coordinate labels.
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=0\n[shougigame]\nmenuchk4=0\n"));
    auto form = openForm(folder);
    BoardView& view = *form->boardView();
    EXPECT_EQ(boardPixelsDiffering(view), 0) << "after the layout";
    drag(*form, cellOf(*form, 7, 7), cellOf(*form, 7, 6));
    ASSERT_EQ(form->game().currentMove(), 1);
    EXPECT_EQ(boardPixelsDiffering(view), 0) << "after a move";
    // The resize makes a new layout. processEvents lets it run before the pixels are compared.
    form->resize(700, 520);
    QApplication::processEvents();
    EXPECT_EQ(boardPixelsDiffering(view), 0) << "after a resize";
}

// The first click only selects the piece. The second click, on the target cell, makes the move
// 2七→2六.
TEST(WindowMouse, ClickOnThePieceThenOnTheTargetMakesTheMove) {
    ProgramFolder folder;
    auto form = openForm(folder);
    click(*form, cellOf(*form, 2, 7));
    EXPECT_EQ(form->game().currentMove(), 0) << "the first click only selects";
    click(*form, cellOf(*form, 2, 6));
    ASSERT_EQ(form->game().currentMove(), 1);
    EXPECT_EQ(pieceAt(*form, 2, 6), shogi::kPawn);
}

// Each refused drag must leave the game at move 0 and no overlay on the renderer.
TEST(WindowMouse, RefusedTargetsAndTheWrongSideLeaveThePositionAlone) {
    ProgramFolder folder;
    auto form = openForm(folder);
    struct Case {
        int fromFile, fromRank, toFile, toRank;
        const char* why;
    } cases[] = {
        {7, 7, 7, 5, "a pawn moves one step"},
        {3, 3, 3, 4, "the second seat does not move first"},
        {8, 8, 7, 7, "no move onto an own piece"},
        {5, 5, 5, 4, "an empty cell picks nothing up"},
    };
    for (const Case& c : cases) {
        drag(*form, cellOf(*form, c.fromFile, c.fromRank), cellOf(*form, c.toFile, c.toRank));
        EXPECT_EQ(form->game().currentMove(), 0) << c.why;
        EXPECT_EQ(form->boardView()->renderer().overlayActive(), false) << c.why;
    }
    // One row: the start line alone, so no refused drag reached the list.
    EXPECT_EQ(form->moveList()->count(), 1);
}

TEST(WindowMouse, RightButtonDoesNothing) {
    ProgramFolder folder;
    auto form = openForm(folder);
    QWidget* w = form->boardView();
    // A right button press on 7七 and release on 7六 must not move the pawn.
    QTest::mousePress(w, Qt::RightButton, {}, cellOf(*form, 7, 7));
    QTest::mouseRelease(w, Qt::RightButton, {}, cellOf(*form, 7, 6));
    EXPECT_EQ(form->game().currentMove(), 0);
}

// promotion.kif: twelve moves; Black to move with a rook on 2四, a pawn on 8二
// in front of White's knight and one pawn in hand.
class PromotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = openForm(folder);
        // Every promotion test starts at move 12 of promotion.kif, with Black to move.
        ASSERT_TRUE(form->loadRecordFile(dataFile("promotion.kif")));
        ASSERT_EQ(form->game().currentMove(), 12);
    }
    ProgramFolder folder;
    std::unique_ptr<TSGForm> form;
};

// Runs once per answer. Each run drags the rook 2四→2三 into the zone, and the question must hold
// the move back until it is answered. Yes gives a dragon and a line ending in 成; no keeps a rook
// and the line ends in 不成.
TEST_F(PromotionTest, EnteringTheZoneAsksAndTheAnswerDecides) {
    struct Case {
        bool yes;
        int kind;
        const char* ending;
    } cases[] = {{true, shogi::kDragon, "成"}, {false, shogi::kRook, "不成"}};
    for (const Case& c : cases) {
        // Goes back to move 12 before each run. The second run's move 13 replaces the move made by
        // the first.
        form->goToLine(12);
        drag(*form, cellOf(*form, 2, 4), cellOf(*form, 2, 3));
        TfrmMsg2* question = form->confirmWindow();
        ASSERT_TRUE(question->isVisible());
        EXPECT_EQ(question->windowTitle(), QStringLiteral("成確認"));
        EXPECT_EQ(question->text(), QStringLiteral("成ますか？"));
        EXPECT_TRUE(form->queryPending());
        EXPECT_EQ(form->game().currentMove(), 12) << "the move waits for the answer";
        // Nothing can be picked up while the question is open.
        drag(*form, cellOf(*form, 8, 2), cellOf(*form, 8, 1));
        EXPECT_EQ(form->game().currentMove(), 12);
        QTest::mouseClick(c.yes ? question->yesButton() : question->noButton(), Qt::LeftButton);
        ASSERT_EQ(form->game().currentMove(), 13);
        EXPECT_EQ(kindOf(pieceAt(*form, 2, 3)), c.kind);
        EXPECT_TRUE(form->moveList()->item(13)->text().endsWith(QString::fromUtf8(c.ending)))
            << form->moveList()->item(13)->text().toStdString();
        EXPECT_FALSE(form->queryPending());
    }
}

TEST_F(PromotionTest, PawnToTheLastRankPromotesWithoutAsking) {
    // 8二→8一 reaches the last rank, where the pawn is promoted to a tokin without a question. It
    // takes White's knight, which goes into seat 0's hand.
    drag(*form, cellOf(*form, 8, 2), cellOf(*form, 8, 1));
    EXPECT_FALSE(form->confirmWindow()->isVisible());
    ASSERT_EQ(form->game().currentMove(), 13);
    EXPECT_EQ(kindOf(pieceAt(*form, 8, 1)), shogi::kTokin);
    EXPECT_EQ(form->game().position().hand(0).count(shogi::kKnight), 1) << "the knight was taken";
}

TEST_F(PromotionTest, APawnFromTheStandIsDropped) {
    const shogi::Hand before = form->game().position().hand(0);
    ASSERT_EQ(before.count(shogi::kPawn), 1);
    // standEntryCentre returns (−1,−1) when the stand holds no such piece, so a non-negative x
    // shows the pawn is drawn on the stand.
    const QPoint stand = form->boardView()->standEntryCentre(0, shogi::kPawn);
    ASSERT_GE(stand.x(), 0);
    // A file with an own pawn refuses the drop; file 2 has none.
    drag(*form, stand, cellOf(*form, 5, 5));
    EXPECT_EQ(form->game().currentMove(), 12);
    drag(*form, stand, cellOf(*form, 2, 5));
    ASSERT_EQ(form->game().currentMove(), 13);
    EXPECT_EQ(pieceAt(*form, 2, 5), shogi::kPawn);
    EXPECT_EQ(form->game().position().hand(0).count(shogi::kPawn), 0);
    // With the last pawn dropped, its stand entry is gone, so the stand was redrawn from the new
    // hand.
    EXPECT_EQ(form->boardView()->standEntryCentre(0, shogi::kPawn), QPoint(-1, -1)) << "the stand is redrawn";
}

TEST_F(PromotionTest, AStandPieceClickedTwiceIsDroppedByTheSecondClick) {
    const QPoint stand = form->boardView()->standEntryCentre(0, shogi::kPawn);
    // Clicking the stand only selects the pawn. The click on 2五 then drops it.
    click(*form, stand);
    EXPECT_EQ(form->game().currentMove(), 12);
    click(*form, cellOf(*form, 2, 5));
    ASSERT_EQ(form->game().currentMove(), 13);
    EXPECT_EQ(pieceAt(*form, 2, 5), shogi::kPawn);
}

// midgame.kif: ten moves of an even game with bishops and a pawn in hand.
TEST(WindowNavigation, StepsSlideAndEndOnTheSamePositionsAsJumps) {
    ProgramFolder folder;
    auto form = openForm(folder);
    ASSERT_TRUE(form->loadRecordFile(dataFile("midgame.kif")));
    ASSERT_EQ(form->game().currentMove(), 10);
    // expected[k] is the position after k moves. It is taken from a game sent to move k with goTo,
    // and serves as the reference for the stepped positions.
    std::vector<shogi::Snapshot> expected;
    for (int k = 0; k <= 10; ++k) {
        shogi::Game g = form->game();
        g.goTo(k);
        expected.push_back(shogi::snapshotOf(g.position()));
    }
    struct Step {
        void (TSGForm::*command)(int);
        int count;
        int after;
    } steps[] = {{&TSGForm::stepBackward, 1, 9}, {&TSGForm::stepBackward, 5, 4}, {&TSGForm::stepForward, 1, 5},
                 {&TSGForm::stepForward, 5, 10}, {&TSGForm::stepForward, 1, 10}, {&TSGForm::stepBackward, 5, 5},
                 {&TSGForm::stepBackward, 5, 0},  {&TSGForm::stepBackward, 1, 0}};
    for (const Step& s : steps) {
        const int before = form->game().currentMove();
        ((*form).*(s.command))(s.count);
        // A step that cannot move, at either end, starts no slide. The slide checks apply only
        // when the move number will change.
        if (before != s.after) {
            // The piece slides first; the position changes when it arrives.
            EXPECT_TRUE(form->animating());
            EXPECT_TRUE(form->boardView()->renderer().overlayActive());
            EXPECT_EQ(form->game().currentMove(), before);
        }
        ASSERT_TRUE(waitForAnimation(*form));
        // After waitForAnimation, qWaitFor waits up to 10000 ms for both the target move and a
        // stopped animation before the position is compared.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->game().currentMove() == s.after && !form->animating(); }, 10000))
            << "stopped at " << form->game().currentMove() << " instead of " << s.after;
        ASSERT_EQ(form->game().currentMove(), s.after);
        EXPECT_EQ(shogi::snapshotOf(form->game().position()), expected[s.after]) << "after move " << s.after;
        // The list row follows the move, because row 0 is the start line.
        EXPECT_EQ(form->moveList()->currentRow(), s.after);
        EXPECT_TRUE(form->game().consistent());
    }
    // Jumps: 最後, a click on a list line, 最初.
    form->toLast();
    EXPECT_EQ(shogi::snapshotOf(form->game().position()), expected[10]);
    QListWidget* list = form->moveList();
    // A click on row 3 goes to move 3, where White is to move.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(form->game().currentMove(), 3);
    EXPECT_EQ(shogi::snapshotOf(form->game().position()), expected[3]);
    EXPECT_EQ(form->statusText(2), QStringLiteral("3手目"));
    EXPECT_EQ(form->statusText(4), QStringLiteral("後手の手番です。"));
    form->toFirst();
    EXPECT_EQ(shogi::snapshotOf(form->game().position()), expected[0]);
    // At the start position the move field is empty.
    EXPECT_EQ(form->statusText(2), QString());
}

// Playing 2七→2六 at move 4 cuts the record to five moves, with six list rows. returnToFile loads
// the file's ten moves again and stops at move 4, where the branch began.
TEST(WindowNavigation, AMoveAfterSteppingBackCutsTheRestAndReturnFindsTheFileAgain) {
    ProgramFolder folder;
    auto form = openForm(folder);
    ASSERT_TRUE(form->loadRecordFile(dataFile("midgame.kif")));
    EXPECT_TRUE(form->action(Command::kReturn)->isVisible());
    form->goToLine(4);
    // Black plays something else as move 5.
    drag(*form, cellOf(*form, 2, 7), cellOf(*form, 2, 6));
    ASSERT_EQ(form->game().record().size(), 5);
    EXPECT_EQ(form->moveList()->count(), 6);
    form->returnToFile();
    EXPECT_EQ(form->game().record().size(), 10) << "the file's moves are back";
    EXPECT_EQ(form->game().currentMove(), 4) << "at the branch point";
    EXPECT_EQ(form->moveList()->currentRow(), 4);
}

TEST(WindowGame, NewGameWithTwoPieceHandicapLetsTheUpperSideStart) {
    ProgramFolder folder;
    auto form = openForm(folder);
    drag(*form, cellOf(*form, 7, 7), cellOf(*form, 7, 6));
    form->action(Command::kNew)->trigger();
    auto* dialog = form->findChild<TfrmNew*>();
    ASSERT_NE(dialog, nullptr);
    // The dialog offers seven handicaps, and 飛香落ち is not among them.
    ASSERT_EQ(dialog->handicapList()->count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_NE(dialog->handicapList()->itemText(i), QStringLiteral("飛香落ち"));
    dialog->handicapList()->setCurrentIndex(dialog->handicapList()->findText(QStringLiteral("二枚落ち")));
    // Choosing 二枚落ち relabels the players 下手 and 上手.
    EXPECT_EQ(dialog->blackLabel()->text(), QStringLiteral("下手"));
    EXPECT_EQ(dialog->whiteLabel()->text(), QStringLiteral("上手"));
    dialog->blackEdit()->setText(QStringLiteral("下手一郎"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // The unsaved pawn move makes OK raise the save question. 破棄 lets the new game go ahead.
    ASSERT_TRUE(answerSaveQuestion("discardAnswer")) << "the pawn move was not saved";
    // 二枚落ち is stored as 5, an index into the full table of eight, not its row in the seven-entry
    // list.
    EXPECT_EQ(form->game().setup().handicap, 5);
    EXPECT_EQ(form->game().setup().blackName, "下手一郎");
    EXPECT_EQ(form->moveList()->count(), 1);
    EXPECT_EQ(form->moveList()->item(0)->text(), QStringLiteral(" == 開始局面 == "));
    EXPECT_EQ(form->statusText(4), QStringLiteral("上手の手番です。"));
    EXPECT_EQ(pieceAt(*form, 8, 2), 0) << "no rook";
    EXPECT_EQ(pieceAt(*form, 2, 2), 0) << "no bishop";
    // The upper side (top) moves first: a black pawn does not move.
    drag(*form, cellOf(*form, 7, 7), cellOf(*form, 7, 6));
    EXPECT_EQ(form->game().currentMove(), 0);
    drag(*form, cellOf(*form, 5, 1), cellOf(*form, 5, 2));
    EXPECT_EQ(form->game().currentMove(), 1);
}

TEST(WindowSettings, TheHandicapOfTheSettingsFileSetsUpTheBoard) {
    // teaiwari=2 sets up 角落ち: White's bishop on 2二 is gone, the rook remains, the upper side moves
    // first, and name_Black becomes the Black name.
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=0\n[shougigame]\nteaiwari=2\nname_Black=甲\n"));
    auto form = openForm(folder);
    EXPECT_EQ(pieceAt(*form, 2, 2), 0) << "角落ち";
    EXPECT_EQ(kindOf(pieceAt(*form, 8, 2)), shogi::kRook);
    EXPECT_EQ(form->statusText(4), QStringLiteral("上手の手番です。"));
    EXPECT_EQ(form->game().setup().blackName, "甲");
}

// Menu marks are written when the form is destroyed at the closing brace. Switching off
// coordinates and icon captions writes menuchk4=0 and menuchk3=0. The next form reads them back:
// coordinates unchecked and an icon-only tool bar.
TEST(WindowSettings, MenuMarksAreWrittenAtExitUnlessTheFileIsReadOnly) {
    ProgramFolder folder;
    {
        auto form = openForm(folder);
        // With no mark in the settings file, coordinates start on.
        EXPECT_TRUE(form->action(Command::kCoordinates)->isChecked())
            << "the labels show where the settings file says nothing";
        EXPECT_TRUE(form->boardView()->showCoordinates());
        form->action(Command::kCoordinates)->trigger();
        form->action(Command::kIconCaptions)->trigger();
    }
    const QString text = folder.settingsText();
    EXPECT_TRUE(text.contains(QStringLiteral("menuchk4=0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("menuchk3=0"))) << text.toStdString();
    {
        auto form = openForm(folder);
        EXPECT_FALSE(form->action(Command::kCoordinates)->isChecked()) << "the user's choice is kept";
        EXPECT_EQ(form->toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        form->action(Command::kCoordinates)->trigger();
        // The file is made read-only before the form is destroyed, so switching coordinates back
        // on must not be written.
        std::filesystem::permissions(folder.settingsFile().toStdString(), std::filesystem::perms::owner_read,
                                     std::filesystem::perm_options::replace);
    }
    EXPECT_TRUE(folder.settingsText().contains(QStringLiteral("menuchk4=0"))) << "a read-only file stays as it was";
    // Write access is restored for the owner.
    std::filesystem::permissions(folder.settingsFile().toStdString(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

// With the settings file read-only, applySettings returns false, shows readOnlyMessage and keeps
// handicap 0. Once the file is writable again, it returns true, writes teaiwari=5 and
// name_Black=乙, and sets handicap 5.
TEST(WindowSettings, UpdateRefusesAReadOnlyFileAndStoresOtherwise) {
    ProgramFolder folder;
    auto form = openForm(folder);
    MenteChoice choice;
    choice.handicap = 5;
    choice.blackName = QStringLiteral("乙");
    choice.whiteName = QStringLiteral("丙");
    choice.imgMoku = QStringLiteral("Img\\moku.jpg");
    choice.imgOki = QStringLiteral("Img\\bandai.jpg");
    choice.imgBack = QStringLiteral("Img\\tatami.jpg");
    std::filesystem::permissions(folder.settingsFile().toStdString(), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    EXPECT_FALSE(form->applySettings(choice));
    auto* box = form->findChild<QMessageBox*>(QStringLiteral("readOnlyMessage"));
    ASSERT_NE(box, nullptr);
    // The expected text uses \r\n as its line break.
    EXPECT_EQ(box->text(), QStringLiteral("「darido.ini」のファイル属性が「書込み不可」になっているため\r\n書込みができません"));
    EXPECT_EQ(form->game().setup().handicap, 0);
    std::filesystem::permissions(folder.settingsFile().toStdString(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    EXPECT_TRUE(form->applySettings(choice));
    const QString text = folder.settingsText();
    EXPECT_TRUE(text.contains(QStringLiteral("teaiwari=5"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("name_Black=乙")));
    EXPECT_EQ(form->game().setup().handicap, 5);
}

// Choosing a handicap relabels the players: 下手/上手 for the handicaps checked, 先手/後手 for 平手.
// Updating with 二枚落ち stores 5 in the game and in the file, and removes White's rook and bishop.
TEST(WindowSettings, TheSettingsWindowRelabelsAndStoresTheFullTableIndex) {
    ProgramFolder folder;
    auto form = openForm(folder);
    form->action(Command::kSettings)->trigger();
    auto* dialog = form->findChild<TfrmMente*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("設定"));
    QComboBox* list = dialog->handicapList();
    ASSERT_EQ(list->count(), 7);
    struct Case {
        const char* name;
        const char* black;
        const char* white;
    } cases[] = {{"二枚落ち", "下手", "上手"}, {"平手", "先手", "後手"}, {"六枚落ち", "下手", "上手"}};
    for (const Case& c : cases) {
        list->setCurrentIndex(list->findText(QString::fromUtf8(c.name)));
        EXPECT_EQ(dialog->blackLabel()->text(), QString::fromUtf8(c.black)) << c.name;
        EXPECT_EQ(dialog->whiteLabel()->text(), QString::fromUtf8(c.white)) << c.name;
    }
    list->setCurrentIndex(list->findText(QStringLiteral("二枚落ち")));
    QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
    EXPECT_EQ(form->game().setup().handicap, 5) << "index in the table of eight";
    EXPECT_TRUE(folder.settingsText().contains(QStringLiteral("teaiwari=5")));
    EXPECT_EQ(pieceAt(*form, 2, 2), 0);
    EXPECT_EQ(pieceAt(*form, 8, 2), 0);
}

// windowmax=0 shows the diagnostic pane and its toggle, and windowmax=1 hides both.
TEST(WindowSettings, DiagnosticPaneOnlyWithoutWindowMax) {
    struct Case {
        const char* ini;
        bool visible;
    } cases[] = {{"[wind]\nwindowmax=0\n", true}, {"[wind]\nwindowmax=1\n", false}};
    for (const Case& c : cases) {
        ProgramFolder folder(QString::fromUtf8(c.ini));
        auto form = openForm(folder);
        EXPECT_EQ(form->diagnosticMemo()->isVisible(), c.visible) << c.ini;
        EXPECT_EQ(form->diagnosticToggle()->isVisible(), c.visible) << c.ini;
    }
}

// With windowmax=1 the pane is still made, on the first received text, and each text becomes one
// line: "HELLO" and "AGAIN" give "HELLO\nAGAIN". The pane is made once and stays hidden, as do the
// four buttons beside it.
TEST(WindowSettings, AMaximisedWindowsDiagnosticPaneStillTakesTheReceivedTexts) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=1\n"));
    auto form = openForm(folder);
    form->HDDEClient1Recv(QByteArrayLiteral("HELLO"));
    form->HDDEClient1Recv(QByteArrayLiteral("AGAIN"));
    QPlainTextEdit* memo = form->diagnosticMemo();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("HELLO\nAGAIN"));
    EXPECT_EQ(form->diagnosticMemo(), memo) << "made once";
    EXPECT_FALSE(memo->isVisible());
    EXPECT_FALSE(form->diagnosticToggle()->isVisible());
    // In the toggle's column, toggled off with its test buttons.
    EXPECT_EQ(memo->parentWidget(), form->diagnosticToggle()->parentWidget());
    EXPECT_TRUE(memo->isHidden());
    const auto buttons = memo->parentWidget()->findChildren<QPushButton*>();
    EXPECT_EQ(buttons.size(), 4);
    for (QPushButton* b : buttons) EXPECT_TRUE(b->isHidden()) << b->text().toStdString();
}

TEST(WindowSettings, RecordModePanelPlacesAreSavedWhetherOrNotThePanelsWereMade) {
    // Record mode never shows the player panels, but the window places them
    // and saves their places at the exit: panels made before the window
    // shows, made later, or never made end the same.
    const char* inis[] = {
        "[wind]\nwindowmax=0\n",
        "[wind]\nwindowmax=0\n[shougigame]\nmenuchk0=1\n",
        "[wind]\nwindowmax=0\n[shougigame]\nBPanelLeft=-40\nBPanelTop=30\nWPanelLeft=99999\nWPanelTop=99999\n",
    };
    for (const char* ini : inis) {
        // compact is true only for the ini with menuchk0=1. ChangeFLG of the panels must equal it.
        const bool compact = QString::fromUtf8(ini).contains(QStringLiteral("menuchk0=1"));
        // Three folders with the same ini: one form makes the panels before it shows, one after,
        // and one never.
        ProgramFolder before(QString::fromUtf8(ini));
        ProgramFolder later(QString::fromUtf8(ini));
        ProgramFolder never(QString::fromUtf8(ini));
        QPoint black, white;
        {
            FormOptions options;
            options.programFolder = before.path();
            TSGForm form(options);
            // The first blackPanel() call makes the panel before showWindow.
            form.blackPanel();
            form.showWindow();
            // The places of the before case are the expected places for the later case, whatever
            // places the window settles on for the odd values of the third ini.
            black = form.blackPanel()->savedPosition();
            white = form.whitePanel()->savedPosition();
            EXPECT_EQ(form.blackPanel()->ChangeFLG(), compact) << ini;
        }
        {
            auto form = openForm(later);
            EXPECT_EQ(form->blackPanel()->savedPosition(), black) << ini;
            EXPECT_EQ(form->whitePanel()->savedPosition(), white) << ini;
            EXPECT_TRUE(form->blackPanel()->hasSavedPosition()) << ini;
            EXPECT_FALSE(form->blackPanel()->isVisible()) << ini;
            EXPECT_EQ(form->blackPanel()->ChangeFLG(), compact) << ini;
            EXPECT_EQ(form->whitePanel()->ChangeFLG(), compact) << ini;
        }
        { auto form = openForm(never); }
        const QString text = never.settingsText();
        EXPECT_EQ(text, before.settingsText()) << ini;
        EXPECT_EQ(text, later.settingsText()) << ini;
        EXPECT_TRUE(text.contains(QStringLiteral("BPanelLeft=%1").arg(black.x()))) << ini;
        EXPECT_TRUE(text.contains(QStringLiteral("BPanelTop=%1").arg(black.y()))) << ini;
        EXPECT_TRUE(text.contains(QStringLiteral("WPanelLeft=%1").arg(white.x()))) << ini;
        EXPECT_TRUE(text.contains(QStringLiteral("WPanelTop=%1").arg(white.y()))) << ini;
    }
}

TEST(WindowGame, CapturingTheKingEndsTheGameWithoutRecordingTheMove) {
    ProgramFolder folder(QStringLiteral("[wind]\nwindowmax=0\n[shougigame]\nname_Black=甲\n"));
    auto form = openForm(folder);
    // The White king walks onto the Black bishop's open diagonal.
    const int moves[][4] = {{7, 7, 7, 6}, {3, 3, 3, 4}, {2, 7, 2, 6}, {5, 1, 4, 2}, {2, 6, 2, 5}, {4, 2, 3, 3}};
    for (const auto& m : moves) drag(*form, cellOf(*form, m[0], m[1]), cellOf(*form, m[2], m[3]));
    ASSERT_EQ(form->game().currentMove(), 6);
    // The bishop 8八→3三 takes the king.
    drag(*form, cellOf(*form, 8, 8), cellOf(*form, 3, 3));
    // The bishop enters the zone, so the promotion question comes first.
    ASSERT_TRUE(form->confirmWindow()->isVisible());
    QTest::mouseClick(form->confirmWindow()->noButton(), Qt::LeftButton);
    // 不成 ends the game. The capture is not recorded: the game stays at move 6 with seven list
    // rows, the king stays on 3三, and the information window names the winner with the Black name.
    EXPECT_TRUE(form->game().gameOver());
    EXPECT_EQ(form->game().currentMove(), 6) << "the capture is not recorded";
    EXPECT_EQ(form->moveList()->count(), 7);
    EXPECT_EQ(kindOf(pieceAt(*form, 3, 3)), shogi::kKingOu) << "the board keeps the position before the move";
    ASSERT_TRUE(form->infoWindow()->isVisible());
    EXPECT_EQ(form->infoWindow()->text(), QStringLiteral("先手(甲)の勝ち"));
    // No piece moves until a step back.
    drag(*form, cellOf(*form, 1, 7), cellOf(*form, 1, 6));
    EXPECT_EQ(form->game().currentMove(), 6);
    form->stepBackward(1);
    ASSERT_TRUE(waitForAnimation(*form));
    EXPECT_FALSE(form->game().gameOver());
    EXPECT_EQ(form->game().currentMove(), 5);
}

}  // namespace
}  // namespace darido::testing
