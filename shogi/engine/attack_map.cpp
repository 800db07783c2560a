#include "shogi/engine/attack_map.h"

namespace shogi {

void AttackMap::clear() {
    words_ = {};
    kings_[0] = kings_[1] = Square{};
}

void AttackMap::walkRay(const Board& board, int side, int x, int y, int dir, bool on) {
    const Offset d = directionOffset(dir, side);
    const AttackWord bit = AttackWord{1} << dir;
    for (int cx = x + d.dx, cy = y + d.dy; onBoard(cx, cy); cx += d.dx, cy += d.dy) {
        AttackWord& w = at(side, cx, cy);
        w = on ? (w | bit) : (w & ~bit);
        if (board.occupied(cx, cy)) break;
    }
}

void AttackMap::applySteps(int x, int y, PieceByte p, bool on) {
    const int kind = kindOf(p);
    const int side = sideOf(p);
    const AttackWord kingFlag = isKing(kind) ? 1 : 0;
    for (unsigned dirs = detail::kStepMasks[kind]; dirs; dirs &= dirs - 1) {
        const int dir = __builtin_ctz(dirs);
        const Offset d = directionOffset(dir, side);
        const int tx = x + d.dx;
        const int ty = y + d.dy;
        // A knight that stands on a rank it can never leave would step past the
        // border; such a step attacks nothing.
        if (ty < -1 || ty > kBoardSize) continue;
        const AttackWord bits = (AttackWord{1} << (kStepShift + dir)) | (kingFlag << (kKingShift + dir));
        AttackWord& w = at(side, tx, ty);
        w = on ? (w | bits) : (w & ~bits);
    }
}

void AttackMap::place(Board& board, int x, int y, PieceByte p) {
    const int kind = kindOf(p);
    const int side = sideOf(p);
    const int other = side ^ 1;
    const unsigned slides = detail::kSlideMasks[kind];
    const unsigned ownRays = word(side, x, y) & kRayBits;
    const unsigned otherRays = word(other, x, y) & kRayBits;
    // 1. The piece's own steps (and king bits) around it.
    applySteps(x, y, p, true);
    // 2. A slider starts its ray beyond the cell unless an own ray already
    //    passes through; any other piece cuts an own ray passing through.
    for (unsigned dirs = slides & ~ownRays; dirs; dirs &= dirs - 1)
        walkRay(board, side, x, y, __builtin_ctz(dirs), true);
    for (unsigned dirs = ownRays & ~slides; dirs; dirs &= dirs - 1)
        walkRay(board, side, x, y, __builtin_ctz(dirs), false);
    // 3. The piece now blocks the other side's rays through the cell.
    for (unsigned dirs = otherRays; dirs; dirs &= dirs - 1) walkRay(board, other, x, y, __builtin_ctz(dirs), false);
    // 4. Store the piece; a king moves its side's king square.
    board.store(x, y, p);
    if (isKing(kind)) kings_[side] = Square{x, y};
}

void AttackMap::remove(Board& board, int x, int y, PieceByte p) {
    const int kind = kindOf(p);
    const int side = sideOf(p);
    const int other = side ^ 1;
    const unsigned slides = detail::kSlideMasks[kind];
    const unsigned ownRays = word(side, x, y) & kRayBits;
    const unsigned otherRays = word(other, x, y) & kRayBits;
    // 1. Take the piece's steps (and king bits) away.
    applySteps(x, y, p, false);
    // 2. The piece's own rays end; an own ray it blocked now passes on.
    for (unsigned dirs = slides & ~ownRays; dirs; dirs &= dirs - 1)
        walkRay(board, side, x, y, __builtin_ctz(dirs), false);
    for (unsigned dirs = ownRays & ~slides; dirs; dirs &= dirs - 1)
        walkRay(board, side, x, y, __builtin_ctz(dirs), true);
    // 3. The other side's rays through the cell pass on.
    for (unsigned dirs = otherRays; dirs; dirs &= dirs - 1) walkRay(board, other, x, y, __builtin_ctz(dirs), true);
    // 4. Empty the cell.
    board.store(x, y, 0);
}

void AttackMap::rebuild(Board& board) {
    const Board pieces = board;
    rebuild(board, pieces);
}

void AttackMap::rebuild(Board& board, const Board& pieces) {
    // Rays are extended and cut on the assumption that the cell being placed
    // was empty and everything else already stands; so the board is emptied
    // first and filled again piece by piece.
    clear();
    board.clear();
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y)
            if (pieces.occupied(x, y)) place(board, x, y, pieces.piece(x, y));
}

AttackMap AttackMap::fromScratch(const Board& board) {
    AttackMap m;
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            if (!board.occupied(x, y)) continue;
            const PieceByte p = board.piece(x, y);
            const int kind = kindOf(p);
            const int side = sideOf(p);
            m.applySteps(x, y, p, true);
            if (isKing(kind)) m.kings_[side] = Square{x, y};
            for (int dir = 0; dir < kRayDirections; ++dir) {
                if (!slidesIn(kind, dir)) continue;
                const Offset d = directionOffset(dir, side);
                for (int cx = x + d.dx, cy = y + d.dy; onBoard(cx, cy); cx += d.dx, cy += d.dy) {
                    m.at(side, cx, cy) |= AttackWord{1} << dir;
                    if (board.occupied(cx, cy)) break;
                }
            }
        }
    return m;
}

}  // namespace shogi
