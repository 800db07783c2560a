#pragma once
// The incrementally kept attack map: for every cell and each side a 32-bit word
// telling which pieces of that side attack the cell.
//
//   bits 0-7   ray bits: bit i is set when a piece of the side that slides in
//              direction i reaches the cell along direction i over empty cells
//              (a ray ends at the first occupied cell, which it includes)
//   bits 8-15  king bits: bit 8 + i is set when the side's king stands on the
//              neighbour from which a step in direction i lands on the cell
//   bits 16-25 step bits: bit 16 + i is set when a piece of the side that steps
//              in direction i stands on the neighbour from which that step
//              lands on the cell
//
// The map is changed only through place() and remove(), which also store the
// piece on the board, so that board and map never disagree. Directions are the
// side's own (see directionOffset).
#include <array>
#include <cstdint>

#include "shogi/engine/board.h"

namespace shogi {

using AttackWord = std::uint32_t;

constexpr AttackWord kRayBits = 0x000000FFu;
constexpr AttackWord kKingBits = 0x0000FF00u;
constexpr AttackWord kStepBits = 0x03FF0000u;
constexpr int kKingShift = 8;
constexpr int kStepShift = 16;

class AttackMap {
public:
    // The word of `side` at (x, y); x and y may lie on the border.
    AttackWord word(int side, int x, int y) const { return words_[side][x + 1][y + 1]; }
    bool attacked(int side, int x, int y) const { return word(side, x, y) != 0; }
    // The cell where `side`'s king was last placed.
    Square kingSquare(int side) const { return kings_[side]; }

    // Every word 0, king squares unknown.
    void clear();
    // Puts `p` on the empty cell (x, y) of `board` and adds its attacks.
    void place(Board& board, int x, int y, PieceByte p);
    // Takes the piece `p` standing on (x, y) off `board` and its attacks out.
    void remove(Board& board, int x, int y, PieceByte p);
    // Clears the map and places every piece of `board` again, column by column.
    void rebuild(Board& board);
    // Empties `board` and the map, then places every piece of `pieces`.
    void rebuild(Board& board, const Board& pieces);

    // The map of `board` computed directly from the pieces, without the
    // incremental ray walks; the reference for consistency checks.
    static AttackMap fromScratch(const Board& board);
    // Words equal everywhere (king squares are not compared).
    bool sameWords(const AttackMap& other) const { return words_ == other.words_; }

private:
    AttackWord& at(int side, int x, int y) { return words_[side][x + 1][y + 1]; }
    // Sets (on) or clears ray bit `dir` of `side` on the cells beyond (x, y)
    // in the side's direction `dir`, up to and including the first occupied cell.
    void walkRay(const Board& board, int side, int x, int y, int dir, bool on);
    // Sets (on) or clears the step and king bits that a piece on (x, y) gives.
    void applySteps(int x, int y, PieceByte p, bool on);

    std::array<std::array<std::array<AttackWord, kBorderedSize>, kBorderedSize>, 2> words_{};
    Square kings_[2];
};

}  // namespace shogi
