/*
 * Takes three members through one game in a fixed order. SetUp registers them and starts the
 * server. A test then has them enter, has alice challenge bob and send the offer, and lets carol
 * find the game and watch it. Each step asserts on a bounded wait, and allBoardsAt is polled
 * against the boards' report folder.
 */
#include "tests/system/roomgamefixture.h"

#include <utility>

namespace systemtest {

RoomGameTest::RoomGameTest(const QString& boardProgram, lobby::Room room, lobbytest::MemberAccount alice,
                           lobbytest::MemberAccount bob, lobbytest::MemberAccount carol)
    : folder_(boardProgram), room_(room), alice_(std::move(alice)), bob_(std::move(bob)), carol_(std::move(carol)) {}

void RoomGameTest::SetUp() {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(reports_.isValid() && temp_.isValid());
    // These are set in this process before any member or board exists; offscreen lets Qt run
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SUIBAN_BOARD_REPORT", reports_.path().toLocal8Bit());
    qputenv("SUIBAN_BOARD_AUTOPLAY", QByteArray::fromStdString(autoplay));
    // The streamed id names the account that failed to register.
    for (lobbytest::MemberAccount* a : {&alice_, &bob_, &carol_}) ASSERT_TRUE(server_.addMember(*a)) << a->id;
    ASSERT_TRUE(server_.start());
}

void RoomGameTest::TearDown() {
    qunsetenv("SUIBAN_BOARD_REPORT");
    qunsetenv("SUIBAN_BOARD_AUTOPLAY");
}

RoomMember RoomGameTest::member(const lobbytest::MemberAccount& account) {
    return RoomMember(account, folder_.program(), temp_.path(), room_);
}

quint16 RoomGameTest::roomPort() const { return room_ == lobby::Room::Shogi ? server_.shogiPort : server_.goPort; }

void RoomGameTest::enterAll(RoomMember& alice, RoomMember& bob, RoomMember& carol) {
    // Each entry waits for as many members as have entered so far (1, 2, then 3), so the connects
    // stay in order. The last wait checks that alice also sees carol.
    ASSERT_TRUE(alice.enter(roomPort(), 1));
    ASSERT_TRUE(bob.enter(roomPort(), 2));
    ASSERT_TRUE(carol.enter(roomPort(), 3));
    ASSERT_TRUE(lobbytest::waitUntil([&] { return alice.session->members().size() == 3; }, kWaitMs));
}

std::string RoomGameTest::challenge(RoomMember& alice) {
    alice.session->challengeSelected(bob_.number);
    std::string topic;
    // If several open games are on the conditions page, the last one wins; the result is empty
    // when there is none.
    for (lobby::Game* g : alice.session->games().open())
        if (g->form.page == lobby::GameForm::Page::Conditions) topic = g->topic;
    return topic;
}

void RoomGameTest::sendOffer(RoomMember& alice, RoomMember& bob, const std::string& topic) {
    alice.session->sendConditions(topic);
    ASSERT_TRUE(lobbytest::waitUntil(
        [&] {
            lobby::Game* g = bob.session->games().find(topic);
            return g && g->form.acceptShown;
        },
        kWaitMs));
}

void RoomGameTest::watchFromList(RoomMember& bob, RoomMember& carol, const std::string& topic) {
    ASSERT_TRUE(
        lobbytest::waitUntil([&] { return bob.link.server().hasTopic(QString::fromStdString(topic)); }, kWaitMs));
    auto listed = [&] {
        for (const std::string& row : carol.session->gameListRows())
            if (row.find(topic) != std::string::npos) return true;
        return false;
    };
    // Asks again up to 30 times and waits up to two seconds after each request, because the list
    // is only a snapshot taken when it is requested.
    for (int ask = 0; ask < 30 && !listed(); ++ask) {
        carol.session->requestGameList();
        lobbytest::waitUntil(listed, 2000);
    }
    ASSERT_TRUE(listed());
    carol.session->watch(topic);
}

bool RoomGameTest::allBoardsAt(int moves, bool over, std::vector<BoardReportFile>& out) const {
    out = readReports(reports_.path());
    // There must be exactly three reports, one per board. A missing or unparsable moves value
    // reads as -1 and never matches.
    if (out.size() != 3) return false;
    for (const BoardReportFile& r : out)
        if (r.number("moves") != moves || (over && r.value("over") != "1")) return false;
    return true;
}

}  // namespace systemtest
