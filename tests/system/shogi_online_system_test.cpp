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
#include "tests/system/systemfixture.h"

namespace systemtest {
namespace {

using lobbytest::waitUntil;

// Generous: only a failure waits this long.
constexpr int kWaitMs = 60000;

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

class ShogiOnlineSystem : public ::testing::Test {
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

    // The three boards' reports once each shows the game over after `moves` moves.
    bool allBoardsOver(int moves, std::vector<BoardReportFile>& out) {
        out = readReports(reports_.path());
        if (out.size() != 3) return false;
        for (const BoardReportFile& r : out)
            if (r.number("moves") != moves || r.value("over") != "1") return false;
        return true;
    }

    BoardFolder folder_{QStringLiteral("darido")};
    QTemporaryDir reports_;
    QTemporaryDir temp_;
    lobbytest::ClubServer server_;
    // alice is the stronger: she gives the handicap and holds the second seat.
    lobbytest::MemberAccount alice_{"alice", "アリス", "pw-alice", "1d", "3d"};
    lobbytest::MemberAccount bob_{"bob", "ボブ", "pw-bob", "1d", "3k"};
    lobbytest::MemberAccount carol_{"carol", "キャロル", "pw-carol", "5k", "5k"};
};

TEST_F(ShogiOnlineSystem, AHandicapGameReachesBothBoardsAndASpectatorAndIsBookedOnce) {
    RoomMember alice(alice_, folder_.program(), temp_.path(), lobby::Room::Shogi);
    RoomMember bob(bob_, folder_.program(), temp_.path(), lobby::Room::Shogi);
    RoomMember carol(carol_, folder_.program(), temp_.path(), lobby::Room::Shogi);
    ASSERT_TRUE(alice.enter(server_.shogiPort, 1));
    ASSERT_TRUE(bob.enter(server_.shogiPort, 2));
    ASSERT_TRUE(carol.enter(server_.shogiPort, 3));
    ASSERT_TRUE(waitUntil([&] { return alice.session->members().size() == 3; }, kWaitMs));

    // alice challenges bob with 香落ち; bob accepts.
    alice.session->challengeSelected(bob_.number);
    std::string topic;
    for (lobby::Game* g : alice.session->games().open())
        if (g->form.page == lobby::GameForm::Page::Conditions) topic = g->topic;
    ASSERT_FALSE(topic.empty());
    lobby::Game* offer = alice.session->games().find(topic);
    ASSERT_EQ(lobby::shogiHandicapItems().at(1), "香落ち");
    offer->form.conditions.handicap = 1;
    alice.session->conditionsEdited(topic);
    alice.session->sendConditions(topic);
    ASSERT_TRUE(waitUntil(
        [&] {
            lobby::Game* g = bob.session->games().find(topic);
            return g && g->form.acceptShown;
        },
        kWaitMs));
    EXPECT_EQ(bob.session->games().find(topic)->form.conditions.handicap, 1);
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

    // Every board, the spectator's included, sees the game end after the last move.
    const int total = static_cast<int>(std::size(kMoves));
    std::vector<BoardReportFile> reports;
    const bool reached = waitUntil([&] { return allBoardsOver(total, reports); }, kWaitMs);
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
    for (const char* m : kMoves) usi += (usi.empty() ? "" : " ") + std::string(m);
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
        if (m.hasMatch()) travelled += (travelled.empty() ? "" : " ") + m.captured(1).toStdString();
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
