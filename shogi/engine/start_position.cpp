/*
 * Compares start positions against a full piece set. piecesInSet gives the limit for each kind.
 * handicapStart and namedHandicapOf turn handicap numbers into set-ups and back. A census of board
 * and hands drives both the validity check and the filling of a hand with the remaining pieces.
 */
#include "shogi/engine/start_position.h"

namespace shogi {

// Kings, promoted kinds and any other value fall to the default and give 0.
int piecesInSet(int kind) {
    switch (kind) {
        case kPawn: return 18;
        case kLance:
        case kKnight:
        case kSilver:
        case kGold: return 4;
        case kRook:
        case kBishop: return 2;
        default: return 0;
    }
}

StartPosition handicapStart(int handicap) {
    // A number outside 0..kNamedHandicaps - 1 gives the even game rather than failing.
    if (handicap < 0 || handicap >= kNamedHandicaps) handicap = 0;
    StartPosition s;
    s.board = initialBoard(handicap, false);
    // Every handicap other than the even game has the second seat make move 1; the hands stay
    // empty.
    s.sideToMove = handicap == 0 ? 0 : 1;
    return s;
}

// Linear search over all named set-ups. The comparison covers board, both hands and side to move,
// so a diagram that differs only in a hand piece gives -1.
int namedHandicapOf(const StartPosition& start) {
    for (int h = 0; h < kNamedHandicaps; ++h)
        if (handicapStart(h) == start) return h;
    return -1;
}

namespace {

// Pieces of each unpromoted kind on the board and in both hands; kings by seat.
struct Census {
    // Indexed by unpromoted kind; the checks read only kPawn..kGold.
    int pieces[8] = {};
    int kings[2] = {};
};

// `skipHand` names a seat whose hand is left out of the count; -1 counts both hands.
Census censusOf(const StartPosition& start, int skipHand = -1) {
    Census c;
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            const PieceByte p = start.board.piece(x, y);
            const int k = kindOf(p);
            if (k == kEmpty) continue;
            // Promoted pieces count as their base kind, so a と uses up one of the 18 pawns.
            if (isKing(k))
                ++c.kings[sideOf(p)];
            else
                ++c.pieces[unpromoted(k)];
        }
    for (int seat = 0; seat < 2; ++seat) {
        if (seat == skipHand) continue;
        for (int k = kPawn; k <= kGold; ++k) c.pieces[k] += start.hands[seat].count(k);
    }
    return c;
}

}  // namespace

StartFault checkStart(const StartPosition& start) {
    const Census c = censusOf(start);
    // Kings are checked first, so a position with both faults reports kTwoKings. A seat without a
    // king passes.
    if (c.kings[0] > 1 || c.kings[1] > 1) return StartFault::kTwoKings;
    for (int k = kPawn; k <= kGold; ++k)
        if (c.pieces[k] > piecesInSet(k)) return StartFault::kTooManyPieces;
    return StartFault::kNone;
}

void giveRemainingPieces(StartPosition& start, int seat) {
    // Any int maps to seat 0 or 1.
    seat &= 1;
    // The seat's own hand is left out of the census because it is cleared and rebuilt. Example: 16
    // pawns on the board and 1 in the other hand give this seat 18 - 17 = 1 pawn. A kind already
    // over its limit adds none.
    const Census c = censusOf(start, seat);
    Hand& hand = start.hands[seat];
    hand.clear();
    for (int k = kPawn; k <= kGold; ++k)
        for (int n = c.pieces[k]; n < piecesInSet(k); ++n) hand.add(k);
}

}  // namespace shogi
