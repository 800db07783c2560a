// Record files through the window: saving and loading give back the same
// game, and a file the reader refuses keeps the moves before the bad line and
// shows that line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <random>

#include "shared/text/sjis.h"
#include "shogi/tests/ui_support.h"

namespace darido::testing {
namespace {

// Collects the text of every move-list row in order, so two windows' lists can be compared as a
// whole.
QStringList listLines(const TSGForm& form) {
    QStringList out;
    for (int i = 0; i < form.moveList()->count(); ++i) out << form.moveList()->item(i)->text();
    return out;
}

// Looks the box up by object name among the form's children. Null means no reading error was
// shown, which the tests take as a clean load.
QMessageBox* kifMessage(const TSGForm& form) { return form.findChild<QMessageBox*>(QStringLiteral("kifErrorMessage")); }

TEST(WindowRecords, SaveThenLoadGivesBackTheSameGame) {
    ProgramFolder folder;
    auto form = openForm(folder);
    ASSERT_TRUE(form->loadRecordFile(dataFile("midgame.kif")));
    // Two more moves with the mouse, one of them a drop, then step back so that
    // moves beyond the position shown are saved too.
    drag(*form, cellOf(*form, 2, 7), cellOf(*form, 2, 6));
    // The drag starts from the bishop's entry on side 1's stand and drops it on 5五. With the drag
    // on 2七 before it, the loaded record plus two moves comes to twelve.
    drag(*form, form->boardView()->standEntryCentre(1, shogi::kBishop), cellOf(*form, 5, 5));
    ASSERT_EQ(form->game().record().size(), 12);
    // Stepping back to move 8 before saving checks that the file holds all twelve moves, not only
    // those up to the position shown.
    form->goToLine(8);
    const QString path = folder.file(QStringLiteral("saved.kif"));
    ASSERT_TRUE(form->saveRecordFile(path));

    // A second window on the same folder reads the file, so nothing is shared with the window that
    // wrote it.
    auto other = openForm(folder);
    ASSERT_TRUE(other->loadRecordFile(path));
    EXPECT_EQ(kifMessage(*other), nullptr);
    ASSERT_EQ(other->game().record().size(), 12);
    // Moves are looked up from 1 to size() inclusive.
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(other->game().record().at(n).move, form->game().record().at(n).move) << "move " << n;
    EXPECT_EQ(listLines(*other), listLines(*form));
    EXPECT_EQ(other->game().setup().blackName, "先手太郎");
    EXPECT_EQ(other->game().setup().whiteName, "後手花子");
    // The loaded window stands at move 12 although the saving one showed move 8, so the shown
    // position is not carried in the file.
    EXPECT_EQ(other->game().currentMove(), 12) << "a loaded record stands at its last move";

    // The file is Shift-JIS with CR LF and names itself on line 2.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("\r\n"));
    // The bytes are decoded from Shift-JIS first; the Japanese literals below could not match the
    // raw file bytes.
    const QString text = QString::fromStdString(sjis::toUtf8(bytes.toStdString()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("# ----  将棋 棋譜ファイル  ----\r\n# ファイル名：")));
    EXPECT_TRUE(text.contains(QStringLiteral("saved.kif")));
    // Move 12 is the drop, marked 打, with its number right-aligned in four columns.
    EXPECT_TRUE(text.contains(QStringLiteral("  12 ５五角打")));
}

TEST(WindowRecords, SavingRightAfterTheStartWritesOnlyTheHeader) {
    ProgramFolder folder;
    auto form = openForm(folder);
    const QString path = folder.file(QStringLiteral("empty.kif"));
    ASSERT_TRUE(form->saveRecordFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting on '\n' leaves an empty last piece after the final CR LF, so eight pieces mean
    // seven header lines and no moves.
    EXPECT_EQ(lines.size(), 8) << "seven lines and the end after the last CR LF";
    EXPECT_TRUE(form->action(Command::kReturn)->isVisible());
}

TEST(WindowRecords, ABadLineIsShownAndTheMovesBeforeItStay) {
    // kept is how many moves are read before the refused line, and shown is text from that line.
    // bad_same_first keeps none, because 同 on the first move has no earlier destination to refer
    // to.
    struct Case {
        const char* file;
        int kept;
        const char* shown;  // part of the line the message shows
    } cases[] = {
        {"bad_not_in_hand.kif", 2, "５五角打"},
        {"bad_same_first.kif", 0, "同　歩(77)"},
        {"bad_wrong_piece.kif", 2, "７五飛(76)"},
    };
    for (const Case& c : cases) {
        ProgramFolder folder;
        auto form = openForm(folder);
        ASSERT_TRUE(form->loadRecordFile(dataFile(c.file))) << c.file;
        EXPECT_EQ(form->game().record().size(), c.kept) << c.file;
        // The move list always has one more row than the record, the row for the start; the random
        // test below checks the same rule.
        EXPECT_EQ(form->moveList()->count(), c.kept + 1) << c.file;
        EXPECT_TRUE(form->game().consistent()) << c.file;
        QMessageBox* box = kifMessage(*form);
        ASSERT_NE(box, nullptr) << c.file;
        EXPECT_TRUE(box->isVisible());
        // The message also names the refused move as kept + 1, e.g. 3手目 after two kept moves. Side
        // to move alternates from 0, so two kept moves leave side 0 to move and none leaves side 0
        // as well.
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(c.shown))) << c.file << ": " << box->text().toStdString();
        // Which move was refused, and why.
        EXPECT_TRUE(box->text().contains(QStringLiteral("%1手目").arg(c.kept + 1))) << c.file;
        // The board still plays from where the reading stopped.
        EXPECT_EQ(form->game().sideToMove(), c.kept % 2) << c.file;
    }
}

// Even rounds load pure noise and odd rounds a real record with six bytes overwritten. After each
// round the game must stay consistent and its list must match its record.
TEST(WindowRecords, RandomBytesNeverBreakTheWindow) {
    ProgramFolder folder;
    auto form = openForm(folder);
    QFile header(dataFile("midgame.kif"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QByteArray good = header.readAll();
    // A fixed seed makes every run try the same forty files, so a failure repeats.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 40; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            // Lengths run from 0 to 1999 bytes, so an empty file is among the possible inputs.
            bytes.resize(static_cast<qsizetype>(rng() % 2000));
            for (auto& b : bytes) b = static_cast<char>(rng());
        } else {
            // A real record with a few bytes changed.
            bytes = good;
            // The six positions are drawn independently and may coincide.
            for (int i = 0; i < 6; ++i) bytes[static_cast<qsizetype>(rng() % bytes.size())] = static_cast<char>(rng());
        }
        const QString path = folder.file(QStringLiteral("random%1.kif").arg(round));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The return value is not checked: a refusal and a partial load are both acceptable
        // outcomes here.
        form->loadRecordFile(path);  // most are refused; some load in part
        EXPECT_TRUE(form->game().consistent()) << "round " << round;
        EXPECT_EQ(form->moveList()->count(), form->game().record().size() + 1) << "round " << round;
        // Closing both kinds of message box and processing events keeps dialogs from piling up
        // over forty rounds.
        if (QMessageBox* box = kifMessage(*form)) box->close();
        for (auto* box : form->findChildren<QMessageBox*>(QStringLiteral("kifRefusedMessage"))) box->close();
        QApplication::processEvents();
    }
    // The window still plays.
    form->toFirst();
    // From the start position the drag moves a pawn one step for whichever side is to move: 7七 to
    // 7六 for side 0, 3三 to 3四 for side 1.
    const int before = form->game().currentMove();
    drag(*form, cellOf(*form, form->game().sideToMove() == 0 ? 7 : 3, form->game().sideToMove() == 0 ? 7 : 3),
         cellOf(*form, form->game().sideToMove() == 0 ? 7 : 3, form->game().sideToMove() == 0 ? 6 : 4));
    EXPECT_EQ(form->game().currentMove(), before + 1);
}

TEST(WindowRecords, AHandicapRecordSetsUpItsHandicapAndLabels) {
    ProgramFolder folder;
    auto form = openForm(folder);
    ASSERT_TRUE(form->loadRecordFile(dataFile("handicap_two.kif")));
    EXPECT_EQ(kifMessage(*form), nullptr);
    EXPECT_EQ(form->game().setup().handicap, 5);
    EXPECT_EQ(form->game().setup().blackName, "下手次郎");
    EXPECT_EQ(form->game().setup().whiteName, "上手三郎");
    ASSERT_EQ(form->game().record().size(), 2);
    // With the upper side moving first, two moves leave it to move again, and the start position
    // after toFirst shows the same turn.
    EXPECT_EQ(form->statusText(4), QStringLiteral("上手の手番です。")) << "the upper side moved first";
    // Moves in a handicap record are labelled with ▽ rather than the △ of an even game.
    EXPECT_TRUE(form->moveList()->item(1)->text().contains(QStringLiteral("▽５二")));
    form->toFirst();
    EXPECT_EQ(form->statusText(4), QStringLiteral("上手の手番です。"));
}

// Records of other programs, kept with the engine's tests.
QString engineData(const char* name) {
    // Builds the path from SUIBAN_TEST_DATA by going two folders up and into the engine's test
    // data.
    return QDir(QStringLiteral(SUIBAN_TEST_DATA "/../../engine/tests/data")).filePath(QString::fromUtf8(name));
}

TEST(WindowRecords, ARecordFromAPositionOfItsOwnShowsThatPosition) {
    ProgramFolder folder;
    auto form = openForm(folder);
    ASSERT_TRUE(form->loadRecordFile(engineData("shogi_gote_to_move_diagram.kif")));
    EXPECT_EQ(kifMessage(*form), nullptr);
    EXPECT_EQ(form->game().setup().handicap, shogi::kOtherHandicap);
    ASSERT_EQ(form->game().record().size(), 4);
    EXPECT_TRUE(form->moveList()->item(1)->text().contains(QStringLiteral("▽２二銀")));
    form->toFirst();
    EXPECT_EQ(form->statusText(4), QStringLiteral("後手の手番です。"));
    // pieceAt takes notation coordinates, so (2, 2) is the square 2二.
    EXPECT_EQ(pieceAt(*form, 2, 2), shogi::makePiece(shogi::kHorse, 0)) << "the 馬 of the diagram on 2二";
    EXPECT_EQ(form->game().position().hand(0).count(shogi::kBishop), 1);
    // Saved (as KIF) and opened again, the diagram comes back.
    const QString path = folder.file(QStringLiteral("diagram.kif"));
    ASSERT_TRUE(form->saveRecordFile(path));
    // Loading into the same window replaces its record, and the diagram must be written and read
    // back as well as the moves.
    ASSERT_TRUE(form->loadRecordFile(path));
    EXPECT_EQ(form->game().record().size(), 4);
    form->toFirst();
    EXPECT_EQ(pieceAt(*form, 2, 2), shogi::makePiece(shogi::kHorse, 0));
}

TEST(WindowRecords, ACsaFileOpensIntoTheSameRecord) {
    ProgramFolder folder;
    auto form = openForm(folder);
    ASSERT_TRUE(form->loadRecordFile(engineData("shogi_csa_handicap_game.csa")));
    EXPECT_EQ(kifMessage(*form), nullptr);
    EXPECT_EQ(form->game().setup().handicap, 5);
    EXPECT_EQ(form->game().setup().whiteName, "上手の人");
    EXPECT_EQ(form->game().record().size(), 4);
    EXPECT_TRUE(form->moveList()->item(1)->text().contains(QStringLiteral("▽４二王")));
}

TEST(WindowRecords, AMissingFileLeavesThePositionAlone) {
    ProgramFolder folder;
    auto form = openForm(folder);
    drag(*form, cellOf(*form, 7, 7), cellOf(*form, 7, 6));
    // The missing file makes the load return false, while the move already played and the hidden
    // kReturn action are left untouched.
    EXPECT_FALSE(form->loadRecordFile(folder.file(QStringLiteral("nothing.kif"))));
    EXPECT_EQ(form->game().currentMove(), 1);
    EXPECT_FALSE(form->action(Command::kReturn)->isVisible());
}

}  // namespace
}  // namespace darido::testing
