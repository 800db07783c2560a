#pragma once
// The nine by nine board with a one-cell border that always holds 0.
#include <array>
#include <cstdint>

#include "shogi/engine/piece.h"
#include "shogi/engine/square.h"

namespace shogi {

constexpr int kBorderedSize = 11;

class AttackMap;

// The board of a position. Only the attack map stores pieces on it, so that
// board and map never disagree; everyone else reads.
class Board {
public:
    // The byte of cell (x, y); x and y may be -1 or 9 (the border, always 0).
    PieceByte at(int x, int y) const { return cells_[x + 1][y + 1]; }
    PieceByte at(Square s) const { return at(s.x, s.y); }
    // Kind and side of the piece at (x, y).
    PieceByte piece(int x, int y) const { return cells_[x + 1][y + 1] & kPieceMask; }
    bool occupied(int x, int y) const { return (cells_[x + 1][y + 1] & kKindMask) != 0; }

    // The nine cells of column x, rows 0..8.
    const PieceByte* column(int x) const { return &cells_[x + 1][1]; }

    friend bool operator==(const Board&, const Board&) = default;

protected:
    // Stores bits 0-4 of `p` in (x, y).
    void store(int x, int y, PieceByte p) { cells_[x + 1][y + 1] = static_cast<PieceByte>(p & kPieceMask); }
    void clear() { cells_ = {}; }

private:
    friend class AttackMap;
    std::array<std::array<PieceByte, kBorderedSize>, kBorderedSize> cells_{};
};

// A board composed freely cell by cell, without an attack map: a handicap
// set-up or the diagram of a record. A position takes it over whole and
// builds its map from it.
class BoardDiagram : public Board {
public:
    void put(int x, int y, PieceByte p) { store(x, y, p); }
};

// The initial position of `handicap` (0..15, see handicapName) as displayed,
// without flip the first seat at the bottom. With `flip` the second seat is at
// the bottom: the handicap cells turn by 180 degrees and the kings exchange
// kinds, so that 玉 always belongs to the first seat. Out-of-range handicaps
// give the even game.
BoardDiagram initialBoard(int handicap, bool flip);

}  // namespace shogi
