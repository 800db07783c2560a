#pragma once
// TokiGo's part of the board diagnostics (boardui/boardreport.h describes the
// environment variables, the file and the autoplay list).
//
// The report's lines after the title "TokiGo board report":
//   side=N      the local side code (0 none, 1 Black, 2 White)
//   watching=0|1, result=N (the online game's result code)
//   moves=N     moves played; turn=B|W
//   record=     the record text on one line
//   row=        one line per board row from the top, columns from the left:
//               "X" Black, "O" White, "." empty
//   lastsent=   the last text sent to the lobby (line breaks as "|")
//
// Autoplay entries are point names such as "DD" or "PQ" (column and row letters
// as on the link), "-" for a pass, "resign" for 投了.
#include "boardui/boardreport.h"

#include <string>

namespace go {
class Game;
}

namespace goui {

using boardui::BoardReport;

struct BoardReportState {
    const go::Game* game = nullptr;
    int localSide = 0;
    bool watching = false;
    int resultCode = 0;
    std::string lastSent;  // the last text sent to the lobby
};

// The lines of the report about the game.
boardui::ReportLines boardReportLines(const BoardReportState& state);

}  // namespace goui
