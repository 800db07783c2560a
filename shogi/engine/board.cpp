/*
 * Builds the displayed starting diagram of a named handicap. initialBoard lays out the full even
 * set-up, then empties the cells that kHandicapCells lists for the handicap, reading as many as
 * kHandicapCellCount gives. With flip it turns those cells by 180 degrees and swaps the two king
 * kinds.
 */
#include "shogi/engine/board.h"

namespace shogi {

namespace {

struct Cell {
    int x;
    int y;
};

// Cells emptied for each handicap, in the unflipped display: (0, 0) is 9一,
// (8, 0) 1一, (1, 1) the rook's 8二 and (7, 1) the bishop's 2二.
constexpr Cell kHandicapCells[kNamedHandicaps][10] = {
    {},                                                                                    // 平手
    {{8, 0}},                                                                              // 香落ち
    {{7, 1}},                                                                              // 角落ち
    {{1, 1}},                                                                              // 飛車落ち
    {{1, 1}, {8, 0}},                                                                      // 飛香落ち
    {{1, 1}, {7, 1}},                                                                      // 二枚落ち
    {{0, 0}, {1, 1}, {7, 1}, {8, 0}},                                                      // 四枚落ち
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}},                                      // 六枚落ち
    {{0, 0}},                                                                              // 右香落ち
    {{1, 1}, {7, 1}, {8, 0}},                                                              // 三枚落ち
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {8, 0}},                                              // 五枚落ち
    {{0, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}},                                              // 左五枚落ち
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}, {6, 0}},                              // 左七枚落ち
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}, {2, 0}},                              // 右七枚落ち
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}, {2, 0}, {6, 0}},                      // 八枚落ち
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}, {2, 0}, {6, 0}, {3, 0}, {5, 0}},      // 十枚落ち
};
// Each count must equal the cells listed in its row. Unlisted slots are zero-initialized as (0,
// 0), so a larger count would also empty 9一.
constexpr int kHandicapCellCount[kNamedHandicaps] = {0, 1, 1, 1, 2, 2, 4, 6, 1, 3, 5, 5, 7, 7, 8, 10};

}  // namespace

BoardDiagram initialBoard(int handicap, bool flip) {
    // An out-of-range index would read outside both tables, so it falls back to row 0, which
    // empties nothing.
    if (handicap < 0 || handicap >= kNamedHandicaps) handicap = 0;
    BoardDiagram b;
    constexpr int kBack[9] = {kLance, kKnight, kSilver, kGold, kKingOu, kGold, kSilver, kKnight, kLance};
    for (int x = 0; x < kBoardSize; ++x) {
        b.put(x, 0, makePiece(kBack[x], 1));
        b.put(x, 2, makePiece(kPawn, 1));
        b.put(x, 6, makePiece(kPawn, 0));
        // Side 1 fills the top rows 0 and 2, and side 0 the bottom rows 6 and 8. The bottom king
        // is turned from kKingOu into kKingGyoku.
        b.put(x, 8, makePiece(kBack[x] == kKingOu ? kKingGyoku : kBack[x], 0));
    }
    b.put(1, 1, makePiece(kRook, 1));
    b.put(7, 1, makePiece(kBishop, 1));
    b.put(1, 7, makePiece(kBishop, 0));
    b.put(7, 7, makePiece(kRook, 0));
    for (int i = 0; i < kHandicapCellCount[handicap]; ++i) {
        Cell c = kHandicapCells[handicap][i];
        // Turning by 180 degrees moves the removed pieces to the bottom side: for 飛車落ち, (1, 1)
        // becomes (7, 7), the bottom rook.
        if (flip) c = {8 - c.x, 8 - c.y};
        b.put(c.x, c.y, 0);
    }
    // No handicap cell lies in column 4, so rewriting both kings after the removal never restores
    // a removed piece.
    if (flip) {
        b.put(4, 0, makePiece(kKingGyoku, 1));
        b.put(4, 8, makePiece(kKingOu, 0));
    }
    return b;
}

}  // namespace shogi
