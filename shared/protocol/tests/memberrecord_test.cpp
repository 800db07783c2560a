/*
 * Tests the fixed-size member record codec against a record laid out byte by byte: decoding reads
 * each field at its offset, encoding gives back the same bytes including the spare area, bytes
 * between fields are ignored, and overlong texts are cut on a Shift-JIS character boundary inside
 * their own field. Also checks the "wins,losses" text helpers.
 */
#include "shared/protocol/memberrecord.h"

#include <gtest/gtest.h>

#include "shared/protocol/tests/bytes.h"

namespace protocol {
namespace {

using namespace protocol::testing;

// Overwrites in place, so the record keeps its size as long as offset plus length stays within it.
void put(std::string& record, std::size_t offset, std::string_view bytes) {
    record.replace(offset, bytes.size(), bytes);
}

// A record laid out by hand at the documented offsets.
std::string handMadeRecord() {
    std::string r(kMemberRecordSize, '\0');
    put(r, 0, le32(1234));
    put(r, 4, kTaroSjis);
    // Nonzero spare bytes show whether the encoder copies them back rather than writing zeros.
    for (std::size_t i = 0; i < 33; ++i) r[37 + i] = static_cast<char>(0xF0 + (i % 7));  // spare, arbitrary bytes
    put(r, 70, "3d");
    put(r, 79, "12,3");
    put(r, 96, le32(1850));
    put(r, 100, "2k");
    put(r, 109, "4,5");
    put(r, 128, le32(-20));
    put(r, 132, kKonnichiwaSjis);
    put(r, 648, le32(kStatusWishing));
    return r;
}

TEST(MemberRecord, ReadsEveryFieldAtItsOffset) {
    MemberRecord m;
    ASSERT_TRUE(decodeMemberRecord(handMadeRecord(), m));
    EXPECT_EQ(m.number, 1234);
    EXPECT_EQ(m.name, "太郎");
    EXPECT_EQ(static_cast<unsigned char>(m.spare[0]), 0xF0u);
    EXPECT_EQ(static_cast<unsigned char>(m.spare[32]), 0xF0u + 32 % 7);
    EXPECT_EQ(m.goRank, "3d");
    EXPECT_EQ(m.goRecord, "12,3");
    EXPECT_EQ(m.goRating, 1850);
    EXPECT_EQ(m.shogiRank, "2k");
    EXPECT_EQ(m.shogiRecord, "4,5");
    EXPECT_EQ(m.shogiRating, -20);
    EXPECT_EQ(m.introduction, "こんにちは");
    EXPECT_EQ(m.status, kStatusWishing);
}

TEST(MemberRecord, WritesTheSameBytesItRead) {
    MemberRecord m;
    std::string original = handMadeRecord();
    ASSERT_TRUE(decodeMemberRecord(original, m));
    EXPECT_EQ(encodeMemberRecord(m), original);  // spare bytes go back unchanged
}

TEST(MemberRecord, PaddingIsNotRead) {
    std::string r = handMadeRecord();
    // Bytes at 95, 125 and 645 lie outside every field and must not reach any decoded value.
    r[95] = 'x';
    r[125] = 'y';
    r[645] = 'z';
    MemberRecord m;
    ASSERT_TRUE(decodeMemberRecord(r, m));
    EXPECT_EQ(m.goRecord, "12,3");
    EXPECT_EQ(m.introduction, "こんにちは");
}

std::string repeat(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(MemberRecord, FieldsTooLongAreCutOnACharacterBoundary) {
    struct Case {
        std::string MemberRecord::*field;
        std::string text;
        std::string expected;
    };
    // Taken together, these cases show the name keeping at most 32 text bytes, the go rank 8, the
    // go record 15 and the introduction 512.
    const Case cases[] = {
        {&MemberRecord::name, repeat("太", 17), repeat("太", 16)},           // 34 bytes into 32
        {&MemberRecord::name, "a" + repeat("太", 16), "a" + repeat("太", 15)},  // 33rd byte would split
        {&MemberRecord::name, repeat("x", 40), repeat("x", 32)},
        {&MemberRecord::goRank, "123456789", "12345678"},
        {&MemberRecord::goRecord, "1234567890,123456", "1234567890,1234"},
        {&MemberRecord::introduction, repeat("あ", 300), repeat("あ", 256)},
        {&MemberRecord::introduction, "b" + repeat("あ", 300), "b" + repeat("あ", 255)},
    };
    for (const Case& c : cases) {
        MemberRecord m;
        // The pointer to member lets one loop write any text field of a default record.
        m.*c.field = c.text;
        std::string bytes = encodeMemberRecord(m);
        ASSERT_EQ(bytes.size(), kMemberRecordSize);
        MemberRecord back;
        ASSERT_TRUE(decodeMemberRecord(bytes, back));
        EXPECT_EQ(back.*c.field, c.expected) << c.text;
        EXPECT_EQ(back.number, 0);  // nothing spilled into the neighbours
        EXPECT_EQ(back.status, 0);
    }
}

TEST(MemberRecord, FullFieldWithoutTerminatorStaysInItsField) {
    std::string r = handMadeRecord();
    // Thirty-three bytes without a NUL fill the name field up to the spare area at 37; all of them
    // are read, and the go rank at 70 is untouched.
    put(r, 4, std::string(33, 'n'));
    MemberRecord m;
    ASSERT_TRUE(decodeMemberRecord(r, m));
    EXPECT_EQ(m.name, std::string(33, 'n'));
    EXPECT_EQ(m.goRank, "3d");
}

TEST(MemberRecord, WrongSizeIsRefused) {
    MemberRecord m;
    EXPECT_EQ(decodeMemberRecord(std::string(651, '\0'), m).status, DecodeStatus::BadSize);
    EXPECT_EQ(decodeMemberRecord(std::string(653, '\0'), m).status, DecodeStatus::BadSize);
}

TEST(WinsLosses, ParsesAndFormatsTheRecordText) {
    EXPECT_EQ(parseWinsLosses("12,3"), (WinsLosses{12, 3}));
    EXPECT_EQ(parseWinsLosses("0,0"), (WinsLosses{0, 0}));
    // The text must be exactly two decimal numbers around one comma; empty parts, letters or a
    // third number are refused.
    for (const char* bad : {"", "12", "12,", ",3", "a,b", "1,2,3"})
        EXPECT_FALSE(parseWinsLosses(bad).has_value()) << bad;
    EXPECT_EQ(formatWinsLosses({7, 11}), "7,11");
}

}  // namespace
}  // namespace protocol
