#pragma once
// SFEN text of a position, as the first seat sees it: ranks 一..九 from the
// top, files 9..1 in each rank; upper case for the first seat's pieces, lower
// case for the second seat's, "+" before a promoted piece; the hands (first
// seat first, "-" when both are empty); "b" or "w" for the seat to move; the
// number of the next move.
#include <string>

#include "shogi/engine/position.h"

namespace shogi {

// `flip`: the second seat sits at the bottom of `position`. `moveNumber` is the
// number of the move to be made next (1 at the start).
std::string toSfen(const Position& position, bool flip, int moveNumber);

}  // namespace shogi
