#pragma once
// End-of-game marking on the board's marks byte: dame marks, the sight search,
// dead-group toggling and territory. Scoring and the messages live in the game
// layer (game.h).
#include <array>
#include <cstdint>
#include <vector>

#include "go/engine/board.h"

namespace go {

// The colours seen from a point by the twelve scans (up to four points along
// the column and the row, and the neighbouring lines).
struct Sight {
    bool black = false;
    bool white = false;
    // 0 none, 1 Black only, 2 White only, 3 both.
    int value() const { return (black ? 1 : 0) | (white ? 2 : 0); }
};

// Sight of a point. The colour of a point comes from its stone picture, so dame
// stones count; with ignoreDead a point marked dead counts as empty.
Sight sightFrom(const Board& board, Point p, bool ignoreDead);

// Every stone seen from p (dead stones included), in scan order, repeats possible.
std::vector<Point> stonesSeenFrom(const Board& board, Point p);

// The dame mark a click by `own` turns `current` into: none -> own colour, and
// repeated clicks cycle own, other, cleared. Returns false when the point does
// not react (a stone, or marks other than a dame mark).
bool nextDameMark(std::uint8_t current, Colour own, std::uint8_t* next);

// Marks 0, 17 or 18 for colour None, Black, White.
std::uint8_t dameMarks(Colour colour);

// Flips the dead mark of the chain at p and of every chain of its colour that
// sees it, transitively. Returns the number of stones flipped (0: no chain at p).
int toggleDeadGroup(Board& board, Point p);

// Points that form counting regions (empty without a dame stone, or dead).
using RegionMap = std::array<bool, kGridSize * kGridSize>;

// Marks each region seen only by Black with bit 5, only by White with bit 6;
// fills `regions` with the region points.
void markTerritory(Board& board, RegionMap& regions);

}  // namespace go
