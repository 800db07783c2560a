#pragma once
// The two written forms of a move.
//
// Move-list form (the move list of the window): side mark, destination (or 同),
// piece, a word that tells apart pieces of the same kind that could have gone
// there (打 直 上 入 寄 引 左 右 ..., for two knights 左 or 右 as the mover sees
// them), and 成 or 不成 where promotion was possible: "▲７六歩", "▽同　歩",
// "▲同銀右", "▽３三桂不成", "▲５三桂左成".
//
// Record-file form (the KIF move text): destination (or "同　"), piece, 打 or
// 成 and the source in ASCII digits, padded with spaces to 12 Shift-JIS bytes:
// "７六歩(77)  ".
#include <string>

#include "shogi/engine/position.h"

namespace shogi {

// Name of cell (x, y) as the board's labels show it: full-width file digit and
// rank kanji, "７六". With the flip flag the second seat sits at the bottom.
std::string cellName(int x, int y, bool flip);

// The word that tells the moving piece apart from others of its kind that
// could have reached the destination; "" when none is needed. `after` is the
// position after the move (its board and attack map).
std::string disambiguation(const Position& after, MoveWord m);

struct NotationContext {
    int firstMover = 0;  // side that made move 1
    bool flip = false;   // the flip flag of the board
};

// Move-list text of move n (1 = first move) given the position after it and
// the move before it (any word when n == 1).
std::string moveListText(const Position& after, MoveWord m, int n, MoveWord previous,
                         const NotationContext& context);
// The move-list line: n right-aligned in three characters, a space, the text.
std::string moveListLine(int n, const std::string& text);
// The first line of the move list.
inline constexpr const char* kStartLine = " == 開始局面 == ";

// Record-file move text of move n. With `rotate` (the local player moves
// second online) the cells are named as the first seat sees them.
std::string recordFileText(MoveWord m, int n, MoveWord previous, bool rotate);

}  // namespace shogi
