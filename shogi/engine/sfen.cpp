/*
 * Builds the SFEN text of a position by walking the board rank by rank as the first seat sees it,
 * counting runs of empty cells, then appending the seat to move, both hands in a fixed kind order,
 * and the move number. When `flip` is set, every part is mirrored: the cell coordinates, the side
 * of each piece, the side to move and the seat whose hand is written first. That way the text
 * always puts the first seat at the bottom.
 */
#include "shogi/engine/sfen.h"

namespace shogi {

namespace {

// SFEN letters by kind (upper case); promoted kinds use their base letter with "+".
constexpr char kLetters[16] = {0, 'P', 'R', 'B', 'L', 'N', 'S', 'G', 'K', 'K', 'P', 'R', 'B', 'L', 'N', 'S'};

// Lower case comes from shifting the upper-case letter by 'a' - 'A', so 'R' becomes 'r'. Promoted
// kinds return their base letter; the caller writes the "+" in front.
char letter(int kind, bool firstSeat) {
    const char c = kLetters[kind];
    return firstSeat ? c : static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::string toSfen(const Position& position, bool flip, int moveNumber) {
    std::string out;
    const Board& b = position.board();
    for (int rank = 1; rank <= 9; ++rank) {
        if (rank > 1) out += '/';
        int empty = 0;
        for (int file = 9; file >= 1; --file) {
            // Without flip, rank 1 file 9 is cell (0, 0), the top-left of the display. With flip
            // it is (8, 8), so the second seat's bottom row is read as rank 九.
            const int x = flip ? file - 1 : 9 - file;
            const int y = flip ? 9 - rank : rank - 1;
            const PieceByte p = b.piece(x, y);
            if (kindOf(p) == kEmpty) {
                ++empty;
                continue;
            }
            // A pending run of empty cells is written before the piece that ends it; the run left
            // at the end of a rank is written after the loop.
            if (empty) out += std::to_string(empty);
            empty = 0;
            if (isPromoted(kindOf(p))) out += '+';
            // The piece's side is mirrored together with the board, so the first seat's pieces
            // stay upper case whichever seat sits at the bottom.
            out += letter(kindOf(p), (sideOf(p) ^ (flip ? 1 : 0)) == 0);
        }
        if (empty) out += std::to_string(empty);
    }
    // `^` binds tighter than `?:`, so the flipped side to move is tested as a whole: side 0
    // unflipped gives " b ", and side 0 flipped gives " w ".
    out += position.sideToMove() ^ (flip ? 1 : 0) ? " w " : " b ";
    std::string hands;
    constexpr int kOrder[] = {kRook, kBishop, kGold, kSilver, kKnight, kLance, kPawn};
    for (int seat = 0; seat < 2; ++seat) {
        // Output seat 0 is always the first seat, so with flip it reads the hand of side 1.
        const Hand& h = position.hand(seat ^ (flip ? 1 : 0));
        for (int kind : kOrder) {
            const int n = h.count(kind);
            if (n == 0) continue;
            // A count of one has no digit: two pawns give "2P", one gives "P".
            if (n > 1) hands += std::to_string(n);
            hands += letter(kind, seat == 0);
        }
    }
    out += hands.empty() ? "-" : hands;
    out += ' ';
    out += std::to_string(moveNumber);
    return out;
}

}  // namespace shogi
