// The settings window on a program folder of its own: filling and saving each
// tab, the path check, who writes the shared file, the phrase editor, the font
// and colours, the board programs reading what was saved, and the
// administrator tab with its frames, file offer and command log. Screenshots
// of every tab go to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "go/Unit1.h"
#include "lobby/adminframes.h"
#include "lobby/menteUnit.h"
#include "lobby/messageUnit.h"
#include "lobby/tests/lobbyfixture.h"
#include "shared/protocol/frames.h"
#include "shared/settings/inifile.h"
#include "shared/text/sjis.h"
#include "shogi/mainUnit.h"

namespace lobbytest {
namespace {

namespace fs = std::filesystem;
using lobby::Room;
using lobby::SettingsPage;
using lobby::TJOBForm;

// Reads the whole file in binary mode, so CRLF pairs and NUL bytes come back unchanged; a file
// that cannot be opened reads as an empty string, which lets tests compare before-and-after
// snapshots byte for byte.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, so nested names such as "progs/TokiGo" or "up/x.txt" can be
// written in one call; the file is truncated and written in binary mode, so the given bytes land
// exactly.
void writeBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The output folder is made on demand; the image format follows the file name's extension, so the
// ".png" names used below give PNG files.
void screenshot(QWidget* w, const char* name) {
    QDir().mkpath(QStringLiteral(SUIBAN_TEST_OUTPUT));
    w->grab().save(QStringLiteral(SUIBAN_TEST_OUTPUT "/") + name);
}

// setCurrentIndex alone does not emit activated, which Qt emits only for user picks, so the signal
// is raised by hand to run the form's handler as a real choice would. A missing entry fails the
// assertion and returns from this helper, not from the calling test.
void choose(QComboBox* box, const QString& text) {
    int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// The shared settings file the lobby starts with: a Go board of 13 lines, handicap 3 and komi 6.5,
// Shogi teaiwari 4 with two player names, and chat colours 1 and 5. The tests below expect the
// form to open on exactly these values.
const char* kIni =
    "[server]\nlogin=127.0.0.1:1\nigo1=127.0.0.1:1\ndarido1=127.0.0.1:1\n"
    "[USE]\nID=dave\n"
    "[wind]\nwindowmax=0\n"
    "[igogame]\npath=TokiGo.exe\ngoban=13\noki=3\nkomi=6.5\n"
    "[shougigame]\npath=darido.exe\nteaiwari=4\nname_Black=甲\nname_White=乙\n"
    "[chat]\ncolor01=111\ncolor05=555\n";

class SettingsWindow : public ::testing::Test {
protected:
    // Closing the form or a message window must not end the application between tests, so quitting
    // on the last window is turned off before anything is shown.
    void SetUp() override {
        qApp->setQuitOnLastWindowClosed(false);
        t_ = std::make_unique<LobbyUnderTest>(kIni);
        // Files named TokiGo and darido are created so that the path check for the configured
        // "TokiGo.exe" and "darido.exe" finds a program.
        writeBytes(file("TokiGo"), "go");
        writeBytes(file("darido"), "shogi");
        settings::IniFile member;
        // The length 7 keeps the trailing NUL in the stored password; the plain C-string
        // constructor would stop before it.
        member.writeBytes("PASSWORD", "PASSWORD", std::string("davepw\0", 7));
        member.save(file("dave.ini"), settings::FileAccess::OwnerOnly);
        // The member's ID and file are set on the created lobby before the form is built, and the
        // Go room is entered last, so the form's first view already holds both settings files.
        t_->create();
        lobby().memberId = "dave";
        lobby().memberSettingsFile = file("dave.ini");
        form_ = std::make_unique<TJOBForm>(lobby());
        enterRoom(Room::Go);
    }
    void TearDown() override {
        // The form was built from the lobby, so it is destroyed first, then the message windows
        // are closed, and only then is the lobby torn down.
        form_.reset();
        lobby().messages().closeAll();
        t_.reset();
    }

    lobby::Lobby& lobby() { return *t_->lobby; }
    fs::path file(const std::string& name) const { return t_->folder.file(name); }
    // Loads the file from disk on every call, so assertions see what a save actually wrote rather
    // than values held in memory.
    settings::IniFile ini(const std::string& name) const { return settings::IniFile::load(file(name)); }

    // What room choice does with the settings: both files applied, the window told.
    void enterRoom(Room room) {
        lobby().room = room;
        const settings::Room sr = room == Room::Go ? settings::Room::Go : settings::Room::Shogi;
        const fs::path folder = lobby().programFolder();
        // The shared file is applied first and the member's file second, into the same values and
        // phrase buffer, so entries in the member's file are laid over those from the shared file.
        settings::ApplySettingsFile(lobby().sharedSettingsFile(), sr, folder, "dave", lobby().values, lobby().phraseBuffer);
        settings::ApplySettingsFile(file("dave.ini"), sr, folder, "dave", lobby().values, lobby().phraseBuffer);
        // The form is told of the room only after both files are applied, so its tabs and fields
        // reflect the room's values.
        form_->setRoom(room);
    }

    // The message windows shown so far, as "caption: text".
    QStringList messages() {
        QStringList out;
        // Every open message window is listed, in the order openWindows gives, so tests can
        // compare the exact caption and text of warnings.
        for (lobby::TmessForm* m : lobby().messages().openWindows()) out << m->windowTitle() + ": " + m->text();
        return out;
    }

    std::unique_ptr<LobbyUnderTest> t_;
    std::unique_ptr<TJOBForm> form_;
};

TEST_F(SettingsWindow, TabsFollowTheRoomAndTheAdministrator) {
    EXPECT_FALSE(form_->pageShown(SettingsPage::Admin));
    EXPECT_TRUE(form_->pageShown(SettingsPage::Go));
    EXPECT_FALSE(form_->pageShown(SettingsPage::Shogi));
    EXPECT_TRUE(form_->pageShown(SettingsPage::Phrases));
    EXPECT_TRUE(form_->pageShown(SettingsPage::Chat));
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("設定"));
    QStringList captions;
    for (int i = 0; i < form_->pages()->count(); ++i) captions << form_->pages()->tabText(i);
    // All five tabs stay in the tab widget whatever the room or role; which of them is shown is a
    // separate matter, asked of pageShown.
    EXPECT_EQ(captions, (QStringList{"管理者", "囲碁", "将棋", "定型文", "Chat"}));

    // openPage both shows the window and makes the requested tab current.
    form_->openPage(SettingsPage::Chat);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->pages()->currentWidget(), form_->page(SettingsPage::Chat));
    form_->openPage(SettingsPage::Go);
    EXPECT_EQ(form_->pages()->currentWidget(), form_->page(SettingsPage::Go));

    // Changing room swaps the Go tab for the Shogi tab, while the administrator flag alone decides
    // the administrator tab.
    enterRoom(Room::Shogi);
    EXPECT_FALSE(form_->pageShown(SettingsPage::Go));
    EXPECT_TRUE(form_->pageShown(SettingsPage::Shogi));
    form_->setAdministrator(true);
    EXPECT_TRUE(form_->pageShown(SettingsPage::Admin));
    form_->setAdministrator(false);
    EXPECT_FALSE(form_->pageShown(SettingsPage::Admin));
}

TEST_F(SettingsWindow, GoSettingsOpenOnTheirEntriesAndSaveBack) {
    form_->openPage(SettingsPage::Go);
    // oki=3 from the shared file selects the three-stone entry; komi 6.5 lands at index 33 of the
    // komi list, and goban=13 checks board button 1.
    EXPECT_EQ(form_->handicapBox()->currentText(), QStringLiteral("３子"));
    EXPECT_EQ(form_->komiBox()->currentIndex(), 33);
    EXPECT_EQ(form_->komiBox()->currentText(), QStringLiteral("６目半"));
    EXPECT_TRUE(form_->gobanButton(1)->isChecked());
    EXPECT_EQ(form_->goPathEdit()->text(), QStringLiteral("TokiGo.exe"));

    // Untouched, everything saves back as it was, to both files.
    form_->save();
    EXPECT_FALSE(form_->isVisible());
    for (const char* name : {"suiban.ini", "dave.ini"}) {
        settings::IniFile f = ini(name);
        EXPECT_EQ(f.value("igogame", "oki"), "3") << name;
        EXPECT_EQ(f.value("igogame", "komi"), "6.5") << name;
        EXPECT_EQ(f.value("igogame", "goban"), "13") << name;
    }

    // A size that has no button leaves the buttons as they were; the save
    // writes the checked one.
    lobby().values.igo.goban = 15;
    form_->openPage(SettingsPage::Go);
    EXPECT_TRUE(form_->gobanButton(1)->isChecked());
    // The reverse-komi entry is stored as "-10" and the no-handicap entry as "0", as the loop
    // below reads them back.
    choose(form_->komiBox(), QStringLiteral("逆コミ１０目"));
    choose(form_->handicapBox(), QStringLiteral("なし"));
    form_->save();
    for (const char* name : {"suiban.ini", "dave.ini"}) {
        settings::IniFile f = ini(name);
        EXPECT_EQ(f.value("igogame", "goban"), "13") << name;
        EXPECT_EQ(f.value("igogame", "komi"), "-10") << name;
        EXPECT_EQ(f.value("igogame", "oki"), "0") << name;
    }
    EXPECT_EQ(lobby().values.igo.goban, 13);
    EXPECT_EQ(lobby().values.igo.komi, "-10");
}

TEST_F(SettingsWindow, TheProgramPathIsCheckedForTheCurrentRoomOnly) {
    // The Go room saves with a Shogi path that names nothing.
    form_->openPage(SettingsPage::Go);
    // Only the current room's program path is checked on save, so this path that names no file is
    // written without a warning.
    form_->shogiPathEdit()->setText(QStringLiteral("nowhere\\darido.exe"));
    form_->save();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(ini("suiban.ini").value("shougigame", "path"), "nowhere\\darido.exe");

    // A wrong Go path in the Go room: the warning, nothing saved, the window stays.
    const std::string shared = readBytes(file("suiban.ini"));
    const std::string member = readBytes(file("dave.ini"));
    form_->openPage(SettingsPage::Go);
    // No file matches this name; the komi change is made too, to show that no value is taken when
    // the path check fails.
    form_->goPathEdit()->setText(QStringLiteral("TokiIGO2.exe"));
    choose(form_->komiBox(), QStringLiteral("なし"));
    form_->save();
    EXPECT_TRUE(form_->isVisible());
    // The warning's text names "TokiIGO.exe", not the path that was typed.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("警告: 囲碁「TokiIGO.exe」へのPATHが違います!")});
    EXPECT_EQ(readBytes(file("suiban.ini")), shared);
    EXPECT_EQ(readBytes(file("dave.ini")), member);
    EXPECT_EQ(lobby().values.igo.komi, "6.5");
    // Cancelling and closing the warnings leaves the Shogi check below to start from a closed
    // window and no messages.
    form_->cancel();
    lobby().messages().closeAll();

    // In the Shogi room it is the Shogi path that counts.
    enterRoom(Room::Shogi);
    form_->openPage(SettingsPage::Shogi);
    // The Shogi tab opens on the path that the Go-room save wrote earlier, which is now the one
    // checked.
    EXPECT_EQ(form_->shogiPathEdit()->text(), QStringLiteral("nowhere\\darido.exe"));
    form_->save();
    EXPECT_TRUE(form_->isVisible());
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().back(), QStringLiteral("警告: 将棋「darido.exe」へのPATHが違います!"));
}

TEST_F(SettingsWindow, AfterASaveTheRoomsProgramPathIsUsedAsWritten) {
    // The program is placed in a subfolder, and the path is typed with a backslash and ".exe", as
    // stored in the settings.
    writeBytes(file("progs/TokiGo"), "go");
    form_->openPage(SettingsPage::Go);
    form_->goPathEdit()->setText(QStringLiteral("progs\\TokiGo.exe"));
    form_->save();
    ASSERT_FALSE(form_->isVisible());
    EXPECT_EQ(lobby().values.igo.path, "progs\\TokiGo.exe");
    EXPECT_EQ(ini("suiban.ini").value("igogame", "path"), "progs\\TokiGo.exe");
    ASSERT_TRUE(lobby().startRecordMode(Room::Go));
    ASSERT_EQ(t_->started.size(), 1);
    // The saved path is kept as written in both the values and the file, yet starting the Go
    // program resolves "progs\\TokiGo.exe" to progs/TokiGo inside the program folder.
    EXPECT_EQ(fs::path(t_->started[0].toStdString()), file("progs/TokiGo"));
}

TEST_F(SettingsWindow, AMembersChatColoursStayOutOfTheSharedFileTheAdministratorsGoIn) {
    form_->openPage(SettingsPage::Chat);
    EXPECT_EQ(form_->colorBox(0)->color(), 111);
    EXPECT_EQ(form_->colorBox(4)->color(), 555);
    // The red entry stores 255: colours keep red in the low byte, so 255 is pure red.
    choose(form_->colorBox(0)->combo(), QStringLiteral("赤"));
    form_->alertEdit()->setText(QStringLiteral("対局"));
    form_->save();
    EXPECT_EQ(ini("dave.ini").value("chat", "color01"), "255");
    EXPECT_EQ(ini("dave.ini").value("chat", "beepstring"), "対局");
    EXPECT_EQ(ini("suiban.ini").value("chat", "color01"), "111");
    // The shared file keeps its old colour 111 and gets no beepstring key at all from a member's
    // save.
    EXPECT_FALSE(ini("suiban.ini").value("chat", "beepstring"));
    EXPECT_EQ(lobby().values.chat.colors[0], 255);

    // Once the member is administrator, a save also writes the chat settings to the shared file,
    // carrying colour 1 and the beep text from the earlier member save.
    form_->setAdministrator(true);
    form_->openPage(SettingsPage::Chat);
    choose(form_->colorBox(5)->combo(), QStringLiteral("白"));
    form_->save();
    EXPECT_EQ(ini("suiban.ini").value("chat", "color01"), "255");
    // Colour box 5 is stored under chatwindowcolor; white is 0xFFFFFF, which is 16777215.
    EXPECT_EQ(ini("suiban.ini").value("chat", "chatwindowcolor"), "16777215");
    EXPECT_EQ(ini("suiban.ini").value("chat", "beepstring"), "対局");
}

TEST_F(SettingsWindow, ACustomColourComesFromTheColourDialogAndACancelKeepsTheOldOne) {
    std::optional<QColor> answer = QColor(10, 20, 30);
    // The chooser lambda reads answer by reference, so resetting it below makes the chooser report
    // a cancelled dialog.
    form_->setColorChooser([&](const QColor&) { return answer; });
    form_->openPage(SettingsPage::Chat);
    choose(form_->colorBox(1)->combo(), QStringLiteral("ｶｽﾀﾑ..."));
    // A custom colour is packed as red | green << 8 | blue << 16: 10 + 5120 + 1966080 = 1971210.
    EXPECT_EQ(form_->colorBox(1)->color(), 10 | (20 << 8) | (30 << 16));
    answer.reset();
    choose(form_->colorBox(2)->combo(), QStringLiteral("ｶｽﾀﾑ..."));
    EXPECT_EQ(form_->colorBox(2)->color(), 4227327);  // the lobby's default name colour
    // Blue is 0xFF0000 in this packing; after a cancelled custom pick the box shows the blue entry
    // again, not the custom one.
    choose(form_->colorBox(3)->combo(), QStringLiteral("青"));
    choose(form_->colorBox(3)->combo(), QStringLiteral("ｶｽﾀﾑ..."));
    EXPECT_EQ(form_->colorBox(3)->color(), 0xFF0000);
    EXPECT_EQ(form_->colorBox(3)->combo()->currentText(), QStringLiteral("青"));
}

TEST_F(SettingsWindow, CancelLosesTheEditsButAChosenFontIsInForceAtOnce) {
    QSignalSpy fontSpy(form_.get(), &TJOBForm::chatFontChanged);
    QSignalSpy savedSpy(form_.get(), &TJOBForm::settingsSaved);
    const std::string shared = readBytes(file("suiban.ini"));
    // Font choice goes through a chooser that always answers a 12-point font, so the click below
    // needs no dialog.
    form_->setFontChooser([](const QFont&) { return std::optional<QFont>(QFont(QStringLiteral("IPAPGothic"), 12)); });
    form_->openPage(SettingsPage::Chat);
    form_->alertEdit()->setText(QStringLiteral("変更"));
    // Picking a font emits chatFontChanged and puts the font into the lobby's values at once,
    // before any save.
    QTest::mouseClick(form_->fontButton(), Qt::LeftButton);
    EXPECT_EQ(fontSpy.count(), 1);
    EXPECT_EQ(form_->fontEdit()->text(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(lobby().values.chat.fontName, "IPAPGothic");
    EXPECT_EQ(lobby().values.chat.fontSize, 12);
    // Cancel hides the window without emitting settingsSaved and without writing; the typed alert
    // text is dropped from both values and form.
    QTest::mouseClick(form_->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(savedSpy.count(), 0);
    EXPECT_EQ(readBytes(file("suiban.ini")), shared);
    EXPECT_EQ(lobby().values.chat.beepString, "");
    form_->openPage(SettingsPage::Chat);
    EXPECT_EQ(form_->alertEdit()->text(), QString());

    // The font reaches the member's file with the next save.
    QTest::mouseClick(form_->saveButton(), Qt::LeftButton);
    EXPECT_EQ(savedSpy.count(), 1);
    EXPECT_EQ(ini("dave.ini").value("chat", "FontName"), "IPAPGothic");
    EXPECT_EQ(ini("dave.ini").value("chat", "FontSize"), "12");
}

TEST_F(SettingsWindow, BrowsingStoresTheChosenFileRelativeToTheProgramFolder) {
    QString answer = QString::fromStdString(file("Img/goban2.jpg").string());
    QString filterSeen;
    form_->setOpenFileChooser([&](const QString&, const QString& folder, const QString& filter) {
        // The chooser is asked to start in the program folder; both sides are canonicalised so
        // that links in the temporary path do not make equal folders compare unequal.
        EXPECT_EQ(QDir(folder).canonicalPath(), QDir(t_->folder.path()).canonicalPath());
        filterSeen = filter;
        return answer;
    });
    form_->openPage(SettingsPage::Go);
    QTest::mouseClick(form_->browseButton(form_->goImageEdit(0)), Qt::LeftButton);
    // An absolute path inside the program folder is stored relative to it, with backslash
    // separators.
    EXPECT_EQ(form_->goImageEdit(0)->text(), QStringLiteral("Img\\goban2.jpg"));
    EXPECT_EQ(filterSeen, QStringLiteral("碁盤木目ｲﾒｰｼﾞ (*.jpg)"));
    // An empty answer stands for a cancelled dialog: the second field keeps the text it already
    // showed.
    answer.clear();
    QTest::mouseClick(form_->browseButton(form_->goImageEdit(1)), Qt::LeftButton);
    EXPECT_EQ(form_->goImageEdit(1)->text(), QStringLiteral("\\Img\\tatami.jpg"));
}

TEST_F(SettingsWindow, RookAndLanceIsShownAndKeptUntilTheMemberPicksAnother) {
    enterRoom(Room::Shogi);
    form_->openPage(SettingsPage::Shogi);
    // teaiwari 4 shows as the rook-and-lance entry, and while it is the stored value the list has
    // eight entries.
    EXPECT_EQ(form_->shogiHandicapBox()->currentText(), QStringLiteral("飛香落ち"));
    EXPECT_EQ(form_->shogiHandicapBox()->count(), 8);
    form_->save();
    // Saving without a change keeps 4 in both files.
    EXPECT_EQ(ini("suiban.ini").value("shougigame", "teaiwari"), "4");
    EXPECT_EQ(ini("dave.ini").value("shougigame", "teaiwari"), "4");

    form_->openPage(SettingsPage::Shogi);
    choose(form_->shogiHandicapBox(), QStringLiteral("二枚落ち"));
    form_->save();
    EXPECT_EQ(ini("dave.ini").value("shougigame", "teaiwari"), "5");
    form_->openPage(SettingsPage::Shogi);
    // Once another handicap has been saved, the rook-and-lance entry is gone and the list has
    // seven entries.
    EXPECT_EQ(form_->shogiHandicapBox()->count(), 7);
    EXPECT_EQ(form_->shogiHandicapBox()->currentText(), QStringLiteral("二枚落ち"));
}

TEST_F(SettingsWindow, BoardProgramsStartedAfterASaveUseTheSavedDefaults) {
    form_->openPage(SettingsPage::Go);
    // Board button 0 stands for 9 lines, as the Go program reads back below.
    form_->gobanButton(0)->click();
    choose(form_->handicapBox(), QStringLiteral("５子"));
    choose(form_->komiBox(), QStringLiteral("逆コミ  ３目半"));
    form_->save();
    ASSERT_FALSE(form_->isVisible());
    {
        goui::StartOptions options;
        options.programFolder = lobby().programFolder();
        // A Go board built on the program folder reads the saved files itself; memberFileInForce
        // shows that the member's file was used, and the board really has 9 lines.
        goui::TForm1 go(options);
        const settings::IgoGameSettings& read = go.boardSettings().values.igo;
        EXPECT_TRUE(go.boardSettings().memberFileInForce);
        EXPECT_EQ(read.goban, 9);
        EXPECT_EQ(read.oki, 5);
        EXPECT_EQ(read.komi, "-3.5");
        EXPECT_EQ(go.game().board().lines(), 9);
    }

    enterRoom(Room::Shogi);
    form_->openPage(SettingsPage::Shogi);
    form_->blackNameEdit()->setText(QStringLiteral("下手の人"));
    choose(form_->shogiHandicapBox(), QStringLiteral("角落ち"));
    form_->save();
    ASSERT_FALSE(form_->isVisible());
    {
        darido::FormOptions options;
        options.programFolder = t_->folder.path();
        darido::TSGForm shogi(options);
        // The handicap entry chosen above is read back by the Shogi program as handicap 2; the
        // white name still comes from the shared file, since only the black name was edited.
        EXPECT_EQ(shogi.game().setup().handicap, 2);
        EXPECT_EQ(shogi.game().setup().blackName, "下手の人");
        EXPECT_EQ(shogi.game().setup().whiteName, "乙");
    }
}

TEST_F(SettingsWindow, ThePhraseEditorAddsMovesAndSavesToTheMembersFile) {
    QSignalSpy savedSpy(form_.get(), &TJOBForm::settingsSaved);
    // Kept to show below that a member's save leaves the shared phrase file untouched.
    const std::string sharedPhrases = readBytes(file("igoteikei.txt"));
    // Headings start at column 0 and their phrases are indented by one tab, with CRLF line ends;
    // this buffer gives two headings and two phrases.
    lobby().phraseBuffer = "挨拶\r\n\tよろしく\r\n対局\r\n\tお願いします\r\n";
    form_->openPage(SettingsPage::Phrases);
    QTreeWidget* tree = form_->phraseTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);

    // 定型文追加 without a selection does nothing; with a phrase selected the
    // new phrase goes to the end of that phrase's heading.
    QTest::mouseClick(form_->phraseButton(1), Qt::LeftButton);
    EXPECT_EQ(form_->phrases().size(), 4u);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QTest::mouseClick(form_->phraseButton(1), Qt::LeftButton);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("新規定型文"));

    // 新規項目追加 puts a heading first and opens it for editing in place.
    QTest::mouseClick(form_->phraseButton(0), Qt::LeftButton);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("新規項目"));
    // Editing the item's text in the tree writes through to the phrase model, as the next line
    // reads it from there.
    tree->topLevelItem(0)->setText(0, QStringLiteral("終局"));
    EXPECT_EQ(form_->phrases().node(form_->phrases().roots()[0])->text, "終局");

    // A heading dropped on a heading goes to the end of the list.
    settings::NodeId first = form_->phrases().roots()[0];
    settings::NodeId second = form_->phrases().roots()[1];
    // Dropping the new first heading onto the second returns true and moves it to the end, giving
    // 挨拶, 対局, 終局.
    EXPECT_TRUE(form_->dropPhrase(first, second));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("終局"));

    form_->save();
    const std::string saved = "挨拶\r\n\tよろしく\r\n\t新規定型文\r\n対局\r\n\tお願いします\r\n終局\r\n";
    // The member's phrase file is written in Shift JIS, while the in-memory buffer stays in UTF-8
    // with the same lines.
    EXPECT_EQ(readBytes(file("TEIdaveIGO.txt")), sjis::fromUtf8(saved));
    EXPECT_EQ(lobby().phraseBuffer, saved);
    EXPECT_EQ(readBytes(file("igoteikei.txt")), sharedPhrases);  // not the administrator
    EXPECT_EQ(savedSpy.count(), 1);

    // キャンセル discards phrase edits: the next opening shows the buffer again.
    form_->openPage(SettingsPage::Phrases);
    tree->setCurrentItem(tree->topLevelItem(0));
    // Button 3 removes the selected heading along with its phrase, leaving two headings on screen.
    QTest::mouseClick(form_->phraseButton(3), Qt::LeftButton);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    form_->cancel();
    form_->openPage(SettingsPage::Phrases);
    // After cancel the tree is built again from the saved buffer, so all three headings are back.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
}

TEST_F(SettingsWindow, PhrasesBehindABrokenLineAreKeptUnlessTheTreeIsEdited) {
    // The third line is indented three tabs, one level deeper than a phrase can be, so reading
    // stops there.
    const std::string broken = "挨拶\r\n\tよろしく\r\n\t\t\t深すぎ\r\n対局\r\n\tお願いします\r\n";
    lobby().phraseBuffer = broken;
    form_->openPage(SettingsPage::Phrases);
    EXPECT_EQ(form_->phraseTree()->topLevelItemCount(), 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("3行目"))) << messages()[0].toStdString();
    form_->save();
    // With the tree unedited, the save writes the original buffer back in full, the broken line
    // and what follows it included.
    EXPECT_EQ(readBytes(file("TEIdaveIGO.txt")), sjis::fromUtf8(broken));

    // Edited, the tree as shown is what is saved.
    form_->openPage(SettingsPage::Phrases);
    QTest::mouseClick(form_->phraseButton(0), Qt::LeftButton);
    form_->save();
    // After an edit the tree as shown is what gets saved, so everything from the broken line
    // onward is lost.
    EXPECT_EQ(readBytes(file("TEIdaveIGO.txt")), sjis::fromUtf8("新規項目\r\n挨拶\r\n\tよろしく\r\n"));
}

TEST_F(SettingsWindow, PastLoadReplacesTheTreeAndSaysWhereABrokenFileStopped) {
    writeBytes(file("old.txt"), sjis::fromUtf8("昔\r\n\t一\r\n\t\t\t深すぎ\r\n後\r\n"));
    form_->setOpenFileChooser([&](const QString&, const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("定型文ファイル (*.txt);;All files (*)"));
        // The chooser answers "old" without an extension, yet the tree below shows the contents of
        // old.txt.
        return QString::fromStdString(file("old").string());
    });
    form_->openPage(SettingsPage::Phrases);
    // Button 4 replaces the whole tree with the file's contents; the deep third line stops
    // reading, leaving one heading with one phrase.
    QTest::mouseClick(form_->phraseButton(4), Qt::LeftButton);
    ASSERT_EQ(form_->phraseTree()->topLevelItemCount(), 1);
    EXPECT_EQ(form_->phraseTree()->topLevelItem(0)->text(0), QStringLiteral("昔"));
    EXPECT_EQ(form_->phraseTree()->topLevelItem(0)->childCount(), 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("3行目"))) << messages()[0].toStdString();
}

// --- The administrator tab ----------------------------------------------------------------

class AdminTab : public SettingsWindow {
protected:
    void SetUp() override {
        SettingsWindow::SetUp();
        TJOBForm::AdminLink link;
        // The form reads and clears the chat input and sends frames only through this link;
        // sendFrame reports failure while connected_ is false and records each frame it accepts.
        link.chatInput = [this] { return input_; };
        link.clearChatInput = [this] { input_.clear(); };
        link.sendFrame = [this](const std::string& frame) {
            if (!connected_) return false;
            sent_.push_back(frame);
            return true;
        };
        form_->setAdminLink(link);
        std::vector<protocol::MemberRecord> list(2);
        list[0].name = "taro";
        list[1].name = std::string(lobby::kAdministratorName);
        // The administrator name is the last record in this list, so the tab is shown; the first
        // test below puts it first to show the opposite.
        form_->setAdministrator(lobby::administratorByMemberList(list));
    }
    void click(int button) { QTest::mouseClick(form_->adminButton(button), Qt::LeftButton); }

    QString input_;
    bool connected_ = true;
    std::vector<std::string> sent_;
};

TEST_F(AdminTab, TheLastRecordDecidesWhetherTheTabIsShown) {
    EXPECT_TRUE(form_->pageShown(SettingsPage::Admin));
    std::vector<protocol::MemberRecord> list(2);
    list[0].name = std::string(lobby::kAdministratorName);
    list[1].name = "taro";
    form_->setAdministrator(lobby::administratorByMemberList(list));
    EXPECT_FALSE(form_->pageShown(SettingsPage::Admin));
}

TEST_F(AdminTab, ButtonsSendTheirFramesFromTheChatInput) {
    form_->openPage(SettingsPage::Admin);
    EXPECT_EQ(form_->pages()->currentWidget(), form_->page(SettingsPage::Admin));
    // Button 1 sends frame 1 with an empty payload.
    click(1);
    click(6);  // File削除 with an empty input sends nothing
    input_ = QStringLiteral("棋譜\\");
    // Buttons 4, 2 and 3 send the input as frames 2, 3 and 4 in turn, so a button's number is not
    // its frame code; these three leave the input in place, since all use the same text.
    click(4);
    click(2);
    click(3);
    input_ = QStringLiteral("old.txt");
    click(6);
    ASSERT_EQ(sent_.size(), 5u);
    EXPECT_EQ(sent_[0], protocol::encodeFrame(1, ""));
    // Chat input is sent in Shift JIS.
    EXPECT_EQ(sent_[1], protocol::encodeFrame(2, sjis::fromUtf8("棋譜\\")));
    EXPECT_EQ(sent_[2], protocol::encodeFrame(3, sjis::fromUtf8("棋譜\\")));
    EXPECT_EQ(sent_[3], protocol::encodeFrame(4, sjis::fromUtf8("棋譜\\")));
    EXPECT_EQ(sent_[4], protocol::encodeFrame(6, "old.txt"));
    EXPECT_EQ(input_, QString());  // cleared after File削除 sent it

    // Without a connection nothing goes and the input stays.
    connected_ = false;
    // Without a connection the send fails, nothing is recorded and the input is not cleared.
    input_ = QStringLiteral("keep.txt");
    click(6);
    EXPECT_EQ(sent_.size(), 5u);
    EXPECT_EQ(input_, QStringLiteral("keep.txt"));
}

TEST_F(AdminTab, FileUpSendsTheFolderTheFileNameAZeroByteAndTheFile) {
    writeBytes(file("up/x.txt"), std::string("a\0b\r\n", 5));
    QString chosen = QString::fromStdString(file("up/x.txt").string());
    form_->setOpenFileChooser([&](const QString&, const QString&, const QString&) { return chosen; });
    // The input names the destination folder; the chosen file's own name is appended to it.
    input_ = QStringLiteral("C:\\data\\");
    click(5);
    ASSERT_EQ(sent_.size(), 1u);
    // Payload: the 8-byte folder, the 5-byte name x.txt, a NUL separator, then the 5 file bytes,
    // 19 in all.
    EXPECT_EQ(sent_[0], protocol::encodeFrame(5, std::string("C:\\data\\x.txt\0a\0b\r\n", 19)));
    // A file that does not exist and an empty answer from the chooser both send nothing.
    chosen = QString::fromStdString(file("up/missing.txt").string());
    click(5);
    chosen.clear();
    click(5);
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(AdminTab, AServerFileIsOfferedThroughATemporaryFileThatNeverStaysBehind) {
    // Lists the temporary folder's files whose names start with TMP.
    auto tempFiles = [&] { return QDir(t_->temp.path()).entryList({QStringLiteral("TMP*")}, QDir::Files); };
    QString target;
    int asked = 0;
    form_->setSaveFileChooser([&](const QString&, const QString&, const QString&) {
        ++asked;
        // The file waits in the temporary folder (unnamed where the system
        // offers that, so that not even a crash leaves it).
        EXPECT_LE(tempFiles().size(), 1);
        return target;
    });
    const std::string content("log\0data", 8);
    // An empty target stands for a cancelled save dialog: false comes back, the chooser was asked
    // once, and no file, hidden ones included, stays in the temporary folder.
    EXPECT_FALSE(form_->receiveServerFile(content));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_TRUE(QDir(t_->temp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    target = QString::fromStdString(file("saved/server.log").string());
    // The target's folder is created beforehand.
    fs::create_directories(file("saved"));
    EXPECT_TRUE(form_->receiveServerFile(content));
    // The content, NUL byte and all, reaches the chosen file exactly, and the temporary file is
    // gone afterwards.
    EXPECT_EQ(readBytes(file("saved/server.log")), content);
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(AdminTab, TheCommandLogIsHiddenUntilRevealedAndSkipsSystemChat) {
    // Entries starting with CHATSYS are left out of the log; CRLF pairs become single newlines,
    // and entries are joined by newlines.
    form_->setCommandLogSource([] { return QStringList{"OPEN\r\n;FF[4]", "CHATSYS\r\nお知らせ"}; });
    form_->openPage(SettingsPage::Admin);
    // The log is filled from the source and by appendCommandLog, but stays hidden until
    // revealCommandLog is called.
    EXPECT_FALSE(form_->commandLog()->isVisible());
    form_->appendCommandLog(QStringLiteral("MOVE\r\n;B[dd]"));
    EXPECT_EQ(form_->commandLog()->toPlainText(), QStringLiteral("OPEN\n;FF[4]\nMOVE\n;B[dd]"));
    form_->revealCommandLog();
    EXPECT_TRUE(form_->commandLog()->isVisible());
}

// The tab against the real club server: what the buttons send is what the
// server acts on, and its file comes back through the form.
TEST_F(AdminTab, FileUpAndFetchingThroughTheRealServer) {
    QTemporaryDir serverDir;
    ASSERT_TRUE(serverDir.isValid());
    const QString clubd = QStringLiteral(SUIBAN_BIN_DIR "/clubd");
    const QString data = serverDir.filePath("data");
    const fs::path adminRoot = fs::path(serverDir.path().toStdString()) / "admin";
    QProcess add;
    // The administrator account is added by the server program in a separate run, with its
    // password given on standard input; closing the write channel ends that input.
    add.start(clubd, {"--data", data, "--kdf-iterations", "1", "--add-member", "boss", "管理人", "--admin"});
    ASSERT_TRUE(add.waitForStarted(5000));
    add.write("bosspw\n");
    add.closeWriteChannel();
    ASSERT_TRUE(add.waitForFinished(10000));
    ASSERT_EQ(add.exitCode(), 0);
    QFile club(serverDir.filePath("club.ini"));
    ASSERT_TRUE(club.open(QIODevice::WriteOnly));
    // Port 0 lets the system pick free ports, so the Go port is read from the server's output line
    // "igo1 listening on ...:port".
    club.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n");
    club.close();
    QProcess server;
    server.start(clubd, {"--ini", club.fileName(), "--data", data, "--kdf-iterations", "1", "--admin-root",
                         QString::fromStdString(adminRoot.string())});
    ASSERT_TRUE(server.waitForStarted(5000));
    QString out;
    static const QRegularExpression igo(QStringLiteral("igo1 listening on [^\\n]*:(\\d+)"));
    QRegularExpressionMatch m;
    // Output is gathered until the listening line appears or the server exits; the assertion after
    // the loop tells the two apart.
    ASSERT_TRUE(waitUntil([&] {
        out += QString::fromUtf8(server.readAllStandardOutput());
        m = igo.match(out);
        return m.hasMatch() || server.state() != QProcess::Running;
    }));
    ASSERT_TRUE(m.hasMatch());

    MemberAccount boss{"boss", "管理人", "bosspw"};
    boss.number = 1;
    RawMember connection;
    ASSERT_TRUE(connection.enter(static_cast<quint16>(m.captured(1).toUInt()), boss));
    TJOBForm::AdminLink link;
    link.chatInput = [this] { return input_; };
    link.clearChatInput = [this] { input_.clear(); };
    // Frames go straight onto the member connection, and the send is always reported as done.
    link.sendFrame = [&](const std::string& frame) {
        connection.send(frame);
        return true;
    };
    form_->setAdminLink(link);

    writeBytes(file("up/報告.txt"), "一局目\r\n");
    form_->setOpenFileChooser([&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(file("up/報告.txt").string());
    });
    input_ = QStringLiteral("棋譜\\");
    // The target folder is made under the server's administrator root before the upload.
    fs::create_directories(adminRoot / "棋譜");
    click(5);
    // Once the server's reply arrives, the uploaded bytes are in the administrator root under the
    // given folder.
    ASSERT_TRUE(connection.waitFor(protocol::from_server::kAdminReply2));
    EXPECT_EQ(readBytes(adminRoot / "棋譜" / "報告.txt"), "一局目\r\n");

    input_ = QStringLiteral("棋譜\\報告.txt");
    // Button 4 with a path inside the root makes the server answer with a file frame, whose
    // payload is handed to the form as a received file.
    click(4);
    auto file5 = connection.waitFor(protocol::from_server::kFile);
    ASSERT_TRUE(file5);
    form_->setSaveFileChooser([&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(file("back.txt").string());
    });
    EXPECT_TRUE(form_->receiveServerFile(QByteArray::fromStdString(file5->payload)));
    EXPECT_EQ(readBytes(file("back.txt")), "一局目\r\n");

    // The server is stopped and waited for, so the process does not outlive the test.
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(10000));
}

// --- Screenshots ---------------------------------------------------------------------------

TEST_F(AdminTab, ScreenshotsOfEveryTab) {
    // The command log is given entries and revealed first, so the administrator shot shows it.
    form_->setCommandLogSource([] { return QStringList{"OPEN\r\n;FF[4]SZ[19]PB[黒]PW[白]", "MOVE\r\n;B[pd]"}; });
    form_->revealCommandLog();
    struct Shot {
        Room room;
        SettingsPage page;
        const char* file;
    } shots[] = {
        {Room::Go, SettingsPage::Admin, "settings-admin.png"},
        {Room::Go, SettingsPage::Go, "settings-go.png"},
        {Room::Shogi, SettingsPage::Shogi, "settings-shogi.png"},
        {Room::Go, SettingsPage::Phrases, "settings-phrases.png"},
        {Room::Go, SettingsPage::Chat, "settings-chat.png"},
    };
    for (const Shot& s : shots) {
        // The room is entered before each page, because the Shogi tab is shown only in the Shogi
        // room.
        enterRoom(s.room);
        form_->openPage(s.page);
        if (s.page == SettingsPage::Phrases) form_->phraseTree()->expandAll();
        ASSERT_EQ(form_->pages()->currentWidget(), form_->page(s.page)) << s.file;
        // Pending events are processed so layout and painting are done before the window is
        // grabbed.
        QApplication::processEvents();
        screenshot(form_.get(), s.file);
    }
}

}  // namespace
}  // namespace lobbytest
