// darido's report: moves in the USI form as the first seat sees them, whichever
// seat's board and however it is turned, the link's words, and the position.
#include <gtest/gtest.h>

#include "shogi/boardreport.h"
#include "shogi/engine/game.h"

namespace darido {
namespace {

// A 角落ち game: the handicap giver (the second seat, W) moves first; a
// promotion, a capture of the promoted piece and a drop.
const char* const kMoves[] = {"3c3d", "7g7f", "8c8d", "8h2b+", "3a2b", "2g2f", "B*5e"};

const char* const kStartRows[] = {"lnsgkgsnl", ".r.......", "ppppppppp", ".........", ".........",
                                  ".........", "PPPPPPPPP", ".B.....R.", "LNSGKGSNL"};
const char* const kEndRows[] = {"lnsgkg.nl", ".r.....s.", "p.pppp.pp", ".p....p..", "....b....",
                                "..P....P.", "PP.PPPP.P", ".......R.", "LNSGKGSNL"};

const std::string kRecord = "  1 ▽３四歩|  2 ▲７六歩|  3 ▽８四歩|  4 ▲２二角成|  5 ▽同　銀|  6 ▲２六歩|  7 ▽５五角";

std::string swapMarks(const std::string& text) {
    const std::string up = "▲", down = "▽";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, up.size(), up) == 0) {
            out += down;
            i += up.size();
        } else if (text.compare(i, down.size(), down) == 0) {
            out += up;
            i += down.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A handicap game as the online game sets it up: `turned` for the second seat's board.
shogi::GameSetup handicapSetup(bool turned) {
    shogi::GameSetup s;
    s.handicap = 2;
    s.flip = turned;
    s.firstMover = 1 ^ (turned ? 1 : 0);
    s.blackName = "下手";
    s.whiteName = "上手";
    return s;
}

std::vector<std::string> rowsOf(const std::string& report) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while ((at = report.find("\nrow=", at)) != std::string::npos) {
        at += 5;
        rows.push_back(report.substr(at, report.find('\n', at) - at));
    }
    return rows;
}

std::string valueOf(const std::string& report, const std::string& key) {
    const std::size_t at = report.find("\n" + key + "=");
    if (at == std::string::npos) return "<none>";
    const std::size_t from = at + key.size() + 2;
    return report.substr(from, report.find('\n', from) - from);
}

TEST(ShogiBoardReport, BothSeatsBoardsPlayAndReportTheSameHandicapGame) {
    std::string reports[2];
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "second seat's board" : "first seat's board");
        shogi::Game game;
        game.newGame(handicapSetup(turned));
        BoardReportState state;
        state.game = &game;
        state.turned = turned;
        const std::string start = BoardReport().text(boardReportLines(state));
        EXPECT_EQ(rowsOf(start), std::vector<std::string>(std::begin(kStartRows), std::end(kStartRows)));
        EXPECT_EQ(valueOf(start, "turn"), "W");  // the handicap giver begins

        for (int n = 1; const char* usi : kMoves) {
            shogi::MoveWord m;
            ASSERT_TRUE(moveFromUsi(game, usi, m)) << usi;
            ASSERT_EQ(game.makeMove(m).status, shogi::MoveStatus::kMade) << usi;
            EXPECT_EQ(usiMove(game, n++), usi);
        }
        BoardReport report;
        report.noteSent(2, 1000);
        report.noteReceived(3, 2500);
        state.lastSent = "MOVE\r\nBW[B]";
        reports[turned] = report.text(boardReportLines(state));
        const std::string& text = reports[turned];
        EXPECT_EQ(text.substr(0, text.find('\n')), "darido board report");
        EXPECT_EQ(rowsOf(text), std::vector<std::string>(std::begin(kEndRows), std::end(kEndRows)));
        EXPECT_EQ(valueOf(text, "usi"), "3c3d 7g7f 8c8d 8h2b+ 3a2b 2g2f B*5e");
        EXPECT_EQ(valueOf(text, "side"), "-");
        EXPECT_EQ(valueOf(text, "flip"), turned ? "1" : "0");
        EXPECT_EQ(valueOf(text, "handicap"), "2");
        EXPECT_EQ(valueOf(text, "moves"), "7");
        EXPECT_EQ(valueOf(text, "turn"), "B");
        EXPECT_EQ(valueOf(text, "sfen"), "lnsgkg1nl/1r5s1/p1pppp1pp/1p4p2/4b4/2P4P1/PP1PPPP1P/7R1/LNSGKGSNL b - 8");
        EXPECT_EQ(valueOf(text, "lastsent"), "MOVE||BW[B]");
        EXPECT_NE(text.find("\nsent=2:1000\nreceived=3:2500\n"), std::string::npos);
        // The marks name the board's sides: ▲ the player at the bottom.
        EXPECT_EQ(valueOf(text, "record"), turned ? swapMarks(kRecord) : kRecord);
    }
    // Both boards give the link's words alike.
    EXPECT_EQ(valueOf(reports[0], "words"), valueOf(reports[1], "words"));
    EXPECT_NE(valueOf(reports[0], "words"), "");
}

TEST(ShogiBoardReport, AutoplayTextsThatAreNoMove) {
    shogi::Game game;
    game.newGame(handicapSetup(false));
    for (const char* text : {"", "7g", "7g7", "7g7f+x", "0a1b", "7j7f", "7g77", "X*5e", "p*5e", "P*5", "5e5d",
                             "resign", "7g7f-"}) {
        shogi::MoveWord m;
        EXPECT_FALSE(moveFromUsi(game, text, m)) << text;
    }
    EXPECT_EQ(usiMove(game, 1), "");
}

}  // namespace
}  // namespace darido
