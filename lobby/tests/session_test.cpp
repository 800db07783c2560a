// The room session without windows, and the relay between board programs and the
// server: the command tables in both directions, result booking, and a session
// on a stand-in room server with a stand-in link, driven frame by frame.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <map>

#include "lobby/boardcommands.h"
#include "lobby/hddelink.h"
#include "lobby/roomsession.h"
#include "lobby/tests/lobbyfixture.h"
#include "shared/protocol/framereader.h"
#include "shared/text/sjis.h"

namespace lobby {
namespace {

using lobbytest::FakeRoom;
using lobbytest::waitUntil;
namespace st = protocol::game_subtype;

// ----- Board to server ---------------------------------------------------------------

TEST(BoardCommands, EveryCommandBecomesOneTrafficFrame) {
    // Each case pairs a board command text with the frame expected from it. A subtype of nullopt
    // means the frame carries only the topic and no data. The value is checked only for GAMELAST
    // cases, where it holds the result flag: 0 for WIN with OK, 1 for WIN with ERR, 0 for DRAW
    // even with ERR, and 1 for an unknown word such as MAYBE.
    struct Case {
        const char* text;
        std::optional<std::uint8_t> subtype;
        std::string data;
        std::uint8_t value = 0;
    } cases[] = {
        {"MOVE\r\nBW[B]BWK[1]\r\n", st::kMove, ";BW[B]BWK[1]"},
        {"MOVE\r\n;B[DD]BL[1195]\r\n", st::kMove, ";;B[DD]BL[1195]"},  // one ";" whatever line 2 holds
        {"MOVE\r\n  B[ZA] \r\n", st::kMove, ";B[ZA]"},                 // line 2 trimmed
        {"MOVE2\r\nCL[DD]", st::kMove2, ";CL[DD]"},
        {"CHAT\r\nこんにちは\r\nthird line\r\n", st::kChat, "こんにちは"},
        {"SCORE\r\nB\r\nWIN\r\n", st::kCommand, "SCORE\r\nB\r\nWIN"},  // final CR LF trimmed
        {"TOI\r\nB\r\nMATTA\r\n?", st::kCommand, "TOI\r\nB\r\nMATTA\r\n?"},
        {"LOOK\r\n3\r\nalice\r\n", st::kCommand, "LOOK\r\n3\r\nalice"},
        {"LOOK", st::kCommand, "LOOK"},                                   // LOOK needs no second line
        {"GAMELAST\r\nWIN\r\nOK\r\n", st::kGameLast, "", 0},
        {"GAMELAST\r\nWIN\r\nERR\r\n", st::kGameLast, "", 1},
        {"GAMELAST\r\nWIN\r\nOK\r\n19\r\n", st::kGameLast, "", 0},         // the board size is ignored
        {"GAMELAST\r\nLOOSE\r\nOK", st::kGameLast, "", 0},
        {"GAMELAST\r\nDRAW\r\nERR", st::kGameLast, "", 0},
        {"GAMELAST\r\nMAYBE\r\nOK", st::kGameLast, "", 1},
        {"ONEGAISHIMASU\r\n", st::kReady, ""},
        {"ONEGAISHIMASU", st::kReady, ""},
        // Too short or unknown: the frame ends after the topic.
        {"MOVE\r\n", std::nullopt, ""},
        {"CHAT", std::nullopt, ""},
        {"GAMELAST\r\n", std::nullopt, ""},
        {"HELLO\r\nworld\r\n", std::nullopt, ""},
        {"move\r\nB[DD]\r\n", std::nullopt, ""},  // the word is compared exactly
        {"", std::nullopt, ""},
    };
    // Every case is read under the same topic, so the topic must come through unchanged even when
    // the command is rejected and no subtype is set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BoardCommand cmd = readBoardCommand("IGO7_31", c.text);
        EXPECT_EQ(cmd.traffic.topic, "IGO7_31");
        EXPECT_EQ(cmd.traffic.subtype, c.subtype);
        EXPECT_EQ(cmd.traffic.text, c.data);
        // Only GAMELAST frames give meaning to the value, so other subtypes leave it unchecked.
        if (c.subtype == st::kGameLast) {
            EXPECT_EQ(cmd.traffic.value, c.value);
        }
    }
}

// The encoded frame is a fixed-size header followed by a payload. The payload is a '\x07' byte,
// the topic, another '\x07' and the data.
TEST(BoardCommands, FrameBytesOfAMove) {
    BoardCommand cmd = readBoardCommand("IGO7_31", "MOVE\r\nBW[B]BWK[1]\r\n");
    std::string expected;
    expected += '\x07';
    expected += "IGO7_31";
    expected += '\x07';
    expected += ";BW[B]BWK[1]";
    std::string frame = protocol::encode(cmd.traffic);
    EXPECT_EQ(frame.substr(protocol::kFrameHeaderSize), expected);
    // The first byte of the whole frame is its type, which here is the game traffic type sent to
    // the server.
    EXPECT_EQ(static_cast<std::uint8_t>(frame[0]), protocol::to_server::kGameTraffic);
}

// RTGAME takes its number from the second line. A line that is no number, or no second line at
// all, gives 0.
TEST(BoardCommands, RetryReadsItsNumber) {
    EXPECT_EQ(readBoardCommand("T", "RTGAME\r\n1\r\n").retryValue, 1);
    EXPECT_EQ(readBoardCommand("T", "RTGAME\r\nx\r\n").retryValue, 0);
    EXPECT_EQ(readBoardCommand("T", "RTGAME").retryValue, 0);
}

// Lines split at CR LF and also at a bare LF. A final line break adds no empty line, but empty
// lines inside the text are kept, as with the CHAT case's empty second line. An empty text gives
// no lines at all.
TEST(BoardCommands, LinesSplitWithOrWithoutAFinalLineBreak) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitCommandLines("ERR"), V{"ERR"});
    EXPECT_EQ(splitCommandLines("ERR2\r\n"), V{"ERR2"});
    EXPECT_EQ(splitCommandLines("CHAT\r\n\r\n12:00\r\nbob\r\nhi\r\n"), (V{"CHAT", "", "12:00", "bob", "hi"}));
    EXPECT_EQ(splitCommandLines("A\nB"), (V{"A", "B"}));
    EXPECT_EQ(splitCommandLines(""), V{});
}

// The record field holds "wins,losses". With "3,2" and rating 150, WIN gives "4,2" and 151, and
// LOOSE gives "3,3" and 149. DRAW and ERR change nothing. A missing or non-numeric count is read
// as 0 before the booking.
TEST(BoardCommands, ResultBookingInTheRoomsFields) {
    struct Case {
        Room room;
        std::string before;
        int rating;
        const char* word;
        std::string after;
        int ratingAfter;
    } cases[] = {
        {Room::Go, "3,2", 150, "WIN", "4,2", 151},
        {Room::Go, "3,2", 150, "LOOSE", "3,3", 149},
        {Room::Go, "3,2", 150, "DRAW", "3,2", 150},
        {Room::Go, "3,2", 150, "ERR", "3,2", 150},
        {Room::Shogi, "0,0", 0, "WIN", "1,0", 1},
        {Room::Go, "abc", 10, "WIN", "1,0", 11},  // a count that is no number counts as 0
        {Room::Go, "7", 10, "LOOSE", "7,1", 9},   // no "," : the missing losses count as 0
        {Room::Go, "", 10, "LOOSE", "0,1", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.before);
        protocol::MemberRecord r;
        // The other room's fields start at "9,9" and 500, so a booking made in the wrong room
        // would show up in them.
        r.goRecord = r.shogiRecord = "9,9";
        r.goRating = r.shogiRating = 500;
        (c.room == Room::Go ? r.goRecord : r.shogiRecord) = c.before;
        (c.room == Room::Go ? r.goRating : r.shogiRating) = c.rating;
        bookResult(r, c.room, c.word);
        EXPECT_EQ(c.room == Room::Go ? r.goRecord : r.shogiRecord, c.after);
        EXPECT_EQ(c.room == Room::Go ? r.goRating : r.shogiRating, c.ratingAfter);
        // The other room's fields stay.
        EXPECT_EQ(c.room == Room::Go ? r.shogiRecord : r.goRecord, "9,9");
    }
}

// ----- Server to board ---------------------------------------------------------------

TEST(BoardCommands, CommandTextsForTheBoard) {
    // Colour 0 gives PL[B] and colour 1 gives PL[W]. The header follows the tag directly, with no
    // separator.
    EXPECT_EQ(startCommand(0, ";FF[4]SZ[19]"), "START\r\nPL[B];FF[4]SZ[19]\r\n");
    EXPECT_EQ(startCommand(1, ";FF[4]SZ[19]"), "START\r\nPL[W];FF[4]SZ[19]\r\n");
    EXPECT_EQ(moveCommand(";;B[DD]"), "MOVE\r\n;;B[DD]\r\n");
    // A member's chat has an empty second line, while a spectator's chat has "guest" there.
    EXPECT_EQ(chatCommand(false, "12:05", "alice", "よろしく"), "CHAT\r\n\r\n12:05\r\nalice\r\nよろしく\r\n");
    EXPECT_EQ(chatCommand(true, "12:05", "carol", "hi"), "CHAT\r\nguest\r\n12:05\r\ncarol\r\nhi\r\n");
    EXPECT_EQ(guestCommand(3, "carol", ";FF[4]"), "GUEST\r\n3\r\ncarol\r\n;FF[4]\r\n");
    EXPECT_EQ(guestResendCommand(";FF[4]"), "GUEST\r\n;FF[4]\r\n");
    EXPECT_EQ(openCommand("bob", "PL[W];FF[0]"), "OPEN\r\nbob\r\nPL[W];FF[0]");  // no final line break
    EXPECT_EQ(chatSysCommand("maintenance"), "CHATSYS\r\nmaintenance\r\n");
    // When both names are equal the tag is PL[W]; when they differ it is PL[B].
    EXPECT_EQ(ownColourTag("bob", "bob"), "PL[W]");
    EXPECT_EQ(ownColourTag("bob", "alice"), "PL[B]");
}

// ----- The game registry --------------------------------------------------------------

TEST(GameRegistry, ClosedGamesAreReleasedFromTheEndOnePerTick) {
    // get creates an entry when the topic has none. find ignores closed entries, so it returns
    // null once a topic is closed, even before that entry is released.
    GameRegistry r;
    r.get("A");
    r.get("B");
    EXPECT_EQ(&r.get("A"), r.find("A"));
    r.close("A");
    EXPECT_EQ(r.find("A"), nullptr);
    // releaseOne looks only at the last entry. A is closed but sits before the open B, so nothing
    // is released yet.
    EXPECT_FALSE(r.releaseOne()) << "the last entry (B) is open";
    r.close("B");
    EXPECT_TRUE(r.releaseOne());
    // Once B is closed, each call releases one closed entry from the end: first B, then A.
    EXPECT_TRUE(r.releaseOne());
    EXPECT_EQ(r.size(), 0u);
    // A topic closed and asked for again is a new game.
    Game& a = r.get("A");
    a.opponent = 5;
    r.close("A");
    // get on a closed topic yields a fresh entry whose opponent is back at -1, even though the old
    // entry has not been released.
    EXPECT_EQ(r.get("A").opponent, -1);
}

// ----- A session on a stand-in server and link -----------------------------------------

class FakeLink : public BoardLink {
public:
    // Every launch attempt is recorded, including a failed one. Only a successful launch marks the
    // topic as running.
    bool launch(const std::string& program, const std::string& topic) override {
        launched.push_back({program, topic});
        if (failLaunch) return false;
        running[topic] = true;
        return true;
    }
    // Payloads for topics that are not running are dropped, as if their board were gone. The rest
    // are stored after sjis::toUtf8 so tests can compare readable text.
    void send(const std::string& topic, const std::string& payload) override {
        if (!running.count(topic)) return;
        sent.push_back({topic, sjis::toUtf8(payload)});
    }
    // Both close calls only record the request; neither marks any topic as stopped.
    void closeTopic(const std::string& topic) override { closeRequests.push_back(topic); }
    void closeAll() override { closedAll = true; }

    // What the board program of `topic` received, in order.
    std::vector<std::string> to(const std::string& topic) const {
        // Collects the texts in the order they were sent, skipping those for other topics.
        std::vector<std::string> out;
        for (const auto& [t, text] : sent)
            if (t == topic) out.push_back(text);
        return out;
    }
    // Converts the test's UTF-8 text with sjis::fromUtf8 and hands it to onRecv, as the board
    // program's own bytes would arrive.
    void boardSends(const std::string& topic, const std::string& utf8) { onRecv(topic, sjis::fromUtf8(utf8)); }
    // With 0 the topic stops running before the session hears of it, so later sends to that topic
    // are dropped. Any other value, such as -1, leaves the topic running and only passes the value
    // on through onDisconnect.
    void boardCloses(const std::string& topic, int noo = 0) {
        if (noo == 0) running.erase(topic);
        onDisconnect(topic, noo);
    }

    std::vector<std::pair<std::string, std::string>> launched;
    std::vector<std::pair<std::string, std::string>> sent;
    std::vector<std::string> closeRequests;
    // Holds only true values; the key's presence alone marks a running topic.
    std::map<std::string, bool> running;
    bool failLaunch = false;
    bool closedAll = false;
};

using Received = lobbytest::ReceivedFrame;

class Session : public ::testing::Test {
protected:
    // Each test starts with a name cache file in its own temporary folder, a session on the fake
    // link, the Go room, a board program path and a login. No connection is made until enter().
    void SetUp() override {
        names_ = std::make_unique<NameCache>(std::filesystem::path(temp_.path().toStdString()) / "gotemp.ini");
        session_ = std::make_unique<RoomSession>(*names_, Watchdog::TimeSource{});
        session_->setLink(&link_);
        session_->setRoom(Room::Go);
        session_->setBoardProgram("/opt/board/TokiGo");
        session_->setLogin({"dave", "secret", "4"});
    }

    // Connects, waits for one more connection whose received bytes begin with "777", then sends a
    // member list with member 9 and the own record 4. The own record's Go "3,2" with rating 150
    // and shogi "1,1" with rating 40 are the starting points of every booking these tests check.
    void enter(Room room = Room::Go) {
        session_->setRoom(room);
        // Counting the connections first lets a reconnecting test wait for exactly one new
        // connection.
        const int before = room_.connections();
        session_->connectTo(QStringLiteral("127.0.0.1"), QString::number(room_.port()));
        ASSERT_TRUE(waitUntil([&] { return room_.connections() == before + 1 && room_.received().startsWith("777"); }));
        protocol::MemberRecord own = lobbytest::memberRecord(4, "dave", 150);
        own.goRecord = "3,2";
        own.shogiRecord = "1,1";
        own.shogiRating = 40;
        room_.send(protocol::encode(
            protocol::MemberList{{lobbytest::memberRecord(9, "erin", 120), own}, 4}));
        ASSERT_TRUE(waitUntil([&] { return session_->members().size() == 2; }));
        // Status 7 is the last frame the session sends after taking in the member list, so tests
        // use it as the point where the session stands in the room.
        ASSERT_TRUE(waitForStatus(7));
    }

    // Waits until the last frame the server received announces `status`.
    bool waitForStatus(int status) {
        // Only the last frame counts, so an earlier status frame cannot satisfy a later wait.
        return waitUntil([&] {
            auto f = frames();
            return !f.empty() && f.back().type == protocol::to_server::kOwnStatus &&
                   f.back().payload == std::to_string(status);
        });
    }

    // Frames the server received on the latest connection, after "777".
    std::vector<Received> frames() { return room_.frames(); }
    std::size_t frameCount() { return frames().size(); }
    // The wait uses at least n frames, so later frames do not stall it. Tests that need an exact
    // count check the size afterwards.
    bool waitForFrames(std::size_t n) {
        return waitUntil([&] { return frameCount() >= n; });
    }

    // A game that the server starts for this member against erin (9).
    void startGame(const std::string& topic, std::int32_t colour = 0) {
        protocol::GameStart start;
        start.topic = topic;
        start.header = ";FF[4]PB[dave]PW[erin]SZ[19]";
        start.colour = colour;
        // Member 9 is the opponent and member 4 is the own member. With colour 0, the start
        // command carries PL[B].
        start.players = {9, 4};
        // Counting the sent payloads first means the wait ends only on the start command for this
        // game.
        std::size_t before = link_.sent.size();
        room_.send(protocol::encode(start));
        ASSERT_TRUE(waitUntil([&] { return link_.sent.size() > before; }));
        ASSERT_TRUE(waitForStatus(9));
    }

    // Members are destroyed in reverse order, so session_ goes first, before link_ and room_ which
    // it uses, and temp_ goes last, after the name cache has closed its file.
    QTemporaryDir temp_;
    std::unique_ptr<NameCache> names_;
    FakeRoom room_;
    FakeLink link_;
    std::unique_ptr<RoomSession> session_;
};

// Colour 1 turns into PL[W] in front of the header. The room window is hidden once, and the entry
// is a player's: opponent 9, with the white name taken from the member list.
TEST_F(Session, GameStartLaunchesTheBoardAndSendsStartWithTheColour) {
    enter();
    QSignalSpy hide(session_.get(), &RoomSession::hideRoomWindow);
    startGame("IGO9_41", 1);
    ASSERT_EQ(link_.launched.size(), 1u);
    EXPECT_EQ(link_.launched[0].first, "/opt/board/TokiGo");
    EXPECT_EQ(link_.launched[0].second, "IGO9_41");
    EXPECT_EQ(link_.to("IGO9_41"), std::vector<std::string>{"START\r\nPL[W];FF[4]PB[dave]PW[erin]SZ[19]\r\n"});
    EXPECT_EQ(hide.count(), 1);
    Game* g = session_->games().find("IGO9_41");
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->spectator);
    EXPECT_EQ(g->opponent, 9);
    EXPECT_EQ(g->whiteName, "erin");
}

// ONEGAISHIMASU becomes a ready frame. The MOVE's second line gets one more ";" in front of it.
TEST_F(Session, BoardCommandsBecomeFramesForTheirTopic) {
    enter();
    startGame("IGO9_41");
    std::size_t n = frameCount();
    link_.boardSends("IGO9_41", "ONEGAISHIMASU\r\n");
    link_.boardSends("IGO9_41", "MOVE\r\n;B[PD]BL[1200]\r\n");
    ASSERT_TRUE(waitForFrames(n + 2));
    auto f = frames();
    protocol::GameTraffic t;
    ASSERT_TRUE(protocol::decode({f[n].type, f[n].payload}, t).ok());
    EXPECT_EQ(t.subtype, st::kReady);
    ASSERT_TRUE(protocol::decode({f[n + 1].type, f[n + 1].payload}, t).ok());
    EXPECT_EQ(t.topic, "IGO9_41");
    EXPECT_EQ(t.subtype, st::kMove);
    EXPECT_EQ(t.text, ";;B[PD]BL[1200]");
    // The commands sent to the board are logged, line by line.
    ASSERT_FALSE(session_->commandLog().empty());
    // The first logged line is START, the first line of the start command, which shows that the
    // log holds lines rather than whole commands.
    EXPECT_EQ(session_->commandLog().front(), "START");
}

// One booking case: the command the board sends, the record and rating expected in the own record
// frame, and the value of the GAMELAST traffic frame.
struct GameLastCase {
    Room room;
    const char* command;
    std::string record;
    int rating;
    std::uint8_t value;
};

class SessionGameLast : public Session, public ::testing::WithParamInterface<GameLastCase> {};

// From the starting record Go "3,2" with rating 150, WIN books "4,2" with 151 and LOOSE books
// "3,3" with 149. WIN with ERR still books the win but carries value 1. In the shogi room, "1,1"
// with 40 becomes "2,1" with 41.
TEST_P(SessionGameLast, BooksTheOwnRecordBeforeTheResultFrame) {
    const GameLastCase& c = GetParam();
    enter(c.room);
    startGame("IGO9_41");
    std::size_t n = frameCount();
    link_.boardSends("IGO9_41", c.command);
    ASSERT_TRUE(waitForFrames(n + 2));
    auto f = frames();
    // The own record frame must come before the GAMELAST traffic frame.
    ASSERT_EQ(f[n].type, protocol::to_server::kOwnRecord);
    protocol::OwnRecord own;
    ASSERT_TRUE(protocol::decode({f[n].type, f[n].payload}, own).ok());
    EXPECT_EQ(c.room == Room::Go ? own.record.goRecord : own.record.shogiRecord, c.record);
    EXPECT_EQ(c.room == Room::Go ? own.record.goRating : own.record.shogiRating, c.rating);
    protocol::GameTraffic t;
    ASSERT_TRUE(protocol::decode({f[n + 1].type, f[n + 1].payload}, t).ok());
    EXPECT_EQ(t.subtype, st::kGameLast);
    EXPECT_EQ(t.value, c.value);
    // After GAMELAST the game keeps its entry, but the opponent is cleared to -1.
    EXPECT_EQ(session_->games().find("IGO9_41")->opponent, -1);
}

INSTANTIATE_TEST_SUITE_P(Results, SessionGameLast,
                         ::testing::Values(GameLastCase{Room::Go, "GAMELAST\r\nWIN\r\nOK\r\n", "4,2", 151, 0},
                                           GameLastCase{Room::Go, "GAMELAST\r\nLOOSE\r\nOK\r\n", "3,3", 149, 0},
                                           GameLastCase{Room::Go, "GAMELAST\r\nWIN\r\nERR\r\n", "4,2", 151, 1},
                                           GameLastCase{Room::Shogi, "GAMELAST\r\nWIN\r\nOK\r\n", "2,1", 41, 0}));

// The entry is made with get and no game start, so it keeps a spectator's defaults. Its GAMELAST
// is relayed but books nothing, and the Go record stays at "3,2".
TEST_F(Session, AWatchersBoardNeverBooksAResult) {
    enter();
    // A game this member watches: the entry stays a spectator's.
    Game& g = session_->games().get("IGO12_9");
    // The launch goes straight to the fake link so the topic counts as running, and boardStarted
    // is set by hand, as a watched game's board would be.
    link_.launch("/opt/board/TokiGo", "IGO12_9");
    g.boardStarted = true;
    std::size_t n = frameCount();
    link_.boardSends("IGO12_9", "GAMELAST\r\nLOOSE\r\nOK\r\n");
    ASSERT_TRUE(waitForFrames(n + 1));
    auto f = frames();
    // An exact count catches an own record frame slipped in beside the traffic.
    ASSERT_EQ(f.size(), n + 1) << "no record frame for a watched game";
    EXPECT_EQ(f[n].type, protocol::to_server::kGameTraffic);
    EXPECT_EQ(session_->ownRecord().goRecord, "3,2");
}

TEST_F(Session, AfterTheServerClosedTheGameTheBoardIsNotRelayed) {
    enter();
    startGame("IGO9_41");
    room_.send(protocol::encode(protocol::GameOver{"IGO9_41"}));
    // The server's game over reaches the board as ENDIGOGAME.
    ASSERT_TRUE(waitUntil([&] { return link_.to("IGO9_41").back() == "ENDIGOGAME\r\n"; }));
    std::size_t n = frameCount();
    link_.boardSends("IGO9_41", "MOVE\r\n;B[DD]\r\n");
    // The board closes after the end: no subtype 15 either; only status 7 goes out.
    link_.boardCloses("IGO9_41");
    // The MOVE sent after the end produces no frame, so the one new frame must be the status frame
    // from the board closing.
    ASSERT_TRUE(waitForFrames(n + 1));
    auto f = frames();
    ASSERT_EQ(f.size(), n + 1);
    EXPECT_EQ(f[n].type, protocol::to_server::kOwnStatus);
}

// A board closing mid-game sends a status frame and then a board-closed traffic frame, and shows
// the room window once. The entry is closed at once, so find returns null, but it still counts in
// size until a tick releases it.
TEST_F(Session, ABoardClosingDuringTheGameTellsTheServer) {
    enter();
    startGame("IGO9_41");
    QSignalSpy shown(session_.get(), &RoomSession::showRoomWindow);
    std::size_t n = frameCount();
    link_.boardCloses("IGO9_41");
    ASSERT_TRUE(waitForFrames(n + 2));
    auto f = frames();
    EXPECT_EQ(f[n].type, protocol::to_server::kOwnStatus);
    protocol::GameTraffic t;
    ASSERT_TRUE(protocol::decode({f[n + 1].type, f[n + 1].payload}, t).ok());
    EXPECT_EQ(t.subtype, st::kBoardClosed);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(session_->games().find("IGO9_41"), nullptr);
    // The closed entry is released by the timer.
    session_->tick();
    EXPECT_EQ(session_->games().size(), 0u);
}

TEST_F(Session, ABoardFoundGoneOnSendClosesItsGameOnceItsEndIsReported) {
    enter();
    startGame("IGO9_41");
    QSignalSpy shown(session_.get(), &RoomSession::showRoomWindow);
    // A non-zero value neither shows the room window nor closes the entry. Only the later call
    // with 0 does both.
    link_.boardCloses("IGO9_41", -1);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_NE(session_->games().find("IGO9_41"), nullptr);
    link_.boardCloses("IGO9_41", 0);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(session_->games().find("IGO9_41"), nullptr);
}

// A move and a command from the server reach the board, and so do two chats: one from member 9,
// named from the member list, and one from a spectator numbered 77, who is absent from the list
// and so is shown by that number. got[0] is the start command, which is why the wait is for five
// texts.
TEST_F(Session, GameFramesReachTheBoardAsCommands) {
    enter();
    startGame("IGO9_41");
    room_.send(protocol::encode(protocol::GameMove{"IGO9_41", ";;W[DD]"}));
    room_.send(protocol::encode(protocol::GameCommand{"IGO9_41", "STARTGAME"}));
    protocol::GameChat chat;
    chat.topic = "IGO9_41";
    chat.sender = 9;
    // The time's fraction .5 comes out as "12:00" in the chat command.
    chat.time = 45000.5;  // noon
    chat.text = "よろしく";
    room_.send(protocol::encode(chat));
    chat.fromSpectator = true;
    chat.sender = 77;  // not in the room: named by the number
    room_.send(protocol::encode(chat));
    room_.send(protocol::encode(protocol::GameMove{"UNKNOWN", ";;W[DD]"}));
    ASSERT_TRUE(waitUntil([&] { return link_.to("IGO9_41").size() == 5; }));
    auto got = link_.to("IGO9_41");
    EXPECT_EQ(got[1], "MOVE\r\n;;W[DD]\r\n");
    // A game command goes to the board verbatim, without an added line break.
    EXPECT_EQ(got[2], "STARTGAME");
    EXPECT_EQ(got[3], "CHAT\r\n\r\n12:00\r\nerin\r\nよろしく\r\n");
    EXPECT_EQ(got[4], "CHAT\r\nguest\r\n12:00\r\n77\r\nよろしく\r\n");
    // A move for a topic with no entry creates none.
    EXPECT_TRUE(session_->games().find("UNKNOWN") == nullptr);
}

// A resent record reaches a player's board as OPEN, with the own name and the own colour tag in
// front of the record. A watched board gets GUEST with the record alone.
TEST_F(Session, ResentGameOpensForAPlayerAndGuestsForAWatcher) {
    enter();
    startGame("IGO9_41");  // dave is Black
    Game& watched = session_->games().get("IGO12_9");
    link_.launch("/opt/board/TokiGo", "IGO12_9");
    watched.boardStarted = true;
    room_.send(protocol::encode(protocol::GameRecord{"IGO9_41", ";FF[4]PB[dave]PW[erin];B[PD]"}));
    room_.send(protocol::encode(protocol::GameRecord{"IGO12_9", ";FF[4];B[PD]"}));
    ASSERT_TRUE(waitUntil([&] { return link_.to("IGO12_9").size() == 1 && link_.to("IGO9_41").size() == 2; }));
    EXPECT_EQ(link_.to("IGO9_41")[1], "OPEN\r\ndave\r\nPL[B];FF[4]PB[dave]PW[erin];B[PD]");
    EXPECT_EQ(link_.to("IGO12_9")[0], "GUEST\r\n;FF[4];B[PD]\r\n");
}

// An announcement goes as CHATSYS to every board that has been started, whether it belongs to a
// player or a watcher, and adds nothing to the command log.
TEST_F(Session, AnnouncementsReachEveryBoardAndAreNotLogged) {
    enter();
    startGame("IGO9_41");
    Game& watched = session_->games().get("IGO12_9");
    link_.launch("/opt/board/TokiGo", "IGO12_9");
    watched.boardStarted = true;
    std::size_t logged = session_->commandLog().size();
    room_.send(protocol::encode(protocol::Announcement{"まもなく終了します"}));
    ASSERT_TRUE(waitUntil([&] { return link_.to("IGO12_9").size() == 1; }));
    EXPECT_EQ(link_.to("IGO12_9")[0], "CHATSYS\r\nまもなく終了します\r\n");
    EXPECT_EQ(link_.to("IGO9_41").back(), "CHATSYS\r\nまもなく終了します\r\n");
    EXPECT_EQ(session_->commandLog().size(), logged);
}

// When member 9 leaves, the running game's board gets "ERR". The entry that has this opponent but
// no board is closed.
TEST_F(Session, TheOpponentLeavingMakesTheBoardWait) {
    enter();
    startGame("IGO9_41");
    Game& negotiation = session_->games().get("IGO9_42");
    negotiation.opponent = 9;  // no board yet: the negotiation ends
    room_.send(protocol::encode(protocol::MemberLeft{9}));
    ASSERT_TRUE(waitUntil([&] { return link_.to("IGO9_41").back() == "ERR"; }));
    EXPECT_EQ(session_->games().find("IGO9_42"), nullptr);
}

// Losing the connection sends "ERR2" to every board and emits connectionClosed with false. After
// reconnecting, each running game is reported to the server with a RECONNECT command for its
// topic.
TEST_F(Session, ALostConnectionTellsEveryBoardAndReentryResumesTheGames) {
    enter();
    startGame("IGO9_41");
    QSignalSpy closed(session_.get(), &RoomSession::connectionClosed);
    // abort drops the socket from the server side without an orderly close.
    room_.client()->abort();
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(link_.to("IGO9_41").back(), "ERR2\r\n");
    EXPECT_FALSE(closed.front().front().toBool());

    session_->connectTo(QStringLiteral("127.0.0.1"), QString::number(room_.port()));
    ASSERT_TRUE(waitUntil([&] { return room_.connections() == 2 && room_.received().startsWith("777"); }));
    // A member list holding only the own record is enough for the session to resume its games.
    room_.send(protocol::encode(protocol::MemberList{{lobbytest::memberRecord(4, "dave", 150)}, 4}));
    ASSERT_TRUE(waitUntil([&] {
        for (const Received& r : frames())
            if (r.type == protocol::to_server::kGameTraffic) return true;
        return false;
    }));
    EXPECT_TRUE(session_->gamesInProgress());
    // Every traffic frame is checked, so a frame for another topic or subtype would fail the test.
    for (const Received& r : frames()) {
        if (r.type != protocol::to_server::kGameTraffic) continue;
        protocol::GameTraffic t;
        ASSERT_TRUE(protocol::decode({r.type, r.payload}, t).ok());
        EXPECT_EQ(t.topic, "IGO9_41");
        EXPECT_EQ(t.subtype, st::kCommand);
        EXPECT_EQ(t.text, "RECONNECT");
    }
}

// For RTGAME with 0, the header goes to the server with RE[1] appended. The board is reopened with
// OPEN, the own name, PL[B] and that new header.
TEST_F(Session, RetryGameSendsTheHeaderWithTheNewReplayValueAndReopensTheBoard) {
    enter(Room::Shogi);
    protocol::GameStart start;
    start.topic = "IGO9_41";
    start.header = ";FF[0]PB[dave]PW[erin]HA[平手]";
    start.players = {9, 4};
    room_.send(protocol::encode(start));
    ASSERT_TRUE(waitUntil([&] { return link_.to("IGO9_41").size() == 1; }));
    ASSERT_TRUE(waitForStatus(9));
    std::size_t n = frameCount();
    link_.boardSends("IGO9_41", "RTGAME\r\n0\r\n");
    ASSERT_TRUE(waitForFrames(n + 1));
    protocol::GameTraffic t;
    auto f = frames();
    ASSERT_TRUE(protocol::decode({f[n].type, f[n].payload}, t).ok());
    EXPECT_EQ(t.subtype, st::kRetryGame);
    EXPECT_EQ(t.text, ";FF[0]PB[dave]PW[erin]HA[平手]RE[1]");
    EXPECT_EQ(link_.to("IGO9_41").back(), "OPEN\r\ndave\r\nPL[B];FF[0]PB[dave]PW[erin]HA[平手]RE[1]");
}

}  // namespace
}  // namespace lobby

namespace lobby {
namespace {

// The session on the real link with a real board process: a game started by the
// server launches the board, the start command reaches it, what the board sends
// becomes a frame, and the board's end tells the server.
TEST_F(Session, AGameTravelsTheRealLinkToABoardProcess) {
    // A real board process is used here, so the waits below allow 20 seconds for it to start and
    // answer.
    HddeBoardLink real;
    session_->setLink(&real);
    // The board program path is set by the build for this test.
    session_->setBoardProgram(SUIBAN_LINK_TEST_BOARD);
    enter();
    protocol::GameStart start;
    start.topic = "IGO9_41";
    start.header = ";FF[4]PB[dave]PW[erin]";
    start.players = {9, 4};
    room_.send(protocol::encode(start));
    // The test board answers every command it does not know with "GOT": the
    // start command comes back as a frame for the topic.
    auto trafficFrames = [&] {
        std::vector<protocol::GameTraffic> out;
        for (const Received& r : frames()) {
            protocol::GameTraffic t;
            if (r.type == protocol::to_server::kGameTraffic && protocol::decode({r.type, r.payload}, t)) out.push_back(t);
        }
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return trafficFrames().size() >= 2; }, 20000));
    // Whatever the test board sent, every frame must be for this game's topic.
    for (const protocol::GameTraffic& t : trafficFrames()) EXPECT_EQ(t.topic, "IGO9_41");
    // The board ends: the server hears of it once.
    room_.send(protocol::encode(protocol::GameCommand{"IGO9_41", "EXIT"}));
    ASSERT_TRUE(waitUntil([&] {
        for (const protocol::GameTraffic& t : trafficFrames())
            if (t.subtype == protocol::game_subtype::kBoardClosed) return true;
        return false;
    }, 20000));
    // The closed entry is out of find's reach once the board's end has been reported.
    EXPECT_EQ(session_->games().find("IGO9_41"), nullptr);
    // real is a local and is destroyed at the end of the test, while session_ lives on until the
    // fixture goes, so the link pointer must be cleared first.
    session_->setLink(nullptr);
}

}  // namespace
}  // namespace lobby
