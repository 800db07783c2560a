// What one hostile client (or a handful) can do within the limits, and that
// the other members do not notice: their logins succeed, their chat stays
// ahead of the attack's traffic, the server's memory stays within its budget,
// the rooms accept again after the descriptor limit, and nothing acknowledged
// is lost.
#include "server/tests/serverfixture.h"

#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace club::test {
namespace {

using namespace protocol;

// Joins texts (GCC 12 warns falsely about "literal" + std::to_string(...)).
std::string join(std::string a, const std::string& b) {
    a.append(b);
    return a;
}

class AttackTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        taro_ = addMember("taro", "pw1", "太郎");
        hana_ = addMember("hana", "pw2", "花子");
    }

    // Members named m0, m1, ... with password "pw", in the Go room.
    std::vector<std::unique_ptr<RawClient>> crowd(int count) {
        std::vector<std::unique_ptr<RawClient>> out;
        for (int i = 0; i < count; ++i) {
            std::string id = join("m", std::to_string(i));
            std::int32_t n = addMember(id, "pw", join("群", std::to_string(i)));
            out.push_back(enterRoom(id, "pw", n));
        }
        return out;
    }

    // Frames of `type` that `c` received before the chat line "太郎 >`text`"
    // (which it must receive).
    int framesBeforeLine(RawClient& c, std::uint8_t type, const std::string& text) {
        int before = 0;
        bool found = false;
        (void)QTest::qWaitFor(
            [&]() {
                while (auto f = c.take(type)) ++before;
                while (auto f = c.take(from_server::kRoomChat)) {
                    RoomChat chat;
                    if (decode(FrameView{f->type, f->payload}, chat) && chat.line == join("太郎 >", text)) found = true;
                }
                return found || c.closed();
            },
            kWaitMs);
        EXPECT_TRUE(found) << text;
        return before;
    }

    std::int32_t taro_ = 0, hana_ = 0;
};

TEST_F(AttackTest, ProfileFloodsWithinTheLimitsDoNotDelayChat) {
    stopServer();
    options_.timing.profileTick = Millis(100);
    startServer();
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    const int kFlooders = 30;
    auto flooders = crowd(kFlooders);
    b->clearReceived();
    // Every flooder spends its whole burst of profile changes at once, each
    // with a text as long as a profile takes; then taro speaks.
    const int burst = static_cast<int>(options_.limits.changeBurst);
    for (int i = 0; i < kFlooders; ++i) {
        std::string bytes;
        for (int k = 0; k < burst; ++k) append(bytes, OwnProfile{join(std::to_string(k), std::string(500, 'x'))});
        flooders[static_cast<std::size_t>(i)]->sendBytes(bytes);
    }
    a->sendBytes(encode(RoomChatLine{"太郎 >during"}));
    // Without coalescing, 600 member records would queue before the line; with
    // it, at most one per flooder and tick, and the line is not behind more
    // than a tick or two of them.
    int ahead = framesBeforeLine(*b, from_server::kMemberChanged, "during");
    EXPECT_LE(ahead, 2 * kFlooders);
    // Over the whole flood each flooder is broadcast a few times, not 20 times.
    int total = ahead;
    (void)QTest::qWaitFor(
        [&]() {
            while (b->take(from_server::kMemberChanged)) ++total;
            return false;
        },
        static_cast<int>(options_.timing.profileTick.count()) * 5);
    EXPECT_LE(total, 3 * kFlooders);
    EXPECT_GE(total, kFlooders);  // every flooder's last change was published
    EXPECT_EQ(room().drops(DropReason::Flooding), 0u);
    for (auto& f : flooders) EXPECT_FALSE(f->closed());
    EXPECT_EQ(server_->store()->findByLoginId("m7")->introduction, join(std::to_string(burst - 1), std::string(500, 'x')));
}

TEST_F(AttackTest, ProfileChangesBeyondTheirOwnRateDropTheSender) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    std::string bytes;
    for (int k = 0; k < static_cast<int>(options_.limits.changeBurst) + 5; ++k) append(bytes, OwnProfile{"x"});
    b->sendBytes(bytes);
    EXPECT_TRUE(b->waitClosed());
    EXPECT_EQ(room().drops(DropReason::Flooding), 1u);
    a->sendBytes(encode(RoomChatLine{"太郎 >still here"}));
    EXPECT_TRUE(a->waitFor(from_server::kRoomChat));
}

QHostAddress loopback(int last) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(last)); }

TEST_F(AttackTest, IdleConnectionsToTheLoginPortCannotShutOutRealLogins) {
    stopServer();
    options_.limits.maxLoginSessions = 16;
    options_.limits.maxLoginSessionsPerAddress = 4;
    options_.timing.loginIdle = Millis(60000);  // the places, not the idle limit, are tested here
    startServer();
    // One address opens many connections and says nothing: it gets four places.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(idle.back()->connectTo(loginPort(), loopback(9)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server_->loginServer()->turnedAway() >= 6; }, kWaitMs));
    EXPECT_EQ(server_->loginServer()->sessions(), 4);
    // Many addresses fill every place with idle connections...
    for (int a = 10; a < 14; ++a)
        for (int i = 0; i < 4; ++i) {
            idle.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(idle.back()->connectTo(loginPort(), loopback(a)));
        }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server_->loginServer()->sessions() == 16; }, kWaitMs));
    // ...and real logins still get through: the oldest idle connection makes way.
    for (int i = 0; i < 3; ++i) {
        auto reply = loginRequest(loginPort(), "taro:pw1", loopback(2));
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->member, taro_);
    }
    EXPECT_LE(server_->loginServer()->sessions(), 16);
}

TEST_F(AttackTest, AConnectionThatSaysNothingLeavesTheLoginPortSoon) {
    stopServer();
    options_.timing.loginIdle = Millis(200);
    startServer();
    RawClient idle;
    ASSERT_TRUE(idle.connectTo(loginPort()));
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_FALSE(idle.has(0));
    EXPECT_EQ(loginRequest(loginPort(), "taro:pw1")->member, taro_);
}

TEST_F(AttackTest, LargeMessagesAreRefusedToTheSenderNeverDropTheReceiver) {
    stopServer();
    options_.limits.outputCap = 1u << 20;
    startServer();
    auto a = enterRoom("taro", "pw1", taro_);
    PlainMember victim;
    ASSERT_TRUE(victim.enter(roomPort(), "hana", "pw2", hana_));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 2u; }, kWaitMs));
    // Nine files of 300 KiB, far more than the victim takes while not reading.
    std::string bytes;
    for (int i = 0; i < 9; ++i) {
        ToMember file;
        file.target = hana_;
        file.message.subtype = member_subtype::kFile;
        file.message.fileName = join("kifu", std::to_string(i));
        file.message.content = std::string(300 * 1024, static_cast<char>('a' + i));
        append(bytes, file);
    }
    a->sendBytes(bytes);
    // The sender hears about what did not go.
    auto notice = a->waitDecoded<FromMember>(from_server::kFromMember, 30000);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message.subtype, member_subtype::kNotice);
    EXPECT_EQ(notice->sender, 0);
    a->sendBytes(encode(RoomChatLine{"太郎 >sent"}));
    ASSERT_TRUE(a->waitFor(from_server::kRoomChat));
    EXPECT_GT(room().refusedMessages(), 0u);
    EXPECT_EQ(room().drops(DropReason::SlowReader), 0u);
    EXPECT_EQ(room().memberCount(), 2u);
    // The victim reads at last and gets every file that was accepted, whole.
    const std::size_t delivered = 9 - room().refusedMessages();
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return !victim.read() || payloadsOf(victim.frames, from_server::kFromMember).size() >= delivered; },
        30000));
    const std::vector<std::string> files = payloadsOf(victim.frames, from_server::kFromMember);
    EXPECT_EQ(files.size(), delivered);
    for (const std::string& payload : files) {
        FromMember got;
        ASSERT_TRUE(decode(FrameView{from_server::kFromMember, payload}, got));
        EXPECT_EQ(got.message.content.size(), 300u * 1024);
    }
    EXPECT_EQ(room().memberCount(), 2u);
}

TEST_F(AttackTest, MembersThatNeverReadCannotTakeTheServersMemory) {
    stopServer();
    options_.limits.outputCap = 4u << 20;
    options_.limits.outputBudget = 8u << 20;
    options_.limits.chatBurst = 100000;
    options_.limits.frameBurst = 100000;
    startServer();
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    // Twenty members that never read a byte.
    std::vector<std::unique_ptr<PlainMember>> sinks;
    for (int i = 0; i < 20; ++i) {
        std::string id = join("s", std::to_string(i));
        std::int32_t n = addMember(id, "pw", join("沈", std::to_string(i)));
        sinks.push_back(std::make_unique<PlainMember>());
        ASSERT_TRUE(sinks.back()->enter(roomPort(), id, "pw", n));
        ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 3u + static_cast<std::size_t>(i); }, kWaitMs));
    }
    // taro talks a lot: 2.4 MB to each member (48 MB to the sinks together,
    // six times the budget), while hana reads.
    const int kLines = 4000;
    std::string lines;
    for (int i = 0; i < kLines; ++i) append(lines, RoomChatLine{join("太郎 >", std::to_string(i)) + std::string(600, 'x')});
    a->sendBytes(lines);
    int seen = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            while (b->take(from_server::kRoomChat)) ++seen;
            while (a->take(from_server::kRoomChat)) {
            }
            return seen >= kLines || b->closed();
        },
        60000))
        << seen;
    EXPECT_EQ(seen, kLines);  // the reader got every line
    EXPECT_FALSE(a->closed());
    EXPECT_FALSE(b->closed());
    // Sinks were dropped, as many as it took to keep the output within the
    // budget (what the rest hold fits in it); the budget was never passed by
    // more than one frame for every member.
    EXPECT_GE(room().drops(DropReason::OverBudget), 10u);
    EXPECT_EQ(room().memberCount() + room().drops(DropReason::OverBudget) + room().drops(DropReason::SlowReader), 22u);
    EXPECT_EQ(room().drops(DropReason::Flooding), 0u);
    EXPECT_LE(server_->outputBudget().peak, options_.limits.outputBudget + 22u * 700u);
}

// Many login requests at once from `from`; the replies, in no particular order.
std::vector<std::int32_t> loginBurst(quint16 port, const std::string& request, const QHostAddress& from, int count) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<std::unique_ptr<LoginReplyCollector>> replies;
    int closed = 0;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        replies.push_back(std::make_unique<LoginReplyCollector>());
        QTcpSocket* s = sockets.back().get();
        LoginReplyCollector* r = replies.back().get();
        QObject::connect(s, &QTcpSocket::readyRead, [s, r]() {
            QByteArray b = s->readAll();
            r->feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
        });
        QObject::connect(s, &QTcpSocket::disconnected, [&closed]() { ++closed; });
        if (!s->bind(from, 0)) return {};
        s->connectToHost(QHostAddress::LocalHost, port);
        if (!s->waitForConnected(kWaitMs)) return {};
        s->write(request.data(), static_cast<qint64>(request.size()));
    }
    (void)QTest::qWaitFor([&]() { return closed == count; }, kWaitMs);
    std::vector<std::int32_t> out;
    for (auto& r : replies)
        if (r->complete()) out.push_back(r->reply().member);
    return out;
}

class LoginFloodTest : public AttackTest {
protected:
    ServerOptions testOptions() const override {
        ServerOptions o = AttackTest::testOptions();
        // Derivations slow enough that a queue builds up behind a flood.
        o.kdfIterations = 20000;
        o.kdfQueue = 8;
        o.clock = [this]() { return now_; };
        return o;
    }
    std::uint64_t derivations() { return server_->kdfWorker()->derivations(); }
    qint64 now_ = 1000000;
};

TEST_F(LoginFloodTest, AFloodOfWrongPasswordsCannotStarveOtherMembersLogins) {
    const QHostAddress attacker = loopback(9), member = loopback(2);
    // Eight wrong passwords at once from one address: two derivations wait for
    // it, the rest are refused at once, and the queue has room for the others.
    std::uint64_t before = derivations();
    auto replies = loginBurst(loginPort(), "taro:wrong", attacker, 8);
    auto real = loginRequest(loginPort(), "hana:pw2", member);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->member, hana_);
    EXPECT_EQ(replies.size(), 8u);
    for (std::int32_t r : replies) EXPECT_EQ(r, -1);
    // The attacker's: the one running and the two waiting; and hana's.
    EXPECT_LE(derivations() - before, 2u + 1u + 1u);
    // hana enters her room on what the login checked: no second derivation.
    before = derivations();
    auto room = enterRoom("hana", "pw2", hana_);
    EXPECT_EQ(derivations(), before);
}

TEST_F(LoginFloodTest, FailuresHoldBackTheirAddressAndTheIdForAWhileThatGrows) {
    const QHostAddress attacker = loopback(9);
    // taro logs in from home once, so its own address is known for the ID.
    ASSERT_EQ(loginRequest(loginPort(), "taro:pw1", loopback(3))->member, taro_);
    const int allowed = options_.limits.failuresBeforeBackoff;
    for (const char* id : {"taro", "nobody"}) {
        SCOPED_TRACE(id);
        const std::string wrong = join(id, ":wrong");
        for (int i = 0; i < allowed; ++i) EXPECT_EQ(loginRequest(loginPort(), wrong, loopback(10 + i))->member, -1);
        // Known or unknown ID alike: the next attempt from anywhere new is
        // refused without a derivation, even with the right password.
        std::uint64_t before = derivations();
        const std::string right = std::string(id) == "taro" ? "taro:pw1" : "nobody:pw";
        EXPECT_EQ(loginRequest(loginPort(), right, loopback(30))->member, -1);
        EXPECT_EQ(derivations(), before);
        now_ += options_.limits.backoffStart.count() * 2;
    }
    // The member's own address is not held back by the failures on its ID.
    EXPECT_EQ(loginRequest(loginPort(), "taro:pw1", loopback(3))->member, taro_);

    // One address failing: held back for 1 s, then 2 s, then 4 s...
    for (int i = 0; i < allowed; ++i) EXPECT_EQ(loginRequest(loginPort(), "hana:x", attacker)->member, -1);
    qint64 wait = options_.limits.backoffStart.count();
    for (int round = 0; round < 3; ++round) {
        std::uint64_t before = derivations();
        EXPECT_EQ(loginRequest(loginPort(), "hana:pw2", attacker)->member, -1) << round;
        EXPECT_EQ(derivations(), before) << round;
        now_ += wait;  // the wait is over: one more try, which fails again
        EXPECT_EQ(loginRequest(loginPort(), "hana:x", attacker)->member, -1) << round;
        EXPECT_EQ(derivations(), before + 1) << round;
        wait *= 2;
        now_ += wait / 2;  // half the new wait: still held back
    }
    now_ += wait;
    EXPECT_EQ(loginRequest(loginPort(), "hana:pw2", attacker)->member, hana_);
    // Meanwhile hana logged in from elsewhere all along.
    EXPECT_EQ(loginRequest(loginPort(), "hana:pw2", loopback(4))->member, hana_);
}

}  // namespace
}  // namespace club::test
