/*
 * Checks the INI reader and writer in IniFile. Lookups ignore case and take the first matching
 * section and key, numbers, booleans and hex byte strings are read leniently, and edits happen in
 * place while comments and order are kept. Text is stored as Shift-JIS with CRLF, and saves
 * respect read-only files, file modes and write failures. Each test builds an IniFile with load,
 * fromBytes or the default constructor, edits it through the write and delete calls, and checks it
 * through value, the typed readers or toBytes. Round trips through toBytes and fromBytes show that
 * what is written is what a later reader sees.
 */
#include "shared/settings/inifile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <optional>
#include <random>

#include "shared/settings/settings.h"
#include "shared/settings/tests/tempfolder.h"

namespace settings {
namespace {

using testing::dataFile;
using testing::readRaw;
using testing::TempFolder;
using testing::writeRaw;

// One lookup row. An expected value of nullopt means value() must find no key at all, which is not
// the same as a key with an empty value.
struct LookupCase {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(IniFile, LooksUpLikeThePrivateProfileFunctions) {
    ReadStatus status{};
    // The fixture holds repeated sections and Shift-JIS text. Status must be Ok, or every lookup
    // below would only be testing an empty object.
    IniFile ini = IniFile::load(dataFile("shared_suiban.ini"), &status);
    ASSERT_EQ(status, ReadStatus::Ok);
    const LookupCase cases[] = {
        {"server", "login", "login.example.net:7000"},
        {"SERVER", "Login", "login.example.net:7000"},   // case ignored both ways
        {"server", "igo1", "go.example.net:7001"},
        {"server", "help", "http://example.net/help.html"},  // double quotes stripped
        {"server", "mail", " admin@example.net "},           // trimmed, then single quotes stripped
        {"igogame", "goban", "13"},                          // first [igogame] wins over the second
        {"igogame", "komi", "6.5"},
        {"chat", "FontName", "ＭＳ 明朝"},
        {"chat", "color02", std::nullopt},  // only in a later [chat]: the first section is the one read
        {"shougigame", "name_Black", "先手太郎"},
        {"shougigame", "img_moku", "Img\\表示.jpg"},  // 表 ends in the byte of "\"
        {"USE", "id", "taro"},
        {"server", "nokey", std::nullopt},
        {"nosection", "login", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The section and key are streamed into the message so that a failure names its row.
        EXPECT_EQ(ini.value(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST(IniFile, ReadsLfLinesAndIgnoresStrayLines) {
    IniFile ini = IniFile::load(dataFile("lf_only.ini"));
    EXPECT_EQ(ini.value("a", "k"), "v with spaces");
    EXPECT_EQ(ini.value("a", "novalue"), std::nullopt);
    EXPECT_EQ(ini.value("a", "stray"), std::nullopt);  // before any section
    // keys() lists only k, so neither the stray line before the first section nor the novalue line
    // counts as a key of [a].
    EXPECT_EQ(ini.keys("a"), std::vector<std::string>{"k"});
}

TEST(IniFile, MissingAndOversizedFilesReadAsEmpty) {
    TempFolder dir;
    ReadStatus status{};
    // A missing file is not an error for load: status says Missing, the object has no lines, and
    // the typed readers fall back to their defaults.
    IniFile missing = IniFile::load(dir / "none.ini", &status);
    EXPECT_EQ(status, ReadStatus::Missing);
    EXPECT_TRUE(missing.lines().empty());
    EXPECT_EQ(missing.readString("server", "login", "dflt"), "dflt");

    // A sparse file just over the limit costs no disk space.
    auto big = dir / "big.ini";
    writeRaw(big, "[server]\r\nlogin=a:1\r\n");
    // resize_file pads with zero bytes up to one byte past kMaxFileBytes. load then rejects the
    // whole file rather than reading its valid first lines, so even the login entry at the top is
    // absent.
    std::filesystem::resize_file(big, kMaxFileBytes + 1);
    IniFile tooLarge = IniFile::load(big, &status);
    EXPECT_EQ(status, ReadStatus::TooLarge);
    EXPECT_EQ(tooLarge.value("server", "login"), std::nullopt);
}

struct IntCase {
    const char* text;
    int expected;  // with fallback 77
};

TEST(IniFile, ReadsIntegersLeniently) {
    // Leading blanks and a sign are accepted, and digits are read up to the first non-digit. There
    // is no hex prefix, so "0x10" stops at the x and gives 0. Values out of range are clamped to
    // INT_MAX or INT_MIN, and text with no digits at all gives the fallback.
    const IntCase cases[] = {
        {"42", 42},     {" 7 ", 7},          {"-3", -3},           {"+5", 5},
        {"12abc", 12},  {"abc", 77},         {"", 77},             {"-", 77},
        {"0x10", 0},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
        {"\"15\"", 15},  // quotes go before the number is read
    };
    for (const auto& c : cases) {
        // Each case gets its own one-section file, so k is always the only key.
        IniFile ini = IniFile::fromBytes(std::string("[s]\r\nk=") + c.text + "\r\n");
        EXPECT_EQ(ini.readInt("s", "k", 77), c.expected) << c.text;
    }
    // readBool treats any nonzero integer, negative too, as true and zero as false. A non-number
    // such as "yes" gives the fallback, which is why "word" reads false and then true.
    IniFile ini = IniFile::fromBytes("[s]\r\nzero=0\r\ntwo=2\r\nneg=-1\r\nword=yes\r\n");
    EXPECT_FALSE(ini.readBool("s", "zero", true));
    EXPECT_TRUE(ini.readBool("s", "two", false));
    EXPECT_TRUE(ini.readBool("s", "neg", false));
    EXPECT_FALSE(ini.readBool("s", "word", false));
    EXPECT_TRUE(ini.readBool("s", "word", true));
    EXPECT_TRUE(ini.readBool("s", "absent", true));
}

TEST(IniFile, WritesInPlaceKeepingOrderAndComments) {
    IniFile ini = IniFile::fromBytes(
        "; top comment\r\n[Chat]\r\nFontSize=9\r\n; keep me\r\ncolor01=0\r\n\r\n[wind]\r\nwindowmax=1\r\n");
    // Section and key match without regard to case, and only the value part of the existing line
    // is replaced.
    EXPECT_TRUE(ini.writeString("chat", "fontsize", "12"));   // replaced, spelling kept
    // A new key goes after the last line of its section but ahead of the blank line that separates
    // it from [wind].
    EXPECT_TRUE(ini.writeString("CHAT", "beepstring", "x"));  // appended to the section, before the blank
    // A section that does not exist yet is added at the end of the file, after a blank line, as
    // the expected bytes show.
    EXPECT_TRUE(ini.writeInt("igogame", "goban", 13));        // new section at the end
    EXPECT_TRUE(ini.writeString("igogame", "komi", "6.5"));
    EXPECT_EQ(ini.toBytes(),
              "; top comment\r\n[Chat]\r\nFontSize=12\r\n; keep me\r\ncolor01=0\r\nbeepstring=x\r\n"
              "\r\n[wind]\r\nwindowmax=1\r\n\r\n[igogame]\r\ngoban=13\r\nkomi=6.5\r\n");

    // deleteKey returns true only when it removed a line, so the second call, which finds nothing,
    // returns false.
    EXPECT_TRUE(ini.deleteKey("chat", "COLOR01"));
    EXPECT_FALSE(ini.deleteKey("chat", "color01"));
    // Deleting [wind] removes its header and key and leaves exactly one blank line between [Chat]
    // and [igogame].
    EXPECT_TRUE(ini.deleteSection("WIND"));
    EXPECT_FALSE(ini.hasSection("wind"));
    EXPECT_EQ(ini.toBytes(),
              "; top comment\r\n[Chat]\r\nFontSize=12\r\n; keep me\r\nbeepstring=x\r\n"
              "\r\n[igogame]\r\ngoban=13\r\nkomi=6.5\r\n");
}

TEST(IniFile, RefusesNamesThatWouldBreakTheFile) {
    IniFile ini;
    // An empty key, a key containing '=' or starting with '[' or ';', and a section name
    // containing ']' are all refused, because each would read back as a different kind of line.
    // Nothing is written for any of them.
    EXPECT_FALSE(ini.writeString("s", "", "v"));
    EXPECT_FALSE(ini.writeString("s", "a=b", "v"));
    EXPECT_FALSE(ini.writeString("s", "[x", "v"));
    EXPECT_FALSE(ini.writeString("s", ";c", "v"));
    EXPECT_FALSE(ini.writeString("a]b", "k", "v"));
    EXPECT_TRUE(ini.lines().empty());

    // A value can never start a line of its own, so no section can be smuggled in.
    EXPECT_TRUE(ini.writeString("chat", "FontName", "x\r\n[PASSWORD]\r\nPASSWORD=00"));
    // The value is reparsed from the saved bytes, so this checks what actually reaches the file,
    // not the object in memory.
    IniFile back = IniFile::fromBytes(ini.toBytes());
    EXPECT_FALSE(back.hasSection("PASSWORD"));
    EXPECT_EQ(back.value("chat", "FontName"), "x  [PASSWORD]  PASSWORD=00");
}

TEST(IniFile, StoresJapaneseAsShiftJisWithCrLf) {
    TempFolder dir;
    auto path = dir / "suiban.ini";
    IniFile ini;
    // The UTF-8 strings, including the half-width katakana, are converted to Shift-JIS only when
    // save writes them.
    ini.writeString("shougigame", "name_Black", "表示");
    ini.writeString("shougigame", "name_White", "ﾌﾟﾛ");
    ASSERT_EQ(ini.save(path), WriteStatus::Ok);
    EXPECT_EQ(readRaw(path),
              "[shougigame]\r\nname_Black=\x95\x5c\x8e\xa6\r\nname_White=\xcc\xdf\xdb\r\n");
    // load converts the file back to UTF-8, so the values compare equal to the source literals.
    IniFile back = IniFile::load(path);
    EXPECT_EQ(back.value("shougigame", "name_Black"), "表示");
    EXPECT_EQ(back.value("shougigame", "name_White"), "ﾌﾟﾛ");
}

TEST(IniFile, ByteStringsAreUpperCaseHex) {
    IniFile ini;
    // Each byte, NUL and 0xFF included, becomes two hex digits, so the 4-byte input gives an
    // 8-character value.
    ini.writeBytes("PASSWORD", "PASSWORD", std::string("ab\0\xff", 4));
    EXPECT_EQ(ini.value("PASSWORD", "PASSWORD"), "616200FF");
    // readBytes matches section and key without regard to case, just like value().
    BytesValue v = ini.readBytes("password", "password");
    EXPECT_EQ(v.status, BytesStatus::Ok);
    EXPECT_EQ(v.bytes, std::string("ab\0\xff", 4));

    IniFile member = IniFile::load(dataFile("member_taro.ini"));
    // The fixture's record decodes to eight bytes, two of them trailing NULs, so the length must
    // be kept and not cut at the first NUL.
    EXPECT_EQ(member.readBytes("PASSWORD", "PASSWORD").bytes, std::string("secret\0\0", 8));

    // Lower-case digits are accepted on read. An odd digit count or a non-hex digit gives
    // Malformed, an empty value gives Ok with no bytes, and an absent key gives Missing.
    IniFile odd = IniFile::fromBytes("[p]\r\nlower=0aff\r\nodd=ABC\r\nbad=0G\r\nempty=\r\n");
    EXPECT_EQ(odd.readBytes("p", "lower").bytes, "\x0a\xff");
    EXPECT_EQ(odd.readBytes("p", "odd").status, BytesStatus::Malformed);
    EXPECT_EQ(odd.readBytes("p", "bad").status, BytesStatus::Malformed);
    EXPECT_EQ(odd.readBytes("p", "empty").status, BytesStatus::Ok);
    EXPECT_EQ(odd.readBytes("p", "none").status, BytesStatus::Missing);
}

// Returns only the permission bits. st starts zeroed, so a failed stat yields 0.
mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(IniFile, SaveRespectsReadOnlyAndFileModes) {
    TempFolder dir;
    auto path = dir / "suiban.ini";
    writeRaw(path, "[wind]\r\nwindowmax=1\r\n");
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(isReadOnly(path));
    IniFile ini = IniFile::load(path);
    ini.writeBool("wind", "windowmax", false);
    // save refuses a target that is not writable and reports ReadOnly, and the bytes on disk stay
    // as they were.
    EXPECT_EQ(ini.save(path), WriteStatus::ReadOnly);
    EXPECT_EQ(readRaw(path), "[wind]\r\nwindowmax=1\r\n");

    ::chmod(path.c_str(), 0640);
    EXPECT_FALSE(isReadOnly(path));
    // A path that does not exist does not count as read-only, so a new file can still be created
    // there.
    EXPECT_FALSE(isReadOnly(dir / "absent.ini"));
    ASSERT_EQ(ini.save(path), WriteStatus::Ok);
    EXPECT_EQ(modeOf(path), 0640u);  // an existing file keeps its mode
    EXPECT_EQ(readRaw(path), "[wind]\r\nwindowmax=0\r\n");

    // The file that holds the credential record is for the owner only.
    ASSERT_EQ(ini.save(path, FileAccess::OwnerOnly), WriteStatus::Ok);
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_EQ(ini.save(dir / "new.ini", FileAccess::OwnerOnly), WriteStatus::Ok);
    EXPECT_EQ(modeOf(dir / "new.ini"), 0600u);
}

TEST(IniFile, FailedSaveLeavesTheOldFileIntact) {
    TempFolder dir;
    auto path = dir / "suiban.ini";
    const std::string old = "[USE]\r\nID=taro\r\n";
    writeRaw(path, old);

    IniFile big = IniFile::load(path);
    // The 200000-byte value makes the write cross the 4096-byte limit set below, while the old
    // file is small enough to stay under it.
    big.writeString("chat", "beepstring", std::string(200000, 'x'));

    // Make the write itself fail: files may not grow past 4 KiB for a moment.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Only this save runs under the lowered limit. The limit and the handler are restored before
    // any check, so later tests can grow files again.
    WriteStatus status = big.save(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, WriteStatus::WriteError);
    // The target still holds its old bytes, so save does not write over it directly.
    EXPECT_EQ(readRaw(path), old);
    int entries = 0;
    // Only the original file may remain in the folder; a second entry would be a partly written
    // file left by the failed save.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";
}

// Random bytes (with plenty of the characters that matter to the format) never
// crash the reader, and a value written afterwards always reads back.
TEST(IniFile, SurvivesRandomBytes) {
    // A fixed seed gives every run the same 400 inputs, so a failing round can be reproduced.
    std::mt19937 rng(20261213);
    // Brackets, '=', ';', line ends, blanks, quotes, a few letters and some non-ASCII bytes. Using
    // sizeof minus 1 leaves out the literal's terminating NUL.
    const char alphabet[] = "[]=;\r\n \t\"'abcK\x81\x82\x5c\xe0\xff";
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        std::size_t len = rng() % 600;
        for (std::size_t i = 0; i < len; ++i) {
            // About one byte in three is fully random, and the rest are drawn from the alphabet.
            bytes.push_back(rng() % 3 == 0 ? static_cast<char>(rng() % 256)
                                           : alphabet[rng() % (sizeof alphabet - 1)]);
        }
        IniFile ini = IniFile::fromBytes(bytes);
        (void)ini.value("a", "k");
        (void)ini.readInt("K", "a", 0);
        (void)ini.readBytes("a", "b");
        (void)read(ini, Program::Lobby);
        // Whatever the random bytes parsed into, writing a new section must succeed, and reparsing
        // toBytes must find the value again.
        ASSERT_TRUE(ini.writeString("sec", "key", "値"));
        IniFile back = IniFile::fromBytes(ini.toBytes());
        ASSERT_EQ(back.value("sec", "key"), "値") << "round " << round;
        // On every other round, deleting the section must also take its only key with it.
        if (round % 2 == 0) {
            back.deleteSection("sec");
            ASSERT_FALSE(back.value("sec", "key"));
        }
    }
    // One very long line, with NUL bytes in it.
    std::string longLine = "[s]\r\nk=" + std::string(1 << 20, 'v') + std::string(3, '\0') + "\r\n";
    IniFile ini = IniFile::fromBytes(longLine);
    ASSERT_TRUE(ini.value("s", "k"));
    EXPECT_EQ(ini.value("s", "k")->size(), (1u << 20) + 3);
}

}  // namespace
}  // namespace settings
