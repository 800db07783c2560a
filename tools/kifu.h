#pragma once
// Subcommands of the kifu tool, one file each.
#include <iosfwd>

namespace kifu {

// kifu go FILE: reads a Go record the way the Go program does and prints the
// move-list lines, the final position (X Black, O White, . empty) and the
// prisoners. Returns the process exit code.
int runGo(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace kifu
