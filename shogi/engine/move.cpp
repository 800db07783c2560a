/*
 * Mirrors a move word for the other side of the board, keeping the drop marker 15 and an empty
 * piece byte 0 as they are.
 */
#include "shogi/engine/move.h"

namespace shogi {

MoveWord MoveWord::rotated() const {
    auto turn = [](int c) { return c == kNoCoordinate ? c : 8 - c; };
    auto otherSide = [](PieceByte p) { return p == 0 ? p : static_cast<PieceByte>(p ^ kSideBit); };
    return boardMove(turn(fromX()), turn(fromY()), turn(toX()), turn(toY()), otherSide(moving()),
                     otherSide(captured()));
}

}  // namespace shogi
