// The settings window's model: its lists and how settings map onto them, the
// program path check, browse paths, the save into the settings and phrase files,
// and the administrator's frames.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "lobby/adminframes.h"
#include "lobby/settingsmodel.h"
#include "shared/protocol/frames.h"
#include "shared/settings/inifile.h"
#include "shared/settings/phrases.h"
#include "shared/text/sjis.h"

namespace lobby {
namespace {

namespace fs = std::filesystem;

// Read in binary so CR LF pairs and Shift-JIS bytes are compared exactly as written.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    // Parent folders are created first, so nested paths such as "progs/..." can be written.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Entries run in half points, so the entry is 20 plus twice the komi. Entry 0 is reverse 10, entry
// 20 is none, and entry 41 is 10.5; for example, 6.5 gives 20 + 13 = 33.
TEST(SettingsLists, KomiEntriesRunFromTenPointsReverseToTenAndAHalf) {
    const auto& e = komiEntries();
    ASSERT_EQ(e.size(), 42u);
    struct Case {
        int entry;
        const char* text;
    } cases[] = {
        {0, "逆コミ１０目"}, {1, "逆コミ  ９目半"}, {2, "逆コミ  ９目"}, {18, "逆コミ  １目"},
        {19, "逆コミ  半目"}, {20, "なし"},       {21, "半目"},          {22, "１目"},
        {33, "６目半"},      {40, "１０目"},      {41, "１０目半"},
    };
    for (const Case& c : cases) EXPECT_EQ(e[static_cast<std::size_t>(c.entry)], c.text) << c.entry;
}

// A value between entries goes to the nearest one: 6.4 gives 20 + 12.8, which rounds to entry 33
// and saves as "6.5". Values beyond either end clamp to that end. Surrounding spaces are accepted,
// but any other non-number, even "6.5" with trailing text, gives entry 20, which saves as "0".
TEST(SettingsLists, KomiSettingsOpenOnTheirEntryAndSaveBack) {
    struct Case {
        const char* komi;
        int entry;
        const char* saved;
    } cases[] = {
        {"6.5", 33, "6.5"}, {"0", 20, "0"},     {"-10", 0, "-10"},  {"-3.5", 13, "-3.5"}, {"10.5", 41, "10.5"},
        {"-0.5", 19, "-0.5"}, {"5", 30, "5"},   {" 6.5 ", 33, "6.5"},
        // Between entries the nearest one; outside the list its end; no number is no komi.
        {"6.4", 33, "6.5"}, {"100", 41, "10.5"}, {"-99", 0, "-10"}, {"abc", 20, "0"}, {"", 20, "0"},
        {"6.5目", 20, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(komiEntryFor(c.komi), c.entry) << c.komi;
        EXPECT_EQ(komiForEntry(c.entry), c.saved) << c.komi;
    }
}

// For 2 to 9 stones the entry is the count minus 1; 3 gives entry 2. Zero, one and negative counts
// all give entry 0, which saves as 0, and 12 clamps to entry 8, which saves as 9.
TEST(SettingsLists, HandicapStonesAndBoardSizes) {
    EXPECT_EQ(handicapEntries().size(), 9u);
    struct Case {
        int oki;
        int entry;
        int saved;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {-5, 0, 0}, {2, 1, 2}, {3, 2, 3}, {9, 8, 9}, {12, 8, 9}};
    for (const Case& c : cases) {
        EXPECT_EQ(handicapEntryFor(c.oki), c.entry) << c.oki;
        EXPECT_EQ(okiForEntry(c.entry), c.saved) << c.oki;
    }
    EXPECT_EQ(handicapEntries()[2], "３子");
    // Only sizes 9, 13 and 19 have a button; any other size has none.
    EXPECT_EQ(gobanButtonFor(9), 0);
    EXPECT_EQ(gobanButtonFor(13), 1);
    EXPECT_EQ(gobanButtonFor(19), 2);
    EXPECT_EQ(gobanButtonFor(15), std::nullopt);
}

// The plain list skips table number 4, so a setting of 5 selects the fifth name, at index 4.
// Settings below 0 select the first name and settings above 7 the last.
TEST(SettingsLists, TheShogiListShowsSevenNamesAndKeepsRookAndLanceWhenThatIsTheSetting) {
    // The seven names of the list, each saving its table number.
    ShogiHandicapList plain = shogiHandicapList(5);
    ASSERT_EQ(plain.names.size(), 7u);
    EXPECT_EQ(plain.names, (std::vector<std::string>{"平手", "香落ち", "角落ち", "飛車落ち", "二枚落ち", "四枚落ち", "六枚落ち"}));
    EXPECT_EQ(plain.numbers, (std::vector<int>{0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(plain.names[static_cast<std::size_t>(plain.selected)], "二枚落ち");

    // 飛香落ち is shown in its place and, untouched, saves 4 again.
    ShogiHandicapList rookLance = shogiHandicapList(4);
    // For a setting of 4 an eighth name is inserted at index 4, which moves the names after it up
    // by one: index 5 now holds number 5.
    ASSERT_EQ(rookLance.names.size(), 8u);
    EXPECT_EQ(rookLance.names[static_cast<std::size_t>(rookLance.selected)], "飛香落ち");
    EXPECT_EQ(rookLance.numbers[static_cast<std::size_t>(rookLance.selected)], 4);
    EXPECT_EQ(rookLance.names[5], "二枚落ち");
    EXPECT_EQ(rookLance.numbers[5], 5);

    struct Case {
        int teaiwari;
        const char* shown;
    } cases[] = {{0, "平手"}, {1, "香落ち"}, {3, "飛車落ち"}, {7, "六枚落ち"}, {-2, "平手"}, {12, "六枚落ち"}};
    for (const Case& c : cases) {
        ShogiHandicapList l = shogiHandicapList(c.teaiwari);
        EXPECT_EQ(l.names[static_cast<std::size_t>(l.selected)], c.shown) << c.teaiwari;
    }
}

class SettingsFolder : public ::testing::Test {
protected:
    // Each test gets its own folder containing the two program files, so path checks have
    // something to find.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = fs::path(dir_.path().toStdString());
        writeBytes(folder_ / "TokiGo", "go");
        writeBytes(folder_ / "darido", "shogi");
    }
    fs::path file(const std::string& name) const { return folder_ / name; }
    settings::IniFile ini(const std::string& name) const { return settings::IniFile::load(file(name)); }

    QTemporaryDir dir_;
    fs::path folder_;
};

// Names relative to the folder are accepted with a leading backslash or "./", with backslash or
// slash separators, and with an ".exe" ending that the file on disk does not have. Empty names,
// ".." paths, drive paths, folders and unknown names are refused.
TEST_F(SettingsFolder, TheProgramPathCheckUsesTheResolutionTheLobbyStartsWith) {
    writeBytes(file("progs/TokiGo"), "go");
    fs::create_directories(file("adir"));
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"TokiGo.exe", true},       {"TokiGo", true},     {"\\TokiGo.exe", true},   {"progs\\TokiGo.exe", true},
        {"progs/TokiGo", true},     {"./TokiGo", true},   {"Toki.exe", false},      {"", false},
        {"..\\TokiGo.exe", false},  {"C:\\TokiGo.exe", false}, {"adir", false},
    };
    for (const Case& c : cases) EXPECT_EQ(programPathAccepted(folder_, c.text), c.accepted) << c.text;
}

// Files inside the folder are stored relative to it with backslashes, and a trailing separator on
// the folder makes no difference. Files outside are stored as their weakly_canonical absolute
// path.
TEST_F(SettingsFolder, BrowsedFilesAreStoredRelativeToTheProgramFolder) {
    writeBytes(file("Img/moku2.jpg"), "x");
    EXPECT_EQ(storedPathFor(folder_, file("Img/moku2.jpg")), "Img\\moku2.jpg");
    EXPECT_EQ(storedPathFor(folder_ / "", file("TokiGo")), "TokiGo");
    QTemporaryDir other;
    fs::path outside = fs::path(other.path().toStdString()) / "far.jpg";
    EXPECT_EQ(storedPathFor(folder_, outside), fs::weakly_canonical(outside).string());
}

// One set of edits for both rooms, shared by the save tests below.
SettingsEdits someEdits() {
    SettingsEdits e;
    e.goPath = "TokiGo.exe";
    e.shogiPath = "darido.exe";
    e.goban = 13;
    e.oki = 3;
    e.komi = "6.5";
    e.goImgMoku = "Img\\moku.jpg";
    e.goImgBack = "Img\\tatami.jpg";
    e.nameBlack = "先手さん";
    e.nameWhite = "後手さん";
    e.teaiwari = 5;
    e.shogiImgMoku = "Img\\moku.jpg";
    e.shogiImgOki = "Img\\bandai.jpg";
    e.shogiImgBack = "Img\\tatami.jpg";
    e.shogiImgKoma01 = "Img\\k2001.bmp";
    e.shogiImgKoma02 = "Img\\k2002.bmp";
    e.chatWindowColor = 0xFFFFFF;
    e.colors = {255, 1, 2, 3, 4};
    e.beepString = "囲碁";
    e.phraseText = "挨拶\r\n\tよろしく\r\n";
    return e;
}

// A member's save puts paths and game keys in the shared file, leaving its chat colour 777 and its
// password in place. The member's file gets game and chat keys but no paths, keeps its password
// bytes including the NUL, and keeps owner-only permissions.
TEST_F(SettingsFolder, AMembersSaveWritesGameKeysToBothFilesAndChatKeysToItsOwnOnly) {
    settings::IniFile shared = ini("suiban.ini");
    shared.writeInt("chat", "color01", 777);
    shared.writeBytes("PASSWORD", "PASSWORD", "secret");
    shared.save(file("suiban.ini"));
    settings::IniFile member;
    member.writeBytes("PASSWORD", "PASSWORD", std::string("pw\0", 3));
    member.save(file("taro.ini"), settings::FileAccess::OwnerOnly);
    writeBytes(file("igoteikei.txt"), "shared\r\n");

    settings::ProgramSettings values = settings::ProgramSettings::defaults(settings::Program::Lobby);
    std::string buffer;
    // The member ID " taro " is trimmed before it forms the phrase file name below.
    SaveTarget target{folder_, Room::Go, false, file("taro.ini"), " taro "};
    SaveResult r = saveSettings(target, someEdits(), values, buffer);
    ASSERT_EQ(r.status, SaveStatus::Saved);

    settings::IniFile s = ini("suiban.ini");
    EXPECT_EQ(s.value("igogame", "path"), "TokiGo.exe");
    EXPECT_EQ(s.value("shougigame", "path"), "darido.exe");
    EXPECT_EQ(s.value("igogame", "goban"), "13");
    EXPECT_EQ(s.value("igogame", "oki"), "3");
    EXPECT_EQ(s.value("igogame", "komi"), "6.5");
    EXPECT_EQ(s.value("shougigame", "teaiwari"), "5");
    EXPECT_EQ(s.value("shougigame", "name_Black"), "先手さん");
    EXPECT_EQ(s.value("chat", "color01"), "777");  // a member's colours stay out of the shared file
    EXPECT_FALSE(s.value("chat", "beepstring"));
    EXPECT_EQ(s.readBytes("PASSWORD", "PASSWORD").bytes, "secret");

    settings::IniFile m = ini("taro.ini");
    EXPECT_EQ(m.value("chat", "color01"), "255");
    EXPECT_EQ(m.value("chat", "beepstring"), "囲碁");
    EXPECT_EQ(m.value("igogame", "komi"), "6.5");
    EXPECT_EQ(m.value("shougigame", "teaiwari"), "5");
    EXPECT_FALSE(m.value("igogame", "path"));  // paths belong to the shared file
    EXPECT_EQ(m.readBytes("PASSWORD", "PASSWORD").bytes, std::string("pw\0", 3));
    EXPECT_EQ(fs::status(file("taro.ini")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Phrases: the member's file (trimmed ID), Shift-JIS, one tab per level; the shared one untouched.
    EXPECT_EQ(readBytes(file("TEItaroIGO.txt")), sjis::fromUtf8("挨拶\r\n\tよろしく\r\n"));
    EXPECT_EQ(readBytes(file("igoteikei.txt")), "shared\r\n");
    // The buffer receives the phrase text as given, without the Shift-JIS conversion used on disk.
    EXPECT_EQ(buffer, "挨拶\r\n\tよろしく\r\n");

    // On success the in-memory settings take on the saved values.
    EXPECT_EQ(values.igo.goban, 13);
    EXPECT_EQ(values.chat.colors[0], 255);
    EXPECT_EQ(values.shougi.teaiwari, 5);
}

// An administrator's save also writes the chat look, including the font name from the settings,
// into the shared file. The shogi room's shared phrase file is written along with the own one, and
// the Go room's phrase file is not created.
TEST_F(SettingsFolder, TheAdministratorsSaveAlsoSetsTheSharedChatLookAndPhrasesOfTheRoom) {
    settings::ProgramSettings values = settings::ProgramSettings::defaults(settings::Program::Lobby);
    values.chat.fontName = "IPAGothic";
    std::string buffer;
    SaveTarget target{folder_, Room::Shogi, true, file("boss.ini"), "boss"};
    ASSERT_EQ(saveSettings(target, someEdits(), values, buffer).status, SaveStatus::Saved);
    settings::IniFile s = ini("suiban.ini");
    EXPECT_EQ(s.value("chat", "color01"), "255");
    EXPECT_EQ(s.value("chat", "FontName"), "IPAGothic");
    EXPECT_EQ(s.value("chat", "beepstring"), "囲碁");
    EXPECT_EQ(readBytes(file("shougiteikei.txt")), sjis::fromUtf8("挨拶\r\n\tよろしく\r\n"));
    EXPECT_EQ(readBytes(file("TEIbossDARIDO.txt")), sjis::fromUtf8("挨拶\r\n\tよろしく\r\n"));
    EXPECT_FALSE(fs::exists(file("igoteikei.txt")));
    EXPECT_EQ(ini("boss.ini").value("chat", "color01"), "255");
}

// A wrong path for the current room stops the save before any file is written, and leaves the
// buffer and the settings unchanged. In the Go room the same wrong shogi path is saved without any
// check.
TEST_F(SettingsFolder, AWrongPathOfTheCurrentRoomSavesNothingButTheOtherRoomsPathIsNotChecked) {
    settings::ProgramSettings values = settings::ProgramSettings::defaults(settings::Program::Lobby);
    const settings::ProgramSettings before = values;
    std::string buffer = "old";
    SettingsEdits e = someEdits();
    e.shogiPath = "nowhere\\darido.exe";

    SaveTarget shogiRoom{folder_, Room::Shogi, false, file("taro.ini"), "taro"};
    EXPECT_EQ(saveSettings(shogiRoom, e, values, buffer).status, SaveStatus::WrongProgramPath);
    EXPECT_FALSE(fs::exists(file("suiban.ini")));
    EXPECT_FALSE(fs::exists(file("taro.ini")));
    EXPECT_FALSE(fs::exists(file("TEItaroDARIDO.txt")));
    EXPECT_EQ(buffer, "old");
    EXPECT_EQ(values.shougi.path, before.shougi.path);
    EXPECT_EQ(values.igo.goban, before.igo.goban);

    SaveTarget goRoom{folder_, Room::Go, false, file("taro.ini"), "taro"};
    EXPECT_EQ(saveSettings(goRoom, e, values, buffer).status, SaveStatus::Saved);
    EXPECT_EQ(ini("suiban.ini").value("shougigame", "path"), "nowhere\\darido.exe");
    EXPECT_EQ(values.shougi.path, "nowhere\\darido.exe");
}

TEST_F(SettingsFolder, AFileThatCannotBeWrittenIsReportedAndTheOthersAreStillWritten) {
    settings::IniFile shared;
    shared.writeString("server", "login", "127.0.0.1:1");
    shared.save(file("suiban.ini"));
    // Making the shared file read-only makes only that one write fail.
    fs::permissions(file("suiban.ini"), fs::perms::owner_read, fs::perm_options::replace);
    const std::string sharedBefore = readBytes(file("suiban.ini"));

    settings::ProgramSettings values = settings::ProgramSettings::defaults(settings::Program::Lobby);
    std::string buffer;
    SaveTarget target{folder_, Room::Go, false, file("taro.ini"), "taro"};
    SaveResult r = saveSettings(target, someEdits(), values, buffer);
    // The failure is reported with just the shared file listed. The shared file keeps its bytes,
    // while the member file and the in-memory settings are still updated.
    EXPECT_EQ(r.status, SaveStatus::WriteFailed);
    ASSERT_EQ(r.failedFiles.size(), 1u);
    EXPECT_EQ(r.failedFiles[0], file("suiban.ini"));
    EXPECT_EQ(readBytes(file("suiban.ini")), sharedBefore);
    EXPECT_EQ(ini("taro.ini").value("igogame", "komi"), "6.5");
    EXPECT_EQ(values.igo.komi, "6.5");
    // Write permission is restored at the end of the test.
    fs::permissions(file("suiban.ini"), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

// --- The administrator -----------------------------------------------------------------

protocol::MemberRecord named(const std::string& name) {
    protocol::MemberRecord r;
    r.name = name;
    return r;
}

// Only the last record's name decides, and it is compared exactly: a trailing space fails, and an
// empty list is never the administrator's.
TEST(AdminFrames, TheLastRecordOfTheMemberListDecides) {
    const std::string admin(kAdministratorName);
    struct Case {
        std::vector<std::string> names;
        bool administrator;
    } cases[] = {
        {{}, false},
        {{"taro", admin}, true},
        {{admin, "taro"}, false},
        {{admin}, true},
        {{"taro", admin + " "}, false},
    };
    for (const Case& c : cases) {
        std::vector<protocol::MemberRecord> list;
        for (const auto& n : c.names) list.push_back(named(n));
        EXPECT_EQ(administratorByMemberList(list), c.administrator) << c.names.size();
    }
}

// The chat input becomes the frame body, converted to Shift-JIS, except for Processes, which
// ignores it. Delete with no input gives no frame at all.
TEST(AdminFrames, ButtonsSendTheChatInputAsTheBodyAndFileDeleteNeedsOne) {
    using protocol::encodeFrame;
    struct Case {
        AdminCommand command;
        const char* input;
        std::optional<std::string> frame;
    } cases[] = {
        {AdminCommand::Processes, "", encodeFrame(1, "")},
        {AdminCommand::Processes, "ignored", encodeFrame(1, "")},
        {AdminCommand::Files, "", encodeFrame(2, "")},
        {AdminCommand::Files, "棋譜", encodeFrame(2, sjis::fromUtf8("棋譜"))},
        {AdminCommand::Start, "bin\\tool", encodeFrame(3, "bin\\tool")},
        {AdminCommand::Stop, "", encodeFrame(4, "")},
        {AdminCommand::Delete, "", std::nullopt},
        {AdminCommand::Delete, "old.txt", encodeFrame(6, "old.txt")},
    };
    for (const Case& c : cases) EXPECT_EQ(adminFrame(c.command, c.input), c.frame) << c.input;
}

TEST(AdminFrames, FileUpPutsTheFileNameRightAfterTheFolderThenAZeroByteAndTheBytes) {
    // Folder and name are joined without any separator being added, then come one zero byte and
    // the file bytes: 13 path bytes + 1 + 3 make 17.
    std::string frame = putFileFrame("C:\\data\\", "x.txt", std::string("a\0b", 3));
    EXPECT_EQ(frame, protocol::encodeFrame(5, std::string("C:\\data\\x.txt\0a\0b", 17)));
    // With an empty folder the body starts with the name, converted to Shift-JIS.
    EXPECT_EQ(putFileFrame("", "名簿.txt", "z"), protocol::encodeFrame(5, sjis::fromUtf8("名簿.txt") + std::string("\0z", 2)));
}

TEST(AdminFrames, RepliesShowInTheSystemColourAndTheLogSkipsSystemChat) {
    // A reply shows in the notice colour, and CR LF is appended only when the line lacks it.
    EXPECT_EQ(adminReplyLine("1 init"), (ChatLine{{"1 init\r\n", ChatColor::Notice, 0}}));
    EXPECT_EQ(adminReplyLine("a\r\n"), (ChatLine{{"a\r\n", ChatColor::Notice, 0}}));
    // Only CHATSYS followed by a line break stays out of the log; "CHATSYSTEM" is logged.
    EXPECT_FALSE(entersCommandLog("CHATSYS\r\nお知らせ"));
    EXPECT_TRUE(entersCommandLog("MOVE\r\n;B[dd]"));
    EXPECT_TRUE(entersCommandLog("CHATSYSTEM"));
    // The developer word reveals the command log, while an empty word does not.
    EXPECT_TRUE(revealsCommandLog(kDeveloperWord));
    EXPECT_FALSE(revealsCommandLog(""));
}

}  // namespace
}  // namespace lobby
