// Two online boards back to back, and a watcher: the texts they exchange and
// what each shows.
#include "shogi/engine/online.h"

#include <gtest/gtest.h>

#include "shogi/engine/sfen.h"
#include "shogi/engine/tests/online_harness.h"

namespace shogi {
namespace {

using test::Seat;
using test::Table;

// The sent texts that begin with `word`.
std::vector<std::string> sentWith(const Seat& s, std::string_view word) {
    std::vector<std::string> out;
    for (const std::string& t : s.sent)
        if (t.starts_with(word)) out.push_back(t);
    return out;
}

bool hasEvent(const Seat& s, OnlineEventKind kind, bool flag = true) {
    for (const OnlineEvent& e : s.events)
        if (e.kind == kind && e.flag == flag) return true;
    return false;
}

// Both boards show the same game (as the first seat sees it), and so does the watcher.
void expectSameGame(Table& t) {
    const std::string b = t.black.game.sfen();
    EXPECT_EQ(t.white.game.sfen(), b);
    if (t.watcher) {
        EXPECT_EQ(t.watcher->game.sfen(), b);
    }
    EXPECT_TRUE(t.black.game.consistent());
    EXPECT_TRUE(t.white.game.consistent());
}

// A header with the game number and handicap of a case.
std::string headerWith(int gameNumber, std::string_view handicap) {
    return ";FF[0]PB[sente]PW[gote]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[" + std::string(handicap) +
           "]AP[gote vs sente]BL[600]WL[600]TM[600]RE[" + std::to_string(gameNumber) + "]";
}

// --- Orientation -------------------------------------------------------------

// Who moves first and which board turns the move words around. The first
// move is given from the first mover's own board; its word travels as the B
// seat sees the board for even game numbers and as the W seat sees it for odd
// ones. Signed words: (from x << 28 | from y << 24 | to x << 12 | to y << 8 | piece).
TEST(OnlineOrientation, FirstMoverAndRotatedWordsBothWays) {
    const struct {
        int gameNumber;
        const char* handicap;
        int firstSeat;        // 0 B, 1 W
        bool blackRotates;
        bool whiteRotates;
        const char* from;     // the first move, as the first seat names cells
        const char* to;
        const char* firstText;  // the MOVE the first mover sends
        const char* reply[2];   // the second move
        const char* replyText;
    } cases[] = {
        // Even game, RE[0]: B begins; the W board turns words. ７六歩 on B's
        // board is (2,6)->(2,5), pawn of side 0: 0x26002501.
        {0, "平手", 0, false, true, "７七", "７六",
         "MOVE\r\nBW[B]BWK[637543681]BWTT[0]BWTK[0]BWO[False]NM[1]BL[600]WL[600]OB[3]OW[3]", {"３三", "３四"},
         // ３四歩 on W's board is (2,6)->(2,5) too; turned it is (6,2)->(6,3), side 1: 0x62006311.
         "MOVE\r\nBW[W]BWK[1644192529]BWTT[0]BWTK[0]BWO[False]NM[2]BL[600]WL[600]OB[3]OW[3]"},
        // RE[1]: W begins and its board sends words as they are; B's board turns them.
        {1, "平手", 1, true, false, "３三", "３四",
         "MOVE\r\nBW[W]BWK[637543681]BWTT[0]BWTK[0]BWO[False]NM[1]BL[600]WL[600]OB[3]OW[3]", {"７七", "７六"},
         "MOVE\r\nBW[B]BWK[1644192529]BWTT[0]BWTK[0]BWO[False]NM[2]BL[600]WL[600]OB[3]OW[3]"},
        // A handicap: the giver (W, 上手) begins; words as B sees them while RE is even.
        // ３四歩 of W on B's board is (6,2)->(6,3), side 1.
        {0, "二枚落ち", 1, false, true, "３三", "３四",
         "MOVE\r\nBW[W]BWK[1644192529]BWTT[0]BWTK[0]BWO[False]NM[1]BL[600]WL[600]OB[3]OW[3]", {"７七", "７六"},
         "MOVE\r\nBW[B]BWK[637543681]BWTT[0]BWTK[0]BWO[False]NM[2]BL[600]WL[600]OB[3]OW[3]"},
        {1, "二枚落ち", 0, true, false, "７七", "７六",
         "MOVE\r\nBW[B]BWK[1644192529]BWTT[0]BWTK[0]BWO[False]NM[1]BL[600]WL[600]OB[3]OW[3]", {"３三", "３四"},
         "MOVE\r\nBW[W]BWK[637543681]BWTT[0]BWTK[0]BWO[False]NM[2]BL[600]WL[600]OB[3]OW[3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("RE ") + std::to_string(c.gameNumber) + " " + c.handicap);
        Table t(headerWith(c.gameNumber, c.handicap));
        Seat& first = c.firstSeat == 0 ? t.black : t.white;
        Seat& second = t.other(first);
        EXPECT_EQ(t.black.game.rotatesMoveWords(), c.blackRotates);
        EXPECT_EQ(t.white.game.rotatesMoveWords(), c.whiteRotates);
        // The first mover's board has its own side (0, the bottom) to move.
        EXPECT_EQ(first.game.sideToMove(), 0);
        EXPECT_EQ(second.game.sideToMove(), 1);
        EXPECT_TRUE(first.model.mayPickUp());
        // The second seat's board is turned: file 1 on the left.
        EXPECT_EQ(Table::cell(t.white, "１九"), (Square{0, 0}));
        EXPECT_EQ(Table::cell(t.black, "１九"), (Square{8, 8}));
        // The opponent may not move out of turn.
        EXPECT_FALSE(second.model.playMove(Table::word(second, c.reply[0], c.reply[1])));
        ASSERT_TRUE(t.play(first, c.from, c.to));
        EXPECT_EQ(Table::last(first.sent), c.firstText);
        ASSERT_EQ(second.game.currentMove(), 1);
        expectSameGame(t);
        ASSERT_TRUE(t.play(second, c.reply[0], c.reply[1]));
        EXPECT_EQ(Table::last(second.sent), c.replyText);
        EXPECT_EQ(first.game.currentMove(), 2);
        expectSameGame(t);
    }
}

TEST(OnlineStart, OpenLoadsTheHeaderAndStartGameStartsTheClock) {
    Table t(Table::kEvenHeader, false);
    for (Seat* s : {&t.black, &t.white}) {
        EXPECT_EQ(s->sent, std::vector<std::string>{"ONEGAISHIMASU"});
        EXPECT_EQ(s->chat, "---対局を開始します---\r\n");
        EXPECT_FALSE(s->model.clock().enabled());
        EXPECT_FALSE(s->model.mayPickUp());  // not before the game starts
        EXPECT_TRUE(s->model.buttons().takeBack);
        EXPECT_TRUE(s->model.buttons().resign);
        EXPECT_FALSE(s->model.buttons().quit);
        EXPECT_FALSE(s->model.buttons().load);
        EXPECT_TRUE(s->model.preparationShown());
    }
    EXPECT_EQ(t.black.model.panel(0).nameLine, "先手 ： sente 初段");
    EXPECT_EQ(t.black.model.panel(1).nameLine, "後手 ： gote 三段");
    EXPECT_EQ(t.black.model.panel(0).time, "残り時間 00:10:00");
    EXPECT_EQ(t.black.model.panel(1).periods, "考慮回数 3回");
    EXPECT_TRUE(t.black.model.panel(0).toMove);
    EXPECT_TRUE(t.white.model.panel(0).toMove);  // the B seat's panel, on both boards
    EXPECT_EQ(t.white.model.caption(), "gote vs sente");
    t.pump();
    for (Seat* s : {&t.black, &t.white}) {
        EXPECT_TRUE(s->model.clock().enabled());
        EXPECT_FALSE(s->model.preparationShown());
        EXPECT_EQ(s->model.clock().runningSeat(), 0);
    }
    t.tick(5);
    EXPECT_EQ(t.black.model.panel(0).time, "残り時間 00:09:55");
    EXPECT_EQ(t.white.model.panel(0).time, "残り時間 00:09:55");
    EXPECT_EQ(t.white.model.panel(1).time, "残り時間 00:10:00");
    // The move records its seconds; the other clock runs from then on.
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    EXPECT_EQ(t.black.game.record().at(1).seconds, 5);
    EXPECT_EQ(t.white.game.record().at(1).seconds, 5);
    EXPECT_EQ(t.white.model.clock().runningSeat(), 1);
    t.tick(3);
    ASSERT_TRUE(t.play(t.white, "３三", "３四"));
    t.tick(2);
    ASSERT_TRUE(t.play(t.black, "２七", "２六"));
    EXPECT_EQ(t.black.game.record().at(3).total, 7);
    EXPECT_EQ(t.white.game.record().at(3).total, 7);
    EXPECT_EQ(Table::last(t.black.sent),
              "MOVE\r\nBW[B]BWK[1979741441]BWTT[2]BWTK[7]BWO[False]NM[3]BL[593]WL[597]OB[3]OW[3]");
}

// --- 待った ------------------------------------------------------------------

// A take-back accepted on the opponent's turn takes back one move, on one's
// own turn (the opponent has answered with a move already) two.
TEST(OnlineTakeBack, OneMoveOrTwo) {
    const struct {
        int movesBefore;     // moves played, B first
        int movesAfter;      // after the take-back
    } cases[] = {{1, 0}, {2, 0}, {3, 2}};
    const char* moves[][2] = {{"７七", "７六"}, {"３三", "３四"}, {"２七", "２六"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movesBefore);
        Table t;
        t.addWatcher();
        std::vector<std::string> positions{t.black.game.sfen()};
        for (int i = 0; i < c.movesBefore; ++i) {
            Seat& mover = i % 2 == 0 ? t.black : t.white;
            ASSERT_TRUE(t.play(mover, moves[i][0], moves[i][1]));
            positions.push_back(t.black.game.sfen());
        }
        // B asks, whoever is to move.
        t.black.model.askTakeBack();
        t.pump();
        EXPECT_TRUE(t.black.sentText("TOI\r\nB\r\nMATTA\r\n?"));
        EXPECT_TRUE(t.black.model.busyShown());
        EXPECT_FALSE(t.black.model.clock().enabled());
        ASSERT_EQ(t.white.asked, std::vector<std::string>{"待ったを受け入れますか？"});
        EXPECT_FALSE(t.white.model.clock().enabled());
        EXPECT_EQ(t.watcher->model.question().kind, QuestionKind::None);  // a watcher is not asked
        t.white.model.answer(true);
        t.pump();
        EXPECT_TRUE(t.white.sentText("TOI\r\nB\r\nMATTA\r\nYES"));
        EXPECT_TRUE(t.black.sentText("MOVE\r\nBW[B]BWK[ZA]"));
        for (Seat* s : t.seats()) {
            EXPECT_EQ(s->game.currentMove(), c.movesAfter) << s->name;
            EXPECT_EQ(s->game.record().size(), c.movesAfter) << s->name;
            EXPECT_FALSE(s->model.queryPending()) << s->name;
        }
        EXPECT_EQ(t.black.game.sfen(), positions[static_cast<std::size_t>(c.movesAfter)]);
        expectSameGame(t);
        EXPECT_FALSE(t.black.model.busyShown());
        // B is to move again and both clocks run B's time.
        EXPECT_EQ(t.black.game.sideToMove(), 0);
        for (Seat* s : {&t.black, &t.white}) {
            EXPECT_TRUE(s->model.clock().enabled());
            EXPECT_EQ(s->model.clock().runningSeat(), 0) << s->name;
        }
        // A watcher joining now sees the game without the moves taken back.
        t.addWatcher(4);
        expectSameGame(t);
    }
}

TEST(OnlineTakeBack, BothAskingAtOnceTakesNothingBack) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    ASSERT_TRUE(t.play(t.white, "３三", "３四"));
    t.black.model.askTakeBack();
    t.white.model.askTakeBack();
    t.pump();
    for (Seat* s : {&t.black, &t.white}) {
        EXPECT_EQ(s->lastMessage(), kTakeBackBothMessage) << s->name;
        EXPECT_TRUE(s->asked.empty()) << s->name;
        EXPECT_EQ(s->game.currentMove(), 2) << s->name;
        EXPECT_FALSE(s->model.queryPending()) << s->name;
        EXPECT_FALSE(s->model.busyShown()) << s->name;
        EXPECT_TRUE(s->model.clock().enabled()) << s->name;
        EXPECT_FALSE(s->model.ownUndoRequest()) << s->name;
    }
    EXPECT_TRUE(t.black.sentText("TOI\r\nW\r\nMATTA\r\nNO"));
    EXPECT_TRUE(t.white.sentText("TOI\r\nB\r\nMATTA\r\nNO"));
    // Each used its 待った.
    t.black.forget();
    t.black.model.askTakeBack();
    t.pump();
    EXPECT_TRUE(t.black.sent.empty());
    EXPECT_EQ(t.black.lastMessage(), kTakeBackOnceMessage);
    ASSERT_TRUE(t.play(t.black, "２七", "２六"));
}

TEST(OnlineTakeBack, RefusedAndASecondRequestBeforeAnyMove) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.black.model.askTakeBack();
    t.pump();
    t.white.model.answer(false);
    t.pump();
    EXPECT_TRUE(t.white.sentText("TOI\r\nB\r\nMATTA\r\nNO"));
    EXPECT_EQ(t.black.lastMessage(), kTakeBackRefusedMessage);
    EXPECT_EQ(t.black.game.currentMove(), 1);
    EXPECT_FALSE(t.black.model.busyShown());
    EXPECT_TRUE(t.black.model.clock().enabled());
    EXPECT_TRUE(t.white.model.clock().enabled());
    t.black.forget();
    t.black.model.askTakeBack();
    t.pump();
    EXPECT_TRUE(t.black.sent.empty());
    EXPECT_EQ(t.black.messages, std::vector<std::string>{kTakeBackOnceMessage});
    // A move by the opponent gives the 待った back.
    ASSERT_TRUE(t.play(t.white, "３三", "３四"));
    t.black.model.askTakeBack();
    t.pump();
    EXPECT_TRUE(t.black.sentText("TOI\r\nB\r\nMATTA\r\n?"));
    // While it waits, another request and a move are refused.
    t.black.forget();
    t.black.model.askTakeBack();
    EXPECT_FALSE(t.black.model.playMove(Table::word(t.black, "２七", "２六")));
    t.pump();
    EXPECT_TRUE(t.black.sent.empty());
    EXPECT_EQ(t.black.lastMessage(), kBusyMessage);
}

TEST(OnlineTakeBack, AnAnswerNobodyAskedForIsIgnored) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.deliver(t.black, "TOI\r\nB\r\nMATTA\r\nYES");
    t.pump();
    EXPECT_EQ(t.black.game.currentMove(), 1);
    EXPECT_TRUE(t.black.sent.size() == 2);  // ONEGAISHIMASU and the move
}

// --- Repetition and entering kings -----------------------------------------

// Both rooks step sideways and back three times: after move 12, W's, the start
// position stands for the fourth time and W's board opens the choice window.
void repeatFourTimes(Table& t) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(t.play(t.black, "２八", "３八"));
        ASSERT_TRUE(t.play(t.white, "８二", "７二"));
        ASSERT_TRUE(t.play(t.black, "３八", "２八"));
        ASSERT_TRUE(t.play(t.white, "７二", "８二"));
    }
}

TEST(OnlineRepetition, FourfoldRepetitionOpensTheChoiceWindowOnTheMoversBoard) {
    Table t;
    t.addWatcher();
    repeatFourTimes(t);
    EXPECT_EQ(t.white.game.repetition().repetitionCount(), 3);
    EXPECT_TRUE(t.white.sentText("TOI\r\nW\r\nSENNICHI"));
    const ChoiceWindow& c = t.white.model.choice();
    EXPECT_TRUE(c.shown);
    EXPECT_EQ(c.caption, "千日手");
    EXPECT_EQ(c.text, "千日手になりました｡\r\n同意処理を選択して下さい。");
    EXPECT_TRUE(c.mayChoose);
    EXPECT_TRUE(t.white.model.queryPending());
    EXPECT_FALSE(t.white.model.clock().enabled());
    // The other board is held with its busy panel.
    EXPECT_TRUE(t.black.model.busyShown());
    EXPECT_EQ(t.black.model.busyText(), "千日手問合わせ処理中");
    EXPECT_EQ(t.black.lastMessage(), "千日手になりました。");
    EXPECT_FALSE(t.black.model.mayPickUp());
    EXPECT_FALSE(t.black.model.clock().enabled());
    EXPECT_FALSE(t.black.model.choice().shown);
    // The earlier repetitions were written into the mover's chat.
    EXPECT_NE(t.white.chat.find("千日手2回\r\n"), std::string::npos);
    EXPECT_FALSE(t.watcher->model.busyShown());
}

// Each proposal, accepted and refused, as both boards see it.
TEST(OnlineRepetition, EveryProposalAcceptedAndRefused) {
    const struct {
        Choice choice;
        bool accept;
        const char* proposal;  // W's text
        const char* asked;     // B's question
        const char* answer;    // B's text
        const char* proposerMessage;
    } cases[] = {
        {Choice::Regame, true, "TOI\r\nW\r\nREGAME\r\n?\r\n千日手\r\nN", "千日手になりました\r\nやり直しを受け入れますか？",
         "TOI\r\nW\r\nREGAME\r\nYES\r\n千日手", "了承されました。\r\nやり直しされます。"},
        {Choice::Regame, false, "TOI\r\nW\r\nREGAME\r\n?\r\n千日手\r\nN", "千日手になりました\r\nやり直しを受け入れますか？",
         "TOI\r\nW\r\nREGAME\r\nNO\r\n千日手", "拒否されました。\r\nその他を選んでください。"},
        {Choice::Draw, true, "TOI\r\nW\r\nDRAW\r\n?\r\n千日手\r\nN", "千日手になりました\r\n引分を受け入れますか？",
         "TOI\r\nW\r\nDRAW\r\nYES\r\n千日手", "了承されました。\r\n引分となります。"},
        {Choice::Draw, false, "TOI\r\nW\r\nDRAW\r\n?\r\n千日手\r\nN", "千日手になりました\r\n引分を受け入れますか？",
         "TOI\r\nW\r\nDRAW\r\nNO\r\n千日手", "拒否されました。\r\nその他を選んでください。"},
        {Choice::Continue, true, "TOI\r\nW\r\nCONTINUE\r\n?\r\n千日手\r\nN", "千日手になりました\r\n継続を受け入れますか？",
         "TOI\r\nW\r\nCONTINUE\r\nYES\r\n千日手", "了承されました。\r\n継続されます。"},
        {Choice::Continue, false, "TOI\r\nW\r\nCONTINUE\r\n?\r\n千日手\r\nN", "千日手になりました\r\n継続を受け入れますか？",
         "TOI\r\nW\r\nCONTINUE\r\nNO\r\n千日手", "拒否されました。\r\nその他を選んでください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposal);
        Table t;
        t.addWatcher();
        repeatFourTimes(t);
        t.white.model.choose(c.choice);
        t.pump();
        EXPECT_EQ(Table::last(t.white.sent), c.proposal);
        EXPECT_FALSE(t.white.model.choice().mayChoose);
        EXPECT_FALSE(t.white.model.choice().enabled[static_cast<std::size_t>(c.choice)]);
        // Pressing a button while the proposal waits only says so.
        t.white.forget();
        t.white.model.choose(Choice::Regame == c.choice ? Choice::Draw : Choice::Regame);
        t.pump();
        EXPECT_TRUE(t.white.sent.empty());
        EXPECT_EQ(t.white.lastMessage(), kBusyMessage);
        ASSERT_EQ(t.black.asked, std::vector<std::string>{c.asked});
        t.black.model.answer(c.accept);
        t.pump();
        EXPECT_TRUE(t.black.sentText(c.answer));
        EXPECT_EQ(t.white.lastMessage(), c.proposerMessage);
        EXPECT_TRUE(sentWith(*t.watcher, "GAMELAST").empty());
        if (!c.accept) {
            // The proposer chooses again; the refused button stays disabled.
            EXPECT_TRUE(t.white.model.choice().shown);
            EXPECT_TRUE(t.white.model.choice().mayChoose);
            EXPECT_EQ(t.white.game.currentMove(), 12);
            EXPECT_FALSE(t.black.model.gameOver());
            EXPECT_FALSE(t.white.model.gameOver());
            EXPECT_EQ(t.black.model.queryPending(), c.choice != Choice::Continue);
            continue;
        }
        EXPECT_FALSE(t.white.model.choice().shown);
        switch (c.choice) {
            case Choice::Regame:
                // The next game: RE 1, so W begins, and both boards start again.
                EXPECT_TRUE(t.white.sentText("RTGAME\r\n0"));
                for (Seat* s : {&t.black, &t.white}) {
                    EXPECT_EQ(s->game.currentMove(), 0) << s->name;
                    EXPECT_EQ(s->model.header().gameNumber, 1) << s->name;
                    EXPECT_FALSE(s->model.queryPending()) << s->name;
                    EXPECT_FALSE(s->model.awaitingNextGame()) << s->name;
                    EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                    EXPECT_EQ(s->model.clock().runningSeat(), 1) << s->name;
                }
                EXPECT_TRUE(t.white.model.mayPickUp());
                ASSERT_TRUE(t.play(t.white, "３三", "３四"));
                EXPECT_EQ(t.black.game.currentMove(), 1);
                break;
            case Choice::Draw:
                EXPECT_TRUE(t.black.sentText("GAMELAST\r\nDRAW\r\nOK"));
                EXPECT_TRUE(t.white.sentText("GAMELAST\r\nDRAW\r\nOK"));
                for (Seat* s : {&t.black, &t.white}) {
                    EXPECT_TRUE(s->model.gameOver()) << s->name;
                    EXPECT_FALSE(s->model.buttons().takeBack) << s->name;
                    EXPECT_FALSE(s->model.buttons().resign) << s->name;
                    EXPECT_TRUE(s->model.buttons().quit) << s->name;
                    EXPECT_FALSE(s->model.clock().enabled()) << s->name;
                }
                break;
            case Choice::Continue:
                // Play goes on, both clocks run, and B (to move) may move.
                for (Seat* s : {&t.black, &t.white}) {
                    EXPECT_FALSE(s->model.queryPending()) << s->name;
                    EXPECT_TRUE(s->model.clock().enabled()) << s->name;
                    EXPECT_FALSE(s->model.busyShown()) << s->name;
                }
                ASSERT_TRUE(t.play(t.black, "７七", "７六"));
                EXPECT_EQ(t.white.game.currentMove(), 13);
                break;
        }
    }
}

// Two proposals refused: the third button is the last choice, sent with "Y",
// and the other board takes it without a question; its answer waits for OK.
TEST(OnlineRepetition, LastChoiceIsAcceptedWithoutAQuestion) {
    const struct {
        Choice first, second, last;
        const char* lastText;
        const char* shown;
        std::vector<std::string> replies;
    } cases[] = {
        {Choice::Regame, Choice::Draw, Choice::Continue, "TOI\r\nW\r\nCONTINUE\r\n?\r\n千日手\r\nY", "継続されます。",
         {"TOI\r\nW\r\nCONTINUE\r\nYES\r\n千日手"}},
        {Choice::Continue, Choice::Regame, Choice::Draw, "TOI\r\nW\r\nDRAW\r\n?\r\n千日手\r\nY", "引分となります。",
         {"TOI\r\nW\r\nDRAW\r\nYES\r\n千日手", "GAMELAST\r\nDRAW\r\nOK"}},
        {Choice::Draw, Choice::Continue, Choice::Regame, "TOI\r\nW\r\nREGAME\r\n?\r\n千日手\r\nY", "やり直しされます。",
         {"TOI\r\nW\r\nREGAME\r\nYES\r\n千日手"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastText);
        Table t;
        repeatFourTimes(t);
        for (Choice refused : {c.first, c.second}) {
            t.white.model.choose(refused);
            t.pump();
            t.black.model.answer(false);
            t.pump();
        }
        // The focus went to the one button left.
        EXPECT_EQ(t.white.model.choice().focus, static_cast<int>(c.last));
        t.black.forget();
        t.white.model.choose(c.last);
        t.pump();
        EXPECT_EQ(Table::last(t.white.sent), c.lastText);
        EXPECT_TRUE(t.black.asked.empty());
        EXPECT_EQ(t.black.lastMessage(), c.shown);
        EXPECT_FALSE(t.black.model.busyShown());
        EXPECT_FALSE(t.black.model.queryPending());
        // Nothing goes before OK.
        EXPECT_TRUE(t.black.sent.empty());
        EXPECT_EQ(t.black.model.deferredReplies()[0], c.replies[0]);
        t.black.model.messageOk();
        t.pump();
        ASSERT_GE(t.black.sent.size(), c.replies.size());
        EXPECT_EQ(std::vector<std::string>(t.black.sent.begin(), t.black.sent.begin() + static_cast<long>(c.replies.size())),
                  c.replies);
        EXPECT_FALSE(t.white.model.choice().shown);
        if (c.last == Choice::Draw) {
            EXPECT_TRUE(t.black.model.gameOver());
            EXPECT_TRUE(t.white.model.gameOver());
        }
        if (c.last == Choice::Continue) {
            EXPECT_TRUE(t.black.model.clock().enabled());
            EXPECT_TRUE(t.white.model.clock().enabled());
        }
        if (c.last == Choice::Regame) {
            EXPECT_EQ(t.black.model.header().gameNumber, 1);
        }
    }
}

TEST(OnlineRepetition, AfterAgreeingToPlayAgainNoMoveUntilTheNextGame) {
    Table t;
    repeatFourTimes(t);
    t.white.model.choose(Choice::Regame);
    t.pump();
    // B accepts, but the next game's OPEN is slow to come: its turn in the old
    // game is over.
    t.black.model.answer(true);
    t.collect();
    EXPECT_TRUE(t.black.model.awaitingNextGame());
    EXPECT_FALSE(t.black.model.mayPickUp());
    EXPECT_FALSE(t.black.model.playMove(Table::word(t.black, "７七", "７六")));
    t.deliver(t.black, "RTGAME");
    EXPECT_FALSE(t.black.model.clock().enabled());
    t.pump();
    EXPECT_FALSE(t.black.model.awaitingNextGame());
}

TEST(OnlineRepetition, EnteringKingsAnnouncementDisarmsTheOtherBoard) {
    Table t;
    t.deliver(t.white, "TOI\r\nB\r\nNYUUGYOKU");
    EXPECT_EQ(t.white.model.busyText(), "入玉問合わせ処理中");
    EXPECT_EQ(t.white.lastMessage(), "入玉になりました。");
    EXPECT_FALSE(t.white.game.enteringKing().armed());
    EXPECT_TRUE(t.white.model.queryPending());
}

// --- Results -------------------------------------------------------------------

TEST(OnlineResult, Resignation) {
    Table t;
    t.addWatcher();
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.white.model.resign();
    t.pump();
    EXPECT_EQ(sentWith(t.white, "SCORE"), std::vector<std::string>{"SCORE\r\nW\r\nARIMASEN"});
    EXPECT_EQ(sentWith(t.white, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nLOOSE\r\nOK"});
    EXPECT_EQ(sentWith(t.black, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nWIN\r\nOK"});
    const std::string text = "後手(gote)は投了しました。\r\n結果、先手の勝ち\r\n";
    EXPECT_EQ(t.black.lastMessage(), text);
    EXPECT_EQ(t.watcher->lastMessage(), text);
    EXPECT_TRUE(t.white.messages.empty());
    for (Seat* s : t.seats()) {
        EXPECT_NE(s->chat.find(text + "---対局を終了します---\r\n"), std::string::npos) << s->name;
        EXPECT_TRUE(s->model.gameOver()) << s->name;
        EXPECT_FALSE(s->model.clock().enabled()) << s->name;
        EXPECT_FALSE(s->model.mayPickUp()) << s->name;
    }
    EXPECT_TRUE(sentWith(*t.watcher, "GAMELAST").empty());
    // A resignation crossing the opponent's is not booked twice.
    t.deliver(t.white, "SCORE\r\nB\r\nARIMASEN");
    EXPECT_EQ(t.white.sentCount("GAMELAST"), 1);
}

TEST(OnlineResult, TimeOut) {
    Table t(";FF[0]PB[sente]PW[gote]BO[10]WO[10]OB[1]OW[1]HA[平手]BL[3]WL[600]");
    t.addWatcher();
    t.tick(3);   // B's main time
    EXPECT_EQ(t.black.model.panel(0).time, "残り時間 00:00:00");
    t.tick(10);  // one period of 10 seconds
    EXPECT_FALSE(t.black.model.gameOver());
    EXPECT_EQ(t.black.model.clock().seat(0).periodsLeft, 0);
    t.tick(1);
    EXPECT_EQ(sentWith(t.black, "SCORE"), std::vector<std::string>{"SCORE\r\nB\r\nTIMEOUT"});
    EXPECT_EQ(sentWith(t.black, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nLOOSE\r\nOK"});
    EXPECT_EQ(sentWith(t.white, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nWIN\r\nOK"});
    EXPECT_EQ(t.white.lastMessage(), "先手(sente)の時間切れです。\r\n結果、後手の勝ち\r\n");
    // W's board and the watcher's only stood at zero; they declared nothing.
    EXPECT_EQ(t.white.sentCount("SCORE"), 0);
    EXPECT_TRUE(sentWith(*t.watcher, "GAMELAST").empty());
    EXPECT_EQ(t.white.model.clock().seat(0).remaining, 0);
    EXPECT_EQ(t.white.model.clock().seat(0).periodsLeft, 0);
    EXPECT_EQ(t.white.model.panel(0).periods, "考慮回数 0回");
    for (Seat* s : t.seats()) EXPECT_TRUE(s->model.gameOver()) << s->name;
    // The last warnings were heard on every board.
    for (Seat* s : t.seats()) {
        EXPECT_NE(std::find(s->sounds.begin(), s->sounds.end(), kSoundCall), s->sounds.end()) << s->name;
    }
}

TEST(OnlineResult, KingCapture) {
    Table t;
    t.addWatcher();
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    ASSERT_TRUE(t.play(t.white, "３三", "３四"));
    ASSERT_TRUE(t.play(t.black, "８八", "２二", true));
    ASSERT_TRUE(t.play(t.white, "５一", "４二"));
    ASSERT_TRUE(t.play(t.black, "９七", "９六"));
    ASSERT_TRUE(t.play(t.white, "４二", "３二"));
    ASSERT_TRUE(t.play(t.black, "２二", "３二"));
    EXPECT_EQ(sentWith(t.black, "SCORE"), std::vector<std::string>{"SCORE\r\nB\r\nWIN"});
    EXPECT_EQ(sentWith(t.black, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nWIN\r\nOK"});
    EXPECT_EQ(sentWith(t.white, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nLOOSE\r\nOK"});
    EXPECT_EQ(t.black.sentCount("MOVE"), 3);  // the capture itself is not sent
    for (Seat* s : t.seats()) {
        EXPECT_EQ(s->lastMessage(), "先手(sente)の勝ち") << s->name;
        EXPECT_EQ(s->game.currentMove(), 6) << s->name;
        EXPECT_TRUE(s->model.gameOver()) << s->name;
        EXPECT_TRUE(s->model.buttons().quit) << s->name;
    }
    EXPECT_TRUE(sentWith(*t.watcher, "GAMELAST").empty());
    expectSameGame(t);
}

TEST(OnlineResult, ClaimAfterTheOpponentLeft) {
    Table t;
    t.addWatcher();
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.deliver(t.black, "ERR");
    EXPECT_TRUE(t.black.model.disconnectShown());
    EXPECT_TRUE(hasEvent(t.black, OnlineEventKind::DisconnectWindow));
    EXPECT_FALSE(t.black.model.clock().enabled());
    // Closing is refused while the window asks.
    t.black.forget();
    EXPECT_EQ(t.black.model.closeRequested(), OnlineGame::CloseDecision::kRefuse);
    t.collect();
    EXPECT_EQ(t.black.lastMessage(), kBusyMessage);
    t.black.model.claimWin();
    t.pump();
    EXPECT_EQ(t.black.sent, (std::vector<std::string>{"GAMELAST\r\nWIN\r\nERR", "SCORE\r\nB\r\nARIMASEN2"}));
    EXPECT_EQ(t.black.chat, "\r\nネット接続切れより「sente」は勝利しました。\r\n---対局を終了します---\r\n");
    EXPECT_FALSE(t.black.model.disconnectShown());
    EXPECT_TRUE(t.black.model.gameOver());
    EXPECT_TRUE(t.black.model.buttons().quit);
    // The other board, back again, learns it lost.
    EXPECT_EQ(sentWith(t.white, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nLOOSE\r\nOK"});
    EXPECT_NE(t.white.chat.find("\r\nネット接続切れにより「sente」は勝利しました。\r\n---対局を終了します---\r\n"),
              std::string::npos);
    EXPECT_TRUE(sentWith(*t.watcher, "GAMELAST").empty());
    // Closing after the result: LOOK 0.
    t.black.forget();
    EXPECT_EQ(t.black.model.closeRequested(), OnlineGame::CloseDecision::kClose);
    t.collect();
    EXPECT_EQ(t.black.sent, std::vector<std::string>{"LOOK\r\n0\r\nsente"});
}

TEST(OnlineResult, AReconnectedOpponentContinuesWithRtgame) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.deliver(t.black, "ERR");
    t.deliver(t.black, "RECONNECT");
    EXPECT_FALSE(t.black.model.disconnectShown());
    EXPECT_TRUE(t.black.model.queryPending());
    t.deliver(t.black, "RTGAME");
    EXPECT_FALSE(t.black.model.queryPending());
    EXPECT_TRUE(t.black.model.clock().enabled());
    // ERR after the result, and for a watcher, is ignored.
    t.black.model.resign();
    t.pump();
    t.deliver(t.black, "ERR");
    EXPECT_FALSE(t.black.model.disconnectShown());
}

// --- Watching --------------------------------------------------------------------

TEST(OnlineWatching, AWatcherFollowsTheGameAndNeverSendsGamelast) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    ASSERT_TRUE(t.play(t.white, "３三", "３四"));
    Seat& w = t.addWatcher(3);
    EXPECT_EQ(w.sent, std::vector<std::string>{"LOOK\r\n3\r\ngamma"});
    EXPECT_NE(t.black.chat.find("gammaさんは対局室に入室しました。\r\n"), std::string::npos);
    EXPECT_EQ(t.black.model.watcherCount(), 3);
    EXPECT_EQ(t.black.model.watchersText(), "観戦者3人");
    EXPECT_TRUE(w.model.watching());
    EXPECT_FALSE(w.model.mayPickUp());
    EXPECT_FALSE(w.model.buttons().takeBack);
    EXPECT_FALSE(w.model.buttons().resign);
    EXPECT_FALSE(w.model.buttons().refuseWatchers);
    EXPECT_TRUE(w.model.clock().enabled());
    EXPECT_FALSE(w.model.preparationShown());
    EXPECT_EQ(w.game.currentMove(), 2);
    expectSameGame(t);
    // Elapsed times of the game so far until the clock ticks.
    EXPECT_EQ(w.model.panel(0).time, "経過時間 00:00:00");
    ASSERT_TRUE(t.play(t.black, "２七", "２六"));
    expectSameGame(t);
    // Questions pass the watcher by.
    t.deliver(w, "TOI\r\nB\r\nMATTA\r\n?");
    EXPECT_TRUE(w.asked.empty());
    // Every way a game ends, and the watcher sends no result.
    for (const char* score : {"SCORE\r\nW\r\nARIMASEN", "SCORE\r\nB\r\nTIMEOUT", "SCORE\r\nB\r\nWIN",
                              "SCORE\r\nW\r\nARIMASEN2"}) {
        Table u;
        Seat& watcher = u.addWatcher();
        u.deliver(watcher, score);
        EXPECT_TRUE(watcher.model.gameOver()) << score;
        EXPECT_TRUE(sentWith(watcher, "GAMELAST").empty()) << score;
    }
    // Closing: LOOK -1, and the players count one watcher less.
    w.forget();
    EXPECT_EQ(w.model.closeRequested(), OnlineGame::CloseDecision::kClose);
    t.pump();
    EXPECT_EQ(w.sent, std::vector<std::string>{"LOOK\r\n-1\r\ngamma"});
    EXPECT_EQ(t.black.model.watcherCount(), 2);
    EXPECT_NE(t.black.chat.find("gammaさんは対局室を退出しました。\r\n"), std::string::npos);
}

TEST(OnlineWatching, AGameTextWithTakeBacksLoadsAsThePlayersSeeIt) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    ASSERT_TRUE(t.play(t.white, "３三", "３四"));
    t.black.model.askTakeBack();  // B asks on its own turn: two moves go
    t.pump();
    t.white.model.answer(true);
    t.pump();
    ASSERT_TRUE(t.play(t.black, "２七", "２六"));
    ASSERT_TRUE(t.play(t.white, "８三", "８四"));
    t.tick(4);
    t.white.model.askTakeBack();  // W asks on B's turn: its own move goes
    t.pump();
    t.black.model.answer(true);
    t.pump();
    ASSERT_EQ(t.black.game.currentMove(), 1);
    Seat& w = t.addWatcher();
    expectSameGame(t);
    EXPECT_EQ(w.game.record().size(), 1);
    // START as a resumed player reads the same text, as W sees the board.
    Seat again("gote", t.time);
    again.model.receive("START\r\nPL[W]" + t.record);
    EXPECT_EQ(again.game.sfen(), t.black.game.sfen());
    EXPECT_TRUE(again.model.flip());
    EXPECT_EQ(again.model.ownName(), "gote");
    EXPECT_EQ(again.model.panel(1).time, "経過時間 00:00:00");
    std::vector<OnlineEvent> ev = again.model.takeEvents();
    EXPECT_EQ(ev.back().kind, OnlineEventKind::Send);
    EXPECT_EQ(ev.back().text, "ONEGAISHIMASU");
}

TEST(OnlineWatching, ElapsedTimesAfterALoadBelongToTheirSeats) {
    // W's board (turned) shows B's elapsed time in the B panel.
    ManualTimeSource time;
    Seat s("gote", time);
    s.model.receive(
        "START\r\nPL[W];FF[0]PB[sente]PW[gote]HA[平手]BL[600]WL[600];BW[B]BWK[637543681]BWTT[7]BWTK[7]BWO[False]NM[1]"
        "BL[593]WL[600]OB[5]OW[5]");
    EXPECT_EQ(s.game.currentMove(), 1);
    EXPECT_EQ(s.model.panel(0).time, "経過時間 00:00:07");
    EXPECT_EQ(s.model.panel(1).time, "経過時間 00:00:00");
    EXPECT_EQ(s.model.clock().seat(0).remaining, 593);
    EXPECT_EQ(s.model.clock().runningSeat(), 1);
    EXPECT_TRUE(s.model.panel(1).toMove);
}

// --- Closing -------------------------------------------------------------------------

TEST(OnlineClosing, DuringAGameAsksToResign) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.white.forget();
    EXPECT_EQ(t.white.model.closeRequested(), OnlineGame::CloseDecision::kAsking);
    t.collect();
    EXPECT_EQ(t.white.asked, std::vector<std::string>{kClosingQuestion});
    EXPECT_TRUE(t.white.model.windowBlocked());
    EXPECT_FALSE(t.white.model.mayPickUp());
    // The link keeps being served while it asks.
    t.deliver(t.white, "LOOK\r\n2\r\nviewer");
    EXPECT_EQ(t.white.model.watcherCount(), 2);
    // A second close request while asking changes nothing.
    EXPECT_EQ(t.white.model.closeRequested(), OnlineGame::CloseDecision::kAsking);
    t.white.model.answer(false);
    t.pump();
    EXPECT_TRUE(t.white.sent.empty());
    EXPECT_FALSE(t.white.model.windowBlocked());
    EXPECT_FALSE(t.white.closed);
    EXPECT_TRUE(t.white.model.mayPickUp());
    t.white.model.closeRequested();
    t.white.model.answer(true);
    t.pump();
    EXPECT_EQ(t.white.sent, (std::vector<std::string>{"SCORE\r\nW\r\nARIMASEN", "GAMELAST\r\nLOOSE\r\nOK",
                                                       "LOOK\r\n0\r\ngote"}));
    EXPECT_TRUE(t.white.closed);
    EXPECT_EQ(t.white.model.closeRequested(), OnlineGame::CloseDecision::kClose);
    EXPECT_EQ(sentWith(t.black, "GAMELAST"), std::vector<std::string>{"GAMELAST\r\nWIN\r\nOK"});
    EXPECT_NE(t.black.chat.find("goteさんは対局室を退出しました。"), std::string::npos);
}

TEST(OnlineClosing, AfterTheGameClosesAtOnce) {
    Table t;
    t.black.model.resign();
    t.pump();
    t.white.forget();
    EXPECT_EQ(t.white.model.closeRequested(), OnlineGame::CloseDecision::kClose);
    t.collect();
    EXPECT_EQ(t.white.sent, std::vector<std::string>{"LOOK\r\n0\r\ngote"});
    EXPECT_TRUE(t.white.asked.empty());
}

TEST(OnlineClosing, QuestionsComeFirst) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    // While a 待った waits, closing is refused.
    t.black.model.askTakeBack();
    t.pump();
    t.black.forget();
    EXPECT_EQ(t.black.model.closeRequested(), OnlineGame::CloseDecision::kRefuse);
    t.collect();
    EXPECT_EQ(t.black.lastMessage(), kBusyMessage);
    EXPECT_TRUE(t.black.sent.empty());
    t.white.model.answer(false);
    t.pump();
    // The opponent's question replaces the closing question: nothing closes.
    t.white.model.closeRequested();
    t.collect();
    EXPECT_FALSE(t.play(t.white, "３三", "３四"));  // refused: the window is blocked
    EXPECT_EQ(t.white.game.currentMove(), 1);
    t.deliver(t.white, "TOI\r\nB\r\nMATTA\r\n?");
    EXPECT_FALSE(t.white.model.windowBlocked());
    EXPECT_EQ(t.white.model.question().kind, QuestionKind::TakeBack);
    t.white.model.answer(true);
    t.pump();
    EXPECT_FALSE(t.white.closed);
    EXPECT_EQ(t.white.sentCount("SCORE"), 0);
}

TEST(OnlineClosing, BeforeTheGameAndAfterTheLobbyWentAway) {
    ManualTimeSource time;
    Seat waiting("x", time);
    EXPECT_EQ(waiting.model.closeRequested(), OnlineGame::CloseDecision::kClose);
    EXPECT_TRUE(waiting.model.takeEvents().empty());
    Table t;
    t.black.model.lobbyLost();
    EXPECT_EQ(t.black.model.closeRequested(), OnlineGame::CloseDecision::kClose);
    // The server's end of the game closes the window as in record mode.
    t.deliver(t.white, "ENDIGOGAME");
    EXPECT_TRUE(t.white.closed);
    EXPECT_TRUE(hasEvent(t.white, OnlineEventKind::ServerClosed, false));
}

// --- Robustness --------------------------------------------------------------------

TEST(OnlineInput, BadCommandsChangeNothing) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    const std::string before = t.white.game.sfen();
    for (const char* text : {"", "\r\n", "MOVE", "MOVE\r\n;BW[B]BWK[abc]", "MOVE\r\n;BW[B]BWK[99999999999]",
                             "MOVE\r\n;BW[B]BWK[-1]", "MOVE\r\n;BW[X]BWK[ZA]", "TOI", "TOI\r\nB", "TOI\r\nB\r\nFOO\r\n?",
                             "SCORE\r\nX\r\nARIMASEN", "SCORE\r\nB\r\nFOO", "SCORE", "LOOK\r\nabc\r\nx", "GUEST\r\n1",
                             "UNKNOWN\r\nline"}) {
        t.white.forget();
        t.deliver(t.white, text);
        EXPECT_TRUE(t.white.sent.empty()) << text;
        EXPECT_EQ(t.white.game.sfen(), before) << text;
        EXPECT_FALSE(t.white.model.gameOver()) << text;
    }
    // A move that does not fit the position (B's pawn again) is ignored.
    t.deliver(t.white, "MOVE\r\n;BW[B]BWK[637543681]BWTT[0]BWTK[0]BWO[False]NM[1]BL[1]WL[1]OB[0]OW[0]");
    EXPECT_EQ(t.white.game.sfen(), before);
    EXPECT_EQ(t.white.model.clock().seat(0).remaining, 600);
    // A header without numbers takes the defaults.
    const OnlineHeader h = readOnlineHeader(";FF[0]BO[x]OB[]BL[-5]HA[謎]RE[z]");
    EXPECT_EQ(h.periodB, 0);
    EXPECT_EQ(h.periodsB, 5);
    EXPECT_EQ(h.remainingB, 0);
    EXPECT_EQ(h.handicap, 0);
    EXPECT_EQ(h.gameNumber, 0);
}

TEST(OnlineInput, ChatLinesAndSystemAnnouncements) {
    Table t;
    t.black.forget();
    t.deliver(t.black, "CHAT\r\n\r\n12:34\r\ngote\r\nよろしく");
    t.deliver(t.black, "CHAT\r\nguest\r\n12:35\r\ngamma\r\nがんばれ");
    t.deliver(t.black, "CHATSYS\r\nお知らせ");
    std::vector<ChatEntry> lines;
    for (const OnlineEvent& e : t.black.events)
        if (e.kind == OnlineEventKind::ChatLine) lines.push_back(e.chat);
    EXPECT_EQ(lines, (std::vector<ChatEntry>{{"12:34", "gote", "よろしく", false}, {"12:35", "gamma", "がんばれ", true}}));
    EXPECT_EQ(t.black.chat, "お知らせ\r\n");
}

}  // namespace
}  // namespace shogi

namespace shogi {
namespace {

using test::Seat;
using test::Table;

// The information window's replies are sent by OK alone: a move that would
// hide the window leaves it showing, and nothing is lost.
TEST(OnlineMessages, DeferredRepliesWaitForOk) {
    Table t;
    repeatFourTimes(t);
    for (Choice refused : {Choice::Regame, Choice::Draw}) {
        t.white.model.choose(refused);
        t.pump();
        t.black.model.answer(false);
        t.pump();
    }
    t.white.model.choose(Choice::Continue);
    t.pump();
    ASSERT_EQ(t.black.lastMessage(), "継続されます。");
    // B may move (the game goes on); its move reaches W, whose own window hides.
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    EXPECT_TRUE(t.black.model.messageShown());
    EXPECT_EQ(t.black.model.deferredReplies()[0], "TOI\r\nW\r\nCONTINUE\r\nYES\r\n千日手");
    t.black.model.messageOk();
    t.pump();
    EXPECT_FALSE(t.black.model.messageShown());
    EXPECT_FALSE(t.white.model.choice().shown);
    EXPECT_FALSE(t.white.model.queryPending());
}

// A confirmation window closed without an answer answers no: the asker is not
// left waiting.
TEST(OnlineMessages, ADismissedQuestionAnswersNo) {
    Table t;
    ASSERT_TRUE(t.play(t.black, "７七", "７六"));
    t.black.model.askTakeBack();
    t.pump();
    t.white.model.questionDismissed();
    t.pump();
    EXPECT_TRUE(t.white.sentText("TOI\r\nB\r\nMATTA\r\nNO"));
    EXPECT_EQ(t.black.lastMessage(), kTakeBackRefusedMessage);
    EXPECT_FALSE(t.black.model.queryPending());
    EXPECT_FALSE(t.white.model.queryPending());
}

// The game ends while the closing question shows: はい closes without resigning.
TEST(OnlineMessages, ClosingQuestionAfterTheOpponentResigned) {
    Table t;
    EXPECT_EQ(t.black.model.closeRequested(), OnlineGame::CloseDecision::kAsking);
    t.white.model.resign();
    t.pump();
    EXPECT_TRUE(t.black.model.gameOver());
    EXPECT_EQ(t.black.model.question().kind, QuestionKind::Closing);
    t.black.forget();
    t.black.model.answer(true);
    t.pump();
    EXPECT_EQ(t.black.sent, std::vector<std::string>{"LOOK\r\n0\r\nsente"});
    EXPECT_TRUE(t.black.closed);
}

}  // namespace
}  // namespace shogi
