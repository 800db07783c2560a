// Records, the end of the game, printing, the dialogs and the settings the Go
// window writes, driven through the window's buttons.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <random>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "go/GoNewUnit.h"
#include "go/goprint.h"
#include "go/menteUnit2.h"
#include "go/tests/go_ui_test_util.h"

namespace goui::testing {
namespace {

using go::Colour;
using go::Point;

// Each test gets a program folder whose igogame goban setting is 9, so windows open on 9 lines,
// and a temporary folder for the files it writes.
class RecordWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder.set("igogame", "goban", "9");
        // A temporary folder that could not be made would make every file path below meaningless,
        // so the test stops at once.
        ASSERT_TRUE(scratch.isValid());
    }
    QString scratchFile(const QString& name) const { return scratch.filePath(name); }
    ProgramFolder folder;
    QTemporaryDir scratch;
};

// Lists every point's state row by row from (1, 1), y outer and x inner, so two boards compare
// equal only point for point; 9 lines give 81 entries.
std::vector<int> boardStates(const go::Game& g) {
    std::vector<int> states;
    for (int y = 1; y <= g.board().lines(); ++y)
        for (int x = 1; x <= g.board().lines(); ++x) states.push_back(g.board().state({x, y}));
    return states;
}

// The game is saved from one window, which is then destroyed, and loaded into a second window on
// the same folder.
TEST_F(RecordWindow, SaveThenLoadGivesBackTheSameGame) {
    const QString file = scratchFile("game.sgf");
    std::vector<std::string> lines;
    std::vector<int> states;
    {
        Window w(folder);
        // A capture and a pass in the middle of the game.
        for (Point p : {Point{2, 1}, Point{1, 1}, Point{1, 2}, Point{5, 5}}) w.click(p);
        // Black 2,1 and 1,2 take the last liberties of White 1,1 in the corner, so Black has one
        // capture.
        ASSERT_EQ(w.game().board().captures(Colour::Black), 1);
        ASSERT_TRUE(w.command(Command::Pass));
        w.click({6, 6});
        // After Black's pass and White 6,6, Black plays 1,1 again, leaving White to move, as the
        // last check expects.
        w.click({1, 1});  // the captured point is played again
        // Restore is not offered before a file has been saved or loaded, so command returns false.
        ASSERT_FALSE(w.command(Command::Restore)) << "nothing loaded or saved yet";
        // chosenFile is set before Save or Load so the command works on this file.
        w.chosenFile = file;
        ASSERT_TRUE(w.command(Command::Save));
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_TRUE(w.form->commandAction(Command::Restore)->isVisible());
        // Saving also writes 状態.txt in the program folder.
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "状態.txt"));
        // The move list and board are kept before the window is destroyed at the end of the block.
        lines = w.viewLines();
        states = boardStates(w.game());
    }
    Window w(folder);
    w.chosenFile = file;
    ASSERT_TRUE(w.command(Command::Load));
    EXPECT_TRUE(openMessages().empty());
    EXPECT_EQ(w.viewLines(), lines);
    EXPECT_EQ(boardStates(w.game()), states);
    // After loading, the window keeps the loaded file's name, which Restore uses.
    EXPECT_EQ(w.form->currentFileName(), file);
    EXPECT_EQ(w.game().board().captures(Colour::Black), 1);
    EXPECT_EQ(w.game().turn(), Colour::White);
    EXPECT_TRUE(w.game().board().checkConsistency());
}

TEST_F(RecordWindow, RestoreGoesBackToTheBranchPoint) {
    const QString file = scratchFile("branch.sgf");
    Window w(folder);
    // Eight moves at (i, 1 + i % 3): (1,2), (2,3), (3,1), (4,2), (5,3), (6,1), (7,2), (8,3).
    for (int i = 1; i <= 8; ++i) w.click({i, 1 + i % 3});
    w.chosenFile = file;
    ASSERT_TRUE(w.command(Command::Save));
    const auto original = w.viewLines();
    ASSERT_TRUE(w.command(Command::Back5));
    // Back5 from move 8 stands at move 3, so the new move is index 4 and the list branches there.
    w.click({9, 9});  // cuts the list at index 4
    ASSERT_EQ(w.game().moves().branchPoint(), 4);
    ASSERT_TRUE(w.command(Command::Restore));
    EXPECT_EQ(w.viewLines(), original) << "the file's game is back";
    // Restore rereads the file and stands on move 3, the move before the cut.
    EXPECT_EQ(w.game().moves().currentIndex(), 3) << "at the move before the cut";
    EXPECT_EQ(w.game().moves().branchPoint(), go::kNoBranch);
}

// A move the rules refuse in a file of another program is skipped, and the
// message says which move and why.
TEST_F(RecordWindow, ARefusedMoveIsNamedWithItsReason) {
    Window w(folder);
    w.chosenFile = QString::fromStdString(dataPath("refused_move.sgf"));
    ASSERT_TRUE(w.command(Command::Load));
    const auto messages = openMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The message gives the line in the file, the move number, the node and the rule it broke.
    EXPECT_TRUE(messages[0]->text().contains("3行目: 2手目 W[cc]: 石のある点に打っています"))
        << messages[0]->text().toStdString();
    // The refused move is skipped and the rest of the file is still read, leaving two moves.
    EXPECT_EQ(w.game().moves().lastIndex(), 2) << "B[cc] and B[dd]";
}

// Records of other programs, kept with the engine's tests: a UTF-16 file and
// one whose last node takes the dead stones off with AE open without a word.
TEST_F(RecordWindow, RecordsOfOtherProgramsOpen) {
    Window w(folder);
    // The engine's records are reached from this test's data folder through a relative path.
    const std::string engineData = std::string(SUIBAN_TEST_DATA) + "/../../engine/tests/data/";
    w.chosenFile = QString::fromStdString(engineData + "utf16_bom.sgf");
    ASSERT_TRUE(w.command(Command::Load));
    EXPECT_TRUE(openMessages().empty());
    // The name comes through the UTF-16 file with its byte order mark intact.
    EXPECT_EQ(w.game().header().blackName, "本因坊秀策");
    EXPECT_EQ(w.game().moves().lastIndex(), 4);
    w.chosenFile = QString::fromStdString(engineData + "ae_removes_dead_stones.sgf");
    ASSERT_TRUE(w.command(Command::Load));
    EXPECT_TRUE(openMessages().empty());
    // The AE in the last node clears 8,2 while the Black stone at 4,2 stays.
    EXPECT_EQ(w.game().board().stoneAt({8, 2}), Colour::None) << "the dead stone taken off";
    EXPECT_EQ(w.game().board().stoneAt({4, 2}), Colour::Black);
}

// Bad record files never crash or hang; the window says what was wrong.
struct BadFile {
    // Gives the parameterised test its name suffix through the lambda below.
    const char* name;
    const char* fixture;  // in tests/data, or empty for generated bytes
};

// Gives each parameterised case the fixture's folder and temporary folder.
class BadRecordFiles : public RecordWindow, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadRecordFiles, AreReportedAndLeaveAPlayableBoard) {
    Window w(folder);
    w.chosenFile = QString::fromStdString(dataPath(GetParam().fixture));
    ASSERT_TRUE(w.command(Command::Load));
    const auto messages = openMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Every bad file gives one message starting with 棋譜.
    EXPECT_TRUE(messages[0]->text().startsWith("棋譜")) << messages[0]->text().toStdString();
    EXPECT_TRUE(w.game().board().checkConsistency());
    const int lines = w.game().board().lines();
    // Whatever size the bad file claimed, the board ends up with 9 or 19 lines.
    EXPECT_TRUE(lines == 9 || lines == 19);
    // The board still plays.
    closeMessages();
    // Points start at 1, so x of 0 marks that no legal point has been found yet.
    Point free{0, 0};
    // Scans row by row for the first point where the side to move may legally play.
    for (int y = 1; y <= lines && free.x == 0; ++y)
        for (int x = 1; x <= lines && free.x == 0; ++x)
            if (w.game().board().check({x, y}, w.game().turn()) == go::PlaceResult::Legal) free = {x, y};
    const int before = w.game().moves().size();
    w.click(free);
    // A click on that point adds exactly one move, so the window still plays after the error.
    EXPECT_EQ(w.game().moves().size(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BadRecordFiles,
                         ::testing::Values(BadFile{"truncated", "truncated.sgf"},
                                           BadFile{"out_of_range_points", "out_of_range.sgf"},
                                           BadFile{"absurd_size", "absurd_size.sgf"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordWindow, RandomBytesAndMissingFilesNeitherCrashNorHang) {
    Window w(folder);
    // A fixed seed makes every run write the same 25 files.
    std::mt19937 rng(20261213);
    for (int seed = 0; seed < 25; ++seed) {
        // Each file is 0 to 2999 random bytes.
        std::string bytes(static_cast<std::size_t>(rng() % 3000), '\0');
        for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
        // Some files look like records for a while before the noise starts.
        if (seed % 3 == 0) bytes = "(;SZ[9];B[cc];W[" + bytes;
        const QString file = scratchFile(QString("noise%1.sgf").arg(seed));
        std::ofstream(file.toStdString(), std::ios::binary) << bytes;
        w.chosenFile = file;
        // command returns true when the Load button was clicked, whether or not the file was read.
        ASSERT_TRUE(w.command(Command::Load));
        EXPECT_TRUE(w.game().board().checkConsistency()) << "seed " << seed;
        // Messages from this file are closed so the next file's are counted alone.
        closeMessages();
    }
    w.chosenFile = scratchFile("missing.sgf");
    ASSERT_TRUE(w.command(Command::Load));
    // A missing file gives exactly one message.
    ASSERT_EQ(openMessages().size(), 1u);
    EXPECT_TRUE(openMessages()[0]->text().startsWith("ファイルがありません"));
}

TEST_F(RecordWindow, EndOfGameFlowCountsAFinishedGame) {
    Window w(folder);
    w.chosenFile = QString::fromStdString(dataPath("finished9.sgf"));
    ASSERT_TRUE(w.command(Command::Load));
    ASSERT_TRUE(openMessages().empty());
    ASSERT_EQ(w.game().moves().lastIndex(), 20);
    EXPECT_EQ(w.form->statusText(1), "ｺﾐ 6.5");

    // Dame enters the end of the game: loading, moving through the record and the move list are
    // hidden, and leaving the end is offered.
    ASSERT_TRUE(w.command(Command::Dame));
    EXPECT_FALSE(w.form->commandAction(Command::Load)->isVisible());
    EXPECT_FALSE(w.form->commandAction(Command::First)->isVisible());
    EXPECT_FALSE(w.form->moveListView()->isVisible());
    EXPECT_TRUE(w.form->commandAction(Command::LeaveEnd)->isVisible());
    // Dame clicks cycle Black, White, cleared on an empty point; stones do not react.
    const struct { Point p; std::uint8_t marks; } dame[] = {
        {{1, 1}, go::mark::kBlackDame}, {{1, 1}, go::mark::kWhiteDame}, {{1, 1}, 0}, {{4, 4}, 1}};
    // Each click is checked right away, so the three clicks on 1,1 show the marks cycling Black,
    // White, cleared; the stone on 4,4 is also clicked.
    for (const auto& d : dame) {
        w.click(d.p);
        EXPECT_EQ(w.game().board().marks(d.p), d.marks);
    }
    // EndStep closes dame filling and goes on to dead stones; the button then hides.
    ASSERT_TRUE(w.command(Command::EndStep));
    EXPECT_FALSE(w.form->commandAction(Command::EndStep)->isVisible());
    w.click({2, 2});  // the White stone inside Black's area is dead
    // kDead is a bit among the point's marks, so it is tested with a mask.
    EXPECT_TRUE(w.game().board().marks({2, 2}) & go::mark::kDead);
    ASSERT_TRUE(w.command(Command::Count));

    // Black 27 points and one prisoner, White 36 points and komi 6.5.
    EXPECT_EQ(w.form->statusText(4), "白の14.5目勝ちです");
    const auto messages = openMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Black 27 points plus one prisoner is 28; White 36 plus 6.5 komi is 42.5, a win for White by
    // 14.5.
    EXPECT_TRUE(messages[0]->text().contains("黒地は27目、白地は36目、ｺﾐは6.5目です。"));
    EXPECT_TRUE(messages[0]->text().contains("白の14.5目勝ちです"));
    EXPECT_FALSE(w.form->commandAction(Command::Count)->isVisible());
    EXPECT_TRUE(w.form->commandAction(Command::Quit)->isVisible());
    closeMessages();

    // 終局前に戻る: back to play with the game as it was.
    ASSERT_TRUE(w.command(Command::LeaveEnd));
    // Leaving the end returns to play with all 20 moves and no dead marks kept.
    EXPECT_EQ(w.game().endPhase(), go::EndPhase::Play);
    EXPECT_EQ(w.game().moves().lastIndex(), 20);
    EXPECT_EQ(w.game().board().marks({2, 2}) & go::mark::kDead, 0);
    EXPECT_TRUE(w.form->moveListView()->isVisible());
    EXPECT_TRUE(w.form->commandAction(Command::Dame)->isVisible());
    EXPECT_EQ(w.form->statusText(4), "黒の手番です。");
}

// Counts page objects in a PDF: "/Type /Page" followed by any character but "s", so "/Pages" is
// not counted.
int pdfPages(const QByteArray& pdf) {
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression page("/Type\\s*/Page[^s]");
    int n = 0;
    for (auto it = page.globalMatch(pdf); it.hasNext(); it.next()) ++n;
    return n;
}

TEST_F(RecordWindow, PrintingWritesOnePageDiagram) {
    Window w(folder);
    for (Point p : {Point{3, 3}, Point{7, 7}, Point{3, 7}}) w.click(p);
    const QString pdf = scratchFile("board.pdf");
    // The board printer is a printer of the print module; written as a PDF.
    w.form->setPrintChooser([&](QPagedPaintDevice& device) {
        // The chooser receives the paint device; if it is not a QPrinter it returns false and
        // nothing is written.
        auto* printer = dynamic_cast<QPrinter*>(&device);
        if (printer == nullptr) return false;
        // Sends the output to a PDF file rather than to a printer.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    // The print action is found by its menu text 印刷.
    QAction* print = nullptr;
    for (QAction* a : w.form->findChildren<QAction*>())
        if (a->text() == "印刷") print = a;
    ASSERT_NE(print, nullptr);
    print->trigger();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Three stones on 9 lines fit one page.
    EXPECT_EQ(pdfPages(bytes), 1);
    EXPECT_GT(bytes.size(), 1000);
}

TEST_F(RecordWindow, DiagramIsASquareOfEightyPercentOfTheShorterSide) {
    Window w(folder);
    // Black passes first, so White plays 1,1 and Black 5,5.
    w.command(Command::Pass);  // White first: the first stone is White's
    w.click({1, 1});
    w.click({5, 5});
    // The page is 1000 by 700, so the square is 80% of 700, 560, drawn from 70 to 630 on both
    // axes.
    QImage page(1000, 700, QImage::Format_RGB32);  // landscape
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        drawDiagram(painter, page.width(), page.height(), w.game());
    }
    page.save(QString(SUIBAN_TEST_OUTPUT) + "/tokigo-printout.png");
    // 9 lines over 70 .. 630: the cells are 62.2 wide, the first line 31 in.
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // 560 / 9 ≈ 62.2 per cell with the first line half a cell in: lines at 70 + 31 = 101 and 101 +
    // 8 × 62.2 ≈ 599.
    EXPECT_TRUE(dark(300, 101) && dark(300, 599)) << "first and last horizontal lines";
    EXPECT_TRUE(dark(101, 300) && dark(599, 300)) << "first and last vertical lines";
    // Column 80 lies between the square's edge at 70 and its first line at 101.
    EXPECT_FALSE(dark(80, 300)) << "nothing left of the square's first line";
    // Every seventh pixel from column 640 to the right edge is checked, a step past the square's
    // edge at 630.
    for (int x = 640; x < 1000; x += 7)
        for (int y = 0; y < 700; y += 7) ASSERT_FALSE(dark(x, y)) << "nothing right of the square";
    // White's stone at (1,1) is a white disc with a black outline; Black's at (5,5) a black disc.
    EXPECT_FALSE(dark(70 + 31 - 12, 70 + 31 - 12));
    // Point 5,5 is at 70 + 4 × 62 + 31 = 349; 12 pixels up and left of it still falls inside
    // Black's disc.
    EXPECT_TRUE(dark(70 + 62 * 4 + 31 - 12, 70 + 62 * 4 + 31 - 12));
}

TEST_F(RecordWindow, SettingsDialogStartsANewGameAndWritesTheSettings) {
    Window w(folder);
    w.click({5, 5});
    TForm2* dialog = w.form->settingsDialog();
    // The dialog starts from the window's stored settings and the program folder.
    dialog->prepare(w.form->boardSettings().values.igo, folder.path());
    EXPECT_TRUE(dialog->sizeButton(9)->isChecked());
    // No komi is stored in the folder, so the list shows なし.
    EXPECT_EQ(dialog->komiList()->currentText(), "なし");
    dialog->sizeButton(13)->setChecked(true);
    // Entry 33 is 6.5, as the komi list test below shows.
    dialog->komiList()->setCurrentIndex(33);    // 6.5
    dialog->handicapList()->setCurrentIndex(2);  // ３子
    QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
    // The unsaved stone brings up the save question, answered by discarding the game.
    ASSERT_TRUE(answerSaveQuestion("discardAnswer")) << "the stone on the board was not saved";

    EXPECT_EQ(w.game().board().lines(), 13);
    EXPECT_EQ(w.game().handicap(), 3);
    // The stone clicked before is gone; the new game has 3 handicap stones and White to move.
    EXPECT_EQ(w.game().moves().size(), 1) << "the game on the board is discarded";
    EXPECT_EQ(w.game().board().stoneAt({4, 4}), Colour::Black);
    EXPECT_EQ(w.game().turn(), Colour::White);
    EXPECT_EQ(w.form->statusText(1), "ｺﾐ 6.5");
    EXPECT_EQ(w.form->boardGrid()->geometry().lines, 13);
    // The dialog writes the new size, handicap, komi and image path to the program folder.
    EXPECT_EQ(folder.value("igogame", "goban"), "13");
    EXPECT_EQ(folder.value("igogame", "oki"), "3");
    EXPECT_EQ(folder.value("igogame", "komi"), "6.5");
    EXPECT_EQ(folder.value("igogame", "img_moku"), "\\Img\\moku.jpg");
}

TEST_F(RecordWindow, StatusBarShowsTheHeader) {
    // The main time shows minutes and seconds only; hours are dropped.
    const struct { const char* tm; const char* shown; } cases[] = {
        {"3600", "持ち時間 00分00秒"}, {"5430", "持ち時間 30分30秒"}, {"59", "持ち時間 00分59秒"}, {"", "持ち時間 00分00秒"}};
    Window w(folder);
    for (const auto& c : cases) {
        const QString file = scratchFile("tm.sgf");
        // The same file is rewritten for each case, so trunc drops the previous contents.
        std::ofstream(file.toStdString(), std::ios::binary | std::ios::trunc)
            << "(;SZ[13]KM[-0.5]HA[2]TM[" << c.tm << "]GN[Club]AP[Toki IGOgame];W[cc])";
        w.chosenFile = file;
        ASSERT_TRUE(w.command(Command::Load));
        EXPECT_EQ(w.form->statusText(0), QString(c.shown)) << c.tm;
    }
    // The komi is shown as the file writes it, -0.5.
    EXPECT_EQ(w.form->statusText(1), "ｺﾐ -0.5");
    EXPECT_EQ(w.form->statusText(2), "置石 2");
    EXPECT_EQ(w.form->statusText(3), "観戦者0人");
    EXPECT_EQ(w.form->statusText(4), "黒の手番です。");
    // The title is GN followed by AP, joined with nothing between them.
    EXPECT_EQ(w.form->windowTitle(), "ClubToki IGOgame") << "names and texts keep their case";
    EXPECT_EQ(w.form->boardGrid()->geometry().lines, 13);
}

TEST(KomiList, EntriesReadAndWriteTheKomi) {
    // Entry e stands for (e − 20) × 0.5 of komi: entry 0 is -10, 20 none, 33 is 6.5 and 41 is
    // 10.5.
    const struct { int entry; const char* text; const char* komi; } cases[] = {
        {0, "逆コミ１０目", "-10"}, {1, "逆コミ９目半", "-9.5"}, {19, "逆コミ  半目", "-0.5"},
        {20, "なし", "0"},          {21, "半目", "0.5"},          {33, "６目半", "6.5"},
        {40, "１０目", "10"},       {41, "１０目半", "10.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(komiEntryText(c.entry), QString(c.text)) << c.entry;
        EXPECT_EQ(komiTextFor(c.entry), c.komi) << c.entry;
        EXPECT_EQ(komiEntryFor(c.komi), c.entry) << c.komi;
    }
    // 5.5 / 0.5 + 20 = 31.
    EXPECT_EQ(komiEntryFor("5.5"), 31);
    // Text that is not a number maps to entry 20, no komi.
    EXPECT_EQ(komiEntryFor("junk"), 20);
    // 99 is past the list's end and maps to the last entry, 41.
    EXPECT_EQ(komiEntryFor("99"), 41);
}

TEST_F(RecordWindow, NewGameDialogWritesKomiZeroAndTheNames) {
    // The stored komi is 6.5, yet the dialog's game gets komi 0.0.
    folder.set("igogame", "komi", "6.5");
    Window w(folder);
    TForm3* dialog = w.form->newGameDialog();
    dialog->prepare(9, 0);
    dialog->sizeButton(19)->setChecked(true);
    dialog->blackField()->setText("黒田");
    // A name holding "]" and "[" could close the property and open HA; it must stay part of the
    // name.
    dialog->whiteField()->setText("白石]HA[9");  // brackets cannot smuggle properties in
    dialog->handicapList()->setCurrentIndex(3);  // ４子
    QTest::mouseClick(dialog->decideButton(), Qt::LeftButton);
    EXPECT_EQ(w.game().board().lines(), 19);
    EXPECT_EQ(w.game().handicap(), 4);
    EXPECT_EQ(w.game().header().komiText, "0.0");
    EXPECT_EQ(w.game().header().blackName, "黒田");
    // The brackets are kept as their full-width forms, so the handicap stays the dialog's 4.
    EXPECT_EQ(w.game().header().whiteName, "白石］HA［9");  // kept, in full-width forms
    EXPECT_EQ(w.form->statusText(1), "ｺﾐ 0.0");
    // The dialog changes the game's size but leaves the stored goban value at 9.
    EXPECT_EQ(folder.value("igogame", "goban"), "9") << "the size is not written";
}

TEST_F(RecordWindow, ExitWritesTheMenuMarksUnlessTheFileIsReadOnly) {
    {
        Window w(folder);
        // The marks are written when the window is destroyed at the end of the block.
        w.form->viewItem(2)->setChecked(true);
        w.form->viewItem(5)->setChecked(false);
    }
    EXPECT_EQ(folder.value("igogame", "menuchk2"), "1");
    EXPECT_EQ(folder.value("igogame", "menuchk5"), "0");
    // A white panel place is written even though the test never moved the panel.
    EXPECT_NE(folder.value("igogame", "WPanelLeft"), "<none>");

    // With the settings file made read-only, the second window must leave it unchanged.
    std::filesystem::permissions(folder.iniPath(), std::filesystem::perms::owner_read);
    // The file's bytes before the window opens are kept for comparison.
    const QByteArray before = folder.iniBytes();
    {
        Window w(folder);
        // Menu mark 2, written as 1 above, turns on move numbers on the board.
        EXPECT_TRUE(w.form->boardGrid()->moveNumbers()) << "the mark was read back";
        w.form->viewItem(2)->setChecked(false);
    }
    EXPECT_EQ(folder.iniBytes(), before);
    // Gives the owner all rights back on the settings file, so the folder can be changed and
    // removed afterwards.
    std::filesystem::permissions(folder.iniPath(), std::filesystem::perms::owner_all);
}

// The record window makes no player panels, yet writes where they stand as a
// window with panels does: the stored places are kept, and without stored
// places those a panel made later would take.
TEST_F(RecordWindow, PanelPlacesAreWrittenWithoutMakingThePanels) {
    // Stored places for both panels, which a window closing must write back unchanged.
    folder.set("igogame", "WPanelLeft", "123");
    folder.set("igogame", "WPanelTop", "45");
    folder.set("igogame", "BPanelLeft", "678");
    folder.set("igogame", "BPanelTop", "90");
    { Window w(folder); }
    EXPECT_EQ(folder.value("igogame", "WPanelLeft"), "123");
    EXPECT_EQ(folder.value("igogame", "WPanelTop"), "45");
    EXPECT_EQ(folder.value("igogame", "BPanelLeft"), "678");
    EXPECT_EQ(folder.value("igogame", "BPanelTop"), "90");

    // Emptied values make the window work out default places.
    for (const char* key : {"WPanelLeft", "WPanelTop", "BPanelLeft", "BPanelTop"}) folder.set("igogame", key, "");
    QPoint white, black;
    {
        Window w(folder);
        white = w.form->whitePanel()->savedPosition();
        black = w.form->blackPanel()->savedPosition();
        // The panel has a place but is not shown.
        EXPECT_FALSE(w.form->whitePanel()->isVisible());
        // The default Black place is one white panel height above the white panel's.
        EXPECT_EQ(black, white - QPoint(0, w.form->whitePanel()->height()));
    }
    // The places worked out are the ones written.
    EXPECT_EQ(folder.value("igogame", "WPanelLeft"), std::to_string(white.x()));
    EXPECT_EQ(folder.value("igogame", "WPanelTop"), std::to_string(white.y()));
    EXPECT_EQ(folder.value("igogame", "BPanelLeft"), std::to_string(black.x()));
    EXPECT_EQ(folder.value("igogame", "BPanelTop"), std::to_string(black.y()));
}

TEST_F(RecordWindow, WindowMaxHidesTheDebuggingControls) {
    {
        Window w(folder);
        EXPECT_TRUE(w.form->debugBar()->isVisible());
    }
    // The wind windowmax setting set to 1 makes the next window open maximized.
    folder.set("wind", "windowmax", "1");
    StartOptions options;
    options.programFolder = folder.path();
    // Made directly from start options, so the window reads the folder's settings when it is
    // built.
    TForm1 form(options);
    // The window is maximized before it is shown.
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    form.show();
    // Once shown maximized, the window keeps the debug bar hidden.
    EXPECT_FALSE(form.debugBar()->isVisible());
}

TEST_F(RecordWindow, DebugTranscriptStepsBlockByBlock) {
    const QString file = scratchFile("debug.txt");
    // The first line is the title; the lines after it are blocks separated by "--" lines.
    std::ofstream(file.toStdString(), std::ios::binary)
        << "title line\r\nMOVE\r\n;B[cc]\r\n--\r\nCHAT\r\nhello\r\n--\r\nSCORE\r\n";
    Window w(folder);
    // Loading puts the transcript's first line in the title.
    ASSERT_TRUE(w.form->debugLoadTranscript(file));
    EXPECT_EQ(w.form->windowTitle(), "title line");
    ASSERT_TRUE(w.form->debugStep());
    // A block is returned without the "--" line and the line break before it.
    EXPECT_EQ(w.form->lastDebugBlock(), "MOVE\r\n;B[cc]");
    // After a step the title shows the program's name and the number of blocks run, 1 here.
    EXPECT_EQ(w.form->windowTitle(), "翠盤    1");
    ASSERT_TRUE(w.form->debugStep());
    EXPECT_EQ(w.form->lastDebugBlock(), "CHAT\r\nhello");
    // The memo, made when first shown, shows the block read last and takes
    // the list's place; shown again, it follows the next block.
    QAction* toggle = w.form->findChild<QAction*>("debugToggleButton");
    ASSERT_NE(toggle, nullptr);
    // The first trigger makes the memo, shows it in place of KBox and fills it with the block read
    // last.
    toggle->trigger();
    QPlainTextEdit* memo = w.form->findChild<QPlainTextEdit*>("debugMemo");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.form->findChild<QListWidget*>("KBox")->isVisibleTo(w.form.get()));
    // The memo shows the block with plain line feeds.
    EXPECT_EQ(memo->toPlainText(), "CHAT\nhello");
    ASSERT_TRUE(w.form->debugStep());
    // The last block has no "--" after it, so it keeps the file's closing CRLF.
    EXPECT_EQ(w.form->lastDebugBlock(), "SCORE\r\n");
    // Shown again, the memo follows each new block.
    EXPECT_EQ(memo->toPlainText(), "SCORE\n");
    // With no blocks left, debugStep returns false.
    EXPECT_FALSE(w.form->debugStep());
    // Toggling again hides the memo and brings KBox back.
    toggle->trigger();
    EXPECT_FALSE(memo->isVisibleTo(w.form.get()));
    EXPECT_TRUE(w.form->findChild<QListWidget*>("KBox")->isVisibleTo(w.form.get()));
}

}  // namespace
}  // namespace goui::testing
