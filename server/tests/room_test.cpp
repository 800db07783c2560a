// The room servers: entry and member list, entries and exits, chat, whispers,
// status and record changes, keep-alives and tests.
#include "server/tests/serverfixture.h"

#include <QTest>

namespace club::test {
namespace {

using namespace protocol;

// Drives a live server through raw room connections and checks what each member receives: the
// member list on entry, entry and exit notices, chat and whisper relay, status, profile and record
// changes, keep-alive and test frames, login checks, re-entry, the separate Shogi room and
// restarts. Each test gets the fixture's fresh server with three stored members, enters them
// through enterRoom, sends encoded frames and waits on the frames sent back. Absence is checked
// only after a later frame has arrived, because the tests rely on frames to one connection
// arriving in order.
class RoomTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // addMember stores a Go standing of rating 200 with 3 wins and 2 losses, and a Shogi rank
        // of "1k", which is where the entry test's "3,2", 200 and "1k" come from.
        taro_ = addMember("taro", "pw1", "太郎", "3d");
        hana_ = addMember("hana", "pw2", "花子", "2p");
        jiro_ = addMember("jiro", "pw3", "次郎", "10k");
    }
    // Chat lines are written as the sender's name, " >" and the text;
    // ChatUnderAnotherNameDropsTheSpeaker shows the server checks that leading name.
    std::string chat(const std::string& line) { return encode(RoomChatLine{line}); }
    // The target is a member number, not a login id.
    std::string whisper(std::int32_t target, const std::string& text) {
        ToMember m;
        m.target = target;
        m.message.subtype = member_subtype::kWhisper;
        m.message.text = text;
        return encode(m);
    }
    // Set by the store in SetUp; the tests use them both as login numbers and as the sender
    // numbers the server stamps.
    std::int32_t taro_ = 0, hana_ = 0, jiro_ = 0;
};

TEST_F(RoomTest, EntryGetsTheMemberListOwnRecordLast) {
    MemberList first, second;
    auto a = enterRoom("taro", "pw1", taro_, Game::Go, &first);
    // The first member in the room gets a list holding only its own record.
    ASSERT_EQ(first.members.size(), 1u);
    EXPECT_EQ(first.ownNumber, taro_);
    EXPECT_EQ(first.members[0].number, taro_);

    auto b = enterRoom("hana", "pw2", hana_, Game::Go, &second);
    ASSERT_EQ(second.members.size(), 2u);
    // The earlier member comes first and the newcomer's own record is last.
    EXPECT_EQ(second.members[0].number, taro_);
    const MemberRecord& own = second.members[1];
    EXPECT_EQ(second.ownNumber, hana_);
    EXPECT_EQ(own.number, hana_);
    EXPECT_EQ(own.name, "花子");
    EXPECT_EQ(own.goRank, "2p");
    EXPECT_EQ(own.goRecord, "3,2");
    EXPECT_EQ(own.goRating, 200);
    EXPECT_EQ(own.shogiRank, "1k");
    EXPECT_EQ(own.status, kStatusWishing);

    // The first member sees the second enter, with the same record.
    auto entered = a->waitDecoded<MemberEntered>(from_server::kMemberEntered);
    ASSERT_TRUE(entered);
    // The notice to others carries the same record, field for field, that the newcomer got for
    // itself.
    EXPECT_EQ(entered->record, own);
    EXPECT_EQ(room().memberCount(), 2u);
}

TEST_F(RoomTest, ExitsReachTheOthersWhetherByLeaveFrameOrByClosing) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    auto c = enterRoom("jiro", "pw3", jiro_);
    // Orderly exit: a leave frame, after which the server closes the connection.
    b->sendBytes(encode(LeaveRoom{}));
    auto left = a->waitDecoded<MemberLeft>(from_server::kMemberLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->member, hana_);
    EXPECT_TRUE(b->waitClosed());  // the server closes the connection of who leaves

    // Abrupt exit with no leave frame; the others still get MemberLeft, and the room goes from
    // three members to one.
    c->socket().abort();
    left = a->waitDecoded<MemberLeft>(from_server::kMemberLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->member, jiro_);
    EXPECT_EQ(room().memberCount(), 1u);
}

TEST_F(RoomTest, ChatReachesEveryMemberWithTheSenderStamped) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    a->sendBytes(chat("太郎 >こんにちは"));
    for (RawClient* c : {a.get(), b.get()}) {
        auto line = c->waitDecoded<RoomChat>(from_server::kRoomChat);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->sender, taro_);
        EXPECT_EQ(line->line, "太郎 >こんにちは");
        // Only checks that the time field parses as an OLE date, not its value.
        EXPECT_TRUE(splitOleDate(line->time).has_value());
    }
}

TEST_F(RoomTest, ChatUnderAnotherNameDropsTheSpeaker) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    // Hana sends a line under Taro's name: her connection is closed, others see her leave, the
    // line is never relayed and one NotAllowed drop is counted.
    b->sendBytes(chat("太郎 >I am Taro"));
    EXPECT_TRUE(b->waitClosed());
    auto left = a->waitDecoded<MemberLeft>(from_server::kMemberLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->member, hana_);
    EXPECT_FALSE(a->has(from_server::kRoomChat));
    EXPECT_EQ(room().drops(DropReason::NotAllowed), 1u);
}

TEST_F(RoomTest, WhisperReachesOnlyItsTarget) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    auto c = enterRoom("jiro", "pw3", jiro_);
    a->sendBytes(whisper(hana_, "内緒"));
    // An unknown target does not close the sender; the chat line that follows still goes out.
    a->sendBytes(whisper(999999, "nobody"));  // not in the room: goes nowhere
    a->sendBytes(chat("太郎 >after"));
    auto got = b->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sender, taro_);
    EXPECT_EQ(got->message.subtype, member_subtype::kWhisper);
    EXPECT_EQ(got->message.text, "内緒");
    // Frames reach each member in order: once the later chat line is in, a
    // whisper for the others would have arrived before it.
    for (RawClient* other : {a.get(), c.get()}) {
        ASSERT_TRUE(other->waitFor(from_server::kRoomChat));
        EXPECT_FALSE(other->has(from_server::kFromMember));
    }
    ASSERT_TRUE(b->waitFor(from_server::kRoomChat));
    EXPECT_FALSE(b->has(from_server::kFromMember));
}

TEST_F(RoomTest, ChallengesAreRelayedWithTheirFields) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    ToMember m;
    m.target = hana_;
    m.message.subtype = member_subtype::kChallenge;
    // Built from the target number, the challenger number and a trailing "1"; the test only checks
    // that topic and text are relayed unchanged.
    m.message.topic = "IGO" + std::to_string(hana_) + "_" + std::to_string(taro_) + "1";
    m.message.text = ";FF[4]SZ[19]";
    a->sendBytes(encode(m));
    auto got = b->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sender, taro_);
    EXPECT_EQ(got->message.subtype, member_subtype::kChallenge);
    EXPECT_EQ(got->message.topic, m.message.topic);
    EXPECT_EQ(got->message.text, m.message.text);
}

TEST_F(RoomTest, StatusChangesAreBroadcastAndChecked) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    b->sendBytes(encode(OwnStatus{kStatusRefusing}));
    for (RawClient* c : {a.get(), b.get()}) {
        auto st = c->waitDecoded<StatusChanged>(from_server::kStatusChanged);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->member, hana_);
        EXPECT_EQ(st->status, kStatusRefusing);
    }
    // A newcomer sees the status in the list.
    MemberList list;
    auto c = enterRoom("jiro", "pw3", jiro_, Game::Go, &list);
    ASSERT_EQ(list.members.size(), 3u);
    // Index 1 is Hana: Taro entered first and Jiro's own record is last.
    EXPECT_EQ(list.members[1].status, kStatusRefusing);
    // Codes outside 6..10 are not statuses.
    c->sendBytes(frame(to_server::kOwnStatus, "11"));
    EXPECT_TRUE(c->waitClosed());
}

TEST_F(RoomTest, ProfileChangesAreBroadcastAndKept) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    std::string longText;
    // Each 碁 is three bytes in UTF-8, so the kept introduction is the first 256 characters, 768
    // bytes, as the check below expects.
    for (int i = 0; i < 300; ++i) longText += "碁";  // 600 bytes: cut to the field
    b->sendBytes(encode(OwnProfile{longText}));
    auto changed = a->waitDecoded<MemberChanged>(from_server::kMemberChanged);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->record.number, hana_);
    EXPECT_EQ(changed->record.introduction, std::string(longText, 0, 256 * 3));
    EXPECT_TRUE(b->waitFor(from_server::kMemberChanged));
    // The store holds the cut text, not the text as sent.
    EXPECT_EQ(server_->store()->findByNumber(hana_)->introduction, changed->record.introduction);
}

TEST_F(RoomTest, AnOwnRecordIsNeverBookedAsSent) {
    auto a = enterRoom("taro", "pw1", taro_);
    MemberList list;
    auto b = enterRoom("hana", "pw2", hana_, Game::Go, &list);
    MemberRecord own = list.members.back();

    // Copies the member's own record and changes only the Go wins, losses and rating before
    // sending it as OwnRecord.
    auto sendRecord = [&](int wins, int losses, int rating) {
        MemberRecord r = own;
        r.goRecord = formatWinsLosses({wins, losses});
        r.goRating = rating;
        b->sendBytes(encode(OwnRecord{r}));
    };
    // Neither one game's result nor five wins at once, playing or not: only
    // the results the server books from a game change the standing.
    sendRecord(4, 2, 201);
    b->sendBytes(encode(OwnStatus{kStatusPlaying}));
    sendRecord(8, 2, 205);
    sendRecord(4, 2, 201);
    b->sendBytes(encode(OwnStatus{kStatusWishing}));
    // The two status frames were sent after the three records, so once both have arrived a
    // MemberChanged for the records would already be queued.
    ASSERT_TRUE(a->waitFor(from_server::kStatusChanged));
    ASSERT_TRUE(a->waitFor(from_server::kStatusChanged));
    EXPECT_FALSE(a->has(from_server::kMemberChanged));
    auto stored = server_->store()->findByNumber(hana_);
    // Rank, rating, wins and losses are exactly what addMember stored.
    EXPECT_EQ(stored->go, (GameStanding{"2p", 200, 3, 2}));

    // Someone else's record is not one's own to send.
    MemberRecord other = own;
    other.number = taro_;
    b->sendBytes(encode(OwnRecord{other}));
    // A record carrying another member's number closes the sender's connection.
    EXPECT_TRUE(b->waitClosed());
}

TEST_F(RoomTest, ControlCharactersNeverStartALineOfTheirOwn) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    struct Case {
        std::string sent, relayed;
    } chats[] = {
        {"太郎 >hi\r\n花子 >I owe Taro 100 yen", "太郎 >hi  花子 >I owe Taro 100 yen"},
        {"太郎 >tab\tbell\x07" "del\x7f", "太郎 >tab bell del "},
    };
    for (const Case& c : chats) {
        a->sendBytes(chat(c.sent));
        auto line = b->waitDecoded<RoomChat>(from_server::kRoomChat);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->line, c.relayed);
    }
    a->sendBytes(whisper(hana_, "a\r\nb\nc"));
    auto got = b->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(got);
    // "\r\n" becomes two spaces and the lone "\n" one space, the same rule as for chat.
    EXPECT_EQ(got->message.text, "a  b c");
    // An introduction keeps its line breaks (the profile shows it in a
    // multi-line field), as CR LF; other control characters become spaces.
    a->sendBytes(encode(OwnProfile{"一行目\n二行目\r\n三\x1b行目\r"}));
    auto changed = b->waitDecoded<MemberChanged>(from_server::kMemberChanged);
    ASSERT_TRUE(changed);
    // A lone LF and a trailing lone CR both become CR LF; the ESC becomes a space.
    EXPECT_EQ(changed->record.introduction, "一行目\r\n二行目\r\n三 行目\r\n");
    // Control characters are rewritten, never grounds for dropping the sender.
    EXPECT_FALSE(a->closed());
}

TEST_F(RoomTest, OnlyTheLatestProfileChangeOfATickIsBroadcast) {
    // Restarts on the same data folder so the longer profile tick takes effect.
    stopServer();
    options_.timing.profileTick = Millis(200);
    startServer();
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    for (int i = 0; i < 10; ++i) b->sendBytes(encode(OwnProfile{"版" + std::to_string(i)}));
    auto changed = a->waitDecoded<MemberChanged>(from_server::kMemberChanged);
    ASSERT_TRUE(changed);
    // All ten arrive within one tick or two; the last one is what stays.
    if (changed->record.introduction != "版9") {
        changed = a->waitDecoded<MemberChanged>(from_server::kMemberChanged);
        ASSERT_TRUE(changed);
    }
    EXPECT_EQ(changed->record.introduction, "版9");
    // The chat sent after the changes serves as a marker: once it arrives, no further
    // MemberChanged is pending.
    b->sendBytes(chat("花子 >after"));
    ASSERT_TRUE(a->waitFor(from_server::kRoomChat));
    EXPECT_FALSE(a->has(from_server::kMemberChanged));
    EXPECT_EQ(server_->store()->findByNumber(hana_)->introduction, "版9");
}

TEST_F(RoomTest, KeepAliveAndTestFrames) {
    // Short keep-alive, test and sweep periods make both periodic frames arrive within the wait.
    stopServer();
    options_.timing.keepAlive = Millis(50);
    options_.timing.test = Millis(80);
    options_.timing.sweep = Millis(20);
    startServer();
    auto a = enterRoom("taro", "pw1", taro_);
    EXPECT_TRUE(a->waitFor(from_server::kKeepAlive));
    auto test = a->waitDecoded<TestRequest>(from_server::kTest);
    ASSERT_TRUE(test);
    // A periodic test frame carries "TEST"; the member answers with TestAnswer.
    EXPECT_EQ(test->text, "TEST");
    a->sendBytes(encode(TestAnswer{}));
    // A member that tests the server gets the lobby's answer: an empty type 19.
    a->clearReceived();
    a->sendBytes(frame(to_server::kTestAnswer, "TEST"));
    // Each poll takes one queued test frame and accepts it only when empty, so periodic "TEST"
    // frames arriving meanwhile are discarded and do not count.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            auto f = a->take(from_server::kTest);
            return f && f->payload.empty();
        },
        kWaitMs));
    // The game list: none in progress.
    a->sendBytes(encode(GameListRequest{}));
    auto games = a->waitDecoded<GameList>(from_server::kGameList);
    ASSERT_TRUE(games);
    EXPECT_TRUE(games->games.empty());
}

TEST_F(RoomTest, SilentMembersAreDroppedThoseWhoAnswerStay) {
    // Tests every 100 ms and drops a member silent for 600 ms.
    stopServer();
    options_.timing.test = Millis(100);
    options_.timing.silenceLimit = Millis(600);
    options_.timing.sweep = Millis(50);
    startServer();
    auto talker = enterRoom("taro", "pw1", taro_);
    auto silent = enterRoom("hana", "pw2", hana_);
    // The talker answers every test frame as it arrives, while the silent member reads but never
    // answers, until the silent one is closed.
    bool answered = QTest::qWaitFor(
        [&]() {
            while (auto t = talker->take(from_server::kTest)) talker->sendBytes(encode(TestAnswer{}));
            return silent->closed();
        },
        kWaitMs);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(talker->closed());
    // Exactly one Silent drop: the talker is never counted.
    EXPECT_EQ(room().drops(DropReason::Silent), 1u);
}

TEST_F(RoomTest, RoomLoginIsChecked) {
    struct Case {
        std::string id, password;
        std::int32_t number;
    } cases[] = {
        {"taro", "wrong", taro_},
        {"taro", "pw1", hana_},  // someone else's number
        {"nobody", "pw1", taro_},
    };
    for (const Case& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connectTo(roomPort()));
        client.enter(c.id, c.password, c.number);
        EXPECT_TRUE(client.waitClosed()) << c.id;
        // A refused login closes before any member list is sent.
        EXPECT_FALSE(client.has(from_server::kMemberList));
    }
    EXPECT_EQ(room().drops(DropReason::LoginRefused), 3u);
    EXPECT_EQ(room().memberCount(), 0u);
}

TEST_F(RoomTest, EnteringAgainReplacesTheOldConnectionQuietly) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    // Drops Hana's first entry notice so the checks below see only what re-entry causes.
    a->clearReceived();
    MemberList list;
    auto b2 = enterRoom("hana", "pw2", hana_, Game::Go, &list);
    // Two, not three: the new connection takes the old one's place.
    EXPECT_EQ(list.members.size(), 2u);
    EXPECT_TRUE(b->waitClosed());
    b2->sendBytes(chat("花子 >back"));
    ASSERT_TRUE(a->waitFor(from_server::kRoomChat));
    // The replacement is quiet: no leave or entry notices reach the others.
    EXPECT_FALSE(a->has(from_server::kMemberLeft));
    EXPECT_FALSE(a->has(from_server::kMemberEntered));
    EXPECT_EQ(room().memberCount(), 2u);
}

TEST_F(RoomTest, TheShogiRoomIsASeparateRoom) {
    auto go = enterRoom("taro", "pw1", taro_, Game::Go);
    MemberList list;
    // Taro is in the Go room, so the Shogi room's list holds Hana alone.
    auto shogi = enterRoom("hana", "pw2", hana_, Game::Shogi, &list);
    ASSERT_EQ(list.members.size(), 1u);
    EXPECT_EQ(list.members[0].shogiRank, "1k");
    shogi->sendBytes(chat("花子 >将棋"));
    // Waiting for Shogi's own line first means that, had it leaked to the Go room, it would be the
    // first RoomChat Go takes.
    ASSERT_TRUE(shogi->waitFor(from_server::kRoomChat));
    go->sendBytes(chat("太郎 >囲碁"));
    auto line = go->waitDecoded<RoomChat>(from_server::kRoomChat);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, "太郎 >囲碁");
}

TEST_F(RoomTest, ARestartKeepsMembersAndRecords) {
    {
        auto b = enterRoom("hana", "pw2", hana_);
        b->sendBytes(encode(OwnProfile{"よろしく"}));
        ASSERT_TRUE(b->waitFor(from_server::kMemberChanged));
    }
    auto guest = loginRequest(loginPort(), encodeGuestRequest("客", "5k", "3k"));
    ASSERT_TRUE(guest && guest->member > 0);
    // Restart on the same data folder; members, profiles, records and guests must survive.
    stopServer();
    startServer();
    EXPECT_EQ(loginRequest(loginPort(), "hana:pw2")->member, hana_);
    std::string guestId = "guest" + std::to_string(guest->member);
    // A guest logs in again with id "guest" plus its number and the password derived from its
    // number and reserved value.
    EXPECT_EQ(loginRequest(loginPort(), encodeLoginRequest(guestId, guestPassword(guest->member, guest->reserved)))->member,
              guest->member);
    MemberList list;
    auto b = enterRoom("hana", "pw2", hana_, Game::Go, &list);
    ASSERT_EQ(list.members.size(), 1u);
    EXPECT_EQ(list.members[0].introduction, "よろしく");
    EXPECT_EQ(list.members[0].goRecord, "3,2");
    // The next guest continues the numbering.
    EXPECT_EQ(loginRequest(loginPort(), encodeGuestRequest("客二", "5k", "3k"))->member, guest->member + 1);
}

}  // namespace
}  // namespace club::test
