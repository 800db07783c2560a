/*
 * Checks the login exchange: the text request of trimmed id and password joined by a colon in
 * Shift-JIS, the guest registration carried inside it, the 12-byte reply of three little-endian
 * int32 values, and the collector that assembles that reply from chunks. Expected wire bytes are
 * built by hand with le32 and kTaroSjis.
 */
#include "shared/protocol/login.h"

#include <gtest/gtest.h>

#include "shared/protocol/tests/bytes.h"

namespace protocol {
namespace {

using namespace protocol::testing;

TEST(LoginRequest, IsTrimmedIdColonTrimmedPasswordInShiftJis) {
    EXPECT_EQ(encodeLoginRequest("  taro ", "\tsecret "), "taro:secret");
    EXPECT_EQ(encodeLoginRequest("太郎", "pw"), std::string(kTaroSjis) + ":pw");
}

TEST(LoginRequest, GuestRegistrationCarriesNameAndRankCodes) {
    EXPECT_EQ(encodeGuestRequest(" 太郎 ", "1d", "10k"), "guest:" + std::string(kTaroSjis) + ":1d:10k");
}

TEST(LoginRequest, ServerReadsIdAndPasswordBack) {
    // The split is at the first colon, so the password may contain colons.
    auto c = decodeLoginRequest("taro:pa:ss");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->id, "taro");
    EXPECT_EQ(c->password, "pa:ss");
    EXPECT_FALSE(decodeLoginRequest("no separator").has_value());

    // The guest name "a:b" contains a colon yet comes back whole, so the two rank codes are taken
    // from the end of the text; the go rank is the second argument, the shogi rank the third.
    auto guest = decodeLoginRequest(encodeGuestRequest("a:b", "3k", "1d"));
    ASSERT_TRUE(guest.has_value());
    auto g = parseGuestRegistration(*guest);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->name, "a:b");
    EXPECT_EQ(g->goRankCode, "3k");
    EXPECT_EQ(g->shogiRankCode, "1d");
    // An id other than "guest", or a password without both rank codes, is not a registration.
    EXPECT_FALSE(parseGuestRegistration({"taro", "x:1d:2k"}).has_value());
    EXPECT_FALSE(parseGuestRegistration({"guest", "name-only"}).has_value());
}

TEST(LoginReply, IsMemberReservedAndMinimumVersion) {
    // A nonzero reserved value (-7) shows that encoding writes back what was read. makeVersion(2,
    // 5) is 2 * 65536 + 5 = 131077.
    std::string bytes = le32(12345) + le32(-7) + le32(static_cast<std::int32_t>(makeVersion(2, 5)));
    LoginReply reply;
    ASSERT_TRUE(decodeLoginReply(bytes, reply));
    EXPECT_EQ(reply.member, 12345);
    EXPECT_EQ(reply.minimumVersion, 2u * 65536 + 5);
    EXPECT_FALSE(reply.refused());
    EXPECT_EQ(encodeLoginReply(reply), bytes);
    EXPECT_EQ(decodeLoginReply(bytes.substr(0, 11), reply).status, DecodeStatus::BadSize);
}

TEST(LoginReply, VersionIsComparedUnsigned) {
    LoginReply reply{1, 0, makeVersion(2, 5)};
    EXPECT_FALSE(reply.accepts(makeVersion(2, 4)));
    EXPECT_TRUE(reply.accepts(makeVersion(2, 5)));
    EXPECT_TRUE(reply.accepts(makeVersion(3, 0)));
    // makeVersion(0x8000, 0) is 0x80000000, negative as an int32; compared unsigned, version 2.0
    // is still below it.
    LoginReply high{1, 0, makeVersion(0x8000, 0)};
    EXPECT_FALSE(high.accepts(makeVersion(2, 0)));
    EXPECT_TRUE(high.accepts(makeVersion(0x8001, 0)));
    EXPECT_TRUE((LoginReply{-1, 0, 0}).refused());
}

TEST(LoginReplyCollector, ActsOnceWhenTheTwelfthByteArrives) {
    const std::string bytes = le32(42) + le32(0) + le32(static_cast<std::int32_t>(makeVersion(1, 0)));
    {
        LoginReplyCollector c;
        EXPECT_FALSE(c.feed(bytes.substr(0, 5)));
        EXPECT_EQ(c.received(), 5u);
        EXPECT_TRUE(c.feed(bytes.substr(5)));
        EXPECT_EQ(c.reply().member, 42);
        EXPECT_FALSE(c.feed("z"));  // nothing after completion
        EXPECT_EQ(c.reply().member, 42);
    }
    {
        LoginReplyCollector c;
        int completions = 0;
        // Fed one byte at a time, feed reports completion exactly once, on the twelfth byte.
        for (char b : bytes) completions += c.feed(std::string_view(&b, 1)) ? 1 : 0;
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(c.complete());
    }
    {
        // A chunk that would take the total past 12 bytes is ignored whole.
        LoginReplyCollector c;
        c.feed(bytes.substr(0, 5));
        EXPECT_FALSE(c.feed("XXXXXXXX"));
        EXPECT_EQ(c.received(), 5u);
        EXPECT_TRUE(c.feed(bytes.substr(5)));
        EXPECT_EQ(c.reply().member, 42);
    }
    {
        LoginReplyCollector c;
        // A single 13-byte chunk overshoots the reply and is dropped whole.
        EXPECT_FALSE(c.feed(bytes + "!"));
        EXPECT_EQ(c.received(), 0u);
    }
}

TEST(ServerAddress, SplitsAtTheFirstColon) {
    auto a = splitServerAddress("club.example:7000");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->host, "club.example");
    EXPECT_EQ(a->port, "7000");
    auto b = splitServerAddress("host:70:00");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->port, "70:00");
    EXPECT_FALSE(splitServerAddress("hostonly").has_value());
}

TEST(GuestPassword, NumberAloneOrNumberAndSecret) {
    struct Case {
        std::int32_t number;
        std::uint32_t secret;
        std::string text;  // what is Base64-encoded
    } cases[] = {
        {12345, 0, "12345"},            // a server that issues no secret
        {12345, 1, "12345-1"},
        {7, 4294967295u, "7-4294967295"},  // the secret is unsigned
    };
    // Secret 0 leaves the number text alone; any other secret follows a dash as an unsigned
    // decimal, and the whole text is Base64-encoded.
    for (const Case& c : cases) EXPECT_EQ(guestPassword(c.number, c.secret), base64(c.text)) << c.text;
    EXPECT_EQ(base64("12345"), "MTIzNDU=");
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64("fo"), "Zm8=");
}

}  // namespace
}  // namespace protocol
