// The computer member's Go games against a scripted opponent: its questions
// and answers, the end of the game to the count, resignation and the engine's
// failures, and the time it gives the engine.
#include <gtest/gtest.h>

#include "bots/tests/gobot_harness.h"

namespace bots {
namespace {

using go::Colour;
using go::Point;
using test::Match;
using test::play;

// Black's wall on column 4 and White's on column 6 of a 9-line board: Black
// owns columns 1..3, White 7..9, column 5 is neutral. The human plays one
// colour, the engine the other; the human moves are clicked, the engine's are
// scripted.
void playWalls(Match& m, bool withInvader) {
    const int botColumn = m.botIsWhite ? 6 : 4;
    const int humanColumn = m.botIsWhite ? 4 : 6;
    for (int y = 1; y <= 9; ++y) m.engine->moves.push_back(play(botColumn, y));
    for (int y = 1; y <= 9; ++y) {
        if (!m.botIsWhite && y == 1) m.pump();  // the bot (Black) opens
        m.humanClick(humanColumn, y);
    }
    // A stone in the bot's area that cannot live.
    if (withInvader) m.humanClick(m.botIsWhite ? 8 : 2, 5);
}

TEST(GoBot, DeclinesTakeBackAndDrawPolitely) {
    Match m;
    ASSERT_NE(m.engine, nullptr);
    m.engine->moves.push_back(play(5, 5));
    m.humanClick(3, 7);
    EXPECT_EQ(m.humanGame.moves().size(), 3) << "the bot answered the move";
    EXPECT_TRUE(m.botSaid(kGreetingLine));

    m.humanDoes([](go::OnlineGame& h) { h.askTakeBack(); });
    EXPECT_TRUE(m.humanShown("待ったは拒否されました"));
    EXPECT_TRUE(m.botSaid(kDeclineTakeBackLine));
    EXPECT_EQ(m.humanGame.moves().size(), 3);

    m.humanDoes([](go::OnlineGame& h) { h.askDraw(); });
    EXPECT_TRUE(m.humanShown("引分けではありません"));
    EXPECT_TRUE(m.botSaid(kDeclineDrawLine));
    for (const go::OnlineGame* g : std::vector<const go::OnlineGame*>{&m.human, &m.bot->model()}) {
        EXPECT_TRUE(g->clock().enabled()) << "the clocks run again";
        EXPECT_FALSE(g->queryPending());
        EXPECT_EQ(g->resultCode(), 0);
    }
    // The game goes on: the human's next stone is answered.
    m.engine->moves.push_back(play(5, 3));
    m.humanClick(3, 3);
    EXPECT_EQ(m.humanGame.moves().size(), 5);
}

TEST(GoBot, AgreesToEndTheGameOnlyWhenTheEngineWouldPass) {
    for (bool enginePasses : {false, true}) {
        Match m;
        m.engine->moves.push_back(play(5, 5));
        m.humanClick(3, 7);
        m.engine->wouldPassAnswer = enginePasses;
        m.engine->moves.push_back(play(5, 3));
        m.humanDoes([](go::OnlineGame& h) { h.askEndOfGame(); });
        if (enginePasses) {
            EXPECT_EQ(m.humanGame.endPhase(), go::EndPhase::DameFilling);
            EXPECT_EQ(m.bot->game().endPhase(), go::EndPhase::DameFilling);
        } else {
            EXPECT_TRUE(m.humanShown("まだ終局ではないそうです"));
            EXPECT_EQ(m.humanGame.endPhase(), go::EndPhase::Play);
            EXPECT_TRUE(m.human.clock().enabled());
        }
    }
}

// Two passes' worth of agreement, dame filling, a dead stone and the count.
TEST(GoBot, PlaysAsWhiteToTheCount) {
    Match m(true);
    m.engine->dead = {Point{8, 5}};
    playWalls(m, true);
    // The engine passes (its moves ran out); the human passes too, and the bot
    // asks whether the game is over.
    m.humanDoes([](go::OnlineGame& h) { h.pass(); });
    ASSERT_TRUE(m.human.question().open);
    EXPECT_EQ(m.human.question().text, "終局ですか？");
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });

    // The bot was to move: it filled the neutral column and asked.
    for (int y = 1; y <= 9; ++y) {
        EXPECT_EQ(m.humanGame.board().marks(Point{5, y}), go::mark::kWhiteDame) << y;
        EXPECT_EQ(m.bot->game().board().marks(Point{5, y}), go::mark::kWhiteDame) << y;
    }
    EXPECT_EQ(m.humanGame.board().marks(Point{2, 2}), 0) << "territory is no dame";
    ASSERT_TRUE(m.human.question().open);
    EXPECT_EQ(m.human.question().text, "ダメ詰完了ですか？");
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });

    // White marked the dead stone and asked for the count.
    EXPECT_TRUE(m.humanGame.board().marks(Point{8, 5}) & go::mark::kDead);
    ASSERT_TRUE(m.human.question().open);
    EXPECT_EQ(m.human.question().text, "問合わせがありました。\r\n死石除去完了ですか？");
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });

    EXPECT_EQ(m.human.resultCode(), 2);
    EXPECT_EQ(m.bot->model().resultCode(), 2);
    EXPECT_EQ(m.humanToLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_EQ(m.botToLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_TRUE(m.humanShown("結果、白の6.5目勝ちです") || m.humanShown("白の6.5目勝ちです"));
    // The board says goodbye and closes.
    EXPECT_TRUE(m.botClosed);
    EXPECT_EQ(m.botSent.back(), "LOOK\r\n0\r\nshiro");
}

TEST(GoBot, RefusesAWrongCountAndPutsTheMarksRight) {
    Match m(false);  // the bot is Black; the human, White, marks the dead stones
    m.engine->dead = {Point{2, 5}};
    playWalls(m, true);
    // Both pass: the human passes after the bot's pass, then asks.
    m.humanDoes([](go::OnlineGame& h) { h.pass(); });
    if (!m.human.question().open && m.humanGame.endPhase() == go::EndPhase::Play)
        m.humanDoes([](go::OnlineGame& h) { h.askEndOfGame(); });
    if (m.human.question().open) m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
    ASSERT_EQ(m.humanGame.endPhase(), go::EndPhase::DameFilling);

    // The bot (to move or not) sees the dame filled before agreeing.
    if (m.human.clickMode() == go::ClickMode::Dame && !m.human.queryPending())
        m.humanDoes([](go::OnlineGame& h) { h.askDameDone(); });
    if (m.human.question().open) m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
    ASSERT_EQ(m.humanGame.endPhase(), go::EndPhase::DeadStones);
    for (int y = 1; y <= 9; ++y) EXPECT_NE(m.humanGame.board().marks(Point{5, y}), 0) << y;

    // The human marks a living black stone dead, not the dead white one.
    m.humanClick(4, 5);
    EXPECT_TRUE(m.bot->game().board().marks(Point{4, 5}) & go::mark::kDead);
    m.humanDoes([](go::OnlineGame& h) { h.askCount(); });
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });  // the own count first
    EXPECT_TRUE(m.botSaid(kCountDisputeLine));
    EXPECT_TRUE(m.humanShown("まだ死石は残っています"));
    // The bot put the marks right and asks in its turn.
    EXPECT_FALSE(m.humanGame.board().marks(Point{4, 5}) & go::mark::kDead);
    EXPECT_TRUE(m.humanGame.board().marks(Point{2, 5}) & go::mark::kDead);
    ASSERT_TRUE(m.human.question().open);
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
    EXPECT_EQ(m.human.resultCode(), 2) << "Black's 27 + 1 against White's 27 + 5.5";
    EXPECT_NE(m.bot->model().resultCode(), 0);
    EXPECT_TRUE(m.botClosed);
}

// What the lobbies tell the boards when a connection was lost and came back:
// the board of the member who stayed hears ERR, then RECONNECT; the board of
// the member who returned hears ERR2, then the whole game again (START); then
// both hear STARTGAME and RTGAME.
void connectionLostAndBack(Match& m, bool botReturns) {
    const bool returnerIsWhite = botReturns == m.botIsWhite;
    const std::string game = m.bot->game().recordText();
    m.lobbySays(botReturns, "ERR2");
    m.lobbySays(!botReturns, "ERR");
    m.lobbySays(botReturns, std::string("START\r\n") + (returnerIsWhite ? "PL[W]" : "PL[B]") + game + "\r\n");
    m.lobbySays(!botReturns, "RECONNECT");
    for (const char* text : {"STARTGAME", "RTGAME"}) {
        m.lobbySays(false, text);
        m.lobbySays(true, text);
    }
}

// A question of the bot (White) goes down with a lost connection, whoever's it
// was: after the return the bot asks it again, and the game reaches the count.
// A board given the game again comes back in the step the game was in.
TEST(GoBot, AsksAgainWhatALostConnectionSwallowed) {
    const char* const questions[] = {"TOI\r\nW\r\nSCORE\r\n?", "TOI\r\nW\r\nDAME\r\n?",
                                     "TOI\r\nW\r\nKEISAN\r\n?"};
    struct Case {
        int question;
        bool botReturns;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}, Case{2, false},
                         Case{2, true}}) {
        SCOPED_TRACE(std::string(questions[c.question]) + (c.botReturns ? " (the bot returns)" : " (the bot stays)"));
        Match m(true);
        m.engine->dead = {Point{8, 5}};
        playWalls(m, true);
        m.lost = [&](bool toBot, const std::string& text) {
            return !toBot && m.botSentStarting(questions[c.question]) == 1 && text == questions[c.question];
        };
        m.humanDoes([](go::OnlineGame& h) { h.pass(); });
        for (int asked = 0; asked < 3; ++asked) {
            ASSERT_EQ(m.botSentStarting(questions[asked]), 1);
            if (asked == c.question) {
                ASSERT_FALSE(m.human.question().open) << "the question was lost";
                m.lost = nullptr;
                connectionLostAndBack(m, c.botReturns);
                ASSERT_EQ(m.botSentStarting(questions[asked]), 2) << "asked again";
            }
            ASSERT_TRUE(m.human.question().open);
            m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
        }
        EXPECT_EQ(m.human.resultCode(), 2);
        EXPECT_EQ(m.bot->model().resultCode(), 2);
        EXPECT_TRUE(m.botClosed);
    }
}

// The opponent (White) asked for the count and the question went down with its
// lost connection; its board, given the game again, cannot ask again. The bot
// (Black) asks for the count itself once the game is back, and the game ends.
TEST(GoBot, AsksForTheCountAsBlackAfterALostConnection) {
    Match m(false);
    m.engine->dead = {Point{2, 5}};
    playWalls(m, true);
    m.humanDoes([](go::OnlineGame& h) { h.pass(); });
    if (!m.human.question().open && m.humanGame.endPhase() == go::EndPhase::Play)
        m.humanDoes([](go::OnlineGame& h) { h.askEndOfGame(); });
    if (m.human.question().open) m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
    if (m.human.clickMode() == go::ClickMode::Dame && !m.human.queryPending())
        m.humanDoes([](go::OnlineGame& h) { h.askDameDone(); });
    if (m.human.question().open) m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
    ASSERT_EQ(m.humanGame.endPhase(), go::EndPhase::DeadStones);
    m.humanClick(2, 5);  // White's invader in Black's area, marked dead
    m.lost = [](bool toBot, const std::string& text) { return toBot && text.starts_with("TOI\r\nW\r\nKEISAN"); };
    m.humanDoes([](go::OnlineGame& h) { h.askCount(); });
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });  // the own count first
    EXPECT_EQ(m.botSentStarting("TOI\r\nB\r\nKEISAN"), 0);
    m.lost = nullptr;
    connectionLostAndBack(m, false);
    EXPECT_EQ(m.botSentStarting("TOI\r\nB\r\nKEISAN\r\n?"), 1) << "the bot asked";
    ASSERT_TRUE(m.human.question().open);
    m.humanDoes([](go::OnlineGame& h) { h.answer(true); });
    EXPECT_NE(m.human.resultCode(), 0);
    EXPECT_EQ(m.bot->model().resultCode(), m.human.resultCode());
    EXPECT_TRUE(m.botClosed);
}

TEST(GoBot, ResignsWhenTheEngineDoes) {
    Match m;
    m.engine->moves.push_back(test::resignMove());
    m.humanClick(3, 7);
    EXPECT_TRUE(m.botSaid(kResignLine));
    EXPECT_TRUE(m.botSentText("TOI\r\nW\r\nARIMASEN"));
    EXPECT_EQ(m.botToLobby.back(), "GAMELAST\r\nLOOSE\r\nOK");
    EXPECT_EQ(m.humanToLobby.back(), "GAMELAST\r\nWIN\r\nOK");
    EXPECT_EQ(m.human.resultCode(), 1);
    EXPECT_TRUE(m.botClosed);
}

// A missing, crashed or silent engine ends the game with a line saying why and
// a resignation; the game never hangs.
TEST(GoBot, EngineFailuresResignWithAReason) {
    struct Case {
        EngineFailure failure;
        bool missing;
    };
    for (const Case& c : {Case{EngineFailure::Crashed, false}, Case{EngineFailure::Timeout, false},
                          Case{EngineFailure::Missing, true}}) {
        Match m(true, Match::kHeader9, c.missing);
        if (m.engine) m.engine->failWith = c.failure;
        m.humanClick(3, 7);
        EXPECT_TRUE(m.botSaid(failureText(c.failure) + "。投了します。")) << failureText(c.failure);
        EXPECT_TRUE(m.botSentText("TOI\r\nW\r\nARIMASEN"));
        EXPECT_EQ(m.human.resultCode(), 1);
        EXPECT_TRUE(m.botClosed);
        EXPECT_EQ(m.bot->engineFailure(), c.failure);
    }
}

// Questions answered by the engine survive its failure: the game still ends.
TEST(GoBot, AnEngineFailingOnAQuestionStillEndsTheGame) {
    Match m;
    m.engine->moves.push_back(play(5, 5));
    m.humanClick(3, 7);
    m.engine->failWith = EngineFailure::Crashed;
    m.humanDoes([](go::OnlineGame& h) { h.askEndOfGame(); });
    EXPECT_TRUE(m.humanShown("まだ終局ではないそうです"));
    EXPECT_TRUE(m.botSaid(failureText(EngineFailure::Crashed) + "。投了します。"));
    EXPECT_EQ(m.human.resultCode(), 1);
    EXPECT_TRUE(m.botClosed);
}

TEST(GoBot, GivesTheEngineWhatTheClockAllows) {
    struct Case {
        const char* times;
        std::int64_t limitMs;
    };
    const std::vector<Case> cases = {
        {"TM[1200]BL[1200]WL[1200]BO[30]WO[30]OB[5]OW[5]", 120000},  // capped
        {"TM[60]BL[60]WL[60]BO[30]WO[30]OB[0]OW[0]", 57000},        // main time less the margin
        {"TM[0]BL[0]WL[0]BO[30]WO[30]OB[1]OW[1]", 27000},           // one period to come
        {"TM[0]BL[0]WL[0]BO[2]WO[2]OB[1]OW[1]", 1000},              // never below the least
    };
    for (const Case& c : cases) {
        Match m(false, std::string(";FF[4]SZ[9]KM[5.5]PB[kuro]PW[shiro]HA[0]") + c.times);
        ASSERT_FALSE(m.engine->limits.empty()) << c.times;
        EXPECT_EQ(m.engine->limits.front().count(), c.limitMs) << c.times;
    }
}

TEST(GoBot, NeutralPointsLeaveTerritoryAlone) {
    go::Game g;
    g.loadRecord(";FF[4]SZ[9]KM[5.5]HA[0]PB[a]PW[b]");
    // Walls on columns 4 (Black) and 6 (White), a dead black stone at (8,5),
    // and a gap in Black's wall that joins column 5 to Black's side.
    for (int y = 1; y <= 9; ++y) {
        g.setTurn(Colour::Black);
        if (y != 9) g.play(Point{4, y}, true);
        g.setTurn(Colour::White);
        g.play(Point{6, y}, true);
    }
    g.setTurn(Colour::Black);
    g.play(Point{8, 5}, true);
    std::vector<Point> dame = neutralPoints(g.board(), {Point{8, 5}});
    // With the gap, Black's side and column 5 are one region bordered by both.
    EXPECT_EQ(dame.size(), 9u * 3 + 1u + 9u);
    g.setTurn(Colour::Black);
    g.play(Point{4, 9}, true);
    dame = neutralPoints(g.board(), {Point{8, 5}});
    ASSERT_EQ(dame.size(), 9u);
    for (Point p : dame) EXPECT_EQ(p.x, 5);
    // Without knowing the stone is dead, White's side would count as neutral.
    EXPECT_EQ(neutralPoints(g.board(), {}).size(), 9u + 26u);
}

}  // namespace
}  // namespace bots
