// What one hostile client (or a handful) can do within the limits, and that
// the other members do not notice: their logins succeed, their chat stays
// ahead of the attack's traffic, the server's memory stays within its budget,
// the rooms accept again after the descriptor limit, and nothing acknowledged
// is lost.
#include "server/tests/serverfixture.h"

#include <QTest>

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

}  // namespace
}  // namespace club::test
