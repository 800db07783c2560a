// Record mode never loses a game without asking: every command that would
// replace unsaved moves asks 保存 / 破棄 / キャンセル first, a file that is no
// record leaves the game as it was, and a board started with the path of a
// record opens it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <random>

#include "go/GoNewUnit.h"
#include "go/menteUnit2.h"
#include "go/tests/go_ui_test_util.h"

namespace goui::testing {
namespace {

using go::Point;

// Each test starts from a program folder set to a 9-line board and a scratch temporary folder for
// files it writes; the fixture's members outlive every Window a test builds.
class UnsavedMoves : public ::testing::Test {
protected:
    void SetUp() override {
        // The quit, close-box and save tests close their window, and with this off that close does
        // not also make the application quit.
        qApp->setQuitOnLastWindowClosed(false);
        folder.set("igogame", "goban", "9");
        // writeFile and scratchFile build paths inside this folder, so the test stops here if it
        // could not be made.
        ASSERT_TRUE(scratch.isValid());
    }
    void TearDown() override {
        // A test that stops between a command and its answer leaves the save question open;
        // closing it here keeps it from being counted as open by the next test.
        if (QMessageBox* box = saveQuestion()) box->close();
    }
    QString scratchFile(const QString& name) const { return scratch.filePath(name); }
    QString writeFile(const QString& name, const std::string& bytes) const {
        const QString path = scratchFile(name);
        // Binary and truncating mode write the bytes exactly, NUL bytes of the noise included; the
        // unnamed stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // Two stones that were never saved.
    static void playTwo(Window& w) {
        // Two stones on distinct points of the 9-line board make the game differ from what was
        // last saved, which every question test needs.
        w.click({3, 3});
        w.click({7, 7});
        ASSERT_TRUE(w.form->hasUnsavedMoves());
    }
    ProgramFolder folder;
    QTemporaryDir scratch;
};

// A command that would replace the game, and how to see that it did.
struct Replacing {
    // Printed with each failed expectation to tell which command failed.
    const char* name;
    // Issues the command and leaves the window at whatever it asks.
    std::function<void(Window&)> run;
    // True only once the command has taken effect, so it must be false while the question is open
    // and after キャンセル.
    std::function<bool(Window&)> done;
};

// Five commands: quitting, closing the window, loading, changing the board size in settings and
// starting a new game; the record path is captured by value so each load lambda keeps its own
// copy.
std::vector<Replacing> replacingCommands(const QString& record) {
    return {
        {"終了", [](Window& w) { ASSERT_TRUE(w.command(Command::Quit)); }, [](Window& w) { return !w.form->isVisible(); }},
        {"close box", [](Window& w) { w.form->close(); }, [](Window& w) { return !w.form->isVisible(); }},
        {"読込",
         [record](Window& w) {
             // Set before the load command so the file it opens is the given record rather than
             // one picked by a person.
             w.chosenFile = record;
             ASSERT_TRUE(w.command(Command::Load));
         },
         [record](Window& w) { return w.form->currentFileName() == record && w.game().moves().lastIndex() == 20; }},
        {"設定 with a new size",
         [](Window& w) {
             // The dialog is filled from the window's current igo values and the folder holding
             // its settings file before the 13-line size is chosen, so only the size differs from
             // the current settings.
             TForm2* dialog = w.form->settingsDialog();
             dialog->prepare(w.form->boardSettings().values.igo, w.form->boardSettings().settingsPath.parent_path());
             dialog->sizeButton(13)->setChecked(true);
             QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
         },
         [](Window& w) { return w.game().board().lines() == 13 && w.game().moves().lastIndex() == 0; }},
        {"新規",
         [](Window& w) {
             // The test expects a 2-stone handicap and an empty move list to show the new game was
             // started.
             TForm3* dialog = w.form->newGameDialog();
             dialog->prepare(9, 0);
             dialog->handicapList()->setCurrentIndex(1);  // ２子
             QTest::mouseClick(dialog->decideButton(), Qt::LeftButton);
         },
         [](Window& w) { return w.game().handicap() == 2 && w.game().moves().lastIndex() == 0; }},
    };
}

// Also writes one picture of the question, taken from the first command in the list, to the test
// output folder.
TEST_F(UnsavedMoves, EveryCommandThatWouldLoseThemAsksAndCancelKeepsTheGame) {
    const QString record = QString::fromStdString(dataPath("finished9.sgf"));
    bool pictured = false;
    for (const Replacing& c : replacingCommands(record)) {
        Window w(folder);
        playTwo(w);
        // The shown lines are taken before the command so that after キャンセル the game can be
        // compared with what it was.
        const auto before = w.viewLines();
        c.run(w);
        ASSERT_NE(saveQuestion(), nullptr) << c.name << ": unsaved moves are asked about";
        EXPECT_FALSE(c.done(w)) << c.name << ": nothing happens before the answer";
        if (!pictured) {
            QDir().mkpath(SUIBAN_TEST_OUTPUT);
            saveQuestion()->grab().save(QString(SUIBAN_TEST_OUTPUT) + "/tokigo-save-question.png");
            pictured = true;
        }
        // Answering キャンセル must close the question, keep the window open and keep the two unsaved
        // stones.
        ASSERT_TRUE(answerSaveQuestion("cancelAnswer"));
        EXPECT_EQ(saveQuestion(), nullptr);
        EXPECT_TRUE(w.form->isVisible()) << c.name;
        EXPECT_EQ(w.viewLines(), before) << c.name << ": キャンセル keeps the game";
        EXPECT_TRUE(w.form->hasUnsavedMoves()) << c.name;
        EXPECT_FALSE(c.done(w)) << c.name;
    }
}

// With 破棄 each command must take effect at once and must not ask a second time.
TEST_F(UnsavedMoves, DiscardCarriesOnWithTheCommand) {
    const QString record = QString::fromStdString(dataPath("finished9.sgf"));
    for (const Replacing& c : replacingCommands(record)) {
        Window w(folder);
        playTwo(w);
        c.run(w);
        ASSERT_TRUE(answerSaveQuestion("discardAnswer")) << c.name;
        EXPECT_TRUE(c.done(w)) << c.name << ": 破棄 goes ahead";
        EXPECT_EQ(saveQuestion(), nullptr) << c.name << ": asked once";
    }
}

TEST_F(UnsavedMoves, SaveWritesTheRecordFirstAndACancelledSaveStops) {
    // 保存 with the save dialog cancelled: nothing is written and the window stays.
    {
        Window w(folder);
        playTwo(w);
        // With no file chosen the save dialog comes back empty, which the window must treat as a
        // cancelled save and so stay open with its moves unsaved.
        w.chosenFile.clear();
        ASSERT_TRUE(w.command(Command::Quit));
        ASSERT_TRUE(answerSaveQuestion("saveAnswer"));
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_TRUE(w.form->hasUnsavedMoves());
    }
    // 保存 with a file chosen: the record is written, then the window closes.
    const QString file = scratchFile("saved.sgf");
    Window w(folder);
    playTwo(w);
    const auto lines = w.viewLines();
    w.chosenFile = file;
    ASSERT_TRUE(w.command(Command::Quit));
    ASSERT_TRUE(answerSaveQuestion("saveAnswer"));
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_TRUE(w.saveFilter.contains("*.sgf"));
    // Loading the written file into a fresh window and comparing its lines shows the moves reached
    // the file before the first window closed.
    Window again(folder);
    ASSERT_TRUE(again.form->loadFile(file));
    EXPECT_EQ(again.viewLines(), lines) << "the moves were saved before closing";
}

// The question appears only when moves differ from the last saved or loaded state: not on an empty
// board, after saving, while stepping back and forward, after a load, or at quit.
TEST_F(UnsavedMoves, NothingIsAskedWhenNoMoveWouldBeLost) {
    const QString file = scratchFile("game.sgf");
    Window w(folder);
    EXPECT_FALSE(w.form->hasUnsavedMoves()) << "an empty board";
    playTwo(w);
    w.chosenFile = file;
    ASSERT_TRUE(w.command(Command::Save));
    EXPECT_FALSE(w.form->hasUnsavedMoves()) << "saved";
    ASSERT_TRUE(w.command(Command::Back1));
    EXPECT_FALSE(w.form->hasUnsavedMoves()) << "stepping through the record changes no move";
    ASSERT_TRUE(w.command(Command::Last));
    w.chosenFile = QString::fromStdString(dataPath("finished9.sgf"));
    ASSERT_TRUE(w.command(Command::Load));
    EXPECT_EQ(saveQuestion(), nullptr);
    EXPECT_EQ(w.game().moves().lastIndex(), 20);
    EXPECT_FALSE(w.form->hasUnsavedMoves()) << "just loaded";
    ASSERT_TRUE(w.command(Command::Quit));
    EXPECT_EQ(saveQuestion(), nullptr);
    EXPECT_FALSE(w.form->isVisible());
}

// Board points in rows, y outer and x inner, both from 1 to the line count; a 9-line board gives
// 81 entries, so any changed point shows in the comparison.
std::vector<int> boardStates(const go::Game& g) {
    std::vector<int> states;
    for (int y = 1; y <= g.board().lines(); ++y)
        for (int x = 1; x <= g.board().lines(); ++x) states.push_back(g.board().state({x, y}));
    return states;
}

TEST_F(UnsavedMoves, AFileThatIsNoRecordLeavesTheGameUntouched) {
    // A fixed seed makes the 2000 noise bytes the same on every run; each byte is the low 8 bits
    // of one draw.
    std::mt19937 rng(14);
    std::string noise(2000, '\0');
    for (char& c : noise) c = static_cast<char>(rng() & 0xff);
    std::string finished;
    {
        std::ifstream in(dataPath("finished9.sgf"), std::ios::binary);
        finished.assign(std::istreambuf_iterator<char>(in), {});
    }
    // For each bad file: what it is, where it is, and the reason the error message must contain.
    const struct {
        const char* what;
        QString path;
        const char* reason;
    } cases[] = {
        {"random bytes", writeFile("noise.sgf", noise), "囲碁の棋譜ファイルではありません"},
        {"a text file", writeFile("readme.sgf", "Suiban\nThis is a text file; not a record.\nhello world\n"),
         "囲碁の棋譜ファイルではありません"},
        {"a text without semicolons", writeFile("notes.txt", "hello world\nsecond line\nthird\n"),
         "囲碁の棋譜ファイルではありません"},
        {"a truncated record", writeFile("cut.sgf", finished.substr(0, finished.find("W[ec]") + 3)),
         "ファイルが途中で切れています"},
        {"a Shogi record", QString::fromStdString(dataPath("shogi_game.kif")), "囲碁の棋譜ファイルではありません"},
        {"an empty file", writeFile("empty.sgf", ""), "囲碁の棋譜ファイルではありません"},
    };
    Window w(folder);
    const QString kept = scratchFile("kept.sgf");
    playTwo(w);
    w.chosenFile = kept;
    ASSERT_TRUE(w.command(Command::Save));
    // A third stone after the save makes the game unsaved again, so each case shows a failed load
    // neither asks nor clears the unsaved state.
    w.click({5, 5});
    const auto lines = w.viewLines();
    const auto states = boardStates(w.game());
    for (const auto& c : cases) {
        w.chosenFile = c.path;
        ASSERT_TRUE(w.command(Command::Load)) << c.what;
        EXPECT_EQ(saveQuestion(), nullptr) << c.what << ": nothing to ask about";
        const auto messages = openMessages();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_TRUE(messages[0]->text().startsWith("棋譜を読み込めませんでした。")) << c.what;
        EXPECT_TRUE(messages[0]->text().contains(QString::fromUtf8(c.reason))) << c.what << ": "
                                                                             << messages[0]->text().toStdString();
        EXPECT_EQ(w.viewLines(), lines) << c.what;
        EXPECT_EQ(boardStates(w.game()), states) << c.what;
        // The kept file stays the current one, so a failed load does not change where 復帰 goes.
        EXPECT_EQ(w.form->currentFileName(), kept) << c.what << ": 復帰 still returns to the saved file";
        EXPECT_TRUE(w.form->hasUnsavedMoves()) << c.what;
        // Closing the message after each case lets the next case expect exactly one.
        closeMessages();
    }
    // Records that load: a plain list of points, and one with a few bad moves (reported, the rest kept).
    w.chosenFile = QString::fromStdString(dataPath("plain_list.txt"));
    ASSERT_TRUE(w.command(Command::Load));
    // The list does load, so the unsaved stones are asked about, and 破棄 lets the 4 moves in.
    ASSERT_TRUE(answerSaveQuestion("discardAnswer"));
    EXPECT_TRUE(openMessages().empty());
    EXPECT_EQ(w.game().moves().lastIndex(), 4);
    EXPECT_EQ(w.game().board().stoneAt({3, 3}), go::Colour::Black);
    EXPECT_EQ(w.game().board().stoneAt({5, 5}), go::Colour::White);
    w.chosenFile = QString::fromStdString(dataPath("out_of_range.sgf"));
    ASSERT_TRUE(w.command(Command::Load));
    // No question this time, because the list just loaded left nothing unsaved; the partly bad
    // record still becomes the current file.
    EXPECT_EQ(saveQuestion(), nullptr);
    ASSERT_EQ(openMessages().size(), 1u);
    EXPECT_TRUE(openMessages()[0]->text().startsWith("棋譜の一部を読み込めませんでした。"));
    EXPECT_EQ(w.form->currentFileName(), w.chosenFile);
    EXPECT_TRUE(w.openFilter.contains("(*.sgf)")) << w.openFilter.toStdString();
}

TEST_F(UnsavedMoves, ABoardStartedWithARecordPathOpensIt) {
    const QString record = QString::fromStdString(dataPath("finished9.sgf"));
    // A window started with a record path opens it in record mode with nothing unsaved and the
    // load and restore commands shown.
    Window w(folder, QSize(1000, 760), record);
    EXPECT_EQ(w.form->currentFileName(), record);
    EXPECT_EQ(w.game().moves().lastIndex(), 20);
    EXPECT_EQ(w.game().localSide(), go::LocalSide::None) << "record mode";
    EXPECT_TRUE(w.form->commandAction(Command::Load)->isVisible());
    EXPECT_TRUE(w.form->commandAction(Command::Restore)->isVisible());
    EXPECT_FALSE(w.form->hasUnsavedMoves());

    // A path that is no record gives the message over the empty board.
    Window other(folder, QSize(1000, 760), QString::fromStdString(dataPath("shogi_game.kif")));
    EXPECT_EQ(other.game().moves().lastIndex(), 0);
    ASSERT_FALSE(openMessages().empty());
    EXPECT_TRUE(openMessages().back()->text().contains("囲碁の棋譜ファイルではありません"));
}

}  // namespace
}  // namespace goui::testing
