/*
 * Builds the text report about one game: the local side, the watching flag and the result code,
 * then, only when a game is set, the moves, turn, record and board rows, and last the lobby text
 * with line breaks written as '|'.
 */
#include "go/boardreport.h"

#include "go/engine/game.h"

namespace goui {

boardui::ReportLines boardReportLines(const BoardReportState& s) {
    boardui::ReportLines out("TokiGo board report");
    out.add("side", s.localSide);
    out.add("watching", s.watching);
    out.add("result", s.resultCode);
    if (s.game) {
        const go::Game& g = *s.game;
        out.add("moves", g.moves().lastIndex());
        out.add("turn", g.turn() == go::Colour::White ? "W" : "B");
        out.add("record", g.recordText());
        const int lines = g.board().lines();
        // Each row entry holds one character per column, so a 9-line board adds nine row entries
        // of nine characters each.
        for (int y = 1; y <= lines; ++y) {
            std::string row;
            for (int x = 1; x <= lines; ++x) {
                const go::Colour c = g.board().stoneAt({x, y});
                row += c == go::Colour::Black ? 'X' : c == go::Colour::White ? 'O' : '.';
            }
            out.add("row", row);
        }
    }
    out.add("lastsent", s.lastSent, '|');
    return out;
}

}  // namespace goui
