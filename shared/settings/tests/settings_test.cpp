/*
 * Checks how program settings come from INI files. It covers the defaults of the lobby, Go and
 * Shogi programs, reading the shared file and writing values back, and laying a member's own file
 * over the shared one key by key. It also covers saving window state to whichever file is in force
 * and choosing the phrase text for a room. Further tests cover turning stored paths into paths
 * inside the program folder, building file names from member IDs, splitting server addresses and
 * the member-name cache. Every test works in its own TempFolder or on fixture copies, so no test
 * sees another's files.
 */
#include "shared/settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "shared/settings/tests/tempfolder.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using testing::dataFile;
using testing::readRaw;
using testing::TempFolder;
using testing::writeRaw;

// One setting seen as text, so that a table can name it.
using Field = std::function<std::string(const ProgramSettings&)>;

// One row per setting: field turns the settings into text, and one expected string is given for
// each program.
struct DefaultCase {
    const char* name;
    Field field;
    const char* lobby;
    const char* go;
    const char* shogi;
};

std::string num(int v) { return std::to_string(v); }

TEST(ProgramSettings, DefaultsOfEachProgram) {
    // The programs differ in chat font and colours, in the player names (only the lobby fills
    // them), and in the shogi image paths, where the Shogi program's own defaults have no leading
    // backslash.
    const DefaultCase cases[] = {
        {"chat FontName", [](auto& s) { return s.chat.fontName; }, "ＭＳ Ｐゴシック", "ＭＳ ゴシック", "ＭＳ ゴシック"},
        {"chat FontSize", [](auto& s) { return num(s.chat.fontSize); }, "9", "9", "9"},
        {"chatwindowcolor", [](auto& s) { return num(s.chat.chatWindowColor); }, "15269631", "16777215", "16777215"},
        {"color01", [](auto& s) { return num(s.chat.colors[0]); }, "1802574", "0", "0"},
        {"color02", [](auto& s) { return num(s.chat.colors[1]); }, "16738408", "0", "0"},
        {"color03", [](auto& s) { return num(s.chat.colors[2]); }, "4227327", "0", "0"},
        {"color04", [](auto& s) { return num(s.chat.colors[3]); }, "6381872", "0", "0"},
        {"color05", [](auto& s) { return num(s.chat.colors[4]); }, "10289403", "0", "0"},
        {"igo goban", [](auto& s) { return num(s.igo.goban); }, "19", "19", "19"},
        {"igo oki", [](auto& s) { return num(s.igo.oki); }, "0", "0", "0"},
        {"igo komi", [](auto& s) { return s.igo.komi; }, "0", "0", "0"},
        {"igo img_moku", [](auto& s) { return s.igo.imgMoku; }, "\\Img\\moku.jpg", "\\Img\\moku.jpg", "\\Img\\moku.jpg"},
        {"igo img_back", [](auto& s) { return s.igo.imgBack; }, "\\Img\\tatami.jpg", "\\Img\\tatami.jpg", "\\Img\\tatami.jpg"},
        {"shougi img_moku", [](auto& s) { return s.shougi.imgMoku; }, "\\Img\\moku.jpg", "\\Img\\moku.jpg", "Img\\moku.jpg"},
        {"shougi img_oki", [](auto& s) { return s.shougi.imgOki; }, "\\Img\\bandai.jpg", "\\Img\\bandai.jpg", "Img\\bandai.jpg"},
        {"shougi img_koma02", [](auto& s) { return s.shougi.imgKoma02; }, "\\Img\\k2002.bmp", "\\Img\\k2002.bmp", "Img\\k2002.bmp"},
        {"name_Black", [](auto& s) { return s.shougi.nameBlack; }, "黒", "", ""},
        {"name_White", [](auto& s) { return s.shougi.nameWhite; }, "白", "", ""},
        {"teaiwari", [](auto& s) { return num(s.shougi.teaiwari); }, "0", "0", "0"},
        {"windowmax", [](auto& s) { return num(s.wind.windowMax); }, "1", "1", "1"},
        {"USE ID", [](auto& s) { return s.use.id; }, "", "", ""},
        {"server login", [](auto& s) { return s.server.login; }, "", "", ""},
        {"igo path", [](auto& s) { return s.igo.path; }, "TokiGo.exe", "TokiGo.exe", "TokiGo.exe"},
        {"go menu marks", [](auto& s) {
             std::string m;
             // One '0' or '1' per menu mark, in order, so that the array compares as a single
             // string.
             for (bool b : s.igo.menuChecks) m += b ? '1' : '0';
             return m;
         }, "000111", "000111", "000111"},
        {"shogi menu marks", [](auto& s) {
             std::string m;
             for (bool b : s.shougi.menuChecks) m += b ? '1' : '0';
             return m;
         }, "00111", "00111", "00111"},
        {"go panel", [](auto& s) { return s.igo.panels.whiteLeft ? num(*s.igo.panels.whiteLeft) : "none"; },
         "none", "none", "none"},
    };
    // An empty IniFile has no keys, so read gives each program's defaults unchanged.
    const IniFile empty;
    for (const auto& c : cases) {
        EXPECT_EQ(c.field(read(empty, Program::Lobby)), c.lobby) << c.name;
        EXPECT_EQ(c.field(read(empty, Program::Go)), c.go) << c.name;
        EXPECT_EQ(c.field(read(empty, Program::Shogi)), c.shogi) << c.name;
    }
}

TEST(ProgramSettings, LobbyReadsTheSharedFile) {
    // Values are taken from the first [chat] and [igogame] sections only, and bad numbers fall
    // back to the defaults.
    ProgramSettings s = read(IniFile::load(dataFile("shared_suiban.ini")), Program::Lobby);
    EXPECT_EQ(s.server.login, "login.example.net:7000");
    EXPECT_EQ(s.server.igo1, "go.example.net:7001");
    EXPECT_EQ(s.server.help, "http://example.net/help.html");
    EXPECT_EQ(s.igo.goban, 13);
    EXPECT_EQ(s.igo.oki, 3);
    EXPECT_EQ(s.igo.komi, "6.5");
    EXPECT_EQ(s.chat.fontName, "ＭＳ 明朝");
    EXPECT_EQ(s.chat.fontSize, 12);              // "12abc"
    EXPECT_EQ(s.chat.colors[0], 255);
    EXPECT_EQ(s.chat.colors[1], 16738408);       // only in the second [chat]: default
    EXPECT_EQ(s.shougi.teaiwari, 0);             // "x5"
    EXPECT_EQ(s.shougi.nameBlack, "先手太郎");
    EXPECT_EQ(s.shougi.imgMoku, "Img\\表示.jpg");
    EXPECT_EQ(s.shougi.imgOki, "\\Img\\bandai.jpg");
    EXPECT_FALSE(s.wind.windowMax);
    EXPECT_EQ(s.use.id, "taro");
}

TEST(ProgramSettings, WrittenValuesReadBack) {
    ProgramSettings s = ProgramSettings::defaults(Program::Lobby);
    s.igo.goban = 9;
    s.igo.oki = 4;
    s.igo.komi = "-3.5";
    s.igo.imgMoku = "Img\\木目.jpg";
    s.igo.path = "go\\TokiGo.exe";
    s.shougi.path = "darido.exe";
    s.shougi.nameBlack = "先手";
    s.shougi.nameWhite = "";
    s.shougi.teaiwari = 5;
    s.shougi.imgKoma01 = "Img\\k.bmp";
    s.chat.fontName = "ＭＳ 明朝";
    s.chat.fontSize = 11;
    s.chat.fontStyle = 3;
    s.chat.chatWindowColor = 123456;
    s.chat.colors = {1, 2, 3, 4, 5};
    s.chat.beepString = "たろう";
    // Each writer covers one group: writeGame writes a game's section, writeProgramPaths writes
    // both program paths, and writeChat writes the chat section.
    IniFile ini;
    writeGame(ini, s.igo);
    writeGame(ini, s.shougi);
    writeProgramPaths(ini, s.igo, s.shougi);
    writeChat(ini, s.chat);
    // The values are reparsed from bytes, so what is checked is what a later load would see.
    IniFile back = IniFile::fromBytes(ini.toBytes());
    ProgramSettings r = read(back, Program::Lobby);
    EXPECT_EQ(r.igo.goban, 9);
    EXPECT_EQ(r.igo.oki, 4);
    EXPECT_EQ(r.igo.komi, "-3.5");
    EXPECT_EQ(r.igo.imgMoku, "Img\\木目.jpg");
    EXPECT_EQ(r.igo.path, "go\\TokiGo.exe");
    EXPECT_EQ(r.shougi.nameBlack, "先手");
    EXPECT_EQ(r.shougi.nameWhite, "");  // stored empty, not the lobby's "白"
    EXPECT_EQ(r.shougi.teaiwari, 5);
    EXPECT_EQ(r.shougi.imgKoma01, "Img\\k.bmp");
    EXPECT_EQ(r.chat.fontName, "ＭＳ 明朝");
    EXPECT_EQ(r.chat.fontSize, 11);
    EXPECT_EQ(r.chat.fontStyle, 3);
    EXPECT_EQ(r.chat.chatWindowColor, 123456);
    EXPECT_EQ(r.chat.colors, (std::array<int, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.chat.beepString, "たろう");
    // The board programs never take the lobby's alert text.
    EXPECT_EQ(read(back, Program::Go).chat.beepString, "");
}

// A program folder with the shared file and taro's member settings file.
struct ProgramFolder {
    TempFolder dir;
    // Copies of the fixtures, so that tests can change and chmod them without touching the
    // originals.
    ProgramFolder() {
        fs::copy_file(dataFile("shared_suiban.ini"), dir / "suiban.ini");
        fs::copy_file(dataFile("member_taro.ini"), dir / "taro.ini");
    }
};

TEST(BoardSettings, MemberFileOverridesKeyByKey) {
    ProgramFolder f;
    // The shared Go phrase file, and the member's own Go phrase file, whose name is built from the
    // ID.
    writeRaw(f.dir / "igoteikei.txt", "\x88\xa5\x8e\x41\r\n");                        // 挨拶
    writeRaw(f.dir / "TEItaroIGO.txt", "\x91\xce\x8b\xc7\r\n\t\x82\xa0\r\n");        // 対局 / あ

    // The member file is in force, so its keys override shared ones one at a time, and
    // settingsPath names it as the file that later saves go to.
    BoardSettings go = loadBoardSettings(f.dir.path(), Program::Go);
    EXPECT_TRUE(go.memberFileInForce);
    EXPECT_EQ(go.settingsPath, f.dir / "taro.ini");
    EXPECT_EQ(go.values.igo.oki, 5);          // from the member file
    EXPECT_EQ(go.values.igo.goban, 13);       // missing there: the shared value stays
    EXPECT_EQ(go.values.igo.komi, "6.5");
    EXPECT_EQ(go.values.chat.fontSize, 14);
    EXPECT_EQ(go.values.chat.colors[4], 123);
    EXPECT_EQ(go.values.chat.colors[0], 255);
    EXPECT_EQ(go.values.chat.fontName, "ＭＳ 明朝");
    EXPECT_FALSE(go.values.wind.windowMax);
    EXPECT_EQ(go.phrasePath, f.dir / "TEItaroIGO.txt");
    // The member's phrase text is used in place of the shared phrase file.
    EXPECT_EQ(go.phraseText, "対局\r\n\tあ\r\n");

    // Without the member's phrase file the shared one stays in force.
    fs::remove(f.dir / "TEItaroIGO.txt");
    go = loadBoardSettings(f.dir.path(), Program::Go);
    EXPECT_EQ(go.phraseText, "挨拶\r\n");

    // Shogi: no shared phrase file, no member phrase file: an empty tree.
    BoardSettings shogi = loadBoardSettings(f.dir.path(), Program::Shogi);
    EXPECT_TRUE(shogi.memberFileInForce);
    EXPECT_EQ(shogi.values.shougi.nameBlack, "先手太郎");
    EXPECT_EQ(shogi.values.shougi.imgOki, "Img\\bandai.jpg");  // the Shogi program's own default
    EXPECT_EQ(shogi.values.chat.fontSize, 14);
    // With neither phrase file present, both the text and the path are left empty.
    EXPECT_TRUE(shogi.phraseText.empty());
    EXPECT_TRUE(shogi.phrasePath.empty());

    // Without the member settings file the shared file stays the effective one,
    // and the member phrase file is not looked at.
    fs::remove(f.dir / "taro.ini");
    // A member phrase file is written again, to show that it is ignored once the member settings
    // file is gone.
    writeRaw(f.dir / "TEItaroIGO.txt", "x\r\n");
    go = loadBoardSettings(f.dir.path(), Program::Go);
    EXPECT_FALSE(go.memberFileInForce);
    EXPECT_EQ(go.settingsPath, f.dir / "suiban.ini");
    EXPECT_EQ(go.values.igo.oki, 3);
    EXPECT_EQ(go.phraseText, "挨拶\r\n");
}

TEST(BoardSettings, WindowStateGoesToTheEffectiveFileUnlessReadOnly) {
    ProgramFolder f;
    std::string sharedBefore = readRaw(f.dir / "suiban.ini");
    BoardSettings go = loadBoardSettings(f.dir.path(), Program::Go);
    go.values.igo.menuChecks = {true, false, true, false, true, false};
    go.values.igo.panels.whiteLeft = 800;
    go.values.igo.panels.blackTop = -20;

    ::chmod((f.dir / "taro.ini").c_str(), 0444);
    std::string memberBefore = readRaw(f.dir / "taro.ini");
    // The save goes to settingsPath, which is the member file. Because that file is read-only,
    // nothing is written and ReadOnly is reported.
    EXPECT_EQ(saveBoardWindowState(go, Program::Go), ExitSave::ReadOnly);
    EXPECT_EQ(readRaw(f.dir / "taro.ini"), memberBefore);

    ::chmod((f.dir / "taro.ini").c_str(), 0644);
    EXPECT_EQ(saveBoardWindowState(go, Program::Go), ExitSave::Saved);
    // The shared file is not touched, because the member file is the one in force.
    EXPECT_EQ(readRaw(f.dir / "suiban.ini"), sharedBefore);
    BoardSettings again = loadBoardSettings(f.dir.path(), Program::Go);
    EXPECT_EQ(again.values.igo.menuChecks, go.values.igo.menuChecks);
    EXPECT_EQ(again.values.igo.panels.whiteLeft, 800);
    EXPECT_EQ(again.values.igo.panels.blackTop, -20);
    // whiteTop was never set, so it is not stored and reads back as absent.
    EXPECT_EQ(again.values.igo.panels.whiteTop, std::nullopt);
    // The member's password entry is still there, untouched.
    EXPECT_EQ(IniFile::load(f.dir / "taro.ini").readBytes("PASSWORD", "PASSWORD").bytes,
              std::string("secret\0\0", 8));
}

TEST(LobbySettings, ApplySettingsFileSharedThenMember) {
    TempFolder dir;
    fs::copy_file(dataFile("shared_suiban.ini"), dir / "suiban.ini");
    // The ID was typed with spaces: the member settings file keeps them, the
    // phrase file name does not.
    auto memberPath = memberSettingsPath(dir.path(), " taro ");
    // memberSettingsPath gives nullopt for IDs it refuses, and the ID here is not one of them.
    ASSERT_TRUE(memberPath);
    EXPECT_EQ(memberPath->filename(), " taro .ini");
    writeRaw(*memberPath, "[chat]\r\ncolor01=7\r\n[wind]\r\nwindowmax=1\r\n[shougigame]\r\nteaiwari=2\r\n");
    writeRaw(dir / "shougiteikei.txt", "\x8f\xab\x8a\xfb\r\n");  // 将棋
    writeRaw(dir / "TEItaroDARIDO.txt", "\x88\xa5\x8e\x41\r\n");  // 挨拶

    ProgramSettings s = read(IniFile::load(dir / "suiban.ini"), Program::Lobby);
    // A changed program path shows that applying a settings file leaves paths alone.
    s.igo.path = "elsewhere\\TokiGo.exe";
    // buffer stands for the phrase text held in memory. Each apply either replaces it, empties it
    // or leaves it, as its phrases result reports.
    std::string buffer = "old";

    // Applying the shared file loads the shared Shogi phrase file into buffer.
    ApplyResult shared = ApplySettingsFile(dir / "suiban.ini", Room::Shogi, dir.path(), " taro ", s, buffer);
    EXPECT_TRUE(shared.applied);
    EXPECT_EQ(shared.phrases, PhraseSource::SharedFile);
    EXPECT_EQ(buffer, "将棋\r\n");

    // The member file is applied key by key on top of s, and its phrase file is found from the ID
    // with the spaces trimmed.
    ApplyResult member = ApplySettingsFile(*memberPath, Room::Shogi, dir.path(), " taro ", s, buffer);
    EXPECT_TRUE(member.applied);
    EXPECT_EQ(member.phrases, PhraseSource::MemberFile);
    EXPECT_EQ(buffer, "挨拶\r\n");
    EXPECT_EQ(s.chat.colors[0], 7);
    EXPECT_EQ(s.chat.fontName, "ＭＳ 明朝");  // missing in the member file: shared value stays
    EXPECT_TRUE(s.wind.windowMax);
    EXPECT_EQ(s.shougi.teaiwari, 2);
    EXPECT_EQ(s.shougi.nameBlack, "先手太郎");
    EXPECT_EQ(s.igo.goban, 13);
    EXPECT_EQ(s.igo.path, "elsewhere\\TokiGo.exe");  // paths are not part of it
    EXPECT_EQ(s.server.login, "login.example.net:7000");

    // The Go room: no member phrase file, so the shared buffer stays; no shared
    // phrase file, so the buffer is emptied.
    buffer = "keep";
    ApplyResult noMemberPhrases = ApplySettingsFile(*memberPath, Room::Go, dir.path(), " taro ", s, buffer);
    EXPECT_EQ(noMemberPhrases.phrases, PhraseSource::Unchanged);
    EXPECT_EQ(buffer, "keep");
    // Go has no shared phrase file in this folder, so applying the shared file clears the buffer
    // and reports SharedMissing.
    ApplyResult noShared = ApplySettingsFile(dir / "suiban.ini", Room::Go, dir.path(), " taro ", s, buffer);
    EXPECT_EQ(noShared.phrases, PhraseSource::SharedMissing);
    EXPECT_EQ(buffer, "");

    // A settings file that does not exist changes nothing.
    ProgramSettings before = s;
    buffer = "same";
    // The file does not exist, so applied is false and both the buffer and the settings stay as
    // they were.
    ApplyResult none = ApplySettingsFile(dir / "nobody.ini", Room::Go, dir.path(), "nobody", s, buffer);
    EXPECT_FALSE(none.applied);
    EXPECT_EQ(buffer, "same");
    EXPECT_EQ(s.chat.colors, before.chat.colors);
}

struct PathCase {
    const char* stored;
    PathStatus status;
    const char* expected;  // relative to the program folder
};

TEST(ProgramPaths, ResolveInsideTheProgramFolder) {
    TempFolder dir;
    fs::create_directory(dir / "Img");
    writeRaw(dir / "Img" / "moku.jpg", "j");
    writeRaw(dir / "TokiGo", "elf");      // built without ".exe"
    writeRaw(dir / "darido.exe", "elf");  // a file that does carry it
    // Backslash and slash both separate parts, and a leading separator means the program folder. A
    // ".exe" suffix, in any case, is dropped only when the name with it is absent and the bare
    // name exists. "." and ".." are resolved but may not leave the folder. A drive prefix is
    // Outside, and empty or separator-only input is Empty.
    const PathCase cases[] = {
        {"\\Img\\moku.jpg", PathStatus::Ok, "Img/moku.jpg"},
        {"Img\\moku.jpg", PathStatus::Ok, "Img/moku.jpg"},
        {"Img/moku.jpg", PathStatus::Ok, "Img/moku.jpg"},
        {"TokiGo.exe", PathStatus::Ok, "TokiGo"},
        {"TokiGo.EXE", PathStatus::Ok, "TokiGo"},
        {"darido.exe", PathStatus::Ok, "darido.exe"},
        {"missing.exe", PathStatus::Ok, "missing.exe"},
        {".\\Img\\..\\TokiGo.exe", PathStatus::Ok, "TokiGo"},
        {"/etc/passwd", PathStatus::Ok, "etc/passwd"},  // a leading separator is the program folder
        {"..\\..\\etc\\passwd", PathStatus::Outside, ""},
        {"Img\\..\\..\\x", PathStatus::Outside, ""},
        {"C:\\Program Files\\TokiGo.exe", PathStatus::Outside, ""},
        {"", PathStatus::Empty, ""},
        {"\\", PathStatus::Empty, ""},
    };
    for (const auto& c : cases) {
        ResolvedPath r = resolveProgramPath(dir.path(), c.stored);
        EXPECT_EQ(r.status, c.status) << c.stored;
        // Any status other than Ok comes back with an empty path.
        if (c.status == PathStatus::Ok) {
            EXPECT_EQ(r.path, dir.path() / c.expected) << c.stored;
        } else {
            EXPECT_TRUE(r.path.empty()) << c.stored;
        }
    }
}

TEST(ProgramPaths, FileNamesFromIds) {
    fs::path folder = "/prog";
    EXPECT_EQ(memberSettingsPath(folder, "taro"), fs::path("/prog/taro.ini"));
    // Full-width characters are allowed in IDs and kept as they are in the file name.
    EXPECT_EQ(memberSettingsPath(folder, "ｔａｒｏ"), fs::path("/prog/ｔａｒｏ.ini"));
    // Empty, ".", ".." and any ID containing either separator are refused. The empty ID is checked
    // only for the settings path.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_EQ(memberSettingsPath(folder, bad), std::nullopt) << bad;
        if (*bad) {
            EXPECT_EQ(memberPhrasePath(folder, bad, Room::Go), std::nullopt) << bad;
        }
    }
    // Phrase file names use the ID with its spaces trimmed and a room tag, while settings file
    // names keep the spaces.
    EXPECT_EQ(memberPhrasePath(folder, trimId("  taro "), Room::Go), fs::path("/prog/TEItaroIGO.txt"));
    EXPECT_EQ(memberPhrasePath(folder, "taro", Room::Shogi), fs::path("/prog/TEItaroDARIDO.txt"));
    EXPECT_EQ(sharedPhrasePath(folder, Room::Go), fs::path("/prog/igoteikei.txt"));
    EXPECT_EQ(sharedPhrasePath(folder, Room::Shogi), fs::path("/prog/shougiteikei.txt"));
    EXPECT_EQ(sharedSettingsPath(folder), fs::path("/prog/suiban.ini"));
}

struct AddressCase {
    std::string text;
    bool present;
    std::string host;
    std::string port;
};

TEST(ServerAddress, SplitsAtTheFirstColon) {
    // The host is everything before the first colon and the port everything after it, so later
    // colons stay in the port. Text without a colon gives nullopt, and a port longer than 255
    // characters is cut to 255.
    const AddressCase cases[] = {
        {"login.example.net:7000", true, "login.example.net", "7000"},
        {"host", false, "", ""},
        {"", false, "", ""},
        {":80", true, "", "80"},
        {"a:b:c", true, "a", "b:c"},
        {"h:" + std::string(300, '9'), true, "h", std::string(255, '9')},
    };
    for (const auto& c : cases) {
        auto a = splitServerAddress(c.text);
        ASSERT_EQ(a.has_value(), c.present) << c.text;
        if (a) {
            EXPECT_EQ(a->host, c.host);
            EXPECT_EQ(a->port, c.port);
        }
    }
}

TEST(NameCache, StoresNamesByMemberNumber) {
    // The cache always lives under a fixed file name.
    EXPECT_EQ(nameCachePath().filename(), "gotemp.ini");
    TempFolder dir;
    auto cache = dir / "gotemp.ini";
    // A cache file that does not exist gives nullopt for any number.
    EXPECT_EQ(cachedName(cache, 12345), std::nullopt);
    EXPECT_TRUE(setCachedName(cache, 12345, "太郎"));
    EXPECT_TRUE(setCachedName(cache, 7, "花子"));
    // Setting a number that is already stored replaces its line in place, so 12345 stays ahead of
    // 7.
    EXPECT_TRUE(setCachedName(cache, 12345, "次郎"));
    EXPECT_EQ(cachedName(cache, 12345), "次郎");
    EXPECT_EQ(cachedName(cache, 7), "花子");
    // Names are stored under [person], keyed by member number, in Shift-JIS with CRLF.
    EXPECT_EQ(readRaw(cache), "[person]\r\n12345=\x8e\x9f\x98\x59\r\n7=\x89\xd4\x8e\x71\r\n");
    // removeNameCache deletes the file itself, not just its entries.
    removeNameCache(cache);
    EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
}  // namespace settings
