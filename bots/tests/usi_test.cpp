// The USI reader, the client over a real child process (a stand-in engine that
// fails on demand), the Shogi engine's conversation, and the translation
// between the board's move words and USI moves in both orientations.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include "bots/shogiengine.h"
#include "bots/tests/engine_test_support.h"
#include "bots/usi.h"

namespace bots {
namespace {

using Replies = enginetest::Replies<UsiClient, UsiReply>;
using enginetest::logLines;
using enginetest::waitUntil;

const QString kFake = QStringLiteral(SUIBAN_FAKE_USI);

constexpr const char* kEvenSfen = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";

// A game set up as an online board sets it up: the first mover from the
// handicap, the seat at the bottom and the game number.
shogi::Game onlineGame(int handicap, bool flip, int gameNumber = 0) {
    shogi::Game g;
    shogi::GameSetup s;
    s.handicap = handicap;
    s.flip = flip;
    s.gameNumber = gameNumber;
    // The first mover is three bits XORed together. Handicap 5, not flipped, game 0 gives 1^0^0 =
    // 1; an even game, not flipped, game 1 gives 0^0^1 = 1; handicap 1, flipped, game 0 gives
    // 1^1^0 = 0.
    s.firstMover = (handicap == 0 ? 0 : 1) ^ (flip ? 1 : 0) ^ (gameNumber & 1);
    g.newGame(s);
    return g;
}

// Plays USI moves on the game; false at the first one that is refused.
bool playUsi(shogi::Game& g, const std::vector<std::string>& moves) {
    // It stops at the first text that moveFromUsi rejects or that makeMove does not report as
    // kMade. The moves before it stay played.
    for (const std::string& text : moves) {
        const auto m = moveFromUsi(g, text);
        if (!m || g.makeMove(*m).status != shogi::MoveStatus::kMade) {
            ADD_FAILURE() << "refused: " << text;
            return false;
        }
    }
    return true;
}

// --- Reader ---------------------------------------------------------------------------------

TEST(UsiLineReader, SplitsLinesAcrossChunks) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // Each case gets a fresh reader and is fed chunk by chunk. Only complete lines come out,
    // trimmed, with carriage returns and other control characters gone and tabs read as blanks.
    const std::vector<Case> cases = {
        {"one line", {"usiok\n"}, {"usiok"}},
        {"split anywhere", {"best", "move 7g", "7f\nread", "yok\n"}, {"bestmove 7g7f", "readyok"}},
        {"CR LF, tabs and blanks", {"  bestmove\t7g7f \r\n"}, {"bestmove 7g7f"}},
        {"empty lines stay", {"\n\nusiok\n"}, {"", "", "usiok"}},
        {"an unfinished line waits", {"usio"}, {}},
        {"control characters go", {"us\x01iok\n"}, {"usiok"}},
    };
    for (const Case& c : cases) {
        UsiLineReader reader;
        std::vector<std::string> got;
        for (const std::string& chunk : c.chunks)
            for (std::string& l : reader.feed(chunk)) got.push_back(std::move(l));
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_FALSE(reader.garbled()) << c.name;
    }
    // One character past kMaxLine garbles the reader for good. After that, even complete lines fed
    // later give nothing.
    UsiLineReader endless;
    endless.feed(std::string(UsiLineReader::kMaxLine + 1, 'x'));
    EXPECT_TRUE(endless.garbled());
    EXPECT_TRUE(endless.feed("\nusiok\n").empty());
}

TEST(UsiBestMove, ReadsTheAnswer) {
    using Kind = ShogiEngineMove::Kind;
    struct Case {
        const char* line;
        Kind kind;
        const char* move;
    };
    // A ponder part after the move is ignored, and drops pass through as written. A bestmove
    // without a move, or a line that starts with another word, reads as Failed with an empty move.
    const std::vector<Case> cases = {
        {"bestmove 7g7f", Kind::Play, "7g7f"},
        {"bestmove 8h2b+ ponder 3a2b", Kind::Play, "8h2b+"},
        {"bestmove P*5e", Kind::Play, "P*5e"},
        {"bestmove resign", Kind::Resign, ""},
        {"bestmove win", Kind::Win, ""},
        {"bestmove", Kind::Failed, ""},
        {"info pv 7g7f", Kind::Failed, ""},
    };
    for (const Case& c : cases) {
        const ShogiEngineMove m = parseBestMove(c.line);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        EXPECT_EQ(m.move, c.move) << c.line;
    }
}

// --- Moves and positions ---------------------------------------------------------------------

// Both seats, both orientations: a USI move becomes a word of the board and
// comes back as the same text; the engine's position lists them from the
// handicap's start.
TEST(UsiMoves, TravelBothWaysInEveryOrientation) {
    struct Case {
        const char* name;
        int handicap;
        bool flip;
        int gameNumber;
        const char* start;
        std::vector<std::string> moves;
    };
    // In each case the start SFEN's side letter follows the first mover that onlineGame sets.
    const std::vector<Case> cases = {
        {"even, first seat below", 0, false, 0, kEvenSfen, {"7g7f", "3c3d", "8h2b+", "3a2b", "B*4e"}},
        {"even, second seat below", 0, true, 0, kEvenSfen, {"7g7f", "3c3d", "8h2b+", "3a2b", "B*4e"}},
        {"even, second game: the second seat begins", 0, false, 1,
         "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1", {"3c3d", "7g7f", "2b8h+", "7i8h", "B*5e"}},
        {"lance handicap, the giver below", 1, true, 0,
         "lnsgkgsn1/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1", {"4a3b", "7g7f", "1c1d"}},
        {"two pieces, the receiver below", 5, false, 0,
         "lnsgkgsnl/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1", {"6a5b", "7g7f"}},
    };
    for (const Case& c : cases) {
        // The moves are given in USI for both orientations. enginePositionOf must give back the
        // same texts and the handicap's start position.
        shogi::Game g = onlineGame(c.handicap, c.flip, c.gameNumber);
        const std::vector<std::string>& moves = c.moves;
        ASSERT_TRUE(playUsi(g, moves)) << c.name;
        const ShogiEnginePosition pos = enginePositionOf(g);
        EXPECT_EQ(pos.startSfen, c.start) << c.name;
        EXPECT_EQ(pos.moves, moves) << c.name;
        std::string expected = std::string("position sfen ") + c.start + " moves";
        for (const std::string& m : moves) expected += " " + m;
        EXPECT_EQ(pos.command(), expected) << c.name;
    }
    // With no moves played, the command ends at the SFEN, with no " moves" word.
    EXPECT_EQ(enginePositionOf(onlineGame(0, false)).command(), std::string("position sfen ") + kEvenSfen);
}

TEST(UsiMoves, TheSecondSeatBelowSeesTheBoardTurned) {
    shogi::Game g = onlineGame(0, true);
    // The first seat's pawn 7g stands, seen from the second seat below, in
    // column 6 (from the left) of row 2 (from the top).
    const auto m = moveFromUsi(g, "7g7f");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->from(), (shogi::Square{6, 2}));
    EXPECT_EQ(m->to(), (shogi::Square{6, 3}));
    // With the board turned, the first seat's move carries side 1 and the second seat's reply
    // carries side 0.
    EXPECT_EQ(m->side(), 1);
    g.makeMove(*m);
    const auto reply = moveFromUsi(g, "3c3d");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->from(), (shogi::Square{2, 6}));
    EXPECT_EQ(reply->side(), 0);
}

TEST(UsiMoves, WhatIsNoMoveHereIsRefused) {
    shogi::Game g = onlineGame(0, false);
    ASSERT_TRUE(playUsi(g, {"7g7f", "3c3d"}));
    // These include malformed texts, squares off the board, moves no piece can make, drops of
    // pieces not in hand, and a rook move blocked by its own pieces.
    for (const char* bad : {"", "7g7", "7g7f7", "0g7f", "7j7f", "7g7f=", "3d3e", "7f7d", "5i5g", "7f7e+",
                            "X*5e", "P*5e", "p*5e", "*P5e", "pass", "2h2b"})
        EXPECT_FALSE(moveFromUsi(g, bad)) << bad;
    EXPECT_TRUE(moveFromUsi(g, "8h2b+"));
    // A bishop entering the far camp is accepted both with and without the promotion mark.
    EXPECT_TRUE(moveFromUsi(g, "8h2b"));
}

TEST(UsiMoves, TheKingLeftInCheckIsTaken) {
    shogi::Game g = onlineGame(0, false);
    // At the start no king can be captured, so kingCapture gives nothing.
    EXPECT_FALSE(kingCapture(g));
    // The first seat walks its king onto the bishop's diagonal.
    ASSERT_TRUE(playUsi(g, {"7g7f", "3c3d", "5i6h", "8c8d"}));
    const auto into = moveFromUsi(g, "6h7g");
    ASSERT_TRUE(into);
    ASSERT_EQ(g.makeMove(*into).status, shogi::MoveStatus::kMade);
    const auto capture = kingCapture(g);
    ASSERT_TRUE(capture);
    // kingCapture finds the bishop taking the king, and playing it ends with kKingCaptured rather
    // than kMade.
    EXPECT_EQ(usiMove(*capture, false), "2b7g");
    EXPECT_EQ(g.makeMove(*capture).status, shogi::MoveStatus::kKingCaptured);
}

TEST(UsiMoves, ASafeMoveLeavesTheKingOutOfCheck) {
    shogi::Game g = onlineGame(0, false);
    auto first = safeMove(g);
    ASSERT_TRUE(first);
    EXPECT_EQ(g.makeMove(*first).status, shogi::MoveStatus::kMade);
    // The second seat's bishop checks the first seat's king.
    shogi::Game h = onlineGame(0, false);
    ASSERT_TRUE(playUsi(h, {"7g7f", "3c3d", "5i6h", "2b7g"}));
    // The bishop's move has put the first seat's king in check. safeMove must find a move after
    // which givesCheck(1) is false.
    ASSERT_TRUE(h.position().givesCheck(1));
    const auto out = safeMove(h);
    ASSERT_TRUE(out);
    ASSERT_EQ(h.makeMove(*out).status, shogi::MoveStatus::kMade);
    EXPECT_FALSE(h.position().givesCheck(1)) << usiMove(*out, false);
}

// --- Client ---------------------------------------------------------------------------------


TEST(UsiClient, AnswersRequestsInOrderPassingOverReports) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    UsiClient client;
    Replies r;
    // The fake engine answers its searches with the listed moves, in order, and logs every line it
    // receives.
    client.start(kFake, {"--moves", "7g7f,8c8d", "--log", log});
    client.request("usi", "usiok", r.collect());
    // The log below shows that quit never reached the engine.
    client.send("setoption name Depth value 3\nquit");  // one line only
    client.request("isready", "readyok", r.collect());
    client.send("position startpos");
    client.request("go byoyomi 100", "bestmove", r.collect());
    client.request("go byoyomi 100", "bestmove", r.collect());
    // Four answers arrive even though the engine also writes lines that answer nothing. Each
    // answer reaches the request it belongs to.
    ASSERT_TRUE(waitUntil([&] { return r.got.size() == 4; }));
    EXPECT_EQ(r.got[0].line, "usiok");
    EXPECT_EQ(r.got[1].line, "readyok");
    EXPECT_EQ(r.got[2].line, "bestmove 7g7f");
    EXPECT_EQ(r.got[3].line, "bestmove 8c8d");
    EXPECT_FALSE(client.failed());
    // firstAnswerAt is set by the first matched answer.
    EXPECT_TRUE(client.firstAnswerAt().has_value());
    EXPECT_EQ(logLines(log), (QStringList{"usi", "setoption name Depth value 3", "isready", "position startpos",
                                          "go byoyomi 100", "go byoyomi 100"}));
}

// Every way an engine can stop serving: each waiting request gets the failure,
// the failure is reported once, and later requests fail at once.
TEST(UsiClient, FailuresEndTheConversation) {
    // Each row names a program, its arguments and the failure expected. The two missing programs
    // fail at start, and the others fail when they first see a go.
    enginetest::expectFailuresEndTheConversation<UsiClient, UsiReply>(
        {
            {"missing program", QStringLiteral("/nonexistent/fairy-stockfish"), {}, EngineFailure::Missing},
            {"missing on PATH", QStringLiteral("no-such-engine-here"), {}, EngineFailure::Missing},
            {"crash", kFake, {"--crash-on", "go"}, EngineFailure::Crashed},
            {"quiet end", kFake, {"--exit-on", "go"}, EngineFailure::Ended},
            {"endless line", kFake, {"--garble-on", "go"}, EngineFailure::Garbled},
        },
        [](UsiClient& client, int n, UsiClient::Callback done) {
            // Requests 1 and 2 are searches, and any other number asks isready.
            if (n == 1 || n == 2) client.request("go byoyomi 100", "bestmove", std::move(done));
            else client.request("isready", "readyok", std::move(done));
        });
}

// A search that runs over its time is told to stop; one that does not answer
// even then has failed. Both count on the replaceable clock.
TEST(UsiClient, ALongSearchIsStoppedAndASilentOneTimesOut) {
    for (bool answersStop : {true, false}) {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        UsiClient client;
        // The client reads this clock through the lambda, so moving now forward advances the
        // client's time without waiting.
        auto now = std::chrono::steady_clock::now();
        client.setClock([&now] { return now; });
        Replies r;
        std::optional<EngineFailure> reported;
        client.onFailure = [&](EngineFailure why) { reported = why; };
        QStringList args{"--moves", "2g2f", "--log", log};
        if (answersStop) args << "--wait-stop";
        else args << "--hang-on" << "go";
        client.start(kFake, args);
        client.request("isready", "readyok", r.collect(), std::chrono::seconds(5));
        ASSERT_TRUE(waitUntil([&] { return r.got.size() == 1; }));
        // The search has a 4 s limit and is told to stop after 1 s. At 900 ms nothing is written;
        // at 1100 ms stop is sent.
        client.request("go byoyomi 1000", "bestmove", r.collect(), std::chrono::seconds(4), std::chrono::seconds(1));
        now += std::chrono::milliseconds(900);
        client.checkLimit();
        EXPECT_FALSE(logLines(log).contains("stop")) << "not yet";
        now += std::chrono::milliseconds(200);
        client.checkLimit();
        ASSERT_TRUE(waitUntil([&] { return logLines(log).contains("stop"); }));
        if (answersStop) {
            ASSERT_TRUE(waitUntil([&] { return r.got.size() == 2; }));
            EXPECT_EQ(r.got[1].line, "bestmove 2g2f");
            EXPECT_FALSE(client.failed());
            continue;
        }
        // This engine ignores stop. At 900+200+2800 = 3900 ms the search is still within its 4 s
        // limit, and 200 ms more makes it a Timeout.
        now += std::chrono::milliseconds(2800);
        client.checkLimit();
        EXPECT_FALSE(client.failed());
        now += std::chrono::milliseconds(200);
        client.checkLimit();
        EXPECT_EQ(client.failure(), EngineFailure::Timeout);
        // The waiting request gets the Timeout and onFailure gets it too, both later, from the
        // event loop.
        ASSERT_TRUE(waitUntil([&] { return r.got.size() == 2 && reported.has_value(); }));
        EXPECT_EQ(r.got[1].failure, EngineFailure::Timeout);
    }
}

// --- The Shogi engine's conversation ------------------------------------------------------------

TEST(UsiShogiEngine, SetsUpAndAsksWithTheWholeGame) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    UsiSettings settings;
    // The options are sent as setoption lines in the order given, before isready.
    settings.options = {{"UCI_Variant", "shogi"}, {"Skill Level", "3"}};
    // The fake engine answers the second search with win, which becomes Kind::Win.
    UsiShogiEngine engine(kFake, {"--moves", "3c3d,win", "--log", log}, settings);
    shogi::Game g = onlineGame(0, false);
    ASSERT_TRUE(playUsi(g, {"7g7f"}));
    std::vector<ShogiEngineMove> got;
    engine.chooseMove(enginePositionOf(g), std::chrono::milliseconds(1500),
                      [&](ShogiEngineMove m) { got.push_back(m); });
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].kind, ShogiEngineMove::Kind::Play);
    EXPECT_EQ(got[0].move, "3c3d");
    ASSERT_TRUE(playUsi(g, {"3c3d", "2g2f"}));
    engine.chooseMove(enginePositionOf(g), std::chrono::milliseconds(700), [&](ShogiEngineMove m) { got.push_back(m); });
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1].kind, ShogiEngineMove::Kind::Win);
    // The engine is set up once. Each chooseMove then sends the whole game from the start
    // position, followed by a go carrying its time in milliseconds as byoyomi.
    EXPECT_EQ(logLines(log),
              (QStringList{"usi", "setoption name UCI_Variant value shogi", "setoption name Skill Level value 3",
                           "isready", "usinewgame", QString("position sfen ") + kEvenSfen + " moves 7g7f",
                           "go btime 0 wtime 0 byoyomi 1500",
                           QString("position sfen ") + kEvenSfen + " moves 7g7f 3c3d 2g2f",
                           "go btime 0 wtime 0 byoyomi 700"}));
}

TEST(UsiShogiEngine, AFixedDepthAndAFailedEngine) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    UsiSettings settings;
    // With a depth set, the go line carries only the depth and no clock times.
    settings.depth = 4;
    {
        UsiShogiEngine engine(kFake, {"--moves", "7g7f", "--log", log}, settings);
        std::optional<ShogiEngineMove> move;
        engine.chooseMove(enginePositionOf(onlineGame(0, false)), std::chrono::seconds(2),
                          [&](ShogiEngineMove m) { move = m; });
        ASSERT_TRUE(waitUntil([&] { return move.has_value(); }));
        EXPECT_EQ(move->move, "7g7f");
        EXPECT_EQ(logLines(log).last(), "go depth 4");
    }
    // A crash during the search reaches the chooseMove callback as a Failed move, and the engine
    // records the failure as Crashed.
    UsiShogiEngine crashing(kFake, {"--crash-on", "go"});
    std::optional<ShogiEngineMove> move;
    crashing.chooseMove(enginePositionOf(onlineGame(0, false)), std::chrono::seconds(2),
                        [&](ShogiEngineMove m) { move = m; });
    ASSERT_TRUE(waitUntil([&] { return move.has_value(); }));
    EXPECT_EQ(move->kind, ShogiEngineMove::Kind::Failed);
    EXPECT_EQ(crashing.failure(), EngineFailure::Crashed);
}

}  // namespace
}  // namespace bots
