/*
 * Builds the Japanese text of moves from move words, both for the on-screen move list and for the
 * fixed-width move lines of a record file. The screen text joins a side mark, the destination cell
 * or 同, the piece name, a disambiguation word and a promotion word; moveListLine then puts the
 * move number in front. The disambiguation word is worked out on the position after the move: step
 * pieces and knights through the attack word at the destination, sliders by walking rays from it.
 * The record file text instead gives the source cell in parentheses, and can be mirrored for a
 * player who sat on the second side.
 */
#include "shogi/engine/notation.h"

#include <cstdio>

#include "shared/text/sjis.h"

namespace shogi {

// Unflipped, x 0 is file 9 and rows count from the top; flipped, both axes turn, so x=2, y=6 gives
// file 7 with rank index 6 unflipped and file 3 with rank index 2 flipped.
std::string cellName(int x, int y, bool flip) {
    const int file = flip ? x + 1 : 9 - x;
    const int rank = flip ? 8 - y : y;
    std::string s(fullWidthDigit(file));
    s += rankName(rank);
    return s;
}

namespace {

constexpr bool has(unsigned set, int dir) { return (set >> dir) & 1; }

// Rows 0..3 for side 0 (5..8 for side 1): a piece coming from there "enters".
bool deep(int fromY, int side) { return side == 0 ? fromY <= 3 : (fromY >= 5 && fromY <= 8); }

// Direction i is the way a piece moves, so the cell a rival would come from is the destination
// minus its offset. A piece there counts only when the side's attack word at the destination has
// the step bit for i. With no rival the word is empty, and `moved` stays 0 only for a drop, which
// gives 打.
std::string stepWord(const Position& after, MoveWord m) {
    const int kind = kindOf(m.moving());
    const int side = m.side();
    const int tx = m.toX();
    const int ty = m.toY();
    const AttackWord w = after.attacks().word(side, tx, ty);
    unsigned moved = 0;       // L: the direction of the move itself
    unsigned others = 0;      // O: directions from which another such piece steps in
    for (int i = 0; i < kDirections; ++i) {
        const Offset d = directionOffset(i, side);
        const int px = tx - d.dx;
        const int py = ty - d.dy;
        if (!m.isDrop() && px == m.fromX() && py == m.fromY()) {
            moved = 1u << i;
        } else if (((w >> (kStepShift + i)) & 1) && onBoard(px, py) && kindOf(after.board().at(px, py)) == kind) {
            others |= 1u << i;
        }
    }
    if ((others & ~moved) == 0) return "";
    const bool in = !m.isDrop() && deep(m.fromY(), side);
    switch (moved) {
        case 0:
            return "打";
        case 1u << 0:
            return "直";
        case 1u << 1:
            if (has(others, 0) || has(others, 7)) {
                if (has(others, 2) || has(others, 3)) return in ? "左入" : "左上";
                return "左";
            }
            return in ? "入" : "上";
        case 1u << 2:
            return has(others, 6) ? "左" : "寄";
        case 1u << 3:
            if (!has(others, 5)) return "引";
            return has(others, 1) || has(others, 2) ? "左引" : "左";
        case 1u << 4:
            return "引";
        case 1u << 5:
            if (!has(others, 3)) return "引";
            return !has(others, 6) && !has(others, 7) ? "右" : "右引";
        case 1u << 6:
            return has(others, 2) ? "右" : "寄";
        case 1u << 7:
            if (!has(others, 0) && !has(others, 1)) return in ? "入" : "上";
            if (!has(others, 5) && !has(others, 6)) return "右";
            return in ? "右入" : "右上";
        // Knights: another knight can only have jumped the other way. A jump
        // to the mover's left comes from its right, and the other way round.
        case 1u << 8:
            return "右";
        case 1u << 9:
            return "左";
        default:
            return "";
    }
}

// Direction, as seen by `side`, pointing from the destination toward the source.
int sourceDirection(MoveWord m, int side) {
    // Directions run clockwise from the side's front: 0 front, 2 right, 4 back, 6 left, and odd
    // numbers are the diagonals between them. For side 0 moving from (4,6) to (4,4), dx is 0 and
    // dy is -2, so the result is 4: the source lies behind.
    const int right = side == 0 ? 1 : -1;   // screen x step to the side's right
    const int front = side == 0 ? -1 : 1;   // screen y step to the side's front
    const int dx = (m.fromX() - m.toX()) * right;
    const int dy = (m.fromY() - m.toY()) * front;
    if (dx == 0) return dy > 0 ? 0 : 4;
    if (dx > 0) return dy > 0 ? 1 : (dy == 0 ? 2 : 3);
    return dy > 0 ? 7 : (dy == 0 ? 6 : 5);
}

// d is where the mover came from and i is where the rival stands, both seen from the destination.
// For example, d 4 (came from behind) with a rival at 3 (behind, to the right) makes the mover the
// left one, so the word is 左.
std::string slideWord(int d, int i, bool in) {
    switch (d) {
        case 0: return i == 1 ? "左" : (i == 7 ? "右" : "引");
        case 1: return i == 0 || i == 7 ? "右" : "引";
        case 2: return i == 6 ? "右" : "寄";
        case 3: return i == 4 || i == 5 ? "右" : (in ? "入" : "上");
        case 4: return i == 3 ? "左" : (i == 5 ? "右" : "上");
        case 5: return i == 3 || i == 4 ? "左" : (in ? "入" : "上");
        case 6: return i == 2 ? "左" : "寄";
        default: return i == 0 || i == 1 ? "左" : "引";
    }
}

// Rook and bishop search only their own lines, and dragon diagonals and horse orthogonals look one
// cell. The ray back to the mover's source is skipped, and each ray stops at the first occupied
// cell. The first rival of the same kind and side decides the word, which is 打 for a drop.
std::string sliderWord(const Position& after, MoveWord m) {
    const int kind = kindOf(m.moving());
    const int side = m.side();
    const PieceByte wanted = makePiece(kind, side);
    const int d = m.isDrop() ? -1 : sourceDirection(m, side);
    const bool in = !m.isDrop() && deep(m.fromY(), side);
    const Board& b = after.board();
    for (int i = 0; i < kRayDirections; ++i) {
        if (i == d) continue;
        if (kind == kRook && (i & 1)) continue;
        if (kind == kBishop && !(i & 1)) continue;
        const bool oneStep = (kind == kDragon && (i & 1)) || (kind == kHorse && !(i & 1));
        const Offset o = directionOffset(i, side);
        for (int x = m.toX() + o.dx, y = m.toY() + o.dy; onBoard(x, y); x += o.dx, y += o.dy) {
            if (b.piece(x, y) == wanted) return m.isDrop() ? "打" : slideWord(d, i, in);
            if (b.occupied(x, y) || oneStep) break;
        }
    }
    return "";
}

}  // namespace

// Empty when the destination is off the board or no piece moves.
std::string disambiguation(const Position& after, MoveWord m) {
    const int kind = kindOf(m.moving());
    if (!onBoard(m.toX(), m.toY()) || kind == kEmpty) return "";
    if (kind == kRook || kind == kBishop || kind == kDragon || kind == kHorse) return sliderWord(after, m);
    return stepWord(after, m);
}

std::string moveListText(const Position& after, MoveWord m, int n, MoveWord previous,
                         const NotationContext& context) {
    const int kind = kindOf(m.moving());
    const int side = m.side();
    // With firstMover 0, odd moves get ▲ and even ones ▽; firstMover 1 swaps them.
    std::string text = (n % 2 == context.firstMover) ? "▽" : "▲";
    const bool same = n > 1 && previous.toX() == m.toX() && previous.toY() == m.toY();
    std::string piece(pieceName(kind));
    piece += disambiguation(after, m);
    if (!m.isDrop() && canPromote(kind)) {
        // Promotion is named only when the source or destination is in the mover's far three rows;
        // there a move that does not promote says 不成.
        auto inZone = [side](int row) { return side == 0 ? row >= 0 && row <= 2 : row >= 6 && row <= 8; };
        if (inZone(m.fromY()) || inZone(m.toY())) piece += m.promotes() ? "成" : "不成";
    }
    if (same) {
        text += "同";
        // A one-character piece gets a full-width space after 同, so it fills the width of two.
        if (sjis::byteWidth(piece) == 2) text += "　";
    } else {
        text += cellName(m.toX(), m.toY(), context.flip);
    }
    return text + piece;
}

std::string moveListLine(int n, const std::string& text) {
    // "%3d " without printf: this runs for every move of a loaded record.
    char digits[12];
    int count = 0;
    // Right-aligns the number in three columns plus a space: 7 gives "  7 " and 1234 gives "1234
    // ". Negative numbers print as 0.
    unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && count < 12);
    std::string line;
    line.reserve(4 + text.size() + 3);
    if (count < 3) line.append(3 - count, ' ');
    while (count) line += digits[--count];
    line += ' ';
    line += text;
    return line;
}

std::string recordFileText(MoveWord m, int n, MoveWord previous, bool rotate) {
    // Mirrors each coordinate except the drop marker 15, as MoveWord::rotated does.
    auto turn = [rotate](int c) { return rotate && c != kNoCoordinate ? 8 - c : c; };
    const int fx = turn(m.fromX());
    const int fy = turn(m.fromY());
    const int tx = turn(m.toX());
    const int ty = turn(m.toY());
    std::string text;
    if (n > 1 && turn(previous.toX()) == tx && turn(previous.toY()) == ty) {
        text = "同　";
    } else {
        text.append(fullWidthDigit(9 - tx));
        text.append(rankName(ty));
    }
    text += pieceName(kindOf(m.moving()));
    if (m.isDrop()) {
        text += "打";
    } else {
        if (m.promotes()) text += "成";
        char source[16];
        // File, then rank, in ASCII digits: x 2, y 6 gives (77), as in ７六歩(77).
        std::snprintf(source, sizeof source, "(%d%d)", 9 - fx, fy + 1);
        text += source;
    }
    const std::size_t width = sjis::byteWidth(text);
    // Pads with ASCII spaces to 12 Shift-JIS bytes; a wider text is left as it is.
    if (width < 12) text.append(12 - width, ' ');
    return text;
}

}  // namespace shogi
