// What the room writes to its members: one broadcast reaches every member with
// the same bytes, also a member that falls behind and catches up; the member
// list arrives whole and as the room was at the entry, also when the socket
// takes it in many pieces while the room changes; a member whose queue passes
// its limit is dropped with a line in the log, and the others go on.
#include "server/tests/serverfixture.h"

#include <QTest>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace club::test {
namespace {

using namespace protocol;

// A text and a number (one append at a time: GCC 12 warns wrongly about `"x" + std::to_string(n)`).
std::string numbered(std::string_view text, int n) {
    std::string out(text);
    out.append(std::to_string(n));
    return out;
}

// Standard error into a file while it lives.
class CapturedLog {
public:
    CapturedLog() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~CapturedLog() { restore(); }
    std::string text() {
        restore();
        file_.seek(0);
        return file_.readAll().toStdString();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

class OutputTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        taro_ = addMember("taro", "pw1", "太郎");
        hana_ = addMember("hana", "pw2", "花子");
        jiro_ = addMember("jiro", "pw3", "次郎");
    }
    void restart(const std::function<void(Limits&)>& change) {
        stopServer();
        change(options_.limits);
        startServer();
    }
    static std::string lines(int from, int count, std::size_t width) {
        std::string bytes;
        for (int i = from; i < from + count; ++i)
            append(bytes, RoomChatLine{numbered("太郎 >L", i).append(" ").append(width, 'x')});
        return bytes;
    }
    std::int32_t taro_ = 0, hana_ = 0, jiro_ = 0;
};

TEST_F(OutputTest, OneBroadcastReachesEveryMemberWithTheSameBytes) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    auto c = enterRoom("jiro", "pw3", jiro_);
    struct Case {
        const char* what;
        std::string bytes;
        std::uint8_t type;
    } cases[] = {
        {"chat", encode(RoomChatLine{"太郎 >みなさん、こんにちは"}), from_server::kRoomChat},
        {"status", encode(OwnStatus{kStatusRefusing}), from_server::kStatusChanged},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        a->sendBytes(k.bytes);
        std::vector<std::string> got;
        for (RawClient* m : {a.get(), b.get(), c.get()}) {
            auto f = m->waitFor(k.type);
            ASSERT_TRUE(f);
            got.push_back(f->payload);
        }
        EXPECT_EQ(got[1], got[0]);
        EXPECT_EQ(got[2], got[0]);
    }
}

TEST_F(OutputTest, AMemberThatFallsBehindGetsTheSameBytesAsTheOthersInOrder) {
    restart([](Limits& l) {
        l.chatBurst = 100000;
        l.frameBurst = 100000;
    });
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    PlainMember slow;
    ASSERT_TRUE(slow.enter(roomPort(), "jiro", "pw3", jiro_));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 3u; }, kWaitMs));
    // Far more than the kernel holds for a member that does not read, sent
    // while hana reads; then the slow member reads everything.
    const int kLines = 600;
    a->sendBytes(lines(0, kLines, 900));
    std::vector<std::string> atB;
    ASSERT_TRUE(QTest::qWaitFor([&]() {
        while (auto f = b->take(from_server::kRoomChat)) atB.push_back(f->payload);
        return atB.size() >= static_cast<std::size_t>(kLines) || b->closed();
    }, 30000));
    ASSERT_TRUE(slow.readUntil([&]() { return payloadsOf(slow.frames, from_server::kRoomChat).size() >= kLines; }));
    EXPECT_EQ(payloadsOf(slow.frames, from_server::kRoomChat), atB);
    EXPECT_EQ(room().memberCount(), 3u);
    EXPECT_EQ(room().drops(DropReason::SlowReader), 0u);
}

TEST_F(OutputTest, TheMemberListIsTheRoomAtTheEntryEvenWhenItGoesOutInPieces) {
    // A small kernel buffer on the server's side and a small one on the
    // member's: the list of 61 records (40 KB) goes out a few KB at a time,
    // while members change their status, leave and enter.
    restart([](Limits& l) { l.sendBuffer = 4096; });
    const int kOthers = 60;
    std::vector<std::int32_t> numbers;
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 0; i < kOthers; ++i) {
        std::string id = numbered("m", i);
        numbers.push_back(addMember(id, "pw", numbered("会員", i)));
        others.push_back(enterRoom(id, "pw", numbers.back()));
    }
    PlainMember entrant;
    ASSERT_TRUE(entrant.enter(roomPort(), "taro", "pw1", taro_));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == kOthers + 1u; }, kWaitMs));

    // The room changes while the list is on its way, one change after the other.
    others[1]->sendBytes(encode(OwnStatus{kStatusRefusing}));
    ASSERT_TRUE(others[0]->waitFor(from_server::kStatusChanged));
    others[5]->sendBytes(encode(LeaveRoom{}));
    ASSERT_TRUE(others[0]->waitFor(from_server::kMemberLeft));
    auto late = enterRoom("hana", "pw2", hana_);
    ASSERT_TRUE(others[0]->waitFor(from_server::kMemberEntered));

    ASSERT_TRUE(entrant.readUntil([&]() { return payloadsOf(entrant.frames, from_server::kMemberEntered).size() == 1; }));
    ASSERT_FALSE(entrant.frames.empty());
    ASSERT_EQ(entrant.frames[0].type, from_server::kMemberList);
    MemberList list;
    ASSERT_TRUE(decode(FrameView{from_server::kMemberList, entrant.frames[0].payload}, list));
    // Everybody who was there, in the order they entered, with the status
    // they had; the entrant's own record last, then its number.
    ASSERT_EQ(list.members.size(), kOthers + 1u);
    for (int i = 0; i < kOthers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.members[static_cast<std::size_t>(i)].number, numbers[static_cast<std::size_t>(i)]);
        EXPECT_EQ(list.members[static_cast<std::size_t>(i)].name, numbered("会員", i));
        EXPECT_EQ(list.members[static_cast<std::size_t>(i)].status, kStatusWishing);
    }
    EXPECT_EQ(list.members.back().number, taro_);
    EXPECT_EQ(list.ownNumber, taro_);
    // What changed meanwhile follows the list, in the order it happened.
    std::vector<std::uint8_t> after;
    for (std::size_t i = 1; i < entrant.frames.size(); ++i) after.push_back(entrant.frames[i].type);
    EXPECT_EQ(after, (std::vector<std::uint8_t>{from_server::kStatusChanged, from_server::kMemberLeft,
                                                from_server::kMemberEntered}));

    // Whoever enters now gets the room as it is: the leaver gone, the change kept.
    MemberList now;
    auto last = enterRoom("jiro", "pw3", jiro_, Game::Go, &now);
    ASSERT_EQ(now.members.size(), kOthers + 2u);
    std::set<std::int32_t> present;
    for (const MemberRecord& m : now.members) {
        present.insert(m.number);
        if (m.number == numbers[1]) {
            EXPECT_EQ(m.status, kStatusRefusing);
        }
    }
    EXPECT_EQ(present.size(), now.members.size());
    EXPECT_EQ(present.count(numbers[5]), 0u);
    EXPECT_EQ(present.count(hana_), 1u);
    EXPECT_EQ(present.count(taro_), 1u);
    EXPECT_EQ(now.members.back().number, jiro_);
}

TEST_F(OutputTest, AMemberWhoseQueuePassesItsLimitIsDroppedWithALogLine) {
    restart([](Limits& l) {
        l.outputCap = 128 * 1024;
        l.chatBurst = 100000;
        l.frameBurst = 100000;
    });
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    PlainMember slow;
    ASSERT_TRUE(slow.enter(roomPort(), "jiro", "pw3", jiro_));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 3u; }, kWaitMs));
    CapturedLog log;
    // About 2 MB for every member: hana reads, jiro does not. The lines go out
    // a batch at a time, each read by hana before the next, so that hana never
    // has more than a batch waiting however busy the machine is.
    const int kLines = 2000;
    const int kBatch = 40;
    int atB = 0;
    for (int from = 0; from < kLines && !b->closed(); from += kBatch) {
        a->sendBytes(lines(from, kBatch, 1000));
        ASSERT_TRUE(QTest::qWaitFor([&]() {
            while (b->take(from_server::kRoomChat)) ++atB;
            while (a->take(from_server::kRoomChat)) {
            }
            return atB >= from + kBatch || b->closed();
        }, 30000));
    }
    EXPECT_EQ(atB, kLines);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().drops(DropReason::SlowReader) == 1u; }, kWaitMs));
    EXPECT_EQ(room().memberCount(), 2u);
    auto left = b->waitDecoded<MemberLeft>(from_server::kMemberLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->member, jiro_);
    const std::string text = log.text();
    EXPECT_NE(text.find(numbered("dropped a connection of member ", jiro_).append(": output not read")),
              std::string::npos)
        << text;
    // The slow member's connection is closed; what it reads ends there.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !slow.read(); }, kWaitMs));
    // The others go on.
    a->sendBytes(encode(RoomChatLine{"太郎 >まだいますか"}));
    auto line = b->waitDecoded<RoomChat>(from_server::kRoomChat);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, "太郎 >まだいますか");
    EXPECT_EQ(room().drops(DropReason::OverBudget), 0u);
}

TEST_F(OutputTest, AMemberThatLeavesWithoutReadingItsLastFramesIsNotWaitedForForever) {
    stopServer();
    options_.limits.sendBuffer = 4096;
    options_.limits.frameBurst = 1e6;
    options_.timing.silenceLimit = Millis(500);
    options_.timing.sweep = Millis(50);
    startServer();
    PlainMember quiet;
    ASSERT_TRUE(quiet.enter(roomPort(), "jiro", "pw3", jiro_));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 1u; }, kWaitMs));
    // Far more answers than the kernel holds for it, then it leaves, never reading.
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += frame(to_server::kTestAnswer, "TEST");
    append(bytes, LeaveRoom{});
    std::size_t sent = 0;
    ASSERT_TRUE(QTest::qWaitFor([&]() {
        ssize_t n = ::send(quiet.fd(), bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<std::size_t>(n);
        return sent == bytes.size();
    }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 0u; }, kWaitMs));
    EXPECT_EQ(room().connectionCount(), 1u);  // still offering it its last frames
    // Past the silence limit the connection is closed.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return room().connectionCount() == 0u; }, kWaitMs));
}

}  // namespace
}  // namespace club::test
