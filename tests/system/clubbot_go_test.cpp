// Two computer members play a whole Go game on 9 lines through the club server
// on loopback: one challenges the other, the games runs to the count, and the
// result is booked once in the server's database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/system/processfixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using systemtest::Program;
using systemtest::queryDatabase;
using systemtest::waitUntil;

struct Account {
    QString id, name, passwordFile;
};

class Club : public systemtest::ClubFolder {
public:
    // Adds a member with a password kept in an owner-only file.
    bool addMember(Account& a, const QByteArray& password) {
        return ClubFolder::addMember(a.id, a.name, password, {"--go-rank", "5k"}, a.passwordFile).has_value();
    }

    bool start() { return ClubFolder::start(QStringLiteral("igo1")); }

    // The arguments of a computer member on this club, playing GNU Go at its
    // lowest level (quick) and never resigning (the game goes to the count).
    QStringList botArguments(const Account& a) const {
        return {"--id", a.id, "--password-file", a.passwordFile, "--ini", path("bot.ini"),
                "--engine-arg=--mode", "--engine-arg=gtp", "--engine-arg=--level", "--engine-arg=1",
                "--engine-arg=--never-resign", "--reconnect-ms", "100"};
    }
};

TEST(SystemClubbot, TwoComputerMembersPlayAGoGameToTheCount) {
    if (QStandardPaths::findExecutable(QStringLiteral("gnugo")).isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("gnugo"), {QStringLiteral("/usr/games")}).isEmpty())
        GTEST_FAIL() << "GNU Go is not installed (scripts/setup installs it)";

    Club club;
    Account host{"hostbot", QStringLiteral("コンピュータ甲"), {}};
    Account guest{"secondbot", QStringLiteral("コンピュータ乙"), {}};
    ASSERT_TRUE(club.addMember(host, "host-secret"));
    ASSERT_TRUE(club.addMember(guest, "second-secret"));
    ASSERT_TRUE(club.start()) << club.server().output().toStdString();

    Program first(QStringLiteral("clubbot"));
    first.start(club.botArguments(host));
    ASSERT_TRUE(waitUntil([&] { return first.output().contains("in the room") || !first.running(); }, 30000))
        << first.output().toStdString();
    ASSERT_TRUE(first.running()) << first.output().toStdString();

    Program second(QStringLiteral("clubbot"));
    second.start(club.botArguments(guest) << "--challenge" << host.name << "--size" << "9");
    auto closed = [](const Program& p) { return !p.find(QStringLiteral("game closed: (\\S+)")).isEmpty(); };
    ASSERT_TRUE(waitUntil([&] { return (closed(first) && closed(second)) || !first.running() || !second.running(); },
                          300000))
        << "first:\n" << first.output().toStdString() << "\nsecond:\n" << second.output().toStdString()
        << "\nserver:\n" << club.server().output().toStdString();
    const QString topic = second.find(QStringLiteral("challenge sent: (\\S+)"));
    EXPECT_FALSE(topic.isEmpty());
    EXPECT_EQ(first.find(QStringLiteral("game closed: (\\S+)")), topic);
    EXPECT_EQ(second.find(QStringLiteral("game closed: (\\S+)")), topic);

    // The result is booked once, from the count.
    const QString db = club.path("data/club.sqlite3");
    std::vector<std::vector<std::string>> games;
    ASSERT_TRUE(waitUntil(
        [&] {
            games = queryDatabase(db, "SELECT topic, result, reason, black, white, header FROM games");
            return games.size() == 1 && !games[0][1].empty();
        },
        30000));
    EXPECT_EQ(games[0][0], topic.toStdString());
    // The board that agrees to the count announces it (its GAMELAST) before it
    // sends the count itself: when that board lost, its concession books the
    // same result first.
    EXPECT_TRUE(games[0][2] == "count" || games[0][2] == "loss reported by the loser's board") << games[0][2];
    EXPECT_NE(games[0][5].find("SZ[9]"), std::string::npos);
    const std::string result = games[0][1];
    ASSERT_TRUE(result == "B" || result == "W" || result == "D") << result;
    const auto moves = queryDatabase(db, "SELECT text FROM game_moves ORDER BY seq");
    EXPECT_GT(moves.size(), 20u) << "a real game was played";
    bool deadStoneStep = false;
    for (const auto& m : moves) deadStoneStep = deadStoneStep || m[0].find("C[_2]") != std::string::npos;
    EXPECT_TRUE(deadStoneStep) << "the game went through dame filling and the dead stones";

    const auto members = queryDatabase(db, "SELECT number, go_wins, go_losses, go_rating FROM members ORDER BY number");
    ASSERT_EQ(members.size(), 2u);
    int wins = 0, losses = 0;
    for (const auto& m : members) {
        wins += std::stoi(m[1]);
        losses += std::stoi(m[2]);
    }
    if (result == "D") {
        EXPECT_EQ(wins + losses, 0);
    } else {
        EXPECT_EQ(wins, 1);
        EXPECT_EQ(losses, 1);
        const std::string winner = result == "B" ? games[0][3] : games[0][4];
        for (const auto& m : members) EXPECT_EQ(m[1] == "1", m[0] == winner) << "member " << m[0];
    }
    // Both members stay in the room, wishing to play again.
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    EXPECT_EQ(club.server().output().count(QStringLiteral("clubd: game ")), 1) << club.server().output().toStdString();
}

}  // namespace
