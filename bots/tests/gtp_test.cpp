// The GTP reader, the client over a real child process (a stand-in engine that
// fails on demand), and the Go engine facade's conversation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "bots/goengine.h"
#include "bots/gtp.h"
#include "bots/tests/engine_test_support.h"

namespace bots {
namespace {

using Replies = enginetest::Replies<GtpClient, GtpReply>;
using enginetest::logLines;
using enginetest::waitUntil;

const QString kFake = QStringLiteral(SUIBAN_FAKE_GTP);

// --- Reader ---------------------------------------------------------------------------------

TEST(GtpReader, ReadsAnswersAcrossChunks) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<GtpAnswer> answers;
        bool garbled = false;
    };
    const std::vector<Case> cases = {
        {"success without text", {"= \n\n"}, {{true, ""}}},
        {"a vertex", {"= C3\n\n"}, {{true, "C3"}}},
        {"an id is dropped", {"=12 pass\n\n"}, {{true, "pass"}}},
        {"an error", {"? illegal move\n\n"}, {{false, "illegal move"}}},
        {"split anywhere", {"=", " D", "4\n", "\n= E5", "\n\n"}, {{true, "D4"}, {true, "E5"}}},
        {"several lines", {"= A1 B2\nC3 D4\n\n"}, {{true, "A1 B2\nC3 D4"}}},
        {"CR LF and tabs", {"=\tA1\r\n\r\n"}, {{true, "A1"}}},
        {"blank lines between answers", {"\n\n= A1\n\n\n= B2\n\n"}, {{true, "A1"}, {true, "B2"}}},
        {"an unfinished answer waits", {"= A1\n"}, {}},
        {"chatter is no answer", {"GNU Go is thinking\n"}, {}, true},
    };
    for (const Case& c : cases) {
        GtpReader reader;
        std::vector<GtpAnswer> got;
        for (const std::string& chunk : c.chunks)
            for (GtpAnswer& a : reader.feed(chunk)) got.push_back(std::move(a));
        EXPECT_EQ(got, c.answers) << c.name;
        EXPECT_EQ(reader.garbled(), c.garbled) << c.name;
    }
}

// A response that starts with "= " and then grows past kMaxAnswer bytes marks the reader garbled,
// and it stays so: even a proper blank-line terminator afterwards yields no answer.
TEST(GtpReader, AnEndlessAnswerIsGarbled) {
    GtpReader reader;
    reader.feed("= ");
    reader.feed(std::string(GtpReader::kMaxAnswer + 1, 'x'));
    EXPECT_TRUE(reader.garbled());
    EXPECT_TRUE(reader.feed("\n\n").empty());
}

// Points are {column, row from the top}, with column 1 at A and GTP row = size + 1 - row; for
// example {3, 7} on 9 lines gives C and 9 + 1 - 7 = 3, so "C3", and {1, 19} on 19 lines gives
// "A1".
TEST(GtpVertex, ConvertsBothWays) {
    struct Case {
        go::Point point;
        int size;
        const char* vertex;
    };
    const std::vector<Case> cases = {
        {{1, 19}, 19, "A1"}, {{1, 1}, 19, "A19"}, {{8, 10}, 19, "H10"},
        {{9, 10}, 19, "J10"},  // no I column
        {{19, 1}, 19, "T19"}, {{5, 5}, 9, "E5"},  {{3, 7}, 9, "C3"}, {{0, 0}, 9, "pass"},
    };
    // Each case is checked in both directions, so formatting and parsing must agree exactly.
    for (const Case& c : cases) {
        EXPECT_EQ(gtpVertex(c.point, c.size), c.vertex);
        EXPECT_EQ(parseGtpVertex(c.vertex, c.size), std::optional<go::Point>(c.point)) << c.vertex;
    }
    // Parsing ignores letter case, as "PASS" and "c3" show.
    EXPECT_EQ(parseGtpVertex("PASS", 9), std::optional<go::Point>(go::kPass));
    EXPECT_EQ(parseGtpVertex("c3", 9), std::optional<go::Point>(go::Point{3, 7}));
    for (const char* bad : {"I5", "K5", "A10", "A0", "", "A", "5A", "resign", "A1x"})
        EXPECT_FALSE(parseGtpVertex(bad, 9)) << bad;
}

// --- Client ---------------------------------------------------------------------------------


TEST(GtpClient, AnswersCommandsInOrder) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    GtpClient client;
    Replies r;
    // Commands queued before the engine runs go out once it does.
    client.start(kFake, {"--moves", "C3,D4", "--refuse", "komi", "--log", log});
    client.command("boardsize 9", r.collect());
    client.command("komi 5.5", r.collect());
    client.command("genmove black", r.collect());
    // The log below shows that "quit" never reached the engine.
    client.command("genmove white\nquit", r.collect());  // one line only
    // Replies come back asynchronously, so the test waits until all four callbacks have run.
    ASSERT_TRUE(waitUntil([&] { return r.got.size() == 4; }));
    EXPECT_TRUE(r.got[0].ok());
    // A refused command is an error answer, not an engine failure: failure stays None while
    // success is false.
    EXPECT_EQ(r.got[1].failure, EngineFailure::None);
    EXPECT_FALSE(r.got[1].answer.success);
    EXPECT_EQ(r.got[1].answer.text, "refused");
    EXPECT_EQ(r.got[2].answer.text, "C3");
    EXPECT_EQ(r.got[3].answer.text, "D4");
    EXPECT_FALSE(client.failed());
    EXPECT_TRUE(client.firstAnswerAt().has_value());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log keeps the order in which the commands were issued.
    EXPECT_EQ(f.readAll().toStdString(), "boardsize 9\nkomi 5.5\ngenmove black\ngenmove white\n");
}

// Every way an engine can stop serving: each waiting command gets the failure,
// the failure is reported once, and later commands fail at once.
TEST(GtpClient, FailuresEndTheConversation) {
    enginetest::expectFailuresEndTheConversation<GtpClient, GtpReply>(
        {
            {"missing program", QStringLiteral("/nonexistent/gnugo"), {}, EngineFailure::Missing},
            {"missing on PATH", QStringLiteral("no-such-engine-here"), {}, EngineFailure::Missing},
            {"crash", kFake, {"--crash-on", "genmove"}, EngineFailure::Crashed},
            {"quiet end", kFake, {"--exit-on", "genmove"}, EngineFailure::Ended},
            {"garbled", kFake, {"--garble-on", "genmove"}, EngineFailure::Garbled},
        },
        [](GtpClient& client, int n, GtpClient::Callback done) {
            // The fake's failure flags trigger on genmove, which the second entry sends; n indexes
            // this array.
            static const char* const kAsked[] = {"boardsize 9", "genmove black", "genmove white", "name"};
            client.command(kAsked[n], std::move(done));
        });
}

TEST(GtpClient, AnEngineThatStopsAnsweringTimesOut) {
    GtpClient client;
    auto now = std::chrono::steady_clock::now();
    // The limit is measured on this lambda, so time moves only when the test adds to `now`.
    client.setClock([&now] { return now; });
    Replies r;
    std::optional<EngineFailure> reported;
    client.onFailure = [&](EngineFailure why) { reported = why; };
    client.start(kFake, {"--hang-on", "genmove"});
    client.command("boardsize 9", r.collect(), std::chrono::seconds(5));
    ASSERT_TRUE(waitUntil([&] { return r.got.size() == 1; }));
    // The fake never answers genmove, so only the 30-second limit can end this command.
    client.command("genmove black", r.collect(), std::chrono::seconds(30));
    // The limit counts on the replaceable clock: not yet, then past it.
    now += std::chrono::seconds(29);
    // At 29 seconds the deadline has not passed yet, so the client must not fail.
    client.checkLimit();
    EXPECT_FALSE(client.failed());
    // 31 seconds in total is past the limit.
    now += std::chrono::seconds(2);
    client.checkLimit();
    // checkLimit sets the failure at once, but the waiting callback and onFailure can run later,
    // so the test waits for both.
    EXPECT_EQ(client.failure(), EngineFailure::Timeout);
    ASSERT_TRUE(waitUntil([&] { return r.got.size() == 2 && reported.has_value(); }));
    EXPECT_EQ(r.got[1].failure, EngineFailure::Timeout);
    EXPECT_EQ(*reported, EngineFailure::Timeout);
}

// --- The Go engine's conversation --------------------------------------------------------------

TEST(GtpGoEngine, SendsOnlyWhatTheEngineDoesNotKnow) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    // Besides its two genmove answers, the fake reports four dead entries; Z9 and "pass" are no
    // points on a 9-line board.
    GtpGoEngine engine(kFake, {"--moves", "E5,resign", "--dead", "A1,B2,Z9,pass", "--log", log});
    GoPosition pos;
    pos.size = 9;
    pos.komi = 5.5;
    // A single black stone at {3, 7}, which is C3 on 9 lines.
    pos.moves = {{{3, 7}, go::Colour::Black}};
    std::vector<EngineMove> moves;
    engine.chooseMove(pos, go::Colour::White, std::chrono::seconds(10), [&](EngineMove m) { moves.push_back(m); });
    ASSERT_TRUE(waitUntil([&] { return moves.size() == 1; }));
    EXPECT_EQ(moves[0].kind, EngineMove::Kind::Play);
    EXPECT_EQ(moves[0].point, (go::Point{5, 5}));
    // The first request sets the position up in full: size, clear, komi, each move as a play, then
    // genmove for the colour asked.
    EXPECT_EQ(logLines(log),
              (QStringList{"boardsize 9", "clear_board", "komi 5.5", "play black C3", "genmove white"}));

    // The continuation: only the new move goes out (the engine played E5 itself).
    pos.moves.push_back({{5, 5}, go::Colour::White});
    pos.moves.push_back({{0, 0}, go::Colour::Black});
    engine.chooseMove(pos, go::Colour::White, std::chrono::seconds(10), [&](EngineMove m) { moves.push_back(m); });
    ASSERT_TRUE(waitUntil([&] { return moves.size() == 2; }));
    EXPECT_EQ(moves[1].kind, EngineMove::Kind::Resign);
    // mid(5) skips the five lines logged by the first request.
    EXPECT_EQ(logLines(log).mid(5), (QStringList{"play black pass", "genmove white"}));

    // A position that is no continuation (a take-back) is set up afresh, with
    // the handicap stones first.
    GoPosition other;
    other.size = 9;
    other.komi = 0;
    // On 9 lines {3, 3} is C7 and {7, 7} is G3, which is why the log lists those plays in that
    // order.
    other.setup = {{{3, 3}, go::Colour::Black}, {{7, 7}, go::Colour::Black}};
    std::optional<std::vector<go::Point>> dead;
    engine.deadStones(other, [&](std::optional<std::vector<go::Point>> d) { dead = std::move(d); });
    ASSERT_TRUE(waitUntil([&] { return dead.has_value(); }));
    // A1 and B2 come back as {1, 9} and {2, 8}.
    EXPECT_EQ(*dead, (std::vector<go::Point>{{1, 9}, {2, 8}})) << "vertices off the board are dropped";
    EXPECT_EQ(logLines(log).mid(7), (QStringList{"boardsize 9", "clear_board", "komi 0", "play black C7",
                                                 "play black G3", "final_status_list dead"}));
    std::optional<bool> pass;
    // Because `other` was just set up, only reg_genmove goes out; mid(13) skips the 5 + 2 + 6
    // earlier lines.
    engine.wouldPass(other, go::Colour::White, [&](std::optional<bool> p) { pass = p; });
    ASSERT_TRUE(waitUntil([&] { return pass.has_value(); }));
    EXPECT_TRUE(*pass);
    EXPECT_EQ(logLines(log).mid(13), (QStringList{"reg_genmove white"}));
}

TEST(GtpGoEngine, AFailedEngineAnswersEveryRequestWithFailure) {
    // The fake crashes on the first genmove, which chooseMove sends.
    GtpGoEngine engine(kFake, {"--crash-on", "genmove"});
    GoPosition pos;
    pos.size = 9;
    std::optional<EngineMove> move;
    engine.chooseMove(pos, go::Colour::Black, std::chrono::seconds(10), [&](EngineMove m) { move = m; });
    ASSERT_TRUE(waitUntil([&] { return move.has_value(); }));
    // The crash reaches the caller as a Failed move, not as a missing callback.
    EXPECT_EQ(move->kind, EngineMove::Kind::Failed);
    EXPECT_EQ(engine.failure(), EngineFailure::Crashed);
    bool answered = false;
    // After the failure, a later request still calls back, but with no value.
    engine.deadStones(pos, [&](std::optional<std::vector<go::Point>> d) {
        answered = true;
        EXPECT_FALSE(d.has_value());
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
}

}  // namespace
}  // namespace bots
