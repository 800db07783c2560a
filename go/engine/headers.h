#pragma once
// The game headers the Go window starts a record-mode game with. Values pass
// through the one property writer, so a name or komi text can never end a value
// early.
#include <string>
#include <string_view>

namespace go {

// The header of the game shown when the program starts alone:
// ";FF[4]AP[Toki IGOgame]SZ[lines]KM[komi]PB[黒]PW[白]HA[handicap]".
std::string startHeader(int lines, std::string_view komi, int handicap);

// The new-game dialog's header; komi is always 0.0:
// "FF[4]AP[Toki IGOgame]HA[handicap]SZ[lines]KM[0.0]PB[black]PW[white]".
std::string newGameHeader(int lines, int handicap, std::string_view blackName, std::string_view whiteName);

// The settings dialog's header: "AP[翠盤]SZ[lines]KM[komi]HA[handicap]".
std::string settingsHeader(int lines, std::string_view komi, int handicap);

}  // namespace go
