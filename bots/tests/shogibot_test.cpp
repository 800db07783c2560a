// The computer member's Shogi games against a scripted opponent: both seats
// and the orientation of the moves, handicaps, its answers to 待った and to the
// agreements after a repetition, resignation, the engine's failures, a king
// left in check, and the time it gives the engine. Then several games in one
// link with real engine processes, one of which crashes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "bots/botlink.h"
#include "bots/tests/engine_test_support.h"
#include "bots/tests/shogibot_harness.h"
#include "shared/text/sjis.h"

namespace bots {
namespace {

using enginetest::waitUntil;
using test::ShogiMatch;

constexpr const char* kEvenSfen = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";

std::string headerWith(std::string_view handicap, std::string_view extra = "") {
    return std::string(";FF[0]PB[sente]PW[gote]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[") + std::string(handicap) +
           "]AP[gote vs sente]BL[600]WL[600]TM[600]" + std::string(extra);
}

TEST(ShogiBot, PlaysEitherSeatWithTheMovesTurnedRight) {
    struct Case {
        const char* name;
        bool botWhite;
        std::string header;
        std::string start;                  // the engine's start position
        std::vector<std::string> botMoves;  // the engine's answers
        std::vector<std::string> humanMoves;
        std::vector<std::string> record;    // the game on the opponent's board
    };
    const std::vector<Case> cases = {
        {"even, the bot second", true, ShogiMatch::kEvenHeader, kEvenSfen, {"3c3d", "8c8d"}, {"7g7f", "2g2f"},
         {"7g7f", "3c3d", "2g2f", "8c8d"}},
        {"even, the bot first", false, ShogiMatch::kEvenHeader, kEvenSfen, {"7g7f", "2g2f", "6i7h"},
         {"3c3d", "8c8d"}, {"7g7f", "3c3d", "2g2f", "8c8d", "6i7h"}},
        {"second game: the second seat begins", true, headerWith("平手", "RE[1]"),
         "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1", {"3c3d", "8c8d", "4a3b"},
         {"7g7f", "2g2f"}, {"3c3d", "7g7f", "8c8d", "2g2f", "4a3b"}},
        {"lance handicap, the bot gives it", true, headerWith("香落ち"),
         "lnsgkgsn1/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1", {"4a3b", "1c1d", "5a4b"},
         {"7g7f", "2g2f"}, {"4a3b", "7g7f", "1c1d", "2g2f", "5a4b"}},
        {"two pieces, the bot receives them", false, headerWith("二枚落ち"),
         "lnsgkgsnl/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1", {"7g7f", "2g2f"}, {"6a5b", "4a4b"},
         {"6a5b", "7g7f", "4a4b", "2g2f"}},
    };
    for (const Case& c : cases) {
        ShogiMatch m(c.botWhite, c.header, false, {}, c.botMoves);
        ASSERT_NE(m.engine, nullptr) << c.name;
        EXPECT_TRUE(m.botSaid(kShogiGreetingLine)) << c.name;
        for (const std::string& move : c.humanMoves) EXPECT_TRUE(m.humanPlays(move)) << c.name << ": " << move;
        EXPECT_EQ(m.humanMoves(), c.record) << c.name;
        ASSERT_EQ(m.engine->positions.size(), c.botMoves.size()) << c.name;
        EXPECT_EQ(m.engine->positions[0].startSfen, c.start) << c.name;
        // The second request carries the game up to then, in the first seat's notation.
        const std::vector<std::string>& asked = m.engine->positions[1].moves;
        EXPECT_EQ(asked, std::vector<std::string>(c.record.begin(), c.record.begin() + asked.size())) << c.name;
        EXPECT_EQ(m.bot->game().sfen(), m.humanGame.sfen()) << c.name;
        EXPECT_FALSE(m.human.gameOver()) << c.name;
    }
}

TEST(ShogiBot, DeclinesTakeBackPolitely) {
    ShogiMatch m(true, ShogiMatch::kEvenHeader, false, {}, {"3c3d", "8c8d"});
    ASSERT_TRUE(m.humanPlays("7g7f"));
    m.humanDoes([](shogi::OnlineGame& h) { h.askTakeBack(); });
    EXPECT_TRUE(m.humanShown("待ったは拒否されました"));
    EXPECT_TRUE(m.botSaid(kShogiDeclineTakeBackLine));
    EXPECT_EQ(m.humanGame.currentMove(), 2);
    EXPECT_FALSE(m.human.queryPending());
    EXPECT_FALSE(m.bot->model().queryPending());
    EXPECT_TRUE(m.human.clock().enabled()) << "the clock runs again";
    // The game goes on.
    ASSERT_TRUE(m.humanPlays("2g2f"));
    EXPECT_EQ(m.humanMoves(), (std::vector<std::string>{"7g7f", "3c3d", "2g2f", "8c8d"}));
}

TEST(ShogiBot, ResignsWhenTheEngineDoes) {
    ShogiMatch m(true);  // nothing scripted: the engine resigns
    ASSERT_TRUE(m.humanPlays("7g7f"));
    EXPECT_TRUE(m.botSaid(kShogiResignLine));
    EXPECT_TRUE(m.botSentText("SCORE\r\nW\r\nARIMASEN"));
    EXPECT_EQ(m.botToLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_EQ(m.humanToLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_TRUE(m.humanShown("後手(gote)は投了しました。\r\n結果、先手の勝ち\r\n"));
    // The board says goodbye and closes.
    EXPECT_TRUE(m.botClosed);
    EXPECT_EQ(m.botSent.back(), "LOOK\r\n0\r\ngote");
}

// A missing, crashed or silent engine, or one that answers what is no move,
// ends the game with a line saying why and a resignation; nothing hangs.
TEST(ShogiBot, EngineFailuresResignWithAReason) {
    struct Case {
        EngineFailure failure;
        bool missing;
        std::vector<std::string> script;
    };
    const std::vector<Case> cases = {
        {EngineFailure::Crashed, false, {}},
        {EngineFailure::Timeout, false, {}},
        {EngineFailure::Missing, true, {}},
        {EngineFailure::Garbled, false, {"5a5c"}},  // the king cannot go there
    };
    for (const Case& c : cases) {
        ShogiMatch m(true, ShogiMatch::kEvenHeader, c.missing, {}, c.script);
        if (m.engine && c.script.empty()) m.engine->failWith = c.failure;
        // Without an engine the bot resigns as soon as the game starts.
        if (!c.missing) {
            ASSERT_TRUE(m.humanPlays("7g7f"));
        }
        EXPECT_TRUE(m.botSaid(failureText(c.failure) + "。投了します。")) << failureText(c.failure);
        EXPECT_TRUE(m.botSentText("SCORE\r\nW\r\nARIMASEN"));
        EXPECT_TRUE(m.human.gameOver());
        EXPECT_EQ(m.humanToLobby.back(), "GAMELAST\r\nWIN\r\nOK");
        EXPECT_TRUE(m.botClosed);
        EXPECT_EQ(m.bot->engineFailure(), c.failure);
        EXPECT_EQ(m.humanGame.currentMove(), c.missing ? 0 : 1) << "the bot made no move";
    }
}

// Both rooks step sideways and back three times; the twelfth move makes the
// start position stand for the fourth time.
const std::vector<std::string> kBlackShuffle = {"2h3h", "3h2h", "2h3h", "3h2h", "2h3h", "3h2h"};
const std::vector<std::string> kWhiteShuffle = {"8b7b", "7b8b", "8b7b", "7b8b", "8b7b", "7b8b"};

TEST(ShogiBot, ProposesADrawAfterItsRepetitionAndContinuesWhenRefused) {
    std::vector<std::string> script = kWhiteShuffle;
    script.push_back("3c3d");
    ShogiMatch m(true, ShogiMatch::kEvenHeader, false, {}, script);
    for (const std::string& move : kBlackShuffle) ASSERT_TRUE(m.humanPlays(move));
    // The bot's move repeated the position: it proposes 引分.
    ASSERT_FALSE(m.humanAsked.empty());
    EXPECT_EQ(m.humanAsked.back(), "千日手になりました\r\n引分を受け入れますか？");
    EXPECT_TRUE(m.botSentText("TOI\r\nW\r\nSENNICHI"));
    m.humanDoes([](shogi::OnlineGame& h) { h.answer(false); });
    // Refused: the bot proposes to go on.
    EXPECT_EQ(m.humanAsked.back(), "千日手になりました\r\n継続を受け入れますか？");
    m.humanDoes([](shogi::OnlineGame& h) { h.answer(true); });
    EXPECT_FALSE(m.human.gameOver());
    EXPECT_FALSE(m.bot->model().queryPending());
    EXPECT_TRUE(m.bot->model().clock().enabled());
    ASSERT_TRUE(m.humanPlays("7g7f"));
    EXPECT_EQ(m.humanMoves().back(), "3c3d") << "the game went on";
}

TEST(ShogiBot, AcceptsADrawProposedAfterARepetitionAndDeclinesTheRest) {
    ShogiMatch m(false, ShogiMatch::kEvenHeader, false, {}, kBlackShuffle);
    for (std::size_t i = 0; i < kWhiteShuffle.size(); ++i) ASSERT_TRUE(m.humanPlays(kWhiteShuffle[i]));
    // The opponent's move repeated the position: its board proposes.
    ASSERT_TRUE(m.human.choice().shown);
    EXPECT_TRUE(m.bot->model().queryPending());
    m.humanDoes([](shogi::OnlineGame& h) { h.choose(shogi::Choice::Regame); });
    EXPECT_TRUE(m.humanShown("拒否されました。\r\nその他を選んでください。"));
    EXPECT_TRUE(m.botSaid(kShogiDeclineProposalLine));
    m.humanDoes([](shogi::OnlineGame& h) { h.choose(shogi::Choice::Draw); });
    EXPECT_TRUE(m.botSaid(kShogiAcceptDrawLine));
    EXPECT_TRUE(m.human.gameOver());
    EXPECT_EQ(m.humanToLobby.back(), "GAMELAST\r\nDRAW\r\nOK");
    EXPECT_EQ(m.botToLobby.back(), "GAMELAST\r\nDRAW\r\nOK");
    EXPECT_TRUE(m.botClosed);
}

TEST(ShogiBot, TakesTheKingLeftInCheck) {
    ShogiMatch m(true, ShogiMatch::kEvenHeader, false, {}, {"3c3d", "8c8d", "4a3b"});
    for (const char* move : {"7g7f", "5i6h", "6h7g"}) ASSERT_TRUE(m.humanPlays(move)) << move;
    EXPECT_EQ(m.engine->positions.size(), 2u) << "the engine was not asked";
    EXPECT_TRUE(m.botSentText("SCORE\r\nW\r\nWIN"));
    EXPECT_TRUE(m.humanShown("後手(gote)の勝ち"));
    EXPECT_EQ(m.botToLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_EQ(m.humanToLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_TRUE(m.botClosed);
}

// An engine that declares a win (unknown here) gets a safe move played for it.
TEST(ShogiBot, PlaysOnWhenTheEngineDeclaresAWin) {
    ShogiMatch m(true);
    m.engine->moves.push_back(ShogiEngineMove{ShogiEngineMove::Kind::Win, {}});
    m.engine->script({"8c8d"});
    ASSERT_TRUE(m.humanPlays("7g7f"));
    EXPECT_TRUE(m.botSaid(kShogiNoDeclarationLine));
    EXPECT_EQ(m.humanGame.currentMove(), 2);
    EXPECT_FALSE(m.humanGame.position().givesCheck(0));
    ASSERT_TRUE(m.humanPlays("2g2f"));
    EXPECT_EQ(m.humanMoves().back(), "8c8d");
}

// The engine's answer waits while the board takes no move (a question open).
TEST(ShogiBot, AnAnswerWaitsForTheBoard) {
    ShogiMatch m(true, ShogiMatch::kEvenHeader, false, {}, {"3c3d"});
    m.autoFlush = false;
    ASSERT_TRUE(m.humanPlays("7g7f"));
    ASSERT_TRUE(m.bot->engineBusy());
    // The link is suspended while the engine thinks.
    m.bot->receive("ERR2");
    m.engine->flush();
    EXPECT_EQ(m.bot->game().currentMove(), 1) << "no move while suspended";
    m.bot->receive("RTGAME");
    m.pump();
    EXPECT_EQ(m.humanMoves(), (std::vector<std::string>{"7g7f", "3c3d"}));
    EXPECT_EQ(m.engine->positions.size(), 1u) << "the held answer was used";
}

TEST(ShogiBot, ThinkingTimeFitsTheClock) {
    ShogiBotSettings s;
    s.longestThought = std::chrono::seconds(60);
    struct Case {
        const char* name;
        shogi::SeatClock clock;  // remaining, period, periods left, periods at start
        std::int64_t ms;
    };
    const std::vector<Case> cases = {
        {"a share of the main time", {600, 30, 3, 3}, 30000},
        {"a small main time", {60, 30, 3, 3}, 3000},
        {"main time nearly gone: the first period", {2, 30, 3, 3}, 29000},
        {"no main time", {0, 30, 3, 3}, 27000},
        {"in the periods: the current one less the margin", {25, 30, 2, 3}, 22000},
        {"the current period nearly gone: the next", {2, 30, 2, 3}, 29000},
        {"the last period", {30, 30, 0, 3}, 27000},
        {"the last seconds, no period left", {2, 0, 0, 0}, 500},
        {"nothing left", {0, 0, 0, 0}, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(shogiThinkingTime(c.clock, s).count(), c.ms) << c.name;
    s.longestThought = std::chrono::seconds(10);
    EXPECT_EQ(shogiThinkingTime({600, 30, 3, 3}, s).count(), 10000) << "capped";

    // The game hands the engine what its own clock allows.
    ShogiMatch m(false,
                 ";FF[0]PB[sente]PW[gote]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[平手]AP[gote vs sente]BL[60]WL[60]TM[60]",
                 false, s, {"7g7f"});
    ASSERT_FALSE(m.engine->times.empty());
    EXPECT_EQ(m.engine->times.front().count(), 3000);
}

// --- Several games in one link, with real engine processes ------------------------------------

TEST(ShogiBot, AnEngineCrashEndsOnlyItsOwnGame) {
    static shogi::SteadyTimeSource clock;
    const QString fake = QStringLiteral(SUIBAN_FAKE_USI);
    BotLink link([fake](const std::string& topic) -> std::unique_ptr<BotGame> {
        const QStringList args = topic == "crash" ? QStringList{"--crash-on", "go"} : QStringList{"--moves", "7g7f"};
        return std::make_unique<ShogiBotGame>(clock, [fake, args] {
            return std::make_unique<UsiShogiEngine>(fake, args);
        });
    });
    std::map<std::string, std::vector<std::string>> sent;
    std::vector<std::string> released;
    link.onRecv = [&](const std::string& topic, const std::string& payload) {
        sent[topic].push_back(sjis::toUtf8(payload));
    };
    link.onGameReleased = [&](const std::string& topic) { released.push_back(topic); };
    auto has = [&](const std::string& topic, const std::string& text) {
        for (const std::string& s : sent[topic])
            if (s == text) return true;
        return false;
    };
    for (const std::string topic : {"crash", "fine"}) {
        ASSERT_TRUE(link.launch("clubbot", topic));
        link.send(topic, sjis::fromUtf8("OPEN\r\nsente\r\n" + std::string(ShogiMatch::kEvenHeader) + "PL[B]"));
        link.send(topic, "STARTGAME");
    }
    ASSERT_TRUE(waitUntil([&] { return released.size() == 1 && !sent["fine"].empty() &&
                                       sent["fine"].back().starts_with("MOVE"); }));
    EXPECT_EQ(released, std::vector<std::string>{"crash"});
    EXPECT_TRUE(has("crash", "CHAT\r\n" + failureText(EngineFailure::Crashed) + "。投了します。"));
    EXPECT_TRUE(has("crash", "SCORE\r\nB\r\nARIMASEN"));
    EXPECT_TRUE(has("crash", "GAMELAST\r\nLOOSE\r\nOK"));
    EXPECT_EQ(link.gameCount(), 1u);
    const auto* fine = dynamic_cast<const ShogiBotGame*>(link.game("fine"));
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(enginePositionOf(fine->game()).moves, std::vector<std::string>{"7g7f"});
    EXPECT_EQ(fine->engineFailure(), EngineFailure::None);
}

}  // namespace
}  // namespace bots
