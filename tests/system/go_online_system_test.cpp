// A Go game through the whole system: two members agree a game in the Go room
// of a real club server; their lobbies' session models start two real TokiGo
// processes over the real link; a third member watches; the boards play a few
// moves by themselves (SUIBAN_BOARD_AUTOPLAY) and report their position
// (SUIBAN_BOARD_REPORT), and every board ends with the same position.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/system/systemfixture.h"

namespace systemtest {
namespace {

using lobbytest::waitUntil;

// Generous: only a failure waits this long.
constexpr int kWaitMs = 60000;

// The game's moves as link point names (column letter, row letter), Black first.
const char* const kMoves[] = {"DD", "PP", "DP", "PD", "JJ", "CC"};

std::string movesList() {
    std::string list = "*";  // the moves wait for the spectator
    for (const char* m : kMoves) list += std::string(" ") + m;
    return list;
}

class GoOnlineSystem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        ASSERT_TRUE(reports_.isValid() && temp_.isValid());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("SUIBAN_BOARD_REPORT", reports_.path().toLocal8Bit());
        qputenv("SUIBAN_BOARD_AUTOPLAY", QByteArray::fromStdString(movesList()));
        for (lobbytest::MemberAccount* a : {&alice_, &bob_, &carol_}) ASSERT_TRUE(server_.addMember(*a)) << a->id;
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        qunsetenv("SUIBAN_BOARD_REPORT");
        qunsetenv("SUIBAN_BOARD_AUTOPLAY");
    }

    // The three boards' reports once each shows `moves` moves.
    bool allBoardsAt(int moves, std::vector<BoardReportFile>& out) {
        out = readReports(reports_.path());
        if (out.size() != 3) return false;
        for (const BoardReportFile& r : out)
            if (r.number("moves") != moves) return false;
        return true;
    }

    BoardFolder folder_;
    QTemporaryDir reports_;
    QTemporaryDir temp_;
    lobbytest::ClubServer server_;
    // Same rank: an even game, the challenged member (a tie) White.
    lobbytest::MemberAccount alice_{"alice", "アリス", "pw-alice", "1d", "1d"};
    lobbytest::MemberAccount bob_{"bob", "ボブ", "pw-bob", "1d", "1d"};
    lobbytest::MemberAccount carol_{"carol", "キャロル", "pw-carol", "5k", "5k"};
};

TEST_F(GoOnlineSystem, AGameOfAFewMovesReachesBothBoardsAndASpectator) {
    RoomMember alice(alice_, folder_.program(), temp_.path());
    RoomMember bob(bob_, folder_.program(), temp_.path());
    RoomMember carol(carol_, folder_.program(), temp_.path());
    ASSERT_TRUE(alice.enter(server_.goPort, 1));
    ASSERT_TRUE(bob.enter(server_.goPort, 2));
    ASSERT_TRUE(carol.enter(server_.goPort, 3));
    ASSERT_TRUE(waitUntil([&] { return alice.session->members().size() == 3; }, kWaitMs));

    // alice challenges bob with the proposed conditions; bob accepts.
    alice.session->challengeSelected(bob_.number);
    std::string topic;
    for (lobby::Game* g : alice.session->games().open())
        if (g->form.page == lobby::GameForm::Page::Conditions) topic = g->topic;
    ASSERT_FALSE(topic.empty());
    alice.session->sendConditions(topic);
    ASSERT_TRUE(waitUntil(
        [&] {
            lobby::Game* g = bob.session->games().find(topic);
            return g && g->form.acceptShown;
        },
        kWaitMs));
    bob.session->accept(topic);

    // carol watches the registered game from the list.
    ASSERT_TRUE(waitUntil([&] { return bob.link.server().hasTopic(QString::fromStdString(topic)); }, kWaitMs));
    auto listed = [&] {
        for (const std::string& row : carol.session->gameListRows())
            if (row.find(topic) != std::string::npos) return true;
        return false;
    };
    for (int ask = 0; ask < 30 && !listed(); ++ask) {
        carol.session->requestGameList();
        waitUntil(listed, 2000);
    }
    ASSERT_TRUE(listed());
    carol.session->watch(topic);

    // Every board, the spectator's included, reaches the last move.
    const int total = static_cast<int>(std::size(kMoves));
    std::vector<BoardReportFile> reports;
    const bool reached = waitUntil([&] { return allBoardsAt(total, reports); }, kWaitMs);
    if (!reached)
        for (const BoardReportFile& r : reports)
            ADD_FAILURE() << "side " << r.value("side") << " watching " << r.value("watching") << " moves "
                          << r.value("moves") << " last sent " << r.value("lastsent");
    ASSERT_TRUE(reached) << reports.size() << " boards reported";

    const BoardReportFile* black = nullptr;
    const BoardReportFile* white = nullptr;
    const BoardReportFile* watcher = nullptr;
    for (const BoardReportFile& r : reports) {
        if (r.value("watching") == "1") watcher = &r;
        else if (r.value("side") == "1") black = &r;
        else if (r.value("side") == "2") white = &r;
    }
    ASSERT_TRUE(black && white && watcher);
    EXPECT_EQ(black->rows, white->rows);
    EXPECT_EQ(black->rows, watcher->rows);
    ASSERT_EQ(black->rows.size(), 19u);
    // Rows from the top, columns from the left: DD is column 4, row 4.
    EXPECT_EQ(black->rows[3][3], 'X');    // DD, Black
    EXPECT_EQ(black->rows[15][15], 'O');  // PP, White
    EXPECT_EQ(black->rows[15][3], 'X');   // DP, Black
    EXPECT_EQ(black->rows[2][2], 'O');    // CC, White's last move
    // The spectator saw the moves arrive one by one, not only in the game text.
    EXPECT_EQ(watcher->stamps("received").size(), static_cast<std::size_t>(total));
    // Each player clicked its own moves and received the other's.
    EXPECT_EQ(black->stamps("sent").size(), 3u);
    EXPECT_EQ(black->stamps("received").size(), 3u);
    EXPECT_EQ(white->stamps("sent").size(), 3u);
    // Both record texts carry every move.
    for (const char* m : kMoves) {
        EXPECT_NE(white->value("record").find(std::string("[") + m + "]"), std::string::npos) << m;
        EXPECT_NE(watcher->value("record").find(std::string("[") + m + "]"), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace systemtest
