#pragma once
// A Shogi position: board, attack map, both hands, side to move and the
// last-move marker, with the rules that read them: destinations, drops, the
// pawn-drop mate test, the promotion test, and the operations that apply and
// take back move words.
//
// The rules enforced are piece movement, no move onto an own piece, drops on
// empty cells only, no drop on a rank the piece could never leave, no second
// unpromoted pawn in a file, a restricted test against a pawn drop that mates
// at once, and forced promotion. A move that leaves the own king in check is
// not refused: the opponent may capture the king, which ends the game.
#include "shogi/engine/attack_map.h"
#include "shogi/engine/board.h"
#include "shogi/engine/hand.h"
#include "shogi/engine/move.h"
#include "shogi/engine/start_position.h"

namespace shogi {

// Answer of the promotion test for a board move.
enum class Promotion {
    kNever,   // the piece cannot promote on this move
    kAsk,     // the mover chooses
    kForced,  // a pawn, lance or knight that could never move again
};

enum class Executed {
    kMoved,
    kKingCaptured,  // the move takes a king: the game ends, the board is unchanged
    kRejected,      // the word does not fit the position (nothing changed)
};

class Position {
public:
    Position();

    // The initial position of `handicap` (0..7) with the flip flag: board,
    // attack map and king squares; both hands empty; side to move = the first
    // mover of record mode (0 for the even game, else 1); no last move.
    void setUp(int handicap, bool flip);
    // A start position of its own. With `flip` the second seat sits at the
    // bottom: the board turns by 180 degrees and the pieces change sides (玉
    // stays the first seat's king); side to move = the start's seat to move,
    // as a board side. No last move.
    void setUp(const StartPosition& start, bool flip);
    // An empty board and empty hands (for composing positions).
    void clear();

    const Board& board() const { return board_; }
    const AttackMap& attacks() const { return attacks_; }
    const Hand& hand(int side) const { return hands_[side & 1]; }
    int sideToMove() const { return sideToMove_; }
    void setSideToMove(int side) { sideToMove_ = side & 1; }
    // Destination of the last move made, or an invalid square for none.
    Square lastMove() const { return lastMove_; }
    void setLastMove(Square s) { lastMove_ = s; }

    // Composing positions: put a piece on an empty cell, take one off, and
    // change hands. The attack map follows.
    void putPiece(int x, int y, PieceByte p);
    void removePiece(int x, int y);
    void addToHand(int side, int kind) { hands_[side & 1].add(unpromoted(kind)); }
    bool removeFromHand(int side, int kind) { return hands_[side & 1].remove(kind); }

    // Cells the piece on (x, y) may move to (empty set for an empty cell).
    CellSet destinations(int x, int y) const;
    // Cells where a piece of kind(p) from side(p)'s hand may be dropped; the
    // hand itself is not consulted.
    CellSet drops(PieceByte p) const;
    // Whether a pawn of `side` dropped on (x, y) mates at once by the
    // restricted test: the king in front cannot take it, no unpinned
    // neighbouring defender can take it, and the king has no free neighbour.
    bool pawnDropMates(int x, int y, int side) const;
    // Promotion test of a board move of `moving` from row `fromY` to `toY`.
    static Promotion promotionTest(int fromY, int toY, PieceByte moving);

    // Whether `side` attacks the other side's king.
    bool givesCheck(int side) const;
    // Whether the word names a piece that stands (or is in hand) as it says, a
    // destination on the board and no own piece there. Movement rules are not
    // checked.
    bool fits(MoveWord m) const;

    // The full move: captures go to the capturer's hand, the piece promotes
    // when the word carries the promotion flag, the last-move marker moves,
    // the side to move changes. A captured king ends the game and changes nothing.
    Executed execute(MoveWord m);
    // Applies a move as execute does, without the side to move or the marker,
    // and without stopping at a king (a captured king is not kept in hand).
    // False (nothing changed) when the word does not fit.
    bool replay(MoveWord m);
    // Takes back `m`, the last move applied; toggles the side to move. The
    // marker is the caller's business.
    void undo(MoveWord m);
    // Whether the incremental map equals a from-scratch computation.
    bool attacksConsistent() const;

private:
    // Moves the pieces and hands of a word that fits; the attack map follows.
    void apply(MoveWord m);

    Board board_;
    AttackMap attacks_;
    Hand hands_[2];
    int sideToMove_ = 0;
    Square lastMove_;
};

}  // namespace shogi
