// A newcomer against the computer member: a guest registers at the login
// server, enters the Go room with the lobby's session model and the real link,
// and plays the computer member (clubbot with GNU Go) on 9 lines in a real
// TokiGo (offscreen). The newcomer's board plays a stone and passes twice by
// itself, then resigns (SUIBAN_BOARD_AUTOPLAY); the result is booked once in
// the club's database, the computer member closes its game and wishes to play
// again, and the newcomer's lobby sees the game end. Both ways round: the
// newcomer challenges, and the computer member challenges (--challenge).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

#include "shared/protocol/frames.h"
#include "tests/system/botfixture.h"
#include "tests/system/systemfixture.h"

namespace systemtest {
namespace {

using lobbytest::waitUntil;

// Generous: only a failure waits this long.
constexpr int kWaitMs = 120000;

// Entry k is played when k moves stand and it is the newcomer's turn, so one
// list serves either colour: Black plays the centre, then passes twice and
// resigns at move 4; White passes at moves 1 and 3 and resigns at move 5.
constexpr const char* kNewcomerMoves = "EE - - - resign resign";

class LobbyVsBot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gnugoInstalled()) GTEST_FAIL() << "GNU Go is not installed (scripts/setup installs it)";
        ASSERT_TRUE(folder_.ok());
        ASSERT_TRUE(reports_.isValid() && temp_.isValid());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("SUIBAN_BOARD_REPORT", reports_.path().toLocal8Bit());
        qputenv("SUIBAN_BOARD_AUTOPLAY", kNewcomerMoves);
        ASSERT_TRUE(club_.addMember(botAccount_));
        ASSERT_TRUE(club_.start()) << club_.server().output().toStdString();
        std::optional<lobbytest::MemberAccount> guest = lobbytest::registerGuest(club_.loginPort, "しんじん");
        ASSERT_TRUE(guest);
        guest_ = *guest;
    }
    void TearDown() override {
        qunsetenv("SUIBAN_BOARD_REPORT");
        qunsetenv("SUIBAN_BOARD_AUTOPLAY");
    }

    const lobby::MemberRow* row(RoomMember& m, std::int32_t number) {
        for (const lobby::MemberRow& r : m.session->members().rows())
            if (r.number == number) return &r;
        return nullptr;
    }

    // The newcomer's board report once it shows a result.
    std::optional<BoardReportFile> finishedBoard() {
        for (BoardReportFile& r : readReports(reports_.path()))
            if (r.number("result") > 0) return r;
        return std::nullopt;
    }

    // Everything that must hold once the newcomer has resigned the game `topic`.
    void expectResignedAndBooked(RoomMember& newcomer, ComputerMember& bot, const std::string& topic) {
        std::optional<BoardReportFile> board;
        ASSERT_TRUE(waitUntil([&] { return (board = finishedBoard()).has_value(); }, kWaitMs))
            << "bot:\n" << bot.output().toStdString() << "\nserver:\n" << club_.server().output().toStdString();
        const int side = board->number("side");
        ASSERT_TRUE(side == 1 || side == 2) << side;
        // The computer member won: the other colour.
        EXPECT_EQ(board->number("result"), side == 1 ? 2 : 1);
        // A few moves were played before the resignation, and each of the
        // computer member's reached the board: a stone of its colour.
        EXPECT_EQ(board->number("moves"), side == 1 ? 4 : 5);
        const std::size_t botMoves = side == 1 ? 2 : 3;
        EXPECT_EQ(board->stamps("received").size(), botMoves);
        ASSERT_EQ(board->rows.size(), 9u);
        std::size_t black = 0, white = 0;
        for (const std::string& r : board->rows) {
            black += static_cast<std::size_t>(std::count(r.begin(), r.end(), 'X'));
            white += static_cast<std::size_t>(std::count(r.begin(), r.end(), 'O'));
        }
        EXPECT_EQ(side == 1 ? white : black, botMoves);
        if (side == 1) {
            EXPECT_EQ(board->rows[4][4], 'X') << "the newcomer's stone in the centre";
            EXPECT_EQ(black, 1u);
        } else {
            EXPECT_EQ(white, 0u) << "the newcomer passed";
        }

        // The computer member closes its game and wishes to play again.
        ASSERT_TRUE(waitUntil([&] { return !bot.closedGame().isEmpty(); }, kWaitMs)) << bot.output().toStdString();
        EXPECT_EQ(bot.closedGame().toStdString(), topic);
        EXPECT_TRUE(bot.running());
        EXPECT_TRUE(waitUntil(
            [&] {
                const lobby::MemberRow* r = row(newcomer, botAccount_.number);
                return r && r->statusCode == protocol::kStatusWishing;
            },
            kWaitMs));

        // The newcomer's lobby saw the end: the game's result, and its own record.
        lobby::Game* g = newcomer.session->games().find(topic);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->opponent, -1) << "the result reached the lobby";
        EXPECT_TRUE(waitUntil([&] { return newcomer.session->ownRecord().goRecord == "0,1"; }, kWaitMs))
            << newcomer.session->ownRecord().goRecord;

        // Booked once, by resignation, in the club's database.
        std::vector<std::vector<std::string>> games;
        ASSERT_TRUE(waitUntil(
            [&] {
                games = club_.query("SELECT topic, result, reason, header FROM games");
                return games.size() == 1 && !games[0][1].empty();
            },
            kWaitMs));
        EXPECT_EQ(games[0][0], topic);
        EXPECT_EQ(games[0][1], side == 1 ? "W" : "B");
        EXPECT_TRUE(games[0][2] == "resignation" || games[0][2] == "loss reported by the loser's board")
            << games[0][2];
        EXPECT_NE(games[0][3].find("SZ[9]"), std::string::npos) << games[0][3];
        const auto members =
            club_.query(("SELECT go_wins, go_losses FROM members WHERE number IN (" + std::to_string(guest_.number) +
                         "," + std::to_string(botAccount_.number) + ") ORDER BY number = " +
                         std::to_string(botAccount_.number))
                            .c_str());
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0], (std::vector<std::string>{"0", "1"})) << "the newcomer";
        EXPECT_EQ(members[1], (std::vector<std::string>{"1", "0"})) << "the computer member";
        EXPECT_EQ(club_.server().output().count(QStringLiteral("clubd: game ")), 1)
            << club_.server().output().toStdString();
    }

    BotClub club_;
    BoardFolder folder_;
    QTemporaryDir reports_;
    QTemporaryDir temp_;
    // The computer member has the newcomer's self-assessed rank: an even game.
    lobbytest::MemberAccount botAccount_{"gnugo-go", "GNU碁", "pw-bot", "10k", "10k"};
    lobbytest::MemberAccount guest_;
};

TEST_F(LobbyVsBot, NewcomerChallengesTheComputerMemberAndResigns) {
    ComputerMember bot(club_, botAccount_);
    bot.start();
    ASSERT_TRUE(bot.entered()) << bot.output().toStdString();

    RoomMember newcomer(guest_, folder_.program(), temp_.path());
    ASSERT_TRUE(newcomer.enter(club_.goPort, 2));
    ASSERT_TRUE(waitUntil(
        [&] {
            const lobby::MemberRow* r = row(newcomer, botAccount_.number);
            return r && r->statusCode == protocol::kStatusWishing;
        },
        kWaitMs));

    // The newcomer proposes 9 lines; the computer member accepts, or answers
    // with conditions it plays, which the newcomer accepts.
    bool started = false;
    const std::string topic = challengeOnNineLines(newcomer, botAccount_.number, started, kWaitMs);
    ASSERT_FALSE(topic.empty());
    ASSERT_TRUE(started) << bot.output().toStdString();

    expectResignedAndBooked(newcomer, bot, topic);
}

TEST_F(LobbyVsBot, ComputerMemberChallengesTheNewcomerWhoAccepts) {
    RoomMember newcomer(guest_, folder_.program(), temp_.path());
    ASSERT_TRUE(newcomer.enter(club_.goPort, 1));
    newcomer.session->announceStatus(protocol::kStatusWishing);

    ComputerMember bot(club_, botAccount_);
    bot.start({"--challenge", QString::fromStdString(guest_.name), "--size", "9"});
    ASSERT_TRUE(bot.entered()) << bot.output().toStdString();
    const QString challenged = QStringLiteral("challenge sent: (\\S+)");
    ASSERT_TRUE(waitUntil([&] { return !bot.program().find(challenged).isEmpty(); }, kWaitMs))
        << bot.output().toStdString();
    const std::string topic = bot.program().find(challenged).toStdString();

    // The offer arrives with 9 lines; the newcomer accepts it.
    ASSERT_TRUE(waitUntil(
        [&] {
            lobby::Game* g = newcomer.session->games().find(topic);
            return g && g->form.acceptShown && g->form.acceptEnabled;
        },
        kWaitMs));
    EXPECT_EQ(newcomer.session->games().find(topic)->form.conditions.boardSize, 9);
    newcomer.session->accept(topic);

    expectResignedAndBooked(newcomer, bot, topic);
}

}  // namespace
}  // namespace systemtest
