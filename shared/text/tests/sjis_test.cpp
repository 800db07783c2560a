#include "shared/text/sjis.h"
#include "shared/text/utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>

namespace {

struct CodecCase {
    const char* utf8;
    const char* sjis;
};

// To cover a new kind of character, add a row here.
const CodecCase kCases[] = {
    {"", ""},
    {"PB[alpha]", "PB[alpha]"},
    {"囲碁", "\x88\xcd\x8c\xe9"},
    {"将棋", "\x8f\xab\x8a\xfb"},
    {"ﾌﾟﾛ", "\xcc\xdf\xdb"},                  // half-width katakana: one byte each
    {"１", "\x82\x50"},                       // full-width digit
    {"～", "\x81\x60"},                       // CP932's wave dash mapping
    {"①", "\x87\x40"},                       // NEC special character
    {"表示", "\x95\x5c\x8e\xa6"},              // second byte is a backslash
};

TEST(SjisCodec, RoundTripsTable) {
    for (const auto& c : kCases) {
        EXPECT_EQ(sjis::fromUtf8(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(sjis::toUtf8(c.sjis), c.utf8) << c.utf8;
        EXPECT_EQ(sjis::byteWidth(c.utf8), std::string(c.sjis).size()) << c.utf8;
    }
}

TEST(SjisCodec, UnmappableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(sjis::fromUtf8("a😀b"), "a?b");
    EXPECT_EQ(sjis::fromUtf8("x\xff" "y"), "x?y");  // invalid UTF-8 byte
    EXPECT_EQ(sjis::byteWidth("碁😀"), 3u);
}

TEST(SjisCodec, InvalidShiftJisBecomesReplacementCharacter) {
    // 0x81 needs a trail byte; at the end of the text it has none.
    EXPECT_EQ(sjis::toUtf8("ab\x81"), "ab\xEF\xBF\xBD");
    EXPECT_EQ(sjis::toUtf8("\xa0" "a"), "\xEF\xBF\xBD" "a");
}

TEST(SjisCodec, ValidatesUtf8) {
    EXPECT_TRUE(sjis::isValidUtf8("abc"));
    EXPECT_TRUE(sjis::isValidUtf8("将棋"));
    EXPECT_FALSE(sjis::isValidUtf8("\x8f\xab"));         // Shift-JIS bytes
    EXPECT_FALSE(sjis::isValidUtf8("\xc0\xaf"));         // overlong
    EXPECT_FALSE(sjis::isValidUtf8("\xed\xa0\x80"));     // surrogate
    EXPECT_FALSE(sjis::isValidUtf8("\xe5\xb0"));         // truncated
}

TEST(SjisCodec, ConvertsOtherCharsets) {
    auto euc = sjis::convert("\xb0\xcf\xb8\xeb", "EUC-JP", "UTF-8");
    ASSERT_TRUE(euc);
    EXPECT_EQ(*euc, "囲碁");
    EXPECT_FALSE(sjis::convert("abc", "NO-SUCH-CHARSET", "UTF-8"));
    EXPECT_FALSE(sjis::convert("\xff\xff", "UTF-8", "CP932"));
}

TEST(SjisCodec, RandomBytesNeverBreakTheCodec) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        std::string u = sjis::toUtf8(bytes);
        EXPECT_TRUE(sjis::isValidUtf8(u));
        std::string back = sjis::fromUtf8(bytes);
        EXPECT_LE(back.size(), bytes.size() * 2);
    }
}

}  // namespace

namespace {

// What iconv alone makes of one or two bytes: the pair as one character when
// it is one, else each byte on its own, U+FFFD for a byte that is none.
std::string iconvReference(const std::string& bytes) {
    if (auto whole = sjis::convert(bytes, "CP932", "UTF-8")) return *whole;
    std::string out;
    for (char b : bytes) {
        auto one = sjis::convert(std::string(1, b), "CP932", "UTF-8");
        out += one ? *one : "\xEF\xBF\xBD";
    }
    return out;
}

TEST(SjisCodec, DecodingTableAgreesWithIconvOnEveryByteAndPair) {
    int mismatches = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const std::string single(1, static_cast<char>(lead));
        if (sjis::toUtf8(single) != iconvReference(single) && ++mismatches < 10)
            ADD_FAILURE() << "byte " << std::hex << lead;
        if (lead < 0x80) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            if (sjis::toUtf8(pair) != iconvReference(pair) && ++mismatches < 10)
                ADD_FAILURE() << "pair " << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::string utf8Of(char32_t cp) {
    std::string s;
    sjis::appendUtf8(s, cp);
    return s;
}

// What iconv makes of UTF-8 text: everything it converts, and "?" for each
// character it cannot map or byte that starts no UTF-8 sequence.
std::string iconvEncodeReference(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "no CP932 converter";
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char* src = const_cast<char*>(utf8.data() + pos);
        std::size_t left = utf8.size() - pos;
        char buf[4096];
        char* dst = buf;
        std::size_t room = sizeof buf;
        iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        pos = utf8.size() - left;
        if (pos < utf8.size()) {
            out += '?';
            const std::size_t n = sjis::utf8SequenceLength(utf8, pos);
            pos += n == 0 ? 1 : n;
        }
    }
    iconv_close(cd);
    return out;
}

TEST(SjisCodec, EncodingTableAgreesWithIconvOnEveryCodePoint) {
    int mismatches = 0;
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        // Between two characters, so that the ASCII-only shortcut is not taken.
        std::string text = "碁";
        text += utf8Of(cp);
        text += "棋";
        if (sjis::fromUtf8(text) != iconvEncodeReference(text) && ++mismatches < 10)
            ADD_FAILURE() << "U+" << std::hex << unsigned(cp);
    }
    for (char32_t cp : {0x10000u, 0x1F600u, 0x20B9Fu, 0x10FFFFu}) {
        std::string text = "a";
        text += utf8Of(cp);
        text += "b";
        EXPECT_EQ(sjis::fromUtf8(text), "a?b") << std::hex << unsigned(cp);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SjisCodec, EncodingBrokenUtf8AgreesWithIconv) {
    // Pieces of text: characters of the code page, unmappable ones, and bytes
    // that are no UTF-8 (stray continuations, overlongs, surrogates, cut sequences).
    const std::string pieces[] = {"a", "将", "ﾌﾟ", "①", "～", "😀", "\x80", "\xbf", "\xc0\xaf", "\xed\xa0\x80",
                                  "\xe5\xb0", "\xf0\x9f", "\xf5\x80\x80\x80", "\xff", "\xc3", "é"};
    std::mt19937 rng(932);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = 0, n = static_cast<int>(rng() % 8) + 1; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(sjis::fromUtf8(text), iconvEncodeReference(text)) << "round " << round;
    }
}

}  // namespace
