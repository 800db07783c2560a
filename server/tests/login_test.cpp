// The login server: the 12-byte reply, refusals, the minimum version and guest
// registration.
#include "server/tests/serverfixture.h"

#include <random>

#include "server/loginserver.h"
#include "server/store.h"
#include "shared/text/sjis.h"

namespace club::test {
namespace {

// Empty fixture: every test below uses the server, store, options and helpers that ServerTest
// provides.
class LoginTest : public ServerTest {};

// Each case goes over its own connection to the login port, and the reply must name the member or
// give -1. With the options left as the fixture sets them, even a refusal carries minimum version
// 1.0.
TEST_F(LoginTest, AnswersMembersAndRefusesEverythingElse) {
    std::int32_t taro = addMember("taro", "pass:word", "太郎");
    std::int32_t off = addMember("off", "pw", "止め");
    // "off" keeps a correct password, so its refusal below can only come from the disabled flag.
    ASSERT_EQ(server_->store()->setDisabled(off, true), StoreStatus::Ok);
    struct Case {
        std::string request;
        std::int32_t expected;
    } cases[] = {
        {"taro:pass:word", taro},      // a ":" inside the password is part of it
        {"  taro : pass:word  ", taro},  // the lobby trims; so does the server
        {"taro:pass:wor", -1},
        {"taro:", -1},
        {"nobody:pass:word", -1},
        {"off:pw", -1},                 // disabled
        {"no colon at all", -1},
        {std::string(600, 'a') + ":x", -1},  // longer than any request
    };
    for (const Case& c : cases) {
        auto reply = loginRequest(loginPort(), c.request);
        // A missing reply would mean the server closed without answering, which is a different
        // outcome from a refusal; only a reply holding -1 counts as refused.
        ASSERT_TRUE(reply.has_value()) << c.request;
        EXPECT_EQ(reply->member, c.expected) << c.request;
        EXPECT_EQ(reply->minimumVersion, protocol::makeVersion(1, 0));
    }
}

TEST_F(LoginTest, AConnectionThatSendsNothingIsClosedWithoutAReply) {
    // Options are read when the server starts, so it is stopped, changed and started again before
    // the one-second login limit applies.
    stopServer();
    options_.timing.loginLimit = Millis(1000);
    startServer();
    EXPECT_FALSE(loginRequest(loginPort(), "").has_value());
    // Here "taro" is never added, so -1 is the expected answer; what matters is that a reply still
    // comes after the silent connection.
    EXPECT_EQ(loginRequest(loginPort(), "taro:x")->member, -1);  // and the server goes on
}

// The minimum version goes out on refusals ("taro:wrong") as well as acceptances.
TEST_F(LoginTest, SendsTheMinimumVersionTheLobbyChecks) {
    stopServer();
    options_.minimumVersion = protocol::makeVersion(2, 5);
    startServer();
    addMember("taro", "pw", "太郎");
    for (const char* request : {"taro:pw", "taro:wrong"}) {
        auto reply = loginRequest(loginPort(), request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->minimumVersion, protocol::makeVersion(2, 5));
        // accepts() is inclusive and compares the major part first: 2.4 fails, while 2.5 and 3.0
        // pass.
        EXPECT_FALSE(reply->accepts(protocol::makeVersion(2, 4)));
        EXPECT_TRUE(reply->accepts(protocol::makeVersion(2, 5)));
        EXPECT_TRUE(reply->accepts(protocol::makeVersion(3, 0)));
    }
}

// Guests take the numbers that follow the last member: if taro were 5, the two guests would be 6
// and 7.
TEST_F(LoginTest, RegistersGuestsWithTheNextNumber) {
    std::int32_t taro = addMember("taro", "pw", "太郎");
    auto first = loginRequest(loginPort(), protocol::encodeGuestRequest("花子", "1d", "10k"));
    auto second = loginRequest(loginPort(), protocol::encodeGuestRequest(" 次郎 ", "15k", "5d"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->member, taro + 1);
    EXPECT_EQ(second->member, taro + 2);

    auto guest = server_->store()->findByNumber(first->member);
    ASSERT_TRUE(guest);
    // The login id is "guest" followed by the number, such as "guest6" for number 6.
    EXPECT_EQ(guest->loginId, "guest" + std::to_string(first->member));
    EXPECT_EQ(guest->name, "花子");
    EXPECT_EQ(guest->go.rank, "1d");
    EXPECT_EQ(guest->shogi.rank, "10k");
    // With the same scale, a dan rank (1d) rates higher than a kyu rank (10k).
    EXPECT_GT(guest->go.rating, guest->shogi.rating);
    // The spaces around " 次郎 " are trimmed before the name is stored.
    EXPECT_EQ(server_->store()->findByNumber(second->member)->name, "次郎");

    // Each registration carries its own secret; the lobby logs in again with
    // guest<number> and the password made of number and secret.
    EXPECT_NE(first->reserved, 0u);
    EXPECT_NE(second->reserved, 0u);
    EXPECT_NE(first->reserved, second->reserved);
    std::string id = "guest" + std::to_string(first->member);
    // The guest's password is built from both the number and the secret, so the number alone is
    // not enough to log in.
    std::string password = protocol::guestPassword(first->member, first->reserved);
    auto again = loginRequest(loginPort(), protocol::encodeLoginRequest(id, password));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->member, first->member);
    EXPECT_EQ(again->reserved, 0u);  // only a registration carries a secret
    // ...and enters a room with the same credentials.
    protocol::MemberList list;
    // The room server takes the same id and password, and lists the guest with its stored name and
    // go rank.
    auto client = enterRoom(id, password, first->member, Game::Go, &list);
    ASSERT_EQ(list.members.size(), 1u);
    EXPECT_EQ(list.members[0].name, "花子");
    EXPECT_EQ(list.members[0].goRank, "1d");
}

// The victim enters a room first, so a forged entry that worked would replace it. That would show
// up as a Replaced drop or a closed victim connection.
TEST_F(LoginTest, NobodyLogsInAsAGuestWithoutItsSecret) {
    auto victim = loginRequest(loginPort(), protocol::encodeGuestRequest("被害者", "1d", "10k"));
    ASSERT_TRUE(victim && victim->member > 0);
    const std::string id = "guest" + std::to_string(victim->member);
    auto victimRoom = enterRoom(id, protocol::guestPassword(victim->member, victim->reserved), victim->member);
    // The forgeries are a zero secret, a secret off by one, the neighbouring number with the real
    // secret, and an empty password.
    const std::string forged[] = {
        protocol::guestPassword(victim->member, 0),  // what follows from the number alone
        protocol::guestPassword(victim->member, victim->reserved + 1),
        protocol::guestPassword(victim->member + 1, victim->reserved),
        "",
    };
    for (const std::string& password : forged) {
        EXPECT_EQ(loginRequest(loginPort(), protocol::encodeLoginRequest(id, password))->member, -1) << password;
        // A fresh raw client tries each password on the room port and must be closed.
        RawClient thief;
        ASSERT_TRUE(thief.connectTo(roomPort()));
        thief.enter(id, password, victim->member);
        EXPECT_TRUE(thief.waitClosed()) << password;
    }
    // The real guest was never pushed out.
    EXPECT_FALSE(victimRoom->closed());
    EXPECT_EQ(room().memberCount(), 1u);
    EXPECT_EQ(room().drops(DropReason::Replaced), 0u);
}

TEST_F(LoginTest, DisplayNamesAreUniqueAfterWidthAndCaseFolding) {
    addMember("taro", "pw", "Taro");
    addMember("hanako", "pw", "花子");
    // The member count is taken now so that the test can show refused registrations create no
    // record.
    std::int64_t before = server_->store()->memberCount();
    // Full-width letters, another case, half-width katakana of a taken name,
    // surrounding spaces: all the same name.
    for (const char* name : {"Taro", "taro", "ＴＡＲＯ", " Taro ", "花子"}) {
        auto reply = loginRequest(loginPort(), protocol::encodeGuestRequest(name, "1d", "1k"));
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->member, -1) << name;
    }
    EXPECT_EQ(server_->store()->memberCount(), before);
    // Half-width katakana is a different name from the Latin "Taro", so it registers. Its
    // full-width form is then refused because nameKey folds both to one key.
    auto kana = loginRequest(loginPort(), protocol::encodeGuestRequest("ﾀﾛｳ", "1d", "1k"));
    ASSERT_TRUE(kana && kana->member > 0);
    EXPECT_EQ(loginRequest(loginPort(), protocol::encodeGuestRequest("タロウ", "1d", "1k"))->member, -1);
    EXPECT_EQ(nameKey("ﾀﾛｳ"), nameKey("タロウ"));
}

TEST_F(LoginTest, RefusesGuestRegistrationsOutsideTheLists) {
    // 29 characters, one more than the 28 that are accepted further down.
    const std::string longName(29, 'a');
    struct Case {
        std::string name, go, shogi;
    } cases[] = {
        {"", "1d", "10k"},      {"   ", "1d", "10k"},     {"太郎", "9d", "10k"}, {"太郎", "1d", "6d"},
        {"太郎", "16k", "1k"},  {"太郎", "0k", "1k"},     {"太郎", "1p", "1k"},  {"太郎", "abc", "1k"},
        {"太郎", "", "1k"},     {longName, "1d", "10k"}, {"tab\there", "1d", "1k"},
    };
    std::int64_t before = server_->store()->memberCount();
    for (const Case& c : cases) {
        auto reply = loginRequest(loginPort(), protocol::encodeGuestRequest(c.name, c.go, c.shogi));
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->member, -1) << c.name << " " << c.go << " " << c.shogi;
    }
    // Bytes that are not Shift-JIS in the name.
    auto reply = loginRequest(loginPort(), std::string("guest:\x81\x20\xff:1d:1k"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->member, -1);
    EXPECT_EQ(server_->store()->memberCount(), before);
    // Names up to 28 characters are fine, a ":" in them too.
    EXPECT_GT(loginRequest(loginPort(), protocol::encodeGuestRequest(std::string(28, 'b'), "8d", "5d"))->member, 0);
    EXPECT_GT(loginRequest(loginPort(), protocol::encodeGuestRequest("a:b", "1k", "15k"))->member, 0);
}

TEST_F(LoginTest, SeededRandomRequestsAreRefusedAndNeverHurtTheServer) {
    std::int32_t taro = addMember("taro", "pw", "太郎");
    // A fixed seed makes the same 40 requests every run. Rounds 0, 4, 8… start with "taro:",
    // rounds 2, 6… with "guest:", and odd rounds with "x", followed by 0 to 600 random bytes.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 600);
    std::int64_t before = server_->store()->memberCount();
    for (int round = 0; round < 40; ++round) {
        // Half the requests look like logins or guest registrations.
        std::string request = round % 2 == 0 ? (round % 4 == 0 ? "taro:" : "guest:") : "x";
        int n = length(rng);
        for (int i = 0; i < n; ++i) request.push_back(static_cast<char>(byte(rng)));
        auto reply = loginRequest(loginPort(), request, QHostAddress(QStringLiteral("127.0.0.9")));
        ASSERT_TRUE(reply) << round;
        EXPECT_EQ(reply->member, -1) << round;
    }
    EXPECT_EQ(server_->store()->memberCount(), before);
    // The failures hold back their own address only.
    EXPECT_EQ(loginRequest(loginPort(), "taro:pw")->member, taro);
}

TEST_F(LoginTest, GuestRegistrationsPerAddressAreLimited) {
    stopServer();
    options_.limits.guestsPerAddressPerHour = 3;
    startServer();
    addMember("taro", "pw", "太郎");
    // Refused registrations do not count.
    EXPECT_EQ(loginRequest(loginPort(), protocol::encodeGuestRequest("", "1d", "1k"))->member, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(loginRequest(loginPort(), protocol::encodeGuestRequest("客" + std::to_string(i), "1d", "1k"))->member, 0);
    EXPECT_EQ(loginRequest(loginPort(), protocol::encodeGuestRequest("客3", "1d", "1k"))->member, -1);
    // Four members: taro plus the three guests; "客3" added none.
    EXPECT_EQ(server_->store()->memberCount(), 4);
    EXPECT_GT(loginRequest(loginPort(), "taro:pw")->member, 0);  // members are not limited
}

TEST_F(LoginTest, AGuestNameTakesItsWidthInShiftJis) {
    // Each kanji takes two bytes in Shift-JIS: 16 of them make 32 bytes and pass, while 17 make 34
    // and fail. The emoji has no Shift-JIS form at all.
    EXPECT_TRUE(isAcceptableGuestName("一二三四五六七八九十一二三四五六"));    // 16 characters, 32 bytes
    EXPECT_FALSE(isAcceptableGuestName("一二三四五六七八九十一二三四五六七"));  // 34 bytes
    EXPECT_FALSE(isAcceptableGuestName("😀"));  // not in Shift-JIS
}

}  // namespace
}  // namespace club::test
