#pragma once
// Subcommands of the kifu tool, one file each.
#include <iosfwd>

namespace kifu {

// kifu go FILE: reads a Go record the way the Go program does and prints the
// move-list lines, the final position (X Black, O White, . empty) and the
// prisoners. What the reading skipped goes to `err`, a refused move with its
// number, as the file writes it, and the reason. Returns the process exit code.
int runGo(int argc, char** argv, std::ostream& out, std::ostream& err);

// kifu shogi FILE: reads a KIF record (Shift-JIS, or UTF-8 for .kifu and
// UTF-8 text) or a CSA record (.csa, or text that opens as CSA does) the way
// the Shogi program does and prints the move-list text of each move
// ("▲７六歩", "▽同　歩") and then the SFEN of the final position. On a line it
// cannot take it prints the moves before it and their position, names the
// line (and the move refused, with the reason) on `err` and returns 2; a
// missing or unreadable file gives 1.
int runShogi(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace kifu
