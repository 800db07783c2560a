// A room keeps working whatever one connection sends: malformed and oversized
// frames, random bytes, truncated frames, floods and a reader that never reads.
#include "server/tests/serverfixture.h"

#include <QTest>
#include <algorithm>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace club::test {
namespace {

using namespace protocol;

std::string header(std::uint8_t type, std::int32_t length) {
    std::string out;
    appendFrameHeader(out, type, length);
    return out;
}

class RobustnessTest : public ServerTest {
protected:
    // The good members here chat once per case, faster than people do.
    ServerOptions testOptions() const override {
        ServerOptions o = ServerTest::testOptions();
        o.limits.chatBurst = 500;
        return o;
    }
    void SetUp() override {
        ServerTest::SetUp();
        taro_ = addMember("taro", "pw1", "太郎");
        hana_ = addMember("hana", "pw2", "花子");
        bad_ = addMember("bad", "pw3", "悪");
        a_ = enterRoom("taro", "pw1", taro_);
        b_ = enterRoom("hana", "pw2", hana_);
        a_->clearReceived();
        b_->clearReceived();
    }

    // Both good members still chat with each other.
    void expectRoomAlive(const std::string& text) {
        a_->sendBytes(encode(RoomChatLine{"太郎 >" + text}));
        // Lines of others that came first are counted and passed over.
        for (RawClient* c : {b_.get(), a_.get()}) {
            bool found = false;
            while (!found) {
                auto got = c->waitDecoded<RoomChat>(from_server::kRoomChat);
                ASSERT_TRUE(got) << text;
                if (got->sender == taro_ && got->line == "太郎 >" + text) found = true;
                else if (c == b_.get()) ++skippedAtB_;
            }
        }
        EXPECT_FALSE(a_->closed());
        EXPECT_FALSE(b_->closed());
    }

    std::string loginBytes() {
        std::string bytes = "777";
        append(bytes, EnterRoom{"bad", "pw3", bad_});
        return bytes;
    }

    // Enters the room as "bad" over a plain socket whose receive buffer is tiny,
    // so that the server's output to it backs up as soon as it stops reading.
    void enterWithTinyReceiveBuffer(int& fd) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(roomPort());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const std::string login = loginBytes();
        ASSERT_EQ(::send(fd, login.data(), login.size(), 0), static_cast<ssize_t>(login.size()));
        ASSERT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 2u; }, kWaitMs));
    }

    std::int32_t taro_ = 0, hana_ = 0, bad_ = 0;
    int skippedAtB_ = 0;
    std::unique_ptr<RawClient> a_, b_;
};

TEST_F(RobustnessTest, FaultyConnectionsAreDroppedAndTheRoomGoesOn) {
    ToMember notice;
    notice.target = taro_;
    notice.message.subtype = member_subtype::kNotice;
    notice.message.text = "fake notice";
    struct Case {
        const char* what;
        bool loggedIn;  // the bytes follow a good login
        std::string bytes;
        DropReason reason;
    } cases[] = {
        {"wrong opener", false, "778" + encode(EnterRoom{"bad", "pw3", 3}), DropReason::BadOpener},
        {"chat before login", false, "777" + encode(RoomChatLine{"悪 >hi"}), DropReason::NotLoggedIn},
        {"oversized login", false, "777" + header(to_server::kEnterRoom, 100000), DropReason::Oversized},
        {"login without number", false, "777" + frame(to_server::kEnterRoom, "bad:pw3"), DropReason::Malformed},
        {"length -1", true, header(to_server::kRoomChat, -1), DropReason::Malformed},
        {"huge length", true, header(to_server::kRoomChat, 0x7fffffff), DropReason::Malformed},
        {"unknown type", true, frame(99, "x"), DropReason::NotAllowed},
        {"second login", true, encode(EnterRoom{"bad", "pw3", 3}), DropReason::NotAllowed},
        {"oversized chat", true, header(to_server::kRoomChat, 5000), DropReason::Oversized},
        {"status not a number", true, frame(to_server::kOwnStatus, "abc"), DropReason::Malformed},
        {"truncated member message", true, frame(to_server::kToMember, "\x01\x00"), DropReason::Malformed},
        {"server notice from a member", true, encode(notice), DropReason::NotAllowed},
        {"short own record", true, frame(to_server::kOwnRecord, std::string(100, '\0')), DropReason::Malformed},
        {"administrator request", true, frame(to_server::kAdminStart, "/bin/sh"), DropReason::NotAllowed},
        {"malformed game frame", true, frame(to_server::kRegisterGame, "\x05IG"), DropReason::Malformed},
    };
    for (const Case& c : cases) {
        RawClient bad;
        ASSERT_TRUE(bad.connectTo(roomPort()));
        if (c.loggedIn) {
            bad.sendBytes(loginBytes());
            ASSERT_TRUE(bad.waitFor(from_server::kMemberList)) << c.what;
        }
        std::uint64_t before = room().drops(c.reason);
        bad.sendBytes(c.bytes);
        EXPECT_TRUE(bad.waitClosed()) << c.what;
        EXPECT_EQ(room().drops(c.reason), before + 1) << c.what;
        expectRoomAlive(c.what);
        if (c.loggedIn) {
            // The others saw the faulty member come and go.
            EXPECT_TRUE(a_->take(from_server::kMemberEntered)) << c.what;
            EXPECT_TRUE(QTest::qWaitFor([&]() { return a_->has(from_server::kMemberLeft); }, kWaitMs)) << c.what;
        }
        a_->clearReceived();
        b_->clearReceived();
    }
    EXPECT_EQ(room().memberCount(), 2u);
}

TEST_F(RobustnessTest, SeededRandomBytesNeverHurtTheRoom) {
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 3000);
    const std::uint8_t types[] = {7, 10, 11, 12, 13, 19, 20, 21, 22, 254, 255, 1, 99};
    for (int round = 0; round < 40; ++round) {
        RawClient bad;
        ASSERT_TRUE(bad.connectTo(roomPort()));
        std::string bytes;
        if (round % 2 == 0) {
            // Pure noise, sometimes after a good opener.
            if (round % 4 == 0) bytes = "777";
            int n = length(rng);
            for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(byte(rng)));
        } else {
            // A good login, then frames of real types with random payloads.
            bytes = loginBytes();
            for (int f = 0; f < 5; ++f) {
                std::string payload;
                int n = length(rng) % 700;
                for (int i = 0; i < n; ++i) payload.push_back(static_cast<char>(byte(rng)));
                appendFrame(bytes, types[static_cast<std::size_t>(byte(rng)) % std::size(types)], payload);
            }
        }
        bad.sendBytes(bytes);
        // Whatever it did, the connection ends or stays harmless; it does not
        // stop the others.
        bad.socket().abort();
        expectRoomAlive("round " + std::to_string(round));
        a_->clearReceived();
        b_->clearReceived();
    }
    EXPECT_TRUE(QTest::qWaitFor([&]() { return room().memberCount() == 2u; }, kWaitMs));
}

TEST_F(RobustnessTest, TruncatedFramesWaitAndAreForgottenWithTheConnection) {
    RawClient bad;
    ASSERT_TRUE(bad.connectTo(roomPort()));
    bad.sendBytes(loginBytes());
    ASSERT_TRUE(bad.waitFor(from_server::kMemberList));
    std::string whole = encode(RoomChatLine{"悪 >half a line"});
    bad.sendBytes(whole.substr(0, 5));  // inside the header
    expectRoomAlive("header split");
    bad.sendBytes(whole.substr(5, 6));  // inside the payload
    expectRoomAlive("payload split");
    EXPECT_FALSE(a_->has(from_server::kRoomChat));
    bad.sendBytes(whole.substr(11));
    auto line = b_->waitDecoded<RoomChat>(from_server::kRoomChat);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, "悪 >half a line");
    bad.sendBytes(whole.substr(0, 20));
    bad.socket().abort();
    EXPECT_TRUE(a_->waitFor(from_server::kMemberLeft));
    expectRoomAlive("after the truncated frame");
}

TEST_F(RobustnessTest, AFloodingMemberIsDroppedWhileTheOthersChat) {
    RawClient flooder;
    ASSERT_TRUE(flooder.connectTo(roomPort()));
    flooder.sendBytes(loginBytes());
    ASSERT_TRUE(flooder.waitFor(from_server::kMemberList));
    std::string flood;
    for (int i = 0; i < 5000; ++i) append(flood, RoomChatLine{"悪 >spam " + std::to_string(i)});
    flooder.sendBytes(flood);
    expectRoomAlive("during the flood");
    EXPECT_TRUE(flooder.waitClosed());
    EXPECT_EQ(room().drops(DropReason::Flooding), 1u);
    expectRoomAlive("after the flood");
    // Only the burst the limit allows reached the others.
    int spam = skippedAtB_;
    while (auto f = b_->take(from_server::kRoomChat)) ++spam;
    EXPECT_LE(spam, static_cast<int>(options_.limits.chatBurst) + 2);
}

TEST_F(RobustnessTest, AMemberThatFallsBehindGetsEveryFrameInOrderOnceItReads) {
    // Output for a member that does not read first fills the kernel's buffers,
    // then waits in the server; whatever comes later must queue behind it, and
    // once the member has caught up frames may go straight to the kernel again.
    stopServer();
    options_.limits.frameBurst = 100000;
    options_.limits.chatBurst = 100000;
    startServer();
    a_ = enterRoom("taro", "pw1", taro_);
    int fd = -1;
    ASSERT_NO_FATAL_FAILURE(enterWithTinyReceiveBuffer(fd));

    FrameReader reader;
    std::string payload;
    int nextLine = 0;
    bool inOrder = true;
    // Reads what has arrived (at most `budget` bytes) and checks the lines' numbers.
    auto readSome = [&](std::size_t budget) {
        char buffer[16384];
        while (budget > 0) {
            ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, budget), MSG_DONTWAIT);
            if (n <= 0) break;
            budget -= static_cast<std::size_t>(n);
            reader.append(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        std::uint8_t type = 0;
        while (reader.next(type, payload) == FrameReader::Status::Frame) {
            if (type != from_server::kRoomChat) continue;
            RoomChat chat;
            if (!decode(FrameView{type, payload}, chat)) {
                inOrder = false;
                continue;
            }
            if (chat.line.rfind("太郎 >L" + std::to_string(nextLine) + " ", 0) != 0) inOrder = false;
            ++nextLine;
        }
    };
    auto lines = [](int from, int count) {
        std::string bytes;
        for (int i = from; i < from + count; ++i)
            append(bytes, RoomChatLine{"太郎 >L" + std::to_string(i) + " " + std::string(700, 'x')});
        return bytes;
    };
    int ownSeen = 0;
    auto ownLinesSeen = [&](int count) {
        return QTest::qWaitFor([&]() {
            while (a_->take(from_server::kRoomChat)) ++ownSeen;
            return ownSeen >= count;
        }, 30000);
    };

    // About 2 MB for a member whose kernel buffers hold a fraction of that.
    const int kBacklog = 2500;
    a_->sendBytes(lines(0, kBacklog));
    ASSERT_TRUE(ownLinesSeen(kBacklog));
    EXPECT_EQ(nextLine, 0);
    // Catching up in small reads while more lines arrive, then reading on to the end.
    const int kMore = 500;
    for (int batch = 0; batch < 5; ++batch) {
        a_->sendBytes(lines(kBacklog + batch * (kMore / 5), kMore / 5));
        for (int i = 0; i < 20; ++i) {
            readSome(8192);
            QCoreApplication::processEvents();
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() {
        readSome(1 << 20);
        return nextLine >= kBacklog + kMore || !inOrder || reader.broken();
    }, 30000)) << "lines read: " << nextLine;
    EXPECT_TRUE(inOrder) << "out of order at line " << nextLine;
    EXPECT_FALSE(reader.broken());
    // Caught up: later lines arrive at once and in order.
    a_->sendBytes(lines(kBacklog + kMore, 10));
    ASSERT_TRUE(QTest::qWaitFor([&]() {
        readSome(1 << 20);
        return nextLine >= kBacklog + kMore + 10;
    }, kWaitMs));
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(room().drops(DropReason::SlowReader), 0u);
    EXPECT_EQ(room().memberCount(), 2u);
    ::close(fd);
}

TEST_F(RobustnessTest, AReaderThatNeverReadsIsDroppedNotBuffered) {
    stopServer();
    options_.limits.outputCap = 64 * 1024;
    options_.limits.frameBurst = 100000;
    options_.limits.chatBurst = 100000;
    startServer();
    a_ = enterRoom("taro", "pw1", taro_);
    // A plain socket with a tiny receive buffer that is never read.
    int fd = -1;
    ASSERT_NO_FATAL_FAILURE(enterWithTinyReceiveBuffer(fd));

    std::string burst;
    for (int i = 0; i < 3000; ++i) append(burst, RoomChatLine{"太郎 >" + std::to_string(i) + std::string(500, 'x')});
    a_->sendBytes(burst);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return room().drops(DropReason::SlowReader) == 1u; }, 30000));
    EXPECT_EQ(room().memberCount(), 1u);
    ::close(fd);
    EXPECT_FALSE(a_->closed());
}

}  // namespace
}  // namespace club::test
