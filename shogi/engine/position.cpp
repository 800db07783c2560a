/*
 * Keeps a Shogi position whose attack map is updated by every change to the board: each placement
 * and removal goes through attacks_.place or attacks_.remove together with board_, never by
 * writing board_ alone. Move generation (destinations, drops and the pawn-drop mate test) only
 * reads the board, hands and attack map. execute, replay and undo change the position through fits
 * and apply. undo expects the word of the move applied last, with its captured piece filled in.
 * attacksConsistent compares the incrementally kept map with one built from scratch.
 */
#include "shogi/engine/position.h"

namespace shogi {

Position::Position() { clear(); }

void Position::clear() {
    attacks_.rebuild(board_, Board{});
    hands_[0].clear();
    hands_[1].clear();
    sideToMove_ = 0;
    lastMove_ = Square{};
}

// Handicaps 1..15 give the first move to side 1; the even game (0) and anything outside 1..15 give
// it to side 0.
void Position::setUp(int handicap, bool flip) {
    attacks_.rebuild(board_, initialBoard(handicap, flip));
    hands_[0].clear();
    hands_[1].clear();
    sideToMove_ = (handicap > 0 && handicap < kNamedHandicaps) ? 1 : 0;
    lastMove_ = Square{};
}

// With flip, a piece on (x, y) goes to (8 - x, 8 - y) with its side bit inverted, the hands swap,
// and the side to move is inverted. Example: a side 0 pawn on (2, 6) becomes a side 1 pawn on (6,
// 2).
void Position::setUp(const StartPosition& start, bool flip) {
    BoardDiagram pieces;
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            const PieceByte p = start.board.piece(x, y);
            if (kindOf(p) == kEmpty) continue;
            if (flip)
                pieces.put(8 - x, 8 - y, makePiece(kindOf(p), sideOf(p) ^ 1));
            else
                pieces.put(x, y, p);
        }
    attacks_.rebuild(board_, pieces);
    const int f = flip ? 1 : 0;
    hands_[0] = start.hands[f];
    hands_[1] = start.hands[f ^ 1];
    sideToMove_ = (start.sideToMove ^ f) & 1;
    lastMove_ = Square{};
}

// Ignores off-board cells and empty bytes. Any piece already on the cell is removed first, so the
// attack map never counts two pieces on one cell. Only the kind and side bits are stored.
void Position::putPiece(int x, int y, PieceByte p) {
    if (!onBoard(x, y) || kindOf(p) == kEmpty) return;
    removePiece(x, y);
    attacks_.place(board_, x, y, p & kPieceMask);
}

void Position::removePiece(int x, int y) {
    if (onBoard(x, y) && board_.occupied(x, y)) attacks_.remove(board_, x, y, board_.piece(x, y));
}

namespace {

// Forward row step of a side: side 0 moves toward row 0.
constexpr int forward(int side) { return side ? 1 : -1; }

// A cell is open to `side` when it is on the board and either empty or held by the other side.
bool isOpen(const Board& b, int x, int y, int side) {
    if (!onBoard(x, y)) return false;
    const PieceByte p = b.at(x, y);
    return kindOf(p) == kEmpty || sideOf(p) != side;
}

void addIfOpen(const Board& b, CellSet& out, int x, int y, int side) {
    if (isOpen(b, x, y, side)) out.add(x, y);
}

// Walks from the cell next to (x, y) until an edge or an own piece. It adds the first enemy piece
// it meets and then stops, so captures are included but nothing behind them.
void slide(const Board& b, CellSet& out, int x, int y, int dx, int dy, int side) {
    for (int cx = x + dx, cy = y + dy; isOpen(b, cx, cy, side); cx += dx, cy += dy) {
        out.add(cx, cy);
        if (b.occupied(cx, cy)) break;
    }
}

}  // namespace

CellSet Position::destinations(int x, int y) const {
    CellSet out;
    if (!onBoard(x, y)) return out;
    const PieceByte p = board_.at(x, y);
    const int k = kindOf(p);
    const int s = sideOf(p);
    const int f = forward(s);
    if (k == kEmpty) return out;
    const Board& b = board_;
    // Step moves are grouped by kind number. Every kind except rook, bishop, lance and knight
    // steps forward. Silver and above step diagonally forward, gold and above also sideways and
    // back, and silver, kings, dragon and horse diagonally back. Example: a side 0 gold on (4, 4)
    // with f = -1 gets (4, 3), (5, 3), (3, 3), (5, 4), (3, 4) and (4, 5).
    if (k != kRook && k != kBishop && k != kLance && k != kKnight) addIfOpen(b, out, x, y + f, s);
    if (k >= kSilver) {
        addIfOpen(b, out, x + 1, y + f, s);
        addIfOpen(b, out, x - 1, y + f, s);
    }
    if (k >= kGold) {
        addIfOpen(b, out, x + 1, y, s);
        addIfOpen(b, out, x - 1, y, s);
        addIfOpen(b, out, x, y - f, s);
    }
    if (k == kSilver || k == kKingOu || k == kKingGyoku || k == kDragon || k == kHorse) {
        addIfOpen(b, out, x + 1, y - f, s);
        addIfOpen(b, out, x - 1, y - f, s);
    }
    if (k == kRook || k == kLance || k == kDragon) slide(b, out, x, y, 0, f, s);
    if (k == kRook || k == kDragon) {
        slide(b, out, x, y, 1, 0, s);
        slide(b, out, x, y, -1, 0, s);
        slide(b, out, x, y, 0, -f, s);
    }
    if (k == kBishop || k == kHorse) {
        slide(b, out, x, y, 1, 1, s);
        slide(b, out, x, y, 1, -1, s);
        slide(b, out, x, y, -1, 1, s);
        slide(b, out, x, y, -1, -1, s);
    }
    if (k == kKnight) {
        addIfOpen(b, out, x - 1, y + 2 * f, s);
        addIfOpen(b, out, x + 1, y + 2 * f, s);
    }
    return out;
}

CellSet Position::drops(PieceByte p) const {
    CellSet out;
    const int k = kindOf(p);
    const int s = sideOf(p);
    // Only kinds pawn..gold can be dropped; any other kind gives an empty set.
    if (k < kPawn || k > kGold) return out;
    // Rows where the piece could still move: pawns and lances not on the last
    // row, knights not on the last two.
    const int deadRows = (k == kPawn || k == kLance) ? 1 : (k == kKnight ? 2 : 0);
    // Side 0 moves toward row 0, so its dead rows are at the start of the range, and side 1's are
    // at the end. Example: a side 0 knight may be dropped on rows 2..8, a side 1 knight on rows
    // 0..6.
    const int rowFirst = s == 0 ? deadRows : 0;
    const int rowLast = s == 0 ? 8 : 8 - deadRows;
    for (int x = 0; x < kBoardSize; ++x) {
        if (k == kPawn) {
            bool ownPawn = false;
            // A file holding an unpromoted pawn of the same side is skipped entirely; a tokin has
            // another kind, so it does not block the file.
            for (int y = 0; y < kBoardSize && !ownPawn; ++y) ownPawn = board_.piece(x, y) == makePiece(kPawn, s);
            if (ownPawn) continue;
        }
        for (int y = rowFirst; y <= rowLast; ++y)
            if (!board_.occupied(x, y)) out.add(x, y);
    }
    // The mate test runs only on cells still in the set whose forward neighbour holds the
    // opponent's king, so pawnDropMates is called at most once per such cell.
    if (k == kPawn) {
        const int f = forward(s);
        const PieceByte otherKingKinds[2] = {makePiece(kKingOu, s ^ 1), makePiece(kKingGyoku, s ^ 1)};
        for (int x = 0; x < kBoardSize; ++x)
            for (int y = rowFirst; y <= rowLast; ++y) {
                if (!out.has(x, y) || !onBoard(x, y + f)) continue;
                const PieceByte front = board_.piece(x, y + f);
                if ((front == otherKingKinds[0] || front == otherKingKinds[1]) && pawnDropMates(x, y, s))
                    out.erase(x, y);
            }
    }
    return out;
}

bool Position::pawnDropMates(int x, int y, int s) const {
    const int o = s ^ 1;
    const int f = forward(s);
    // 1. The pawn must stand right in front of the other king.
    if (!onBoard(x, y) || !onBoard(x, y + f)) return false;
    const PieceByte front = board_.piece(x, y + f);
    if (!isKing(kindOf(front)) || sideOf(front) != o) return false;
    // 2. An unsupported pawn can be taken by the king.
    if (attacks_.word(s, x, y) == 0) return false;
    // 3. A neighbouring defender that is not pinned can take the pawn.
    const AttackWord defenders = attacks_.word(o, x, y);
    // Each set step bit from 1 on marks a neighbouring defender of the pawn's cell. Bits 3, 4 and
    // 5 end the test at once as no mate. For any other defender, it counts as pinned only when one
    // of s's ray bits on the defender's cell coincides with o's king bits there shifted into the
    // same positions; one unpinned defender means no mate.
    for (int i = 1; i < kDirections; ++i) {
        if (!((defenders >> (kStepShift + i)) & 1)) continue;
        if (i == 3 || i == 4 || i == 5) return false;
        const Offset d = directionOffset(i, o);
        const int px = x - d.dx;
        const int py = y - d.dy;
        const AttackWord pinRays = attacks_.word(s, px, py) & kRayBits;
        const AttackWord kingNext = (attacks_.word(o, px, py) & kKingBits) >> kKingShift;
        if ((pinRays & kingNext) == 0) return false;
    }
    // 4. A free neighbour lets the king escape.
    const int kx = x;
    const int ky = y + f;
    // Direction 0 from the king is the pawn's own cell, which step 2 already settled, so the loop
    // covers directions 1..7. A neighbour is a way out when it is empty or holds an s piece and s
    // does not attack it.
    for (int i = 1; i < kRayDirections; ++i) {
        const Offset d = directionOffset(i, o);
        const int nx = kx + d.dx;
        const int ny = ky + d.dy;
        if (!onBoard(nx, ny)) continue;
        const PieceByte n = board_.piece(nx, ny);
        const bool enterable = kindOf(n) == kEmpty || sideOf(n) == s;
        if (enterable && attacks_.word(s, nx, ny) == 0) return false;
    }
    // 5. Mate.
    return true;
}

// The promotion zone is rows 0..2 for side 0 and rows 6..8 for side 1; entering or leaving it
// allows promotion. Example: a side 0 pawn going from row 3 to row 2 gives kAsk, to row 0 gives
// kForced. A knight reaching row 1 gives kForced.
Promotion Position::promotionTest(int fromY, int toY, PieceByte moving) {
    const int k = kindOf(moving);
    const int s = sideOf(moving);
    const int lastRow = s == 0 ? 0 : 8;
    if ((k == kPawn || k == kLance) && toY == lastRow) return Promotion::kForced;
    if (k == kKnight && (s == 0 ? toY <= 1 : toY >= 7)) return Promotion::kForced;
    auto inZone = [s](int row) { return s == 0 ? (row >= 0 && row <= 2) : (row >= 6 && row <= 8); };
    if (canPromote(k) && (inZone(fromY) || inZone(toY))) return Promotion::kAsk;
    return Promotion::kNever;
}

// The king square from the attack map is checked against the board before it is used, so a stale
// or missing king entry gives false.
bool Position::givesCheck(int side) const {
    const Square k = attacks_.kingSquare(side ^ 1);
    if (!k.valid()) return false;
    const PieceByte p = board_.piece(k.x, k.y);
    if (!isKing(kindOf(p)) || sideOf(p) != (side ^ 1)) return false;
    return attacks_.word(side, k.x, k.y) != 0;
}

bool Position::fits(MoveWord m) const {
    const PieceByte moving = m.moving();
    const int k = kindOf(moving);
    const int s = sideOf(moving);
    if (!onBoard(m.toX(), m.toY()) || k == kEmpty) return false;
    if (m.isDrop()) {
        return m.fromX() == kNoCoordinate && m.fromY() == kNoCoordinate && k <= kGold &&
               hands_[s].count(k) > 0 && !board_.occupied(m.toX(), m.toY());
    }
    if (!onBoard(m.fromX(), m.fromY()) || m.from() == m.to()) return false;
    // The source cell must hold exactly the kind and side in the word; the promotion flag is
    // masked off before comparing.
    if (board_.piece(m.fromX(), m.fromY()) != (moving & kPieceMask)) return false;
    const PieceByte target = board_.piece(m.toX(), m.toY());
    return kindOf(target) == kEmpty || sideOf(target) != s;
}

namespace {

// Kinds 1..6 with the promotion flag become kind + 9 (pawn 1 becomes tokin 10). The flag on any
// other kind is ignored, and the result carries no flag.
PieceByte arriving(PieceByte moving) {
    int k = kindOf(moving);
    if ((moving & kPromoteFlag) && canPromote(k)) k += kPromoteStep;
    return makePiece(k, sideOf(moving));
}

}  // namespace

// The captured piece leaves the attack map before the moving piece is lifted, and the mover is
// placed last. This keeps place and remove seeing a board that matches the map. The word is
// assumed to fit; apply checks nothing itself.
void Position::apply(MoveWord m) {
    const PieceByte moving = m.moving();
    const int tx = m.toX();
    const int ty = m.toY();
    if (m.isDrop()) {
        // 1. A drop takes the piece from its owner's hand.
        hands_[sideOf(moving)].remove(kindOf(moving));
    } else {
        // 2. What stands on the destination is captured: its unpromoted kind
        //    goes to the capturer's hand, and it leaves the board and the map ...
        const PieceByte captured = board_.piece(tx, ty);
        if (kindOf(captured) != kEmpty) {
            hands_[sideOf(captured) ^ 1].add(unpromoted(kindOf(captured)));
            attacks_.remove(board_, tx, ty, captured);
        }
        // 3. ... and so does the moving piece from its source.
        attacks_.remove(board_, m.fromX(), m.fromY(), board_.piece(m.fromX(), m.fromY()));
    }
    // 4. The piece arrives, promoted when the word says so.
    attacks_.place(board_, tx, ty, arriving(moving));
}

// fits is checked before the king test, so a word that does not fit is rejected even when it names
// a king's cell. In both early returns the side to move and the marker are unchanged.
Executed Position::execute(MoveWord m) {
    if (!fits(m)) return Executed::kRejected;
    // Taking a king ends the game; the position stays as before the move.
    if (!m.isDrop() && isKing(kindOf(board_.piece(m.toX(), m.toY())))) return Executed::kKingCaptured;
    apply(m);
    lastMove_ = m.to();
    // The other side moves next.
    sideToMove_ ^= 1;
    return Executed::kMoved;
}

bool Position::replay(MoveWord m) {
    if (!fits(m)) return false;
    apply(m);
    return true;
}

// The captured byte from the word is passed through arriving, so a piece the word records with the
// promotion flag comes back promoted. The capturer loses the unpromoted kind it was given by
// apply. An off-board destination returns at once, and the side to move is not toggled then.
void Position::undo(MoveWord m) {
    const PieceByte moving = m.moving();
    const int tx = m.toX();
    const int ty = m.toY();
    if (!onBoard(tx, ty)) return;
    // 1. The piece leaves the destination.
    removePiece(tx, ty);
    // 2. It returns to its hand or, as it stood before the move, to its source.
    if (m.isDrop()) {
        hands_[sideOf(moving)].add(kindOf(moving));
    } else if (onBoard(m.fromX(), m.fromY())) {
        putPiece(m.fromX(), m.fromY(), moving & kPieceMask);
    }
    // 3. A captured piece returns to the destination and leaves the capturer's hand.
    const PieceByte captured = m.captured();
    if (kindOf(captured) != kEmpty) {
        const PieceByte restored = arriving(captured);
        putPiece(tx, ty, restored);
        hands_[sideOf(captured) ^ 1].remove(unpromoted(kindOf(restored)));
    }
    sideToMove_ ^= 1;
}

bool Position::attacksConsistent() const {
    return attacks_.sameWords(AttackMap::fromScratch(board_));
}

}  // namespace shogi
