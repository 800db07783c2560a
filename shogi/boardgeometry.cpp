/*
 * Turns the size of the board area into pixel positions. layoutBoard computes a BoardGeometry
 * once: the board square, cell size, grid margins and stand height. Every other function here
 * reads that geometry to map cells to points and back, to place pieces in hand on the stands and
 * to place the coordinate labels. All rounding goes through roundEven, so halves go to the even
 * neighbour.
 */
#include "shogi/boardgeometry.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace darido {

int roundEven(double v) {
    // lrint rounds in the current mode, which is to-nearest-even unless changed.
    if (std::fegetround() != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    return static_cast<int>(std::lrint(v));
}

BoardGeometry layoutBoard(int width, int height) {
    BoardGeometry g;
    g.width = std::max(width, 0);
    g.height = std::max(height, 0);
    const double w = g.width;
    const double a = g.height;
    int m = 0;
    int e = 0;
    // In a tall area the board takes three quarters of the width and the spare height is split
    // above and below it. In a wide area the board takes the full height and the spare width is
    // split between its left and the stands' right. For example, 800x700 gives m 50 and a
    // 600-pixel board at (0, 50). 800x450 gives e 100, a board from x 100 to 550 and stands from
    // 550 to 700.
    if (a >= 0.75 * w) {
        m = roundEven((a - 0.75 * w) / 2);
    } else {
        e = roundEven((w - a / 0.75) / 2);
    }
    g.top = m;
    g.bottom = g.height - m;
    g.left = e;
    g.right = roundEven((w - 2 * e) * 0.75 + e);
    g.standRight = g.width - e;
    // A cell is a tenth of the board side and a margin is a twentieth, so nine cells and two
    // margins fill the board: a 600-pixel board gives cw 60 and mx 30.
    g.cw = roundEven(g.boardWidth() / 10.0);
    g.ch = roundEven(g.boardHeight() / 10.0);
    g.mx = roundEven(g.boardWidth() / 20.0);
    g.my = roundEven(g.boardHeight() / 20.0);
    // The stand is 35% of the board plus stand width: 800 wide gives 280.
    g.standHeight = roundEven((g.standRight - g.left) * 0.35);
    return g;
}

Rect BoardGeometry::stand(int side) const {
    if (side == 1) return {right, top, standWidth(), standHeight};
    return {right, bottom - standHeight, standWidth(), standHeight};
}

Rect BoardGeometry::cell(int x, int y) const {
    return {left + mx + x * cw, top + my + y * ch, cw + 1, ch + 1};
}

shogi::Square BoardGeometry::cellAt(int px, int py) const {
    // The zero-size guard comes before the divisions. The sign test is needed because integer
    // division truncates toward zero, so dx -30 would otherwise land in column 0. With cw 60, dx
    // 125 gives column 2.
    if (cw <= 0 || ch <= 0) return {};
    const int dx = px - left - mx;
    const int dy = py - top - my;
    if (dx < 0 || dy < 0) return {};
    const int x = dx / cw;
    const int y = dy / ch;
    if (x >= shogi::kBoardSize || y >= shogi::kBoardSize) return {};
    return {x, y};
}

namespace {

// Row and part digits of the stand layout for kinds 歩 飛 角 香 桂 銀 金.
constexpr int kSlots[2][7] = {{30, 1, 2, 21, 22, 12, 11}, {0, 32, 31, 12, 11, 21, 22}};

}  // namespace

StandSlot standSlot(int side, int kind) {
    if (kind < shogi::kPawn || kind > shogi::kGold) return {};
    // kind - 1 picks one of the seven entries. The tens digit is the row and the units digit is
    // the part, so an entry of 21 gives row 2, part 1.
    const int d = kSlots[side & 1][kind - 1];
    return {d / 10, d % 10};
}

std::array<int, 2> BoardGeometry::standPoint(int side, int kind) const {
    const StandSlot s = standSlot(side, kind);
    const Rect r = stand(side);
    // A whole-width row aims at the middle of the stand.
    const int x = s.part == 0 ? r.x + (standWidth() - cw) / 2
                              : r.x + ((standWidth() - cw - mx) * (2 * s.part - 1)) / 4 + mx / 2;
    // Rows step down in thirds of standHeight - 2 * ch. With standHeight 280, ch 60 and my 30, row
    // 2 lands at r.y + 106 + 30.
    const int y = r.y + ((standHeight - 2 * ch) * s.row) / 3 + my;
    return {x, y};
}

Rect standBand(const BoardGeometry& g, int side, int kind) {
    const StandSlot s = standSlot(side, kind);
    const Rect r = g.stand(side);
    // Uses the same vertical formula as standEntries, so a band lines up with the pieces of its
    // kind; with an odd width the right half gets the extra pixel.
    const int v = g.standHeight - g.ch - g.my - g.my / 4;
    const int y = r.y + (s.row * v) / 3 + g.my / 2 + g.my / 8;
    const int half = r.width / 2;
    if (s.part == 1) return {r.x, y, half, g.ch};
    if (s.part == 2) return {r.x + half, y, r.width - half, g.ch};
    return {r.x, y, r.width, g.ch};
}

std::vector<StandEntry> standEntries(const BoardGeometry& g, const shogi::Hand& hand0, const shogi::Hand& hand1) {
    std::vector<StandEntry> out;
    if (!g.valid()) return out;
    // u is the free horizontal travel of a piece centre: the stand width less one piece. A
    // 200-wide stand with cw 60 gives 140.
    const double u = g.standWidth() - g.cw;
    const int ui = g.standWidth() - g.cw;
    const int v = g.standHeight - g.ch - g.my - g.my / 4;
    for (int side = 0; side < 2; ++side) {
        const shogi::Hand& hand = side == 0 ? hand0 : hand1;
        const Rect stand = g.stand(side);
        for (int kind = shogi::kPawn; kind <= shogi::kGold; ++kind) {
            const int n = hand.count(kind);
            if (n <= 0) continue;
            const StandSlot slot = standSlot(side, kind);
            const int c = slot.part;
            const int y = stand.y + (slot.row * v) / 3 + g.my / 2 + g.my / 8;
            double t = 0;
            int h = 0;
            // A half-width kind packs its pieces into one third of u. That third starts at 0 for
            // the left half and at 2u/3 for the right half. A lone piece sits at u/4 or 3u/4.
            if (c == 1 || c == 2) {
                if (n == 1) {
                    h = ((2 * c - 1) * ui) / 4;
                } else {
                    t = u / 3 / (n - 1);
                    h = ((c - 1) * ui * 2) / 3;
                }
            } else if (n == 1) {
                t = u / 2;
                h = ui / 2;
            } else if (n == 2) {
                t = u / 2;
                h = ui / 4;
            } else {
                t = u / (n - 1);
            }
            // When pieces crowd together, the hit half-width shrinks to half their spacing, capped
            // at mx. Five pawns 35 apart get w = roundEven(17.5) = 18, so each press picks the
            // nearby piece.
            const int w = std::min(c != 0 ? g.mx : roundEven(t / 2), g.mx);
            for (int j = n - 1; j >= 0; --j) {
                // x is the piece centre: the draw rectangle reaches mx to each side of it and the
                // hit rectangle reaches w.
                const int x = stand.x + g.mx + roundEven(j * t) + h;
                StandEntry e;
                e.piece = shogi::makePiece(kind, side);
                e.hit = {x - w, y, 2 * w, g.ch};
                e.draw = {x - g.mx, y, 2 * g.mx, g.ch};
                out.push_back(e);
            }
        }
    }
    return out;
}

int standEntryAt(const std::vector<StandEntry>& entries, int px, int py) {
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        const Rect& r = entries[i].hit;
        if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return i;
    }
    return -1;
}

// A margin of my 30 gives a 24-pixel font.
int coordinateFontHeight(const BoardGeometry& g) { return roundEven(0.8 * g.my); }

std::vector<CoordinateLabel> coordinateLabels(const BoardGeometry& g, bool flip) {
    std::vector<CoordinateLabel> out;
    const int fh = coordinateFontHeight(g);
    for (int i = 1; i <= 9; ++i) {
        const int m = flip ? 10 - i : i;
        // left + i * cw is the middle of column i - 1 when mx is half of cw, as with 60 and 30,
        // and subtracting fh / 2 centres a glyph about fh wide. Unflipped, the leftmost column
        // gets digit 9; flipped, it gets 1.
        out.push_back({g.left + i * g.cw - fh / 2, g.top + roundEven(0.2 * g.my), shogi::fullWidthDigit(10 - m)});
    }
    for (int i = 1; i <= 9; ++i) {
        const int m = flip ? 10 - i : i;
        // The rank names sit in the right margin of the board picture, each one raised by half a
        // margin from the grid line below its row.
        out.push_back({g.right - g.mx + roundEven(0.1 * g.my), g.top + i * g.ch - g.my / 2, shogi::rankName(m - 1)});
    }
    return out;
}

}  // namespace darido
