#pragma once
// Where everything of the Shogi board window lies: the board picture with its
// nine by nine cells, the two piece stands and the pieces in hand on them, in
// pixels of the board area. Plain arithmetic, no drawing.
#include <array>
#include <string_view>
#include <vector>

#include "shared/pictures/image.h"
#include "shogi/engine/hand.h"
#include "shogi/engine/piece.h"
#include "shogi/engine/square.h"

namespace darido {

using pictures::Rect;

// round(v) with halves going to the even neighbour.
int roundEven(double v);

struct BoardGeometry {
    int width = 0;   // the board area: usable width
    int height = 0;  // and available height
    int left = 0, top = 0, right = 0, bottom = 0;  // the board picture
    int standRight = 0;                             // right edge of the stand column
    int cw = 0, ch = 0;                             // cell size
    int mx = 0, my = 0;                             // margin of the grid inside the board picture
    int standHeight = 0;

    int boardWidth() const { return right - left; }
    int boardHeight() const { return bottom - top; }
    int standWidth() const { return standRight - right; }
    bool valid() const { return cw > 0 && ch > 0 && standWidth() > 0 && standHeight > 0; }

    // Stand of side 1 at the top, of side 0 at the bottom.
    Rect stand(int side) const;
    // The cell rectangle, one pixel larger than the cell so that it takes both grid lines.
    Rect cell(int x, int y) const;
    // The cell under a point, or an invalid square outside the nine by nine cells.
    shogi::Square cellAt(int px, int py) const;
    bool inBoard(int px, int py) const { return px >= left && px < right && py >= top && py < bottom; }
    // Where a kind (1..7) of a side's hand is aimed at by the move animation.
    std::array<int, 2> standPoint(int side, int kind) const;
};

// A coordinate label written around the board: its text's top-left and the text (UTF-8).
struct CoordinateLabel {
    int x = 0;
    int y = 0;
    std::string_view text;
};
// The nine file digits above the board (left to right) and the nine rank
// names to its right (top to bottom), in a font round(0.8 * my) high. With
// `flip` the second seat sits at the bottom and the labels turn with it.
std::vector<CoordinateLabel> coordinateLabels(const BoardGeometry& g, bool flip);
// The font height of the coordinate labels.
int coordinateFontHeight(const BoardGeometry& g);

// The layout of a board area of width x height: a square board on three
// quarters of the width (or the whole height) and the stands on the last quarter.
BoardGeometry layoutBoard(int width, int height);

// Row (0..3) and part (0 whole width, 1 left half, 2 right half) of a kind
// (1..7) on its side's stand.
struct StandSlot {
    int row = 0;
    int part = 0;
};
StandSlot standSlot(int side, int kind);

// One piece drawn on a stand.
struct StandEntry {
    shogi::PieceByte piece = 0;  // unpromoted kind and side
    Rect hit;                    // where a press picks it up
    Rect draw;                   // where it is drawn (a cw x ch picture)
    friend bool operator==(const StandEntry&, const StandEntry&) = default;
};

// The entries of both stands in drawing order: side 0 then side 1, kinds 1..7,
// each kind from its rightmost piece to its leftmost, so that overlapping pieces
// show their leftmost one whole and a search from the back finds it first.
std::vector<StandEntry> standEntries(const BoardGeometry& g, const shogi::Hand& hand0, const shogi::Hand& hand1);

// The last entry (searching from the back) whose hit rectangle holds the point, or -1.
int standEntryAt(const std::vector<StandEntry>& entries, int px, int py);

// The band of a stand that the pieces of one kind occupy (a half or the whole width).
Rect standBand(const BoardGeometry& g, int side, int kind);

}  // namespace darido
