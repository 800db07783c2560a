#include "shared/records/proplist.h"

#include "shared/text/sjis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace records {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(SUIBAN_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string encode(std::string_view utf8, const char* charset) {
    auto bytes = sjis::convert(utf8, "UTF-8", charset);
    EXPECT_TRUE(bytes) << charset;
    return bytes.value_or("");
}

struct FixtureCase {
    const char* file;
    CharsetOutcome outcome;
    std::string_view black;
    std::string_view white;
    std::string_view comment;  // C, or "" when the record has none
};

// Record files as they come from other programs, one per charset; to cover a
// new charset, add a file and a row.
const FixtureCase kFixtures[] = {
    {"utf8_declared.sgf", CharsetOutcome::Utf8, "黒田", "白石", "よろしくお願いします"},
    {"utf8_with_byte_order_mark.sgf", CharsetOutcome::Utf8, "黒田", "白石", ""},
    {"shift_jis_declared.sgf", CharsetOutcome::Other, "ルーキー", "ゾロ目", "囲碁"},
    // No CA: Shift-JIS. The second bytes of "ー" and "ゾ" are "[" and "]", which a
    // reader splitting raw Shift-JIS bytes would take for brackets.
    {"shift_jis_trail_bytes_look_like_brackets.sgf", CharsetOutcome::ShiftJis, "ルーキー", "ゾロ目", "囲碁"},
    {"euc_jp_declared.sgf", CharsetOutcome::Other, "黒田", "白石", "囲碁"},
    // Labelled GB2312, with a character only GBK has.
    {"gb2312_declared.sgf", CharsetOutcome::Other, "黑田", "白石堃", "围棋"},
    {"unknown_charset.sgf", CharsetOutcome::UnknownCharset, "黒田", "白石", "囲碁"},
    // Declared UTF-8 but the black player's name was left in Shift-JIS: it is
    // kept as replacement characters, the rest reads normally.
    {"utf8_declared_with_shift_jis_names.sgf", CharsetOutcome::InvalidText, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "白石", ""},
};

TEST(RecordCharset, ReadsFixtureFilesInTheirCharset) {
    for (const FixtureCase& f : kFixtures) {
        const std::string bytes = readFixture(f.file);
        const DecodedText decoded = DecodeRecordCharset(bytes);
        EXPECT_EQ(decoded.outcome, f.outcome) << f.file;
        EXPECT_TRUE(sjis::isValidUtf8(decoded.text)) << f.file;
        EXPECT_TRUE(decoded.text.starts_with("(;GM[1]")) << f.file;  // no byte-order mark left

        PropertyList list;
        EXPECT_EQ(ParsePropertyList(bytes, list), f.outcome) << f.file;
        EXPECT_EQ(list.front(), "GM=1") << f.file;
        EXPECT_EQ(PropertyValue(list, "PB"), f.black) << f.file;
        EXPECT_EQ(PropertyValue(list, "PW"), f.white) << f.file;
        EXPECT_EQ(PropertyValue(list, "C"), f.comment) << f.file;
        EXPECT_EQ(PropertyValue(list, "SZ"), "19") << f.file;
        EXPECT_THAT(list, ::testing::IsSupersetOf({"B=pd", "W=dp"})) << f.file;

        PropertyList go;
        ParsePropertyList(bytes, go, ReaderVariant::GoUpperCase);
        EXPECT_EQ(PropertyValue(go, "PB"), f.black) << f.file;
        EXPECT_EQ(PropertyValue(go, "B"), "PD") << f.file;
    }
}

TEST(RecordCharset, DeclarationLineStaysInTheList) {
    PropertyList list;
    ParsePropertyList(readFixture("utf8_declared.sgf"), list);
    EXPECT_EQ(PropertyValue(list, "CA"), "UTF-8");
    PropertyList unknown;
    ParsePropertyList(readFixture("unknown_charset.sgf"), unknown);
    EXPECT_EQ(PropertyValue(unknown, "CA"), "KLINGON-8");
}

struct DeclarationCase {
    std::string_view before;  // bytes before PB[...]
    std::string_view after;   // bytes after it
    const char* encoding;     // how the test encodes the name
    std::string_view name;    // the name, UTF-8
    CharsetOutcome outcome;
};

// How a declaration is found and which names are understood.
const DeclarationCase kDeclarations[] = {
    {"CA[UTF-8]", "", "UTF-8", "黒田", CharsetOutcome::Utf8},
    {"CA[utf-8]", "", "UTF-8", "黒田", CharsetOutcome::Utf8},
    {"CA[UTF8]", "", "UTF-8", "黒田", CharsetOutcome::Utf8},
    {"CA[ utf_8 ]", "", "UTF-8", "黒田", CharsetOutcome::Utf8},
    {"CA[Shift_JIS]", "", "CP932", "黒田①", CharsetOutcome::Other},
    {"CA[SJIS]", "", "CP932", "黒田", CharsetOutcome::Other},
    {"CA[shift-jis]", "", "CP932", "黒田", CharsetOutcome::Other},
    {"CA[windows-31j]", "", "CP932", "黒田", CharsetOutcome::Other},
    {"CA[CP932]", "", "CP932", "黒田", CharsetOutcome::Other},
    {"CA[EUC-JP]", "", "EUC-JP", "黒田", CharsetOutcome::Other},
    {"CA[euc-jp]", "", "EUC-JP", "黒田", CharsetOutcome::Other},
    {"CA[GB2312]", "", "GBK", "黑田", CharsetOutcome::Other},
    {"CA[GBK]", "", "GBK", "黑田", CharsetOutcome::Other},
    {"CA[Big5]", "", "BIG5", "黑田", CharsetOutcome::Other},
    {"CA[EUC-KR]", "", "EUC-KR", "바둑", CharsetOutcome::Other},
    {"CA[ISO-8859-1]", "", "ISO-8859-1", "Müller", CharsetOutcome::Other},
    {"CA[latin1]", "", "ISO-8859-1", "Müller", CharsetOutcome::Other},
    // Found anywhere: inside another value, at the end of a longer name, late.
    {"C[see CA[UTF-8]]", "", "UTF-8", "黒田", CharsetOutcome::Utf8},
    {"XCA[UTF-8]", "", "UTF-8", "黒田", CharsetOutcome::Utf8},
    {"", "CA[UTF-8]", "UTF-8", "黒田", CharsetOutcome::Utf8},
    // The first declaration wins.
    {"CA[EUC-JP]", "CA[UTF-8]", "EUC-JP", "黒田", CharsetOutcome::Other},
    // "ca[" is no declaration: Shift-JIS.
    {"ca[UTF-8]", "", "CP932", "黒田", CharsetOutcome::ShiftJis},
    // Names nobody can read by: the text is taken for Shift-JIS.
    {"CA[KLINGON-8]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},
    {"CA[]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},
    {"CA[UTF-16]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},  // ASCII would not be ASCII
    {"CA[UCS-4]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},
    {"CA[UTF-8//TRANSLIT]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},  // no iconv options
    {"CA[../../tmp/x]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},        // no module paths
    {"CA[\x95\xb6\x8e\x9a]", "", "CP932", "黒田", CharsetOutcome::UnknownCharset},
    {"CA[ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ]", "", "CP932", "黒田",
     CharsetOutcome::UnknownCharset},
    {"", "CA[UTF-8", "CP932", "黒田", CharsetOutcome::UnknownCharset},  // never closed
};

TEST(RecordCharset, FindsAndUnderstandsDeclarations) {
    for (const DeclarationCase& c : kDeclarations) {
        const std::string bytes =
            std::string(c.before) + "PB[" + encode(c.name, c.encoding) + "]PW[alpha]" + std::string(c.after);
        const DecodedText decoded = DecodeRecordCharset(bytes);
        EXPECT_EQ(decoded.outcome, c.outcome) << c.before << c.after;
        PropertyList list;
        EXPECT_EQ(ParsePropertyList(bytes, list), c.outcome) << c.before << c.after;
        EXPECT_EQ(PropertyValue(list, "PB"), c.name) << c.before << c.after;
        EXPECT_EQ(PropertyValue(list, "PW"), "alpha") << c.before << c.after;
    }
}

TEST(RecordCharset, BadBytesBecomeReplacementCharacters) {
    struct Case {
        std::string_view bytes;
        CharsetOutcome outcome;
        std::string_view black;
    };
    const Case kCases[] = {
        {"CA[UTF-8]PB[a\xff" "b]", CharsetOutcome::InvalidText, "a\xEF\xBF\xBD" "b"},
        {"CA[UTF-8]PB[\xe9\xbb]", CharsetOutcome::InvalidText, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
        {"CA[UTF-8]PB[\xed\xa0\x80]", CharsetOutcome::InvalidText,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"CA[EUC-JP]PB[a\xb0]", CharsetOutcome::InvalidText, "a\xEF\xBF\xBD"},
        {"CA[Shift_JIS]PB[a\xa0" "b]", CharsetOutcome::InvalidText, "a\xEF\xBF\xBD" "b"},
        {"PB[a\xa0" "b]", CharsetOutcome::ShiftJis, "a\xEF\xBF\xBD" "b"},  // nothing declared, nothing promised
    };
    for (const Case& c : kCases) {
        const DecodedText decoded = DecodeRecordCharset(c.bytes);
        EXPECT_EQ(decoded.outcome, c.outcome) << c.bytes;
        EXPECT_TRUE(sjis::isValidUtf8(decoded.text)) << c.bytes;
        PropertyList list;
        ParsePropertyList(c.bytes, list);
        EXPECT_EQ(PropertyValue(list, "PB"), c.black) << c.bytes;
    }
}

TEST(RecordCharset, EmptyAndPlainAsciiTexts) {
    EXPECT_EQ(DecodeRecordCharset("").text, "");
    EXPECT_EQ(DecodeRecordCharset("").outcome, CharsetOutcome::ShiftJis);
    EXPECT_EQ(DecodeRecordCharset(";FF[4]PB[x]").text, ";FF[4]PB[x]");
    // A byte-order mark is only an encoding mark when the text is UTF-8.
    EXPECT_EQ(DecodeRecordCharset("\xEF\xBB\xBF" "CA[UTF-8]").text, "CA[UTF-8]");
    EXPECT_NE(DecodeRecordCharset("\xEF\xBB\xBF" "PB[x]").text.find(kReplacement), std::string::npos);
}

}  // namespace
}  // namespace records
