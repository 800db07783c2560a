#pragma once
// darido's part of the board diagnostics (boardui/boardreport.h describes the
// environment variables, the file and the autoplay list).
//
// Moves are written in the USI form, always as the first seat (B, the seat whose
// side label comes first, 下手 in a handicap game) sees the board, whichever
// seat the board belongs to and however it is turned: file digit 1..9 counted
// from the first seat's right, rank letter a..i from the top, "+" for a
// promotion, a drop as the piece letter, "*" and the cell. Examples: "7g7f",
// "8h2b+", "P*5e". Drop letters: P 歩, L 香, N 桂, S 銀, G 金, B 角, R 飛.
//
// The report's lines after the title "darido board report":
//   side=B|W|-  the local seat ("-" while watching or before the game)
//   watching=0|1
//   watchers=N  the spectators the game has, as the lobby last said
//   flip=0|1    the board is shown turned (the second seat at the bottom)
//   handicap=N  the handicap number (0 平手, 1 香落ち, 2 角落ち, ...)
//   game=N      the game number
//   started=0|1, over=0|1
//   moves=N     moves played; turn=B|W the seat to move
//   usi=        the moves in the USI form above, separated by spaces
//   words=      the move words as they travel on the link (signed decimal, in
//               the link's orientation), separated by spaces
//   record=     the move-list lines, separated by "|"
//   sfen=       the position in SFEN, as the first seat sees it
//   row=        nine lines, the ranks from the top as the first seat sees them,
//               files 9..1: SFEN letters (upper case the first seat's pieces,
//               "+" before a promoted piece), "." for an empty cell
//   lastsent=   the last text sent to the lobby (line breaks as "|")
//
// Autoplay entries are moves in the USI form above; "resign" resigns (投了).
// A move the rules require to promote promotes without "+".
#include <string>
#include <string_view>

#include "boardui/boardreport.h"
#include "shogi/engine/move.h"

namespace shogi {
class Game;
class OnlineGame;
}

namespace darido {

using boardui::BoardReport;

struct BoardReportState {
    const shogi::Game* game = nullptr;
    const shogi::OnlineGame* online = nullptr;
    bool turned = false;   // the board view shows the second seat at the bottom
    std::string lastSent;  // the last text sent to the lobby
};

// The lines of the report about the game.
boardui::ReportLines boardReportLines(const BoardReportState& state);

// Move n (1..) of the game's record in the USI form; empty when there is none.
std::string usiMove(const shogi::Game& game, int n);
// The move word of a USI move from the game's current position, in the board's
// own coordinates (as the window hands it to the online game); false when the
// text is no move or names an empty cell. Whether the rules allow the move is
// the game's to say.
bool moveFromUsi(const shogi::Game& game, std::string_view usi, shogi::MoveWord& move);

}  // namespace darido
