/*
 * Tests the wire primitives against bytes and values worked out independently: OLE dates at known
 * calendar points and in a random round trip, Shift-JIS cutting that never splits a double-byte
 * character, ByteWriter output, PayloadReader's sticky first error and its length checks, and the
 * integer parsing and trimming helpers.
 */
#include "shared/protocol/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "shared/protocol/tests/bytes.h"

namespace protocol {
namespace {

using namespace protocol::testing;

// --- OLE dates ---------------------------------------------------------------------

struct OleCase {
    DateTimeParts parts;
    double ole;
};

TEST(OleDate, ConvertsCalendarTimesBothWays) {
    // Values count days from 1899-12-30 plus the fraction of the day: 1900-01-01 is day 2, and
    // 12:00 adds 0.5. In -1.25 the whole part -1 is 1899-12-29, and the fraction 0.25 counts
    // forward to 06:00.
    const OleCase cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{2026, 12, 13, 10, 30, 15, 250}, 46369.437676504625},
        // Before day 0 the days count down while the time of day runs forward.
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{1899, 12, 28, 18, 0, 0, 0}, -2.75},
        {{100, 1, 1, 0, 0, 0, 0}, -657434.0},
        {{9999, 12, 31, 23, 59, 59, 999}, 2958465.9999999884},
    };
    for (const OleCase& c : cases) {
        SCOPED_TRACE(c.ole);
        // The double only has to lie within 1e-9 days, but the parts must match exactly because
        // fromOleDate rounds to the millisecond.
        EXPECT_NEAR(oleDateFromParts(c.parts), c.ole, 1e-9);
        auto parts = splitOleDate(c.ole);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(*parts, c.parts);
    }
}

TEST(OleDate, RejectsValuesOutsideTheFormat) {
    // 2958466.0 is the first moment after 9999-12-31 and -657435.0 is the day before 0100-01-01,
    // just outside each end of the accepted range.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 2958466.0, -657435.0, 1e300};
    for (double d : bad) EXPECT_FALSE(fromOleDate(d).has_value()) << d;
}

TEST(OleDate, RoundTripsEveryMillisecondOfRandomTimes) {
    // The fixed seed repeats the same times on every run; the range reaches back before
    // 1899-12-30, so negative OLE values are covered.
    std::mt19937_64 rng(20261213);
    // 1800-01-01 to 2200-01-01 in Unix milliseconds.
    std::uniform_int_distribution<std::int64_t> ms(-5364662400000, 7258118400000);
    for (int i = 0; i < 20000; ++i) {
        WallTime t{std::chrono::milliseconds(ms(rng))};
        auto back = fromOleDate(toOleDate(t));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->time_since_epoch().count(), t.time_since_epoch().count());
    }
}

// --- Shift-JIS widths -----------------------------------------------------------------

TEST(TruncateToWidth, CutsOnlyBetweenCharacters) {
    struct Case {
        const char* text;
        std::size_t max;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"太郎", 3, "太"},  // the second character would be split
        {"太郎", 4, "太郎"},
        {"a太郎", 4, "a太"},
        {"a太郎", 2, "a"},
        {"ｱｲｳ", 2, "ｱｲ"},  // half-width katakana is one byte
        {"", 5, ""},
        {"太", 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateToWidth(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(SjisPrefixLength, NeverEndsInsideADoubleByteCharacter) {
    // A trail byte in the ASCII range (0x40-0x7E) must not be taken for a character.
    std::string bytes = "\x83\x40\x83\x41";  // ァア
    // With limit 3 the walk takes the first pair and stops, since the second pair would end at
    // byte 4; the trail byte at index 1 is never taken as a character of its own.
    EXPECT_EQ(sjisPrefixLength(bytes, 3), 2u);
    EXPECT_EQ(sjisPrefixLength(bytes, 1), 0u);
    // A lone lead byte at the end counts as one byte.
    EXPECT_EQ(sjisPrefixLength("a\x83", 5), 2u);
}

// --- Writer and reader ------------------------------------------------------------------

TEST(ByteWriter, WritesLittleEndianAndShiftJisTexts) {
    std::string out;
    ByteWriter w(out);
    w.i32(-2);
    w.u32(0x01020304);
    w.str8("太郎");
    w.str32("こんにちは");
    w.f64(1.5);
    // 0x01020304 goes out lowest byte first.
    EXPECT_EQ(out, le32(-2) + "\x04\x03\x02\x01" + str8(kTaroSjis) + str32(kKonnichiwaSjis) + f64(1.5));
}

TEST(ByteWriter, Str8CutsLongTextOnACharacterBoundary) {
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "太";  // 400 Shift-JIS bytes
    std::string out;
    ByteWriter(out).str8(longText);
    // That is one length byte plus 254 text bytes; a 255th byte would be the first half of the
    // 128th character.
    ASSERT_EQ(static_cast<unsigned char>(out[0]), 254u);  // 127 characters, not 255 bytes
    EXPECT_EQ(out.size(), 255u);
}

TEST(ByteWriter, FixedTextFillsTheFieldAndKeepsItsTerminator) {
    std::string out;
    ByteWriter(out).fixedText("太郎太郎太", 9);  // 10 bytes do not fit in 8
    // Width 9 leaves 8 text bytes, which hold four double-byte characters; the fifth character is
    // dropped whole and the ninth byte is the NUL.
    EXPECT_EQ(out, std::string("\x91\xBE\x98\x59\x91\xBE\x98\x59\0", 9));
}

TEST(PayloadReader, ReportsTheFirstProblemAndStaysFailed) {
    // The payload is seven, then the first five bytes of str32("ab"): a length of 2 with only one
    // byte after it, so the text read fails with BadLength at the length field.
    std::string payload = le32(7) + str32("ab").substr(0, 5);
    PayloadReader r(payload);
    std::int32_t v = 0;
    std::string s;
    EXPECT_TRUE(r.i32(v, "first"));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(r.str32(s, "text"));
    EXPECT_FALSE(r.i32(v, "later"));
    EXPECT_EQ(r.result().status, DecodeStatus::BadLength);
    EXPECT_STREQ(r.result().field, "text");
    EXPECT_EQ(r.result().offset, 4u);  // the length field
}

TEST(PayloadReader, LengthFieldsNeverReachPastThePayload) {
    struct Case {
        std::string payload;
        DecodeStatus status;
    };
    // The cases are a negative length, INT32_MIN, a length one past the bytes that follow, and two
    // bytes too few for a length field; only the exact fit decodes.
    const Case cases[] = {
        {le32(-1), DecodeStatus::BadLength},
        {le32(std::numeric_limits<std::int32_t>::min()), DecodeStatus::BadLength},
        {le32(5) + "abcd", DecodeStatus::BadLength},
        {"\x01\x02", DecodeStatus::Truncated},
        {le32(4) + "abcd", DecodeStatus::Ok},
    };
    for (const Case& c : cases) {
        PayloadReader r(c.payload);
        std::string s;
        r.str32Raw(s, "text");
        EXPECT_EQ(r.result().status, c.status) << describe(c.status);
    }
    const std::string shortTopic = "\x05" "abc";
    PayloadReader r8(shortTopic);
    std::string s;
    EXPECT_FALSE(r8.str8(s, "topic"));
    EXPECT_EQ(r8.result().status, DecodeStatus::BadLength);
}

TEST(PayloadReader, FixedFieldWithoutTerminatorStopsAtItsWidth) {
    std::string payload = "abcd" "efgh";
    PayloadReader r(payload);
    std::string s;
    ASSERT_TRUE(r.fixedText(s, 4, "name"));
    EXPECT_EQ(s, "abcd");
    // Reading stops at the field's width, leaving "efgh" for the next field.
    EXPECT_EQ(r.offset(), 4u);
}

TEST(PayloadReader, FinishRefusesTrailingBytes) {
    const std::string payload = "\x01\x02";
    PayloadReader r(payload);
    std::uint8_t b = 0;
    r.u8(b, "b");
    EXPECT_EQ(r.finish().status, DecodeStatus::TrailingBytes);
}

TEST(ParseInt32, AcceptsOnlyPlainDecimals) {
    EXPECT_EQ(parseInt32("0"), 0);
    EXPECT_EQ(parseInt32("-17"), -17);
    EXPECT_EQ(parseInt32("2147483647"), 2147483647);
    EXPECT_EQ(parseInt32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    // 2147483648 is one past the int32 maximum, and "99999999999" is refused by its 11 digits
    // alone.
    for (const char* bad : {"", "-", "2147483648", "12a", " 1", "+1", "99999999999"})
        EXPECT_FALSE(parseInt32(bad).has_value()) << bad;
}

TEST(Trimmed, RemovesBlanksAndControlsAtBothEnds) {
    EXPECT_EQ(trimmed("  a b \t\r\n"), "a b");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed("太郎 "), "太郎");
}

}  // namespace
}  // namespace protocol
