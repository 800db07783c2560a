// A Go game through the whole system: two members agree a game in the Go room
// of a real club server; their lobbies' session models start two real TokiGo
// processes over the real link; a third member watches; the boards play a few
// moves by themselves (SUIBAN_BOARD_AUTOPLAY) and report their position
// (SUIBAN_BOARD_REPORT), and every board ends with the same position.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/system/roomgamefixture.h"

namespace systemtest {
namespace {

using lobbytest::waitUntil;

// The game's moves as link point names (column letter, row letter), Black first.
const char* const kMoves[] = {"DD", "PP", "DP", "PD", "JJ", "CC"};

std::string movesList() {
    std::string list = "*";  // the moves wait for the spectator
    for (const char* m : kMoves) list += std::string(" ") + m;
    return list;
}

class GoOnlineSystem : public RoomGameTest {
protected:
    // Same rank: an even game, the challenged member (a tie) White.
    GoOnlineSystem()
        : RoomGameTest(QStringLiteral("TokiGo"), lobby::Room::Go, {"alice", "アリス", "pw-alice", "1d", "1d"},
                       {"bob", "ボブ", "pw-bob", "1d", "1d"}, {"carol", "キャロル", "pw-carol", "5k", "5k"}) {
        autoplay = movesList();
    }
};

TEST_F(GoOnlineSystem, AGameOfAFewMovesReachesBothBoardsAndASpectator) {
    RoomMember alice = member(alice_);
    RoomMember bob = member(bob_);
    RoomMember carol = member(carol_);
    ASSERT_NO_FATAL_FAILURE(enterAll(alice, bob, carol));

    // alice challenges bob with the proposed conditions; bob accepts.
    const std::string topic = challenge(alice);
    ASSERT_FALSE(topic.empty());
    ASSERT_NO_FATAL_FAILURE(sendOffer(alice, bob, topic));
    bob.session->accept(topic);

    // carol watches the registered game from the list.
    ASSERT_NO_FATAL_FAILURE(watchFromList(bob, carol, topic));

    // Every board, the spectator's included, reaches the last move.
    const int total = static_cast<int>(std::size(kMoves));
    std::vector<BoardReportFile> reports;
    const bool reached = waitUntil([&] { return allBoardsAt(total, false, reports); }, kWaitMs);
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
