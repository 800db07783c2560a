/*
 * Tests the flat reader and writers of record properties. Bytes go through DecodeRecordCharset
 * (Shift-JIS unless a declaration says otherwise) and are then split into "NAME=value" lines,
 * which name look-ups and PropertyIndex search case-insensitively with the first line winning.
 * Table rows pin one reader rule each, for both the plain copy and the Go copy that upper-cases
 * values. The writer tests check that written text reads back whole. Two seeded random tests end
 * the file: written records must read back line for line, and arbitrary bytes must never give a
 * line without "=" or invalid UTF-8.
 */
#include "shared/records/proplist.h"

#include "shared/text/sjis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

namespace records {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// Runs only the tokenizer, on text that is already UTF-8, and returns what it appended to a fresh
// list. The random-bytes test compares this against ParsePropertyList to tie parsing to decoding
// followed by tokenising.
Lines tokenize(std::string_view text, ReaderVariant variant = ReaderVariant::Plain) {
    PropertyList list;
    TokenizePropertyList(text, list, variant);
    return list;
}

// Opened in binary mode so byte-order marks and CR LF pairs reach the reader unchanged. A missing
// file fails the test and yields an empty text.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(SUIBAN_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// One reader rule: a label for failure messages, the input, the plain lines and the Go lines when
// upper-casing changes something.
struct TokenCase {
    const char* what;
    std::string_view text;
    Lines plain;
    Lines go;  // the Go program's copy; empty = same as plain
};

// The reader's rules, one row per rule. To cover a new kind of text, add a row.
const TokenCase kTokenCases[] = {
    {"empty text", "", {}, {}},
    {"empty brackets", "PB[]", {"PB=NULL"}, {}},
    {"several values", "AB[dd][pp]", {"AB=dd", "pp=NULL"}, {"AB=DD", "pp=NULL"}},
    {"bracket inside a value", "C[a[b]", {"C=NULL"}, {}},
    {"record file over lines", "(;\r\nSZ[19]\r\n;B[pd]\r\n;W[dp];)", {"SZ=19", "B=pd", "W=dp"},
     {"SZ=19", "B=PD", "W=DP"}},
    {"bare line feeds and a lone CR", "(;\nSZ[9]\n;B[cc]\r;W[gg])\n", {"SZ=9", "B=cc", "W=gg"},
     {"SZ=9", "B=CC", "W=GG"}},
    {"apostrophe swallows the rest", "PB[O'Neil]PW[x]", {"PB=O'Neil]PW[x]"}, {"PB=O'NEIL]PW[X]"}},
    {"apostrophe closed later", "C[it's]PB[a']PW[y]", {"C=it's]PB[a'", "PW=y"}, {"C=IT'S]PB[A'", "PW=Y"}},
    {"double quotes hide separators", "C[\"a]b)c\"]PB[x]", {"C=\"a]b)c\"", "PB=x"}, {"C=\"A]B)C\"", "PB=X"}},
    {"double quotes hide [ in a value", "C[\"x[y\"]", {"C=\"x[y\""}, {"C=\"X[Y\""}},
    {"the other quote is plain inside a run", "C[\"it's\"]PB[x]", {"C=\"it's\"", "PB=x"},
     {"C=\"IT'S\"", "PB=X"}},
    {"quote at the start of an item", "'PB[x]PW[y]", {"'PB[x]PW[y]=NULL"}, {}},
    {"leading space belongs to the name", " PB[x]", {" PB=x"}, {" PB=X"}},
    {"skipped characters only at item start", "x;PB[a;b(c]", {"x;PB=a;b(c"}, {"x;PB=A;B(C"}},
    {"empty items give nothing", "PB[x])\n\n)]]PW[y]", {"PB=x", "PW=y"}, {"PB=X", "PW=Y"}},
    {"item without brackets", "FF[4]junk)PB[x]", {"FF=4", "junk=NULL", "PB=x"}, {"FF=4", "junk=NULL", "PB=X"}},
    {"item of brackets only gives nothing", "[]PB[x][[]", {"PB=x"}, {"PB=X"}},
    {"value without a name", "[x]", {"x=NULL"}, {"x=NULL"}},
    {"empty parts are dropped", "PB[[x]", {"PB=x"}, {"PB=X"}},
    {"unclosed at the end", "PB[x", {"PB=x"}, {"PB=X"}},
    {"value with = , : and spaces", "AP[beta vs alpha]C[1,2,0,0]DT[a=b:c]",
     {"AP=beta vs alpha", "C=1,2,0,0", "DT=a=b:c"}, {"AP=BETA VS ALPHA", "C=1,2,0,0", "DT=A=B:C"}},
    {"Go copy upper-cases ASCII letters of values only", "pb[alpha 黒田 ａ]", {"pb=alpha 黒田 ａ"},
     {"pb=ALPHA 黒田 ａ"}},
    {"Shogi undo payload", "BW[B]BWK[ZA]", {"BW=B", "BWK=ZA"}, {}},
    {"Shogi conditions header",
     ";FF[0]PB[alpha]PW[beta]BR[1d]WR[20k]BO[60]WO[60]OB[5]OW[5]HA[飛車落ち]AP[beta vs alpha]"
     "BL[1200]WL[1200]TM[1200]PL[B]",
     {"FF=0", "PB=alpha", "PW=beta", "BR=1d", "WR=20k", "BO=60", "WO=60", "OB=5", "OW=5", "HA=飛車落ち",
      "AP=beta vs alpha", "BL=1200", "WL=1200", "TM=1200", "PL=B"},
     {"FF=0", "PB=ALPHA", "PW=BETA", "BR=1D", "WR=20K", "BO=60", "WO=60", "OB=5", "OW=5", "HA=飛車落ち",
      "AP=BETA VS ALPHA", "BL=1200", "WL=1200", "TM=1200", "PL=B"}},
};

TEST(PropertyListReader, TokenisesTable) {
    for (const TokenCase& c : kTokenCases) {
        EXPECT_THAT(tokenize(c.text), ElementsAreArray(c.plain)) << c.what;
        // An empty go list means the Go copy must equal the plain lines. For example, "PB[]" reads
        // as "PB=NULL" in both, since "NULL" has no lower-case letter.
        const Lines& go = c.go.empty() ? c.plain : c.go;
        EXPECT_THAT(tokenize(c.text, ReaderVariant::GoUpperCase), ElementsAreArray(go)) << c.what;
        // Without "CA[" the bytes are Shift-JIS; ASCII rows read the same.
        PropertyList parsed;
        // Converting the row to Shift-JIS bytes makes rows with Japanese text, such as the Shogi
        // header, also pass through the decoding step.
        ParsePropertyList(sjis::fromUtf8(c.text), parsed);
        EXPECT_THAT(parsed, ElementsAreArray(c.plain)) << c.what;
    }
}

// ParsePropertyList appends to whatever the list already holds: "KEEP=1" survives both calls, and
// their lines follow in call order.
TEST(PropertyListReader, AppendsWithoutClearing) {
    PropertyList list{"KEEP=1"};
    ParsePropertyList("PB[x]", list);
    ParsePropertyList("PW[y]", list);
    EXPECT_THAT(list, ElementsAre("KEEP=1", "PB=x", "PW=y"));
}

TEST(PropertyListReader, LooksUpByNameIgnoringCaseFirstLineWins) {
    PropertyList list;
    // The text gives PB empty brackets, PW twice in two cases, and a space before KM that the
    // reader keeps as part of the name.
    ParsePropertyList(";PB[]PW[white]pw[second]BR[6d] KM[6.5]C[a=b]", list);
    struct Lookup {
        std::string_view name;
        std::string_view value;
        bool present;
    };
    const Lookup kLookups[] = {
        {"PB", "NULL", true},     // written with empty brackets
        {"pb", "NULL", true},
        {"PW", "white", true},    // the first of two lines
        {"Pw", "white", true},
        {"br", "6d", true},
        {"KM", "", false},        // its name is " KM"
        {" km", "6.5", true},
        {"C", "a=b", true},       // the value is everything after the first "="
        {"HA", "", false},        // absent
        {"", "", false},
        {"P", "", false},         // no prefix matches
    };
    // All three scans must agree on every row. An absent name gives an empty value and false,
    // while empty brackets read as "NULL" and true.
    for (const Lookup& l : kLookups) {
        EXPECT_EQ(PropertyValue(list, l.name), l.value) << l.name;
        EXPECT_EQ(PropertyValueView(list, l.name), l.value) << l.name;
        EXPECT_EQ(HasProperty(list, l.name), l.present) << l.name;
    }
    // Lines added by hand without "=" are passed over.
    PropertyList handMade{"PB", "PB=x"};
    // The line without "=" is passed over rather than matched, so the later "PB=x" answers.
    EXPECT_EQ(PropertyValue(handMade, "PB"), "x");

    // The index of first lines answers every look-up as the list does.
    const PropertyIndex index = PropertyIndex::of(list);
    for (const Lookup& l : kLookups) {
        EXPECT_EQ(index.value(list, l.name), l.value) << l.name;
        EXPECT_EQ(index.first(l.name) != PropertyIndex::npos, l.present) << l.name;
    }
    // The index passes over the same line without "=" that the list scan does.
    EXPECT_EQ(PropertyIndex::of(handMade).value(handMade, "PB"), "x");
}

// Names of every shape (one and two letters sit in a table, others apart):
// the index finds the line a scan of the list finds, for names present and absent.
TEST(PropertyIndex, AgreesWithScanningTheList) {
    // The list holds case variants of one name, long names, an empty name, a line without "=", a
    // digit name, a non-ASCII name, a value containing "=" and a repeated KM. This puts each of
    // these shapes in front of the index.
    const PropertyList list = {"B=QK",    "b=late",  "AB=AA",   "ab=x",  "AddBlack=CC", "ADDBLACK=DD", "Z=1",
                               "zz=2",    "=empty",  "PB",      "1=one", "GM=1",        "C=a=b",       "W=DD",
                               "黒=kuro", "Ab1=mix", "KM=6.5",  "KM=7"};
    const PropertyIndex index = PropertyIndex::of(list);
    // The queries cover names present only in another case, prefixes and extensions of present
    // names ("A", "AAA", "C=a", "AB1"), the empty name, "=" and names absent from the list.
    const std::string_view names[] = {"B",  "b",    "AB",  "aB", "ADDBLACK", "addblack", "Z",   "ZZ", "zZ", "",
                                      "PB", "1",    "GM",  "C",  "C=a",      "W",        "黒",  "AB1", "ab1", "KM",
                                      "HA", "AAA",  "A",   "RE", "=",        "Q",        "QQ"};
    for (std::string_view name : names) {
        const std::size_t i = index.first(name);
        EXPECT_EQ(i != PropertyIndex::npos, HasProperty(list, name)) << name;
        EXPECT_EQ(index.value(list, name), PropertyValueView(list, name)) << name;
        if (i != PropertyIndex::npos) {
            // The scan's view must point into the very line the index names, one byte past the
            // name and its "=". For "KM" the index must name "KM=6.5" rather than "KM=7", and the
            // view starts 3 bytes into that line.
            EXPECT_EQ(list[i].data() + name.size() + 1, PropertyValueView(list, name).data()) << name;
        }
    }
    // A default-built index holds no lines and finds nothing.
    EXPECT_EQ(PropertyIndex().first("B"), PropertyIndex::npos);
}

TEST(PropertyListReader, ReadsRealWorldRecordFile) {
    const std::string bytes = readFixture("go_record_240_moves.sgf");
    PropertyList plain;
    // The fixture declares UTF-8, so the Japanese names come through unchanged in both copies. The
    // Go copy upper-cases only ASCII letters, as the BR and OT checks show.
    EXPECT_EQ(ParsePropertyList(bytes, plain), CharsetOutcome::Utf8);
    PropertyList go;
    ParsePropertyList(bytes, go, ReaderVariant::GoUpperCase);

    EXPECT_EQ(PropertyValue(plain, "CA"), "UTF-8");
    EXPECT_EQ(PropertyValue(plain, "PB"), "黒田 一郎");
    EXPECT_EQ(PropertyValue(go, "PB"), "黒田 一郎");
    EXPECT_EQ(PropertyValue(plain, "GN"), "第3回 翠盤杯");
    EXPECT_EQ(PropertyValue(plain, "BR"), "3d");
    EXPECT_EQ(PropertyValue(go, "BR"), "3D");
    EXPECT_EQ(PropertyValue(plain, "KM"), "0.5");
    EXPECT_EQ(PropertyValue(plain, "RE"), "W+3.5");
    EXPECT_EQ(PropertyValue(plain, "OT"), "5x30 byo-yomi");
    EXPECT_EQ(PropertyValue(go, "OT"), "5X30 BYO-YOMI");
    EXPECT_EQ(PropertyValue(plain, "AB"), "pd");

    // The moves come out in the order of the record.
    Lines moves;
    Lines goMoves;
    // Moves are picked out by line prefix, so setup lines such as "AB=pd" are not counted.
    for (const std::string& line : plain)
        if (line.starts_with("B=") || line.starts_with("W=")) moves.push_back(line);
    for (const std::string& line : go)
        if (line.starts_with("B=") || line.starts_with("W=")) goMoves.push_back(line);
    // ASSERT stops the test before the indexed checks below when the count is off.
    ASSERT_EQ(moves.size(), 240u);
    EXPECT_EQ(moves.front(), "W=jl");
    EXPECT_THAT(Lines(moves.end() - 4, moves.end()), ElementsAre("W=pe", "B=tt", "W=ch", "B=bm"));
    EXPECT_EQ(goMoves.front(), "W=JL");
    // Index 237 is the 238th move, the one the plain list shows as "B=tt" fourth from the end.
    EXPECT_EQ(goMoves[237], "B=TT");
    // White moves first in this record, so even indexes hold W and odd ones B. Index 237 holding B
    // agrees with this.
    for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(moves[i][0], i % 2 == 0 ? 'W' : 'B') << i;

    // A comment broken over two lines is cut at the line break: the flat reader
    // knows no better, and its second half becomes a name of its own.
    EXPECT_THAT(plain, ::testing::Contains("C=黒: 手割りは"));
    // The second half has no brackets of its own, so it is taken whole as a name and given the
    // value NULL.
    EXPECT_THAT(plain, ::testing::Contains("互角, 白 +2=NULL"));
}

TEST(PropertyListWriter, WritesPlainConcatenation) {
    // No escaping happens here. The long long overload prints the whole range, LLONG_MIN included.
    EXPECT_EQ(WriteProperty("PB", "alpha"), "PB[alpha]");
    EXPECT_EQ(WriteProperty("HA", "飛車落ち"), "HA[飛車落ち]");
    EXPECT_EQ(WriteProperty("C", ""), "C[]");
    EXPECT_EQ(WriteProperty("TM", 1200LL), "TM[1200]");
    EXPECT_EQ(WriteProperty("BWTT", -1LL), "BWTT[-1]");
    EXPECT_EQ(WriteProperty("NM", std::numeric_limits<long long>::min()), "NM[-9223372036854775808]");
}

// Every value written comes back whole, and the next property after it too:
// the characters the reader takes as structure travel in full-width forms.
TEST(PropertyListWriter, UnsafeCharactersKeepTheValueWhole) {
    struct Case {
        std::string_view value;
        std::string_view written;
    };
    // Each structural character turns into a full-width or typographic look-alike, while CR, LF
    // and tab each become one space. So "two\r\nlines" comes out with two spaces.
    const Case cases[] = {
        {"O'Brien", "O’Brien"},
        {"a]b", "a］b"},
        {"[x]", "［x］"},
        {"smile :)", "smile :）"},
        {"say \"hi\"", "say ”hi”"},
        {"two\r\nlines", "two  lines"},
        {"tab\there", "tab here"},
        {"ルーキー", "ルーキー"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafePropertyValue(c.value), c.written) << c.value;
        // A second property after the value shows whether anything leaked. Had the value closed
        // its brackets early, PW would not read "next", or the list would not hold exactly two
        // lines.
        const std::string text = WriteProperty("PB", c.value) + WriteProperty("PW", "next");
        PropertyList list;
        TokenizePropertyList(text, list);
        EXPECT_EQ(PropertyValue(list, "PB"), c.written) << text;
        EXPECT_EQ(PropertyValue(list, "PW"), "next") << text;
        EXPECT_EQ(list.size(), 2u) << text;
    }
}

TEST(PropertyListWriter, FormatsDecimals) {
    struct Case {
        double value;
        std::string_view text;
    };
    // The expected texts show what FormatDecimal does: a whole number loses its ".0", negative
    // zero prints as "0", 1e20 is written out without an exponent, and NaN and infinity both
    // become "0".
    const Case kCases[] = {
        {6.5, "6.5"},   {-3.5, "-3.5"}, {0.0, "0"},    {-0.0, "0"},
        {6.0, "6"},     {0.5, "0.5"},   {7.25, "7.25"}, {1e20, "100000000000000000000"},
        {std::nan(""), "0"}, {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const Case& c : kCases) EXPECT_EQ(FormatDecimal(c.value), c.text) << c.value;
}

TEST(PropertyListWriter, FlagsRoundTripAndParseTheUsualWay) {
    EXPECT_EQ(FormatFlag(true), "-1");
    EXPECT_EQ(FormatFlag(false), "0");
    EXPECT_TRUE(ParseFlag(FormatFlag(true)));
    EXPECT_FALSE(ParseFlag(FormatFlag(false), true));

    struct Case {
        std::string_view text;
        int expected;  // 1 true, 0 false, -1 the fallback
    };
    // Numbers count as true when non-zero, with surrounding spaces allowed, so "0.0" is false and
    // "0.5" true. "true" and "false" are read in the three letter cases shown. Anything else,
    // including NaN, infinity, "T" or a sign split from its digit, takes the fallback.
    const Case kCases[] = {
        {"-1", 1}, {"0", 0},  {"1", 1},     {"2", 1},     {"+1", 1},     {" 0 ", 0},   {"0.0", 0},
        {"0.5", 1}, {"True", 1}, {"TRUE", 1}, {"true", 1}, {"False", 0}, {"false", 0}, {"", -1},
        {"abc", -1}, {"nan", -1}, {"inf", -1}, {"1x", -1},   {"-", -1},    {"T", -1},    {"- 1", -1},
    };
    for (const Case& c : kCases) {
        // Each case runs with both fallbacks, so a text that reaches the fallback can be told
        // apart from one that reads as the same value.
        for (bool fallback : {false, true}) {
            const bool expected = c.expected == -1 ? fallback : c.expected == 1;
            EXPECT_EQ(ParseFlag(c.text, fallback), expected) << "'" << c.text << "' fallback " << fallback;
        }
    }
}

// Writers and reader agree: any list of properties the system writes (names,
// numbers, codes, Japanese text; no brackets or quotes in values) reads back
// line for line, in Shift-JIS as on the wire.
TEST(PropertyListWriter, RandomWrittenRecordsReadBack) {
    // The fixed seed makes every run draw the same texts, so a failing round number identifies its
    // input.
    std::mt19937 rng(4242);
    // "=", "," and ":" must stay inside values. "ー" and "ゾ" are the kana whose second Shift-JIS
    // bytes the charset fixtures show as brackets.
    const std::vector<std::string> kValuePieces = {"a", "Z", "0", "9", "=", ",", ":", " ", "-", ".",
                                                   "黒田", "飛車落ち", "ﾌﾟﾛ", "ー", "ゾ", "表"};
    // The reader drops these separators at the start of an item, so none of them may add a line of
    // its own.
    const std::vector<std::string> kPrefixes = {"", ";", "(;", "\r\n", "\n;", "\r\n(;"};
    // Returns a uniform index in 0..n-1. For example, pick(20) gives 0 to 19 properties per round.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        Lines expected;
        Lines expectedGo;
        const std::size_t count = pick(20);
        for (std::size_t i = 0; i < count; ++i) {
            std::string name;
            // Names are 1 to 4 upper-case ASCII letters, so the Go copy leaves them alone and only
            // the values differ between expected and expectedGo.
            for (std::size_t k = 0, n = 1 + pick(4); k < n; ++k) name += static_cast<char>('A' + pick(26));
            if (name == "CA") name = "CB";  // a charset declaration is another test's business
            std::string value;
            for (std::size_t k = 0, n = pick(6); k < n; ++k) value += kValuePieces[pick(kValuePieces.size())];
            text += kPrefixes[pick(kPrefixes.size())] + WriteProperty(name, value);
            // An empty value is expected back as "NULL", as the reader reports empty brackets.
            const std::string shown = value.empty() ? "NULL" : value;
            expected.push_back(name + "=" + shown);
            std::string upper = shown;
            // Only a-z is raised, as the Go copy does, so Japanese and half-width kana pieces stay
            // as written.
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            expectedGo.push_back(name + "=" + upper);
        }
        PropertyList plain;
        PropertyList go;
        ParsePropertyList(sjis::fromUtf8(text), plain);
        ParsePropertyList(sjis::fromUtf8(text), go, ReaderVariant::GoUpperCase);
        // ASSERT ends the test at the first failing round and prints the written text.
        ASSERT_EQ(plain, expected) << "round " << round << ": " << text;
        ASSERT_EQ(go, expectedGo) << "round " << round << ": " << text;
    }
}

// Any bytes at all: the reader never fails, every line holds "=", every line
// is UTF-8, and there are never more lines than items could be.
TEST(PropertyListReader, RandomBytesNeverBreakIt) {
    std::mt19937 rng(1213);
    // Structural characters, letters and a few high bytes are drawn more often than uniform bytes,
    // so separators and partial multi-byte sequences turn up often.
    const std::string kInteresting = "[]();'\"\r\n=ABCab \x81\x5b\x83\xe9\xbb\x92\xff";
    // Snippets plant declarations, including unreadable and unclosed ones, and bare openers and
    // closers in the middle of the noise.
    const std::vector<std::string> kSnippets = {"CA[UTF-8]", "CA[EUC-JP]", "CA[GB2312]", "CA[Shift_JIS]",
                                                "CA[UTF-16]", "CA[", "PB[", "]", "(;", ";)"};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int length = std::uniform_int_distribution<int>(0, 120)(rng);
        for (int i = 0; i < length; ++i) {
            // Kinds 0-3 add any byte, 4-8 one byte of kInteresting and 9 a whole snippet, so half
            // of the steps add a chosen byte.
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            if (kind < 4) {
                bytes += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
            } else if (kind < 9) {
                bytes += kInteresting[std::uniform_int_distribution<std::size_t>(0, kInteresting.size() - 1)(rng)];
            } else {
                bytes += kSnippets[std::uniform_int_distribution<std::size_t>(0, kSnippets.size() - 1)(rng)];
            }
        }
        const DecodedText decoded = DecodeRecordCharset(bytes);
        ASSERT_TRUE(sjis::isValidUtf8(decoded.text)) << "round " << round;

        for (ReaderVariant variant : {ReaderVariant::Plain, ReaderVariant::GoUpperCase}) {
            PropertyList list;
            const CharsetOutcome outcome = ParsePropertyList(bytes, list, variant);
            // ParsePropertyList must report the outcome DecodeRecordCharset gave for the same
            // bytes.
            ASSERT_EQ(outcome, decoded.outcome) << "round " << round;
            std::size_t separators = 0;
            // Only "]", ")", CR and LF can end an item, so their count in the decoded text plus
            // one bounds the line count. For example, "PB[x]PW[y]" has two "]" and may give at
            // most three lines.
            for (char c : decoded.text) separators += (c == ']' || c == ')' || c == '\r' || c == '\n');
            ASSERT_LE(list.size(), separators + 1) << "round " << round;
            for (const std::string& line : list) {
                ASSERT_NE(line.find('='), std::string::npos) << "round " << round;
                ASSERT_TRUE(sjis::isValidUtf8(line)) << "round " << round;
            }
            const Lines direct = tokenize(decoded.text, variant);
            // Parsing the bytes must equal tokenising their decoded text in the same variant.
            ASSERT_EQ(list, direct) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace records
