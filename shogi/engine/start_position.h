#pragma once
// The position a game starts from: the set-up of a handicap, or a position of
// its own (a tsume problem, an edited position, a game taken up half-way) with
// pieces in hand and either seat to move.
#include <string_view>

#include "shogi/engine/board.h"
#include "shogi/engine/hand.h"

namespace shogi {

struct StartPosition {
    // As the first seat sees it (the first seat at the bottom, side 0); the
    // first seat's king is 玉 and the second seat's 王.
    BoardDiagram board;
    Hand hands[2];       // by seat: 0 first seat (先手, 下手), 1 second seat
    int sideToMove = 0;  // the seat that makes move 1
    friend bool operator==(const StartPosition&, const StartPosition&) = default;
};

// The set-up of a named handicap (0..15); the even game for anything else.
StartPosition handicapStart(int handicap);

// The named handicap (0..15) whose set-up equals `start`, or -1.
int namedHandicapOf(const StartPosition& start);

// Why a start position cannot be played from.
enum class StartFault {
    kNone,
    kTooManyPieces,  // more pieces of a kind on board and in hand than a set holds
    kTwoKings,       // a seat with more than one king
};
StartFault checkStart(const StartPosition& start);

// Every piece of a set (18 歩, 4 香 桂 銀 金, 2 角 飛) not on the board or in the
// other seat's hand goes into the hand of `seat` ("残りの駒全部" of tsume
// problems). Kings are not hand pieces.
void giveRemainingPieces(StartPosition& start, int seat);

// How many pieces of an unpromoted kind 1..7 a set holds.
int piecesInSet(int kind);

}  // namespace shogi
