// Record mode never loses a game without asking: every command that would
// replace unsaved moves asks 保存 / 破棄 / キャンセル first, a file that is no
// record leaves the game as it was, a board started with the path of a record
// opens it, and the open dialog offers the records of other programs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <random>

#include "shared/ui/wrappedlabel.h"
#include "shogi/Msg1.h"
#include "shogi/tests/ui_support.h"

namespace darido::testing {
namespace {

// Reads the move list row by row into strings. A test can then compare the whole list before and
// after a command. Row 0 is the start line, so after two moves the list holds three lines.
QStringList listLines(const TSGForm& form) {
    QStringList out;
    for (int i = 0; i < form.moveList()->count(); ++i) out << form.moveList()->item(i)->text();
    return out;
}

// Returns the first visible box named kifRefusedMessage among the form's children, or null. Boxes
// closed by earlier cases are hidden, so they are skipped, and each case of a loop finds only the
// box raised by its own load.
QMessageBox* refusal(const TSGForm& form) {
    for (auto* box : form.findChildren<QMessageBox*>(QStringLiteral("kifRefusedMessage")))
        if (box->isVisible()) return box;
    return nullptr;
}

// Each test gets a fresh ProgramFolder. The file chooser that open() installs answers every open
// or save dialog with chosenFile, and it keeps the filter it was offered in lastFilter.
class UnsavedMoves : public ::testing::Test {
protected:
    // Without this, closing the last window (the 終了 and close box cases) would quit the
    // application while later tests still need the event loop.
    void SetUp() override { qApp->setQuitOnLastWindowClosed(false); }
    void TearDown() override {
        // A save question left open by a failed check is closed here, so it cannot stay up into
        // the next test.
        if (QMessageBox* box = saveQuestion()) box->close();
    }
    std::unique_ptr<TSGForm> open() { return open(folder); }
    std::unique_ptr<TSGForm> open(const ProgramFolder& in) {
        auto form = openForm(in);
        // The first and third chooser arguments are ignored. The filter is kept for the open
        // dialog check at the end of the refused-file test.
        form->setFileChooser([this](bool, const QString& filter, const QString&) {
            lastFilter = filter;
            return chosenFile;
        });
        return form;
    }
    // Two pawn moves that were never saved.
    static void playTwo(TSGForm& form) {
        // Black 7七→7六, then White 3三→3四. Each drag waits for its slide to end before the next, so
        // the second drag meets a settled board.
        drag(form, cellOf(form, 7, 7), cellOf(form, 7, 6));
        ASSERT_TRUE(waitForAnimation(form));
        drag(form, cellOf(form, 3, 3), cellOf(form, 3, 4));
        ASSERT_TRUE(waitForAnimation(form));
        ASSERT_EQ(form.game().record().size(), 2);
        ASSERT_TRUE(form.hasUnsavedMoves());
    }
    // Writes the bytes into the test folder and returns the path. If the file cannot be opened,
    // the path is still returned and no file is written there.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = folder.file(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return path;
    }
    ProgramFolder folder;
    QString chosenFile;
    QString lastFilter;
};

// One command that would replace the game. name labels the failure messages, run starts the
// command, and done tells whether the command has taken effect.
struct Replacing {
    const char* name;
    std::function<void(TSGForm&)> run;
    std::function<bool(TSGForm&)> done;
};

// 読込 counts as done at ten moves, the length of midgame.kif, which the tests set as chosenFile. 設定
// counts as done at handicap 2 with an empty record.
std::vector<Replacing> replacingCommands() {
    return {
        {"終了", [](TSGForm& f) { f.action(Command::kClose)->trigger(); }, [](TSGForm& f) { return !f.isVisible(); }},
        {"close box", [](TSGForm& f) { f.close(); }, [](TSGForm& f) { return !f.isVisible(); }},
        {"読込", [](TSGForm& f) { f.action(Command::kLoad)->trigger(); },
         [](TSGForm& f) { return f.game().record().size() == 10; }},
        {"設定 with another handicap",
         [](TSGForm& f) {
             f.action(Command::kSettings)->trigger();
             auto* dialog = f.findChild<TfrmMente*>();
             ASSERT_NE(dialog, nullptr);
             // The handicap is picked by its text, so the choice does not depend on where 角落ち sits
             // in the list.
             dialog->handicapList()->setCurrentIndex(dialog->handicapList()->findText(QStringLiteral("角落ち")));
             QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
         },
         [](TSGForm& f) { return f.game().setup().handicap == 2 && f.game().record().size() == 0; }},
        {"新規",
         [](TSGForm& f) {
             f.action(Command::kNew)->trigger();
             auto* dialog = f.findChild<TfrmNew*>();
             ASSERT_NE(dialog, nullptr);
             QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
         },
         [](TSGForm& f) { return f.game().record().size() == 0; }},
    };
}

// Checks each command with a fresh folder and form and two unsaved moves. The question must show
// before anything changes. After キャンセル the window is still shown, the list is unchanged, the
// handicap is still 0 and the command has not taken effect.
TEST_F(UnsavedMoves, EveryCommandThatWouldLoseThemAsksAndCancelKeepsTheGame) {
    chosenFile = dataFile("midgame.kif");
    for (const Replacing& c : replacingCommands()) {
        ProgramFolder own;  // 設定 writes the handicap into the settings file
        auto form = open(own);
        playTwo(*form);
        const QStringList before = listLines(*form);
        c.run(*form);
        ASSERT_NE(saveQuestion(), nullptr) << c.name << ": unsaved moves are asked about";
        // done is checked while the question is still showing: the command must wait for the
        // answer.
        EXPECT_FALSE(c.done(*form)) << c.name << ": nothing happens before the answer";
        // The question raised by the 終了 command is saved as a picture in the output folder.
        if (&c == &replacingCommands().front() || std::string(c.name) == "終了")
            saveQuestion()->grab().save(outputFile(QStringLiteral("darido-save-question.png")));
        ASSERT_TRUE(answerSaveQuestion("cancelAnswer"));
        EXPECT_EQ(saveQuestion(), nullptr);
        EXPECT_TRUE(form->isVisible()) << c.name;
        EXPECT_EQ(listLines(*form), before) << c.name << ": キャンセル keeps the game";
        // Cancelling 設定 must not apply the 角落ち choice either, so the handicap stays 0 for every
        // command.
        EXPECT_EQ(form->game().setup().handicap, 0) << c.name;
        EXPECT_FALSE(c.done(*form)) << c.name;
    }
}

// After 破棄 every command goes ahead. No second question may follow, so each command asks exactly
// once.
TEST_F(UnsavedMoves, DiscardCarriesOnWithTheCommand) {
    chosenFile = dataFile("midgame.kif");
    for (const Replacing& c : replacingCommands()) {
        SCOPED_TRACE(c.name);
        ProgramFolder own;  // 設定 writes the handicap into the settings file
        auto form = open(own);
        playTwo(*form);
        c.run(*form);
        ASSERT_TRUE(answerSaveQuestion("discardAnswer")) << c.name;
        EXPECT_TRUE(c.done(*form)) << c.name << ": 破棄 goes ahead";
        EXPECT_EQ(saveQuestion(), nullptr) << c.name << ": asked once";
    }
}

// Saving writes the record to chosenFile and then closes the window. Reopening that file gives two
// moves and nothing unsaved, and closing it again asks no question.
TEST_F(UnsavedMoves, SaveWritesTheRecordFirstAndNoQuestionWhenNothingIsLost) {
    auto form = open();
    EXPECT_FALSE(form->hasUnsavedMoves()) << "the start position";
    playTwo(*form);
    // The settings window without another handicap keeps the moves: no question.
    form->action(Command::kSettings)->trigger();
    auto* mente = form->findChild<TfrmMente*>();
    ASSERT_NE(mente, nullptr);
    mente->blackEdit()->setText(QStringLiteral("先手一郎"));
    QTest::mouseClick(mente->updateButton(), Qt::LeftButton);
    EXPECT_EQ(saveQuestion(), nullptr);
    EXPECT_EQ(form->game().record().size(), 2);

    // The save answer goes through the chooser, so chosenFile names where the record is written.
    chosenFile = folder.file(QStringLiteral("kept.kif"));
    form->close();
    ASSERT_TRUE(answerSaveQuestion("saveAnswer"));
    EXPECT_FALSE(form->isVisible()) << "saved, then closed";
    auto again = open();
    ASSERT_TRUE(again->loadRecordFile(chosenFile));
    EXPECT_EQ(again->game().record().size(), 2);
    EXPECT_FALSE(again->hasUnsavedMoves());
    again->stepBackward(1);
    ASSERT_TRUE(waitForAnimation(*again));
    EXPECT_FALSE(again->hasUnsavedMoves()) << "stepping through the record changes no move";
    again->close();
    EXPECT_EQ(saveQuestion(), nullptr);
    EXPECT_FALSE(again->isVisible());
}

TEST_F(UnsavedMoves, AFileThatIsNoRecordLeavesTheGameUntouched) {
    // The fixed seed makes the 1500 noise bytes the same on every run.
    std::mt19937 rng(14);
    QByteArray noise(1500, '\0');
    for (auto& b : noise) b = static_cast<char>(rng());
    QFile good(dataFile("midgame.kif"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray record = good.readAll();
    const struct {
        const char* what;
        QString path;
        const char* reason;
    } cases[] = {
        {"random bytes", writeFile(QStringLiteral("noise.kif"), noise), "将棋の棋譜ファイルではありません"},
        {"a text file", writeFile(QStringLiteral("readme.kif"), "# Suiban\n\nThis is a text file.\nhello world\n"),
         "将棋の棋譜ファイルではありません"},
        {"a Go record", dataFile("go_game.sgf"), "将棋の棋譜ファイルではありません"},
        {"a record cut in a line", dataFile("truncated.kif"), "ファイルが途中で切れています"},
        {"a record cut in its last time field", writeFile(QStringLiteral("cut1.kif"), record.left(record.size() - 17)),
         "ファイルが途中で切れています"},
        {"a record cut in a character", writeFile(QStringLiteral("cut2.kif"), record.left(record.size() - 30)),
         "ファイルが途中で切れています"},
        {"an empty file", writeFile(QStringLiteral("empty.kif"), QByteArray()), "将棋の棋譜ファイルではありません"},
    };
    auto form = open();
    const QString kept = folder.file(QStringLiteral("kept.kif"));
    playTwo(*form);
    // Saving makes kept.kif the current file. The 2七→2六 move after it makes the game unsaved
    // again. Each refused load must therefore keep the file name and the unsaved state, and still
    // raise no save question.
    ASSERT_TRUE(form->saveRecordFile(kept));
    drag(*form, cellOf(*form, 2, 7), cellOf(*form, 2, 6));
    const QStringList lines = listLines(*form);
    const std::string sfen = form->game().sfen();
    for (const auto& c : cases) {
        chosenFile = c.path;
        form->action(Command::kLoad)->trigger();
        // The file is judged before anything is asked. A file that is no record ends with the
        // refusal alone, even though a move is unsaved.
        EXPECT_EQ(saveQuestion(), nullptr) << c.what << ": nothing to ask about";
        QMessageBox* box = refusal(*form);
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("棋譜を読み込めませんでした。"))) << c.what;
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(c.reason))) << c.what << ": " << box->text().toStdString();
        EXPECT_EQ(listLines(*form), lines) << c.what;
        EXPECT_EQ(form->game().sfen(), sfen) << c.what;
        EXPECT_EQ(form->currentFile(), kept) << c.what << ": 復帰 still returns to the saved file";
        EXPECT_TRUE(form->hasUnsavedMoves()) << c.what;
        // Only the refusal of the first case, the random bytes, is saved as a picture.
        if (&c == &cases[0]) box->grab().save(outputFile(QStringLiteral("darido-unreadable-file.png")));
        box->close();
        // Lets the closed box go away before the next load raises its own box.
        QApplication::processEvents();
    }
    // The open dialog offers every record kind, and any file.
    for (const char* offered : {"すべての棋譜 (*.kif *.kifu *.csa)", "(*.kif)", "(*.kifu)", "(*.csa)", "(*)"})
        EXPECT_TRUE(lastFilter.contains(QString::fromUtf8(offered))) << offered << " in " << lastFilter.toStdString();
}

// FormOptions.recordFile opens that record at start. The ten moves are loaded, the file becomes
// current, the window is in record mode and nothing is unsaved. A Go record loads nothing and
// shows the refusal instead.
TEST_F(UnsavedMoves, ABoardStartedWithARecordPathOpensIt) {
    FormOptions options;
    options.programFolder = folder.path();
    options.recordFile = dataFile("midgame.kif");
    TSGForm form(options);
    form.showWindow();
    QApplication::processEvents();
    EXPECT_EQ(form.game().record().size(), 10);
    EXPECT_EQ(form.currentFile(), options.recordFile);
    EXPECT_TRUE(form.moveList()->isVisible()) << "record mode";
    EXPECT_TRUE(form.action(Command::kLoad)->isVisible());
    EXPECT_FALSE(form.hasUnsavedMoves());

    options.recordFile = dataFile("go_game.sgf");
    TSGForm other(options);
    other.showWindow();
    QApplication::processEvents();
    EXPECT_EQ(other.game().record().size(), 0);
    ASSERT_NE(refusal(other), nullptr);
}

// A long message with a long file name must wrap inside the information window. No line may be cut
// at the bottom or the right, and the window may be at most 560 pixels wide.
TEST_F(UnsavedMoves, TheInformationWindowHoldsEveryLineOfALongText) {
    auto form = open();
    const QString text = QStringLiteral("棋譜を読み込めませんでした。将棋の棋譜ファイルではありません。") +
                         folder.file(QStringLiteral("とても長い名前の棋譜ファイル_0123456789_abcdefghijklmnopqrstuvwxyz.kif"));
    form->showMessage(text);
    TfrmMsg1* info = form->infoWindow();
    QApplication::processEvents();
    auto* label = static_cast<ui::WrappedLabel*>(info->label());
    // heightForWidth gives the height the wrapped text needs at the label's present width.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line is cut off at the bottom";
    const QFontMetrics metrics(label->font());
    // linesAt splits the text where the label wraps it. Each line is trimmed, so blanks left at a
    // wrap point do not count against the width.
    for (const QString& line : label->linesAt(label->width()))
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), label->width()) << line.toStdString();
    EXPECT_LE(info->width(), 560);
    info->grab().save(outputFile(QStringLiteral("darido-info-long.png")));
    info->okButton()->click();
}

// Every sample line and every line of promotion.kif must fit the list's viewport at a font of at
// least 13 pixels. No horizontal scroll bar may show.
TEST_F(UnsavedMoves, TheMoveListShowsItsLongestLinesWhole) {
    auto form = open();
    ASSERT_TRUE(form->loadRecordFile(dataFile("promotion.kif")));
    QListWidget* list = form->moveList();
    const QFontMetrics metrics(list->font());
    EXPECT_GE(QFontInfo(list->font()).pixelSize(), 13) << "readable at the default size";
    const int room = list->viewport()->width();
    QStringList lines = moveListSamples();
    lines << listLines(*form);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString() << " is cut";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    form->grab().save(outputFile(QStringLiteral("darido-move-list.png")));
}

}  // namespace
}  // namespace darido::testing
