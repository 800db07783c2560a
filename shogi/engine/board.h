#pragma once
// The nine by nine board with a one-cell border that always holds 0.
#include <array>
#include <cstdint>

#include "shogi/engine/piece.h"
#include "shogi/engine/square.h"

namespace shogi {

constexpr int kBorderedSize = 11;

class Board {
public:
    // The byte of cell (x, y); x and y may be -1 or 9 (the border, always 0).
    PieceByte at(int x, int y) const { return cells_[x + 1][y + 1]; }
    PieceByte at(Square s) const { return at(s.x, s.y); }
    // Kind and side of the piece at (x, y) without marks.
    PieceByte piece(int x, int y) const { return cells_[x + 1][y + 1] & kPieceMask; }
    bool occupied(int x, int y) const { return (cells_[x + 1][y + 1] & kKindMask) != 0; }

    // Stores bits 0-4 of `p` in (x, y), keeping the cell's mark. Only the attack
    // map calls this for occupied pieces, so that the map stays in step.
    void store(int x, int y, PieceByte p) {
        auto& c = cells_[x + 1][y + 1];
        c = static_cast<PieceByte>((c & ~kPieceMask) | (p & kPieceMask));
    }

    bool marked(int x, int y) const { return (cells_[x + 1][y + 1] & kMarkBit) != 0; }
    void setMark(int x, int y, bool on) {
        auto& c = cells_[x + 1][y + 1];
        c = static_cast<PieceByte>(on ? (c | kMarkBit) : (c & ~kMarkBit));
    }
    // Clears bits 5-7 of every cell.
    void clearMarks();
    // Every mark as a set.
    CellSet marks() const;

    // The nine cells of column x, rows 0..8 (with marks).
    const PieceByte* column(int x) const { return &cells_[x + 1][1]; }

    void clear() { cells_ = {}; }
    friend bool operator==(const Board&, const Board&) = default;

private:
    std::array<std::array<PieceByte, kBorderedSize>, kBorderedSize> cells_{};
};

// The initial position of `handicap` (0..15, see handicapName) as displayed,
// without flip the first seat at the bottom. With `flip` the second seat is at
// the bottom: the handicap cells turn by 180 degrees and the kings exchange
// kinds, so that 玉 always belongs to the first seat. Out-of-range handicaps
// give the even game.
Board initialBoard(int handicap, bool flip);

}  // namespace shogi
