#include "shogi/engine/board.h"

namespace shogi {

void Board::clearMarks() {
    for (auto& column : cells_)
        for (auto& c : column) c &= kPieceMask;
}

CellSet Board::marks() const {
    CellSet s;
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y)
            if (marked(x, y)) s.add(x, y);
    return s;
}

namespace {

struct Cell {
    int x;
    int y;
};

// Cells emptied for each handicap, in the unflipped display.
constexpr Cell kHandicapCells[kHandicaps][6] = {
    {},
    {{8, 0}},
    {{7, 1}},
    {{1, 1}},
    {{1, 1}, {8, 0}},
    {{1, 1}, {7, 1}},
    {{0, 0}, {1, 1}, {7, 1}, {8, 0}},
    {{0, 0}, {1, 0}, {1, 1}, {7, 1}, {7, 0}, {8, 0}},
};
constexpr int kHandicapCellCount[kHandicaps] = {0, 1, 1, 1, 2, 2, 4, 6};

}  // namespace

Board initialBoard(int handicap, bool flip) {
    if (handicap < 0 || handicap >= kHandicaps) handicap = 0;
    Board b;
    constexpr int kBack[9] = {kLance, kKnight, kSilver, kGold, kKingOu, kGold, kSilver, kKnight, kLance};
    for (int x = 0; x < kBoardSize; ++x) {
        b.store(x, 0, makePiece(kBack[x], 1));
        b.store(x, 2, makePiece(kPawn, 1));
        b.store(x, 6, makePiece(kPawn, 0));
        b.store(x, 8, makePiece(kBack[x] == kKingOu ? kKingGyoku : kBack[x], 0));
    }
    b.store(1, 1, makePiece(kRook, 1));
    b.store(7, 1, makePiece(kBishop, 1));
    b.store(1, 7, makePiece(kBishop, 0));
    b.store(7, 7, makePiece(kRook, 0));
    for (int i = 0; i < kHandicapCellCount[handicap]; ++i) {
        Cell c = kHandicapCells[handicap][i];
        if (flip) c = {8 - c.x, 8 - c.y};
        b.store(c.x, c.y, 0);
    }
    if (flip) {
        b.store(4, 0, makePiece(kKingGyoku, 1));
        b.store(4, 8, makePiece(kKingOu, 0));
    }
    return b;
}

}  // namespace shogi
