// Computer members play whole Shogi games through the club server on loopback:
// an even game between two members of one rank and a handicap game between a
// stronger and a weaker member, each started by a challenge by name, each
// played to its result, which is booked once in the server's database. Then a
// member watches a game of two computer members in a real darido (its session
// model and the real link, the board on the offscreen platform), whose report
// (SUIBAN_BOARD_REPORT) ends with the game's final position.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "shogi/engine/game.h"
#include "tests/system/processfixture.h"
#include "tests/system/systemfixture.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using systemtest::Program;
using systemtest::queryDatabase;
using systemtest::waitUntil;

// Folder of the built programs, set at build time through SUIBAN_BIN_DIR; DaridoFolder copies
// darido, its settings and its image and sound folders from here.
const QString kBin = QStringLiteral(SUIBAN_BIN_DIR);

// One club member as the tests see it: passwordFile starts empty and is handed to
// ClubFolder::addMember, and botArguments later passes it to clubbot.
struct Account {
    QString id, name, shogiRank, passwordFile;
    // Stays 0 until addMember reads the number from the server's answer; 0 therefore marks a
    // member that was not added.
    std::int32_t number = 0;  // given by the server

    // Derived from the id, so "carol" logs in with "carol-secret"; the server and the lobby
    // account get the same bytes.
    QByteArray password() const { return (id + QStringLiteral("-secret")).toUtf8(); }
    // The same member for a lobby's session model.
    lobbytest::MemberAccount lobbyAccount() const {
        // Copies number as it stands, so call this only after addMember has filled it, or the
        // lobby account carries 0.
        return {id.toStdString(), name.toStdString(), password().toStdString(), "10k", shogiRank.toStdString(),
                number};
    }
};

// The club for these tests, started as "darido1", the name later used to look up the Shogi room's
// port.
class Club : public systemtest::ClubFolder {
public:
    // Adds a member with its Shogi rank and a password kept in an owner-only file.
    bool addMember(Account& a) {
        // The server's output is needed to learn the member's number.
        const std::optional<QString> out =
            ClubFolder::addMember(a.id, a.name, a.password(), {"--shogi-rank", a.shogiRank}, a.passwordFile);
        if (!out) return false;
        // For example "member 3 added" gives number 3; output without that phrase gives 0 and a
        // false return, which stops the test at its ASSERT.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("member (\\d+) added")).match(*out);
        a.number = m.hasMatch() ? m.captured(1).toInt() : 0;
        return a.number > 0;
    }

    // The same name as the one passed to club.port() in the spectator test.
    bool start() { return ClubFolder::start(QStringLiteral("darido1")); }

    // A computer member of the Shogi room on this club with Fairy-Stockfish,
    // thinking briefly (a shallow search, at most 300 ms a move).
    QStringList botArguments(const Account& a) const {
        // Both limits are given, depth 6 and 300 ms, to keep each game short; --reconnect-ms 100
        // lets a bot retry quickly.
        return {"--id", a.id, "--password-file", a.passwordFile, "--ini", path("bot.ini"), "--room", "shogi",
                "--depth", "6", "--think-ms", "300", "--reconnect-ms", "100"};
    }
    // The same, thinking `ms` a move (a game that lasts long enough to be watched).
    QStringList slowBotArguments(const Account& a, int ms) const {
        // Unlike botArguments, no --depth is passed; the spectator test uses 500 ms.
        return {"--id", a.id, "--password-file", a.passwordFile, "--ini", path("bot.ini"), "--room", "shogi",
                "--think-ms", QString::number(ms), "--reconnect-ms", "100"};
    }
};

// Looks on the search path first, then in /usr/games.
bool engineInstalled() {
    const QString name = QStringLiteral("fairy-stockfish");
    return !QStandardPaths::findExecutable(name).isEmpty() ||
           !QStandardPaths::findExecutable(name, {QStringLiteral("/usr/games")}).isEmpty();
}

TEST(SystemClubbot, ComputerMembersPlayAnEvenAndAHandicapShogiGame) {
    // A missing engine fails the test rather than skipping it.
    if (!engineInstalled()) GTEST_FAIL() << "Fairy-Stockfish is not installed (scripts/setup installs it)";

    Club club;
    // Two members of one rank (an even game) and two three ranks apart (the
    // stronger gives 角落ち).
    Account evenHost{"evenhost", QStringLiteral("将棋甲"), "1d", {}};
    Account evenGuest{"evenguest", QStringLiteral("将棋乙"), "1d", {}};
    Account strong{"strongbot", QStringLiteral("将棋上手"), "3d", {}};
    Account weak{"weakbot", QStringLiteral("将棋下手"), "1k", {}};
    // The ASSERT inside the loop ends the test at the first member that could not be added and
    // names its id.
    for (Account* a : {&evenHost, &evenGuest, &strong, &weak}) ASSERT_TRUE(club.addMember(*a)) << a->id.toStdString();
    ASSERT_TRUE(club.start()) << club.server().output().toStdString();

    // The two challenged members start first; their challengers start only once both are in the
    // room.
    Program evenFirst(QStringLiteral("clubbot")), strongFirst(QStringLiteral("clubbot"));
    evenFirst.start(club.botArguments(evenHost));
    strongFirst.start(club.botArguments(strong));
    // Waits for "in the room" or for the program to exit, then requires it still running, so a
    // challenge by name never targets an absent member.
    for (Program* p : {&evenFirst, &strongFirst}) {
        ASSERT_TRUE(waitUntil([&] { return p->output().contains("in the room") || !p->running(); }, 30000))
            << p->output().toStdString();
        ASSERT_TRUE(p->running()) << p->output().toStdString();
    }
    Program evenSecond(QStringLiteral("clubbot")), weakSecond(QStringLiteral("clubbot"));
    // Each challenger names its opponent by display name; no --size is given for Shogi.
    evenSecond.start(club.botArguments(evenGuest) << "--challenge" << evenHost.name);
    weakSecond.start(club.botArguments(weak) << "--challenge" << strong.name);

    // Listed as pairs, host then challenger, one pair per game.
    const std::vector<Program*> bots{&evenFirst, &evenSecond, &strongFirst, &weakSecond};
    auto closed = [](const Program* p) { return !p->find(QStringLiteral("game closed: (\\S+)")).isEmpty(); };
    // Gathers every bot's output, separated by "----", then the server's, for failure messages.
    auto outputs = [&] {
        std::string all;
        for (const Program* p : bots) all += p->output().toStdString() + "\n----\n";
        return all + club.server().output().toStdString();
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            // Stops waiting at once when any bot exits, instead of running out the 400 s; the
            // check after the wait then fails with all outputs.
            bool done = true;
            for (const Program* p : bots) {
                if (!p->running()) return true;
                done = done && closed(p);
            }
            return done;
        },
        400000))
        << outputs();
    for (const Program* p : bots) ASSERT_TRUE(p->running()) << outputs();

    // Each game's topic is taken from its challenger's "challenge sent" line; both players must
    // report closing that same topic, which catches the two games being mixed up.
    const QString evenTopic = evenSecond.find(QStringLiteral("challenge sent: (\\S+)"));
    const QString handicapTopic = weakSecond.find(QStringLiteral("challenge sent: (\\S+)"));
    ASSERT_FALSE(evenTopic.isEmpty());
    ASSERT_FALSE(handicapTopic.isEmpty());
    EXPECT_EQ(evenFirst.find(QStringLiteral("game closed: (\\S+)")), evenTopic);
    EXPECT_EQ(evenSecond.find(QStringLiteral("game closed: (\\S+)")), evenTopic);
    EXPECT_EQ(strongFirst.find(QStringLiteral("game closed: (\\S+)")), handicapTopic);
    EXPECT_EQ(weakSecond.find(QStringLiteral("game closed: (\\S+)")), handicapTopic);

    // Each result is booked once.
    const QString db = club.path("data/club.sqlite3");
    // The booking can lag the "game closed" lines, so the database is polled until both rows carry
    // a result.
    std::vector<std::vector<std::string>> games;
    ASSERT_TRUE(waitUntil(
        [&] {
            games = queryDatabase(db, "SELECT topic, result, reason, black, white, header FROM games ORDER BY topic");
            return games.size() == 2 && !games[0][1].empty() && !games[1][1].empty();
        },
        30000))
        << outputs();
    // Rows keyed by topic, so each game's checks do not depend on row order.
    std::map<std::string, std::vector<std::string>> byTopic;
    for (const auto& g : games) byTopic[g[0]] = g;
    ASSERT_EQ(byTopic.count(evenTopic.toStdString()), 1u);
    ASSERT_EQ(byTopic.count(handicapTopic.toStdString()), 1u);
    // The header's HA tag names the handicap: 平手 for the even game.
    EXPECT_NE(byTopic[evenTopic.toStdString()][5].find("HA[平手]"), std::string::npos)
        << byTopic[evenTopic.toStdString()][5];
    EXPECT_NE(byTopic[handicapTopic.toStdString()][5].find("HA[角落ち]"), std::string::npos)
        << byTopic[handicapTopic.toStdString()][5];
    for (const auto& g : games) {
        const std::string& result = g[1];
        EXPECT_TRUE(result == "B" || result == "W" || result == "D") << g[0] << ": " << result << " " << g[2];
    }
    // Counts per game only the rows whose text carries a BWK tag, that is, the moves.
    const auto moves = queryDatabase(db,
                             "SELECT g.topic, COUNT(*) FROM game_moves m JOIN games g ON g.id = m.game "
                             "WHERE m.text LIKE '%BWK[%' GROUP BY g.topic");
    // Dumps every stored row, built only for the failure message.
    auto stored = [&] {
        std::string all;
        for (const auto& r : queryDatabase(db, "SELECT game, subtype, text FROM game_moves ORDER BY game, seq"))
            all += r[0] + " " + r[1] + " " + r[2] + "\n";
        return all;
    };
    ASSERT_EQ(moves.size(), 2u) << stored();
    for (const auto& m : moves) EXPECT_GT(std::stoi(m[1]), 20) << m[0] << ": a real game was played";
    // Prints a summary per game to the log; count stays empty for a game without move rows.
    for (const auto& g : games) {
        std::string count;
        for (const auto& m : moves)
            if (m[0] == g[0]) count = m[1];
        std::printf("game %s: result %s (%s), %s moves\n", g[0].c_str(), g[1].c_str(), g[2].c_str(), count.c_str());
    }

    // Wins and losses: one each per decided game.
    const auto members = queryDatabase(db, "SELECT number, shogi_wins, shogi_losses FROM members ORDER BY number");
    // Four members; each played exactly one game.
    ASSERT_EQ(members.size(), 4u);
    int wins = 0, losses = 0, decided = 0;
    for (const auto& m : members) {
        wins += std::stoi(m[1]);
        losses += std::stoi(m[2]);
    }
    // A bool adds as 0 or 1, so decided counts the games that were not draws.
    for (const auto& g : games) decided += g[1] != "D";
    // Each decided game adds one win and one loss across all members; a draw adds neither.
    EXPECT_EQ(wins, decided);
    EXPECT_EQ(losses, decided);
    for (const auto& g : games) {
        if (g[1] == "D") continue;
        // The black and white columns hold member numbers, matched against members.number below.
        const std::string winner = g[1] == "B" ? g[3] : g[4];
        for (const auto& m : members) {
            if (m[0] == winner) {
                // With one game each, the winner has exactly one win.
                EXPECT_EQ(m[1], "1") << "member " << m[0];
            }
        }
    }
    // Every member stays in the room; the server saw two games.
    for (const Program* p : bots) EXPECT_TRUE(p->running());
    // The server prints one "clubd: game " line per game it books.
    EXPECT_EQ(club.server().output().count(QStringLiteral("clubd: game ")), 2) << club.server().output().toStdString();
}

// A copy of the build's program folder with darido, so that no board writes
// into the build's settings file.
class DaridoFolder {
public:
    // ok_ holds only if the temporary folder exists and darido, suiban.ini and the three folders
    // were copied; the result of copying shougiteikei.txt is not checked.
    DaridoFolder() {
        const QString root = dir_.path();
        ok_ = dir_.isValid() && QFile::copy(kBin + "/darido", root + "/darido") &&
              QFile::copy(kBin + "/suiban.ini", root + "/suiban.ini");
        for (const char* sub : {"Img", "img", "wav"}) ok_ = ok_ && copyFolder(kBin + "/" + sub, root + "/" + sub);
        QFile::copy(kBin + "/shougiteikei.txt", root + "/shougiteikei.txt");
        // Gives the copy owner-only read, write and execute rights so it can be launched.
        QFile::setPermissions(root + "/darido", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString program() const { return dir_.path() + "/darido"; }
    bool ok() const { return ok_; }

private:
    // Copies only the files at the top of the folder, no subfolders, and gives up at the first
    // copy that fails.
    static bool copyFolder(const QString& from, const QString& to) {
        QDir source(from);
        if (!QDir().mkpath(to)) return false;
        for (const QString& name : source.entryList(QDir::Files))
            if (!QFile::copy(source.filePath(name), to + "/" + name)) return false;
        return true;
    }
    // Removed with the object by default, taking the copied program and whatever settings the
    // board wrote.
    QTemporaryDir dir_;
    bool ok_ = false;
};

// The move words of a game as the server stored them, in order.
std::vector<std::int32_t> storedWords(const QString& database, const QString& topic) {
    // Rows without a BWK tag are skipped; the number may be negative, so "BWK[-123]" gives -123.
    std::vector<std::int32_t> words;
    const std::string sql = "SELECT m.text FROM game_moves m JOIN games g ON g.id = m.game WHERE g.topic = '" +
                            topic.toStdString() + "' ORDER BY m.seq";
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression word(QStringLiteral("BWK\\[(-?\\d+)\\]"));
    for (const auto& row : queryDatabase(database, sql.c_str())) {
        const QRegularExpressionMatch m = word.match(QString::fromStdString(row[0]));
        if (m.hasMatch()) words.push_back(m.captured(1).toInt());
    }
    return words;
}

// Sets a variable for its lifetime and unsets it on destruction, so it is gone even when an ASSERT
// leaves the test early.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    ~EnvironmentVariable() { qunsetenv(name_); }

private:
    // Only the pointer is kept; the name must outlive the object, as the string literal used here
    // does.
    const char* name_;
};

TEST(SystemClubbot, ASpectatorsDaridoEndsInTheFinalPositionOfAComputerGame) {
    if (!engineInstalled()) GTEST_FAIL() << "Fairy-Stockfish is not installed (scripts/setup installs it)";
    // reports collects the boards' report files; temp is the spectator's working folder.
    QTemporaryDir reports, temp;
    ASSERT_TRUE(reports.isValid() && temp.isValid());
    // Set before any board starts, so the darido started for the spectator writes its report here.
    const EnvironmentVariable report("SUIBAN_BOARD_REPORT", reports.path().toLocal8Bit());
    DaridoFolder folder;
    ASSERT_TRUE(folder.ok());

    Club club;
    Account host{"hostbot", QStringLiteral("将棋甲"), "1d", {}};
    Account guest{"secondbot", QStringLiteral("将棋乙"), "1d", {}};
    Account carol{"carol", QStringLiteral("キャロル"), "5k", {}};
    for (Account* a : {&host, &guest, &carol}) ASSERT_TRUE(club.addMember(*a)) << a->id.toStdString();
    ASSERT_TRUE(club.start()) << club.server().output().toStdString();

    // The spectator enters the Shogi room with a lobby's session model.
    systemtest::RoomMember spectator(carol.lobbyAccount(), folder.program(), temp.path());
    // The room is chosen before entering.
    spectator.session->setRoom(lobby::Room::Shogi);
    ASSERT_TRUE(spectator.enter(club.port("darido1").toUShort(), 1));

    // The computer members think long enough for the game to be watched.
    Program first(QStringLiteral("clubbot")), second(QStringLiteral("clubbot"));
    // 500 ms a move makes the game last long enough for the spectator to join while it runs.
    first.start(club.slowBotArguments(host, 500));
    ASSERT_TRUE(waitUntil([&] { return first.output().contains("in the room") || !first.running(); }, 30000))
        << first.output().toStdString();
    second.start(club.slowBotArguments(guest, 500) << "--challenge" << host.name);
    // Waiting for "challenge sent" makes the topic available before it is looked for in the game
    // list.
    ASSERT_TRUE(waitUntil([&] { return second.output().contains("challenge sent") || !second.running(); }, 30000))
        << second.output().toStdString();
    const std::string topic = second.find(QStringLiteral("challenge sent: (\\S+)")).toStdString();
    ASSERT_FALSE(topic.empty());

    // True once any row of the spectator's game list contains the topic.
    auto listed = [&] {
        for (const std::string& row : spectator.session->gameListRows())
            if (row.find(topic) != std::string::npos) return true;
        return false;
    };
    // The list only shows the game after it is registered, so it is requested again up to 60
    // times, waiting up to a second after each, about a minute in all.
    for (int ask = 0; ask < 60 && !listed(); ++ask) {
        spectator.session->requestGameList();
        waitUntil(listed, 1000);
    }
    ASSERT_TRUE(listed()) << first.output().toStdString() << second.output().toStdString();
    spectator.session->watch(topic);

    auto closed = [](const Program& p) { return !p.find(QStringLiteral("game closed: (\\S+)")).isEmpty(); };
    ASSERT_TRUE(waitUntil([&] { return (closed(first) && closed(second)) || !first.running() || !second.running(); },
                          400000))
        << first.output().toStdString() << second.output().toStdString();

    // The spectator's board ends with every move of the game and its result.
    const std::vector<std::int32_t> words = storedWords(club.path("data/club.sqlite3"), QString::fromStdString(topic));
    ASSERT_GT(words.size(), 20u);
    std::vector<systemtest::BoardReportFile> found;
    const systemtest::BoardReportFile* watched = nullptr;
    // Polls the reports until the watching board is over and shows as many moves as were stored.
    const bool ended = waitUntil(
        [&] {
            found = systemtest::readReports(reports.path());
            // found is replaced on each poll, so the pointer into the previous vector is reset
            // before it is looked for again.
            watched = nullptr;
            for (const auto& r : found)
                if (r.value("watching") == "1") watched = &r;
            return watched && watched->value("over") == "1" &&
                   watched->number("moves") == static_cast<int>(words.size());
        },
        60000);
    // Separate checks tell a missing spectator report apart from a board that did not reach the
    // end.
    ASSERT_TRUE(watched) << found.size() << " reports";
    ASSERT_TRUE(ended) << "moves " << watched->value("moves") << " over " << watched->value("over") << " of "
                       << words.size();
    std::string expectedWords;
    // Joins with single spaces, so words 1, 2, 3 give "1 2 3", the form compared with the report's
    // words value.
    for (std::int32_t w : words) expectedWords += (expectedWords.empty() ? "" : " ") + std::to_string(w);
    EXPECT_EQ(watched->value("words"), expectedWords);

    // The final position of the stored moves, replayed from the start.
    shogi::Game game;
    shogi::GameSetup setup;
    setup.firstMover = 0;
    std::vector<shogi::RecordEntry> entries;
    for (std::int32_t w : words) {
        shogi::RecordEntry e;
        // Stored as signed numbers; MoveWord takes the same bits unsigned.
        e.move = shogi::MoveWord(static_cast<std::uint32_t>(w));
        entries.push_back(e);
    }
    // loadMoves returns how many moves it took; every stored word must load.
    ASSERT_EQ(game.loadMoves(setup, entries), static_cast<int>(words.size()));
    EXPECT_EQ(watched->value("sfen"), game.sfen());
    // One text row per rank of the 9 by 9 board.
    EXPECT_EQ(watched->rows.size(), 9u);
    // For the log only: how many moves reached the spectator one by one rather than in the game
    // text.
    std::printf("watched game %s: %zu moves, %zu of them arrived live\n", topic.c_str(), words.size(),
                watched->stamps("received").size());
}

}  // namespace
