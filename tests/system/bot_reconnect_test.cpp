// A computer member loses its room connection in the middle of a game: its
// connection runs through a relay that the test cuts right after a move of the
// opponent reached it (an answer it makes meanwhile is lost with the
// connection). It enters the room again by itself, the server gives it the
// game again (type 17 with the whole game text), and the game goes on to its
// end, booked once: against another computer member to the count, and against
// a newcomer's lobby session and TokiGo, whose board waits through the
// suspension and then plays on. Two computer members also lose a connection
// at the questions of the end of the game (dame filling done, the count) and
// still reach the count.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <deque>

#include "shared/protocol/frames.h"
#include "tests/system/botfixture.h"
#include "tests/system/systemfixture.h"

namespace systemtest {
namespace {

using lobbytest::waitUntil;

// Generous: only a failure waits this long.
constexpr int kWaitMs = 300000;

// The opponent's moves that reach the computer member before the cut.
constexpr int kMovesBeforeCut = 8;

const lobbytest::MemberAccount kHostAccount{"hostbot", "コンピュータ甲", "host-secret", "5k", "5k"};
const lobbytest::MemberAccount kGuestAccount{"secondbot", "コンピュータ乙", "second-secret", "5k", "5k"};

// The club with the two computer members' accounts (given their numbers),
// started.
void startClubOfTwo(BotClub& club, lobbytest::MemberAccount& host, lobbytest::MemberAccount& guest) {
    ASSERT_TRUE(club.addMember(host));
    ASSERT_TRUE(club.addMember(guest));
    ASSERT_TRUE(club.start()) << club.server().output().toStdString();
}

// Waits until both computer members closed the game the guest challenged to,
// and gives its topic. `report` adds to a failure's report.
void waitUntilBothClosed(BotClub& club, ComputerMember& host, ComputerMember& guest, QString& topic,
                         const std::string& report = {}) {
    ASSERT_TRUE(waitUntil(
        [&] {
            return (!host.closedGame().isEmpty() && !guest.closedGame().isEmpty()) || !host.running() ||
                   !guest.running();
        },
        kWaitMs))
        << "host:\n" << host.output().toStdString() << "\nguest:\n" << guest.output().toStdString()
        << "\nserver:\n" << club.server().output().toStdString() << report;
    topic = guest.program().find(QStringLiteral("challenge sent: (\\S+)"));
    EXPECT_FALSE(topic.isEmpty());
    EXPECT_EQ(host.closedGame(), topic);
    EXPECT_EQ(guest.closedGame(), topic);
}

// The game `topic` is booked once, from the count (or the losing board's
// concession of it), with one win and one loss (none for a draw), and both
// computer members stay in the room. Gives the game's stored moves.
void expectBookedOnceFromTheCount(BotClub& club, ComputerMember& host, ComputerMember& guest, const QString& topic,
                                  std::vector<std::vector<std::string>>& moves) {
    std::vector<std::vector<std::string>> games;
    ASSERT_TRUE(waitUntil(
        [&] {
            games = club.query("SELECT topic, result, reason FROM games");
            return games.size() == 1 && !games[0][1].empty();
        },
        kWaitMs));
    EXPECT_EQ(games[0][0], topic.toStdString());
    EXPECT_TRUE(games[0][2] == "count" || games[0][2] == "loss reported by the loser's board") << games[0][2];
    moves = club.query("SELECT text FROM game_moves ORDER BY seq");
    const auto members = club.query("SELECT go_wins + go_losses FROM members");
    ASSERT_EQ(members.size(), 2u);
    for (const auto& m : members) EXPECT_EQ(m[0], games[0][1] == "D" ? "0" : "1");
    EXPECT_EQ(club.server().output().count(QStringLiteral("clubd: game ")), 1) << club.server().output().toStdString();
    EXPECT_TRUE(host.running());
    EXPECT_TRUE(guest.running());
}

TEST(BotReconnect, ComputerMemberLosesItsConnectionMidGameAndTheGameResumesToTheCount) {
    if (!gnugoInstalled()) GTEST_FAIL() << "GNU Go is not installed (scripts/setup installs it)";
    BotClub club;
    lobbytest::MemberAccount hostAccount = kHostAccount, guestAccount = kGuestAccount;
    ASSERT_NO_FATAL_FAILURE(startClubOfTwo(club, hostAccount, guestAccount));

    RoomRelay relay(club.goPort);
    bool cut = false;
    relay.onServerFrame = [&](std::uint8_t type, const std::string&) {
        if (cut || type != protocol::from_server::kGameMove ||
            relay.framesFromServer(0, protocol::from_server::kGameMove) < kMovesBeforeCut)
            return;
        cut = true;
        relay.cut();
    };

    ComputerMember host(club, hostAccount, relay.port());
    host.start();
    ASSERT_TRUE(host.entered()) << host.output().toStdString();
    ComputerMember guest(club, guestAccount);
    guest.start({"--challenge", QString::fromStdString(hostAccount.name), "--size", "9"});
    ASSERT_TRUE(guest.entered()) << guest.output().toStdString();

    // The cut comes, and the computer member is back in the room.
    ASSERT_TRUE(waitUntil([&] { return cut || !host.closedGame().isEmpty(); }, kWaitMs))
        << host.output().toStdString();
    ASSERT_TRUE(cut) << "the game ended before the cut";
    ASSERT_TRUE(host.entered(2)) << host.output().toStdString();
    EXPECT_EQ(relay.connections(), 2);

    // Both close the game once it has its result.
    QString topic;
    ASSERT_NO_FATAL_FAILURE(waitUntilBothClosed(club, host, guest, topic));

    // The game came back whole on the new connection, and moves went on there.
    EXPECT_EQ(relay.framesFromServer(1, protocol::from_server::kGameStart), 1);
    EXPECT_GT(relay.framesFromServer(1, protocol::from_server::kGameMove), 0);

    std::vector<std::vector<std::string>> moves;
    ASSERT_NO_FATAL_FAILURE(expectBookedOnceFromTheCount(club, host, guest, topic, moves));
    EXPECT_GT(moves.size(), static_cast<std::size_t>(2 * kMovesBeforeCut + 4)) << "the game went on after the cut";
    bool deadStoneStep = false;
    for (const auto& m : moves) deadStoneStep = deadStoneStep || m[0].find("C[_2]") != std::string::npos;
    EXPECT_TRUE(deadStoneStep) << "the game went through dame filling and the dead stones";
}

// Both computer members' room connections run through relays. The first relay
// that carries `question` (a TOI of the end of the game) to its member is cut
// right there, while the question is open. The member enters again and is
// given the game in its end step; the question is answered late (an answer
// the member made meanwhile reaches the server once it is back) or asked
// again, and the game goes on to the count, booked once.
void cutAtQuestionAndPlayToTheCount(const std::string& question) {
    BotClub club;
    lobbytest::MemberAccount hostAccount = kHostAccount, guestAccount = kGuestAccount;
    ASSERT_NO_FATAL_FAILURE(startClubOfTwo(club, hostAccount, guestAccount));

    RoomRelay hostRelay(club.goPort), guestRelay(club.goPort);
    RoomRelay* cutRelay = nullptr;
    std::string frames;  // the game's frames to either member, for a failure's report
    for (RoomRelay* relay : {&hostRelay, &guestRelay}) {
        relay->onServerFrame = [&, relay](std::uint8_t type, const std::string& payload) {
            if (type == protocol::from_server::kGameCommand || type == protocol::from_server::kGameMove ||
                type == protocol::from_server::kGameStart) {
                frames += (relay == &hostRelay ? "to host " : "to guest ") + std::to_string(type) + ": ";
                for (char ch : payload.substr(0, 80)) frames += (ch >= ' ' && ch < 127) ? ch : '|';
                frames += "\n";
            }
            if (cutRelay || type != protocol::from_server::kGameCommand || payload.find(question) == std::string::npos)
                return;
            cutRelay = relay;
            relay->cut();
        };
    }

    ComputerMember host(club, hostAccount, hostRelay.port());
    host.start();
    ASSERT_TRUE(host.entered()) << host.output().toStdString();
    ComputerMember guest(club, guestAccount, guestRelay.port());
    guest.start({"--challenge", QString::fromStdString(hostAccount.name), "--size", "9"});
    ASSERT_TRUE(guest.entered()) << guest.output().toStdString();

    ASSERT_TRUE(waitUntil([&] { return cutRelay || !host.closedGame().isEmpty(); }, kWaitMs))
        << host.output().toStdString();
    ASSERT_TRUE(cutRelay) << "the game ended before the question";
    ComputerMember& cutMember = cutRelay == &hostRelay ? host : guest;
    ASSERT_TRUE(cutMember.entered(2)) << cutMember.output().toStdString();

    QString topic;
    ASSERT_NO_FATAL_FAILURE(waitUntilBothClosed(club, host, guest, topic, "\nframes:\n" + frames));

    // The member came back to the whole game text on its new connection.
    EXPECT_EQ(cutRelay->framesFromServer(1, protocol::from_server::kGameStart), 1) << frames;

    std::vector<std::vector<std::string>> moves;
    ASSERT_NO_FATAL_FAILURE(expectBookedOnceFromTheCount(club, host, guest, topic, moves));
    int deadStoneSteps = 0;
    for (const auto& m : moves) deadStoneSteps += m[0].find("C[_2]") != std::string::npos;
    EXPECT_EQ(deadStoneSteps, 1) << "dead stones agreed once";
}

TEST(BotReconnect, ComputerMembersLoseAConnectionAtTheEndOfGameQuestionsAndReachTheCount) {
    if (!gnugoInstalled()) GTEST_FAIL() << "GNU Go is not installed (scripts/setup installs it)";
    for (const char* question : {"\r\nDAME\r\n?", "\r\nKEISAN\r\n?"}) {
        SCOPED_TRACE(question + 2);
        cutAtQuestionAndPlayToTheCount(question);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(BotReconnect, NewcomersBoardWaitsForTheComputerMemberAndPlaysOn) {
    if (!gnugoInstalled()) GTEST_FAIL() << "GNU Go is not installed (scripts/setup installs it)";
    BoardFolder folder;
    QTemporaryDir reports, temp;
    ASSERT_TRUE(folder.ok() && reports.isValid() && temp.isValid());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SUIBAN_BOARD_REPORT", reports.path().toLocal8Bit());
    // Either colour: Black plays the centre, then passes; White passes; the
    // newcomer resigns at move 8 (Black) or 9 (White).
    qputenv("SUIBAN_BOARD_AUTOPLAY", "EE - - - - - - - resign resign");
    struct Unset {
        ~Unset() {
            qunsetenv("SUIBAN_BOARD_REPORT");
            qunsetenv("SUIBAN_BOARD_AUTOPLAY");
        }
    } unset;

    BotClub club;
    lobbytest::MemberAccount botAccount{"gnugo-go", "GNU碁", "pw-bot", "10k", "10k"};
    ASSERT_TRUE(club.addMember(botAccount));
    ASSERT_TRUE(club.start()) << club.server().output().toStdString();
    std::optional<lobbytest::MemberAccount> guest = lobbytest::registerGuest(club.loginPort, "しんじん");
    ASSERT_TRUE(guest);

    // Cut once the newcomer's second move reached the computer member.
    RoomRelay relay(club.goPort);
    bool cut = false;
    relay.onServerFrame = [&](std::uint8_t type, const std::string&) {
        if (cut || type != protocol::from_server::kGameMove ||
            relay.framesFromServer(0, protocol::from_server::kGameMove) < 2)
            return;
        cut = true;
        relay.cut();
    };
    ComputerMember bot(club, botAccount, relay.port());
    bot.start();
    ASSERT_TRUE(bot.entered()) << bot.output().toStdString();

    RoomMember newcomer(*guest, folder.program(), temp.path());
    ASSERT_TRUE(newcomer.enter(club.goPort, 2));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const lobby::MemberRow& r : newcomer.session->members().rows())
                if (r.number == botAccount.number) return r.statusCode == protocol::kStatusWishing;
            return false;
        },
        kWaitMs));
    bool started = false;
    const std::string topic = challengeOnNineLines(newcomer, botAccount.number, started, kWaitMs);
    ASSERT_FALSE(topic.empty());
    ASSERT_TRUE(started);

    ASSERT_TRUE(waitUntil([&] { return cut; }, kWaitMs)) << bot.output().toStdString();
    ASSERT_TRUE(bot.entered(2)) << bot.output().toStdString();

    // The newcomer's board plays on after the suspension and resigns.
    std::optional<BoardReportFile> board;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (BoardReportFile& r : readReports(reports.path()))
                if (r.number("result") > 0) board = r;
            return board.has_value();
        },
        kWaitMs))
        << "bot:\n" << bot.output().toStdString() << "\nserver:\n" << club.server().output().toStdString();
    const int side = board->number("side");
    ASSERT_TRUE(side == 1 || side == 2) << side;
    EXPECT_EQ(board->number("result"), side == 1 ? 2 : 1);
    EXPECT_EQ(board->number("moves"), side == 1 ? 8 : 9);
    EXPECT_EQ(board->stamps("received").size(), side == 1 ? 4u : 5u);
    EXPECT_EQ(relay.framesFromServer(1, protocol::from_server::kGameStart), 1);
    EXPECT_GT(relay.framesFromServer(1, protocol::from_server::kGameMove), 0);
    // The board heard the suspension and its end.
    const std::deque<std::string>& log = newcomer.session->commandLog();
    const auto err = std::find(log.begin(), log.end(), "ERR");
    EXPECT_NE(err, log.end());
    EXPECT_NE(std::find(err, log.end(), "RTGAME"), log.end());

    ASSERT_TRUE(waitUntil([&] { return !bot.closedGame().isEmpty(); }, kWaitMs)) << bot.output().toStdString();
    EXPECT_EQ(bot.closedGame().toStdString(), topic);
    std::vector<std::vector<std::string>> games;
    ASSERT_TRUE(waitUntil(
        [&] {
            games = club.query("SELECT topic, result FROM games");
            return games.size() == 1 && !games[0][1].empty();
        },
        kWaitMs));
    EXPECT_EQ(games[0][0], topic);
    EXPECT_EQ(games[0][1], side == 1 ? "W" : "B");
    EXPECT_EQ(club.server().output().count(QStringLiteral("clubd: game ")), 1) << club.server().output().toStdString();
}

}  // namespace
}  // namespace systemtest
