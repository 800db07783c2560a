// A Shogi handicap game through the whole system: two members agree a 香落ち
// game in the Shogi room of a real club server; their lobbies' session models
// start two real darido processes over the real link; a third member watches
// with a real darido; the boards play a few moves by themselves
// (SUIBAN_BOARD_AUTOPLAY), the weaker member resigns, and every board reports
// its game (SUIBAN_BOARD_REPORT). Every board ends with the same position, the
// handicap giver's lance missing, the second seat's board turned, the move
// words that travelled the same everywhere, and the result booked once.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/system/processfixture.h"
#include "tests/system/roomgamefixture.h"

namespace systemtest {
namespace {

using lobbytest::waitUntil;

// The game in USI moves as the first seat (下手, B) sees the board. The handicap
// giver (上手, the second seat W) moves first; a bishop exchange with a
// promotion, a recapture and a drop. Then the first seat resigns.
const char* const kMoves[] = {"3c3d", "7g7f", "2b8h+", "7i8h", "3a2b", "B*5e", "8c8d"};

// The position after them, ranks from the top as the first seat sees them: the
// handicap giver's lance on 1a is missing from the start.
const std::vector<std::string> kEndRows = {"lnsgkg.n.", ".r.....s.", "p.pppp.pp", ".p....p..", "....B....",
                                           "..P......", "PP.PPPPPP", ".S.....R.", "LN.GKGSNL"};
// The move-list lines without their marks (▲ marks the board's bottom player).
const char* const kRecord = "  1 ３四歩|  2 ７六歩|  3 ８八角成|  4 同　銀|  5 ２二銀|  6 ５五角|  7 ８四歩";

std::string movesList() {
    std::string list = "*";  // the moves wait for the spectator
    for (const char* m : kMoves) list += std::string(" ") + m;
    return list + " resign";
}

std::string withoutMarks(std::string text) {
    for (const std::string mark : {"▲", "▽"})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
    return text;
}

class ShogiOnlineSystem : public RoomGameTest {
protected:
    // alice is the stronger: she gives the handicap and holds the second seat.
    ShogiOnlineSystem()
        : RoomGameTest(QStringLiteral("darido"), lobby::Room::Shogi, {"alice", "アリス", "pw-alice", "1d", "3d"},
                       {"bob", "ボブ", "pw-bob", "1d", "3k"}, {"carol", "キャロル", "pw-carol", "5k", "5k"}) {
        autoplay = movesList();
    }
};

TEST_F(ShogiOnlineSystem, AHandicapGameReachesBothBoardsAndASpectatorAndIsBookedOnce) {
    RoomMember alice = member(alice_);
    RoomMember bob = member(bob_);
    RoomMember carol = member(carol_);
    ASSERT_NO_FATAL_FAILURE(enterAll(alice, bob, carol));

    // alice challenges bob with 香落ち; bob accepts.
    const std::string topic = challenge(alice);
    ASSERT_FALSE(topic.empty());
    lobby::Game* offer = alice.session->games().find(topic);
    ASSERT_EQ(lobby::shogiHandicapItems().at(1), "香落ち");
    offer->form.conditions.handicap = 1;
    alice.session->conditionsEdited(topic);
    ASSERT_NO_FATAL_FAILURE(sendOffer(alice, bob, topic));
    EXPECT_EQ(bob.session->games().find(topic)->form.conditions.handicap, 1);
    bob.session->accept(topic);

    // carol watches the registered game from the list.
    ASSERT_NO_FATAL_FAILURE(watchFromList(bob, carol, topic));

    // Every board, the spectator's included, sees the game end after the last move.
    const int total = static_cast<int>(std::size(kMoves));
    std::vector<BoardReportFile> reports;
    const bool reached = waitUntil([&] { return allBoardsAt(total, true, reports); }, kWaitMs);
    if (!reached)
        for (const BoardReportFile& r : reports)
            ADD_FAILURE() << "side " << r.value("side") << " watching " << r.value("watching") << " moves "
                          << r.value("moves") << " over " << r.value("over") << " last sent " << r.value("lastsent");
    ASSERT_TRUE(reached) << reports.size() << " boards reported";

    const BoardReportFile* first = nullptr;   // bob, 下手
    const BoardReportFile* second = nullptr;  // alice, 上手
    const BoardReportFile* watcher = nullptr;
    for (const BoardReportFile& r : reports) {
        if (r.value("watching") == "1") watcher = &r;
        else if (r.value("side") == "B") first = &r;
        else if (r.value("side") == "W") second = &r;
    }
    ASSERT_TRUE(first && second && watcher);

    // The same position everywhere, the handicap visible in it.
    EXPECT_EQ(first->rows, kEndRows);
    EXPECT_EQ(second->rows, kEndRows);
    EXPECT_EQ(watcher->rows, kEndRows);
    EXPECT_EQ(first->value("sfen"), "lnsgkg1n1/1r5s1/p1pppp1pp/1p4p2/4B4/2P6/PP1PPPPPP/1S5R1/LN1GKGSNL b b 8");
    EXPECT_EQ(second->value("sfen"), first->value("sfen"));
    EXPECT_EQ(watcher->value("sfen"), first->value("sfen"));
    for (const BoardReportFile* r : {first, second, watcher}) EXPECT_EQ(r->value("handicap"), "1");
    // The second seat's board is turned; the first seat's and the spectator's are not.
    EXPECT_EQ(first->value("flip"), "0");
    EXPECT_EQ(second->value("flip"), "1");
    EXPECT_EQ(watcher->value("flip"), "0");

    // The records: the same moves, named alike, on every board.
    std::string usi;
    for (const char* m : kMoves) {
        if (!usi.empty()) usi += ' ';
        usi += m;
    }
    for (const BoardReportFile* r : {first, second, watcher}) {
        EXPECT_EQ(r->value("usi"), usi);
        EXPECT_EQ(withoutMarks(r->value("record")), kRecord);
    }
    // ▲ marks the moves of the board's bottom player: bob's on his board and
    // the spectator's, alice's on hers.
    EXPECT_EQ(first->value("record").substr(0, 7), "  1 ▽");
    EXPECT_EQ(second->value("record").substr(0, 7), "  1 ▲");
    EXPECT_EQ(watcher->value("record").substr(0, 7), "  1 ▽");

    // The move words that travelled through the server are the ones every board holds.
    const QString db = server_.database();
    std::string travelled;
    for (const auto& row : queryDatabase(db, "SELECT text FROM game_moves ORDER BY seq")) {
        const auto m = QRegularExpression(QStringLiteral("BWK\\[(-?\\d+)\\]")).match(QString::fromStdString(row[0]));
        if (!m.hasMatch()) continue;
        if (!travelled.empty()) travelled += ' ';
        travelled += m.captured(1).toStdString();
    }
    EXPECT_EQ(first->value("words"), travelled);
    EXPECT_EQ(second->value("words"), travelled);
    EXPECT_EQ(watcher->value("words"), travelled);

    // Each player clicked its own moves and received the other's; the spectator
    // saw them arrive one by one.
    EXPECT_EQ(second->stamps("sent").size(), 4u);
    EXPECT_EQ(first->stamps("sent").size(), 3u);
    EXPECT_EQ(first->stamps("received").size(), 4u);
    EXPECT_EQ(watcher->stamps("received").size(), static_cast<std::size_t>(total));

    // The resignation is booked once: alice (W) wins, bob loses.
    std::vector<std::vector<std::string>> games;
    ASSERT_TRUE(waitUntil(
        [&] {
            games = queryDatabase(db, "SELECT topic, result, reason, header FROM games");
            return games.size() == 1 && !games[0][1].empty();
        },
        kWaitMs));
    EXPECT_EQ(games[0][0], topic);
    EXPECT_EQ(games[0][1], "W") << games[0][2];
    EXPECT_NE(games[0][3].find("HA[香落ち]"), std::string::npos) << games[0][3];
    const auto members = queryDatabase(db, "SELECT login_id, shogi_wins, shogi_losses FROM members ORDER BY number");
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0], (std::vector<std::string>{"alice", "1", "0"}));
    EXPECT_EQ(members[1], (std::vector<std::string>{"bob", "0", "1"}));
    EXPECT_EQ(members[2], (std::vector<std::string>{"carol", "0", "0"}));
}

}  // namespace
}  // namespace systemtest
