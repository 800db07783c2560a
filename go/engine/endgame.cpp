/*
 * Supports the end-of-game count through a Board's marks bytes: sight between stones, dame
 * marking, dead-group toggling and territory marking. The twelve-scan search in scan is shared.
 * sightFrom reduces it to which colours appear, and stonesSeenFrom lists the stones found.
 * toggleDeadGroup spreads the dead bit over same-coloured chains in sight, and markTerritory
 * decides which colour owns each empty region. Only marks are written, through setMarks.
 */
#include "go/engine/endgame.h"

#include <algorithm>

namespace go {

namespace {

// Colour a point shows to the sight search; the frame and beyond show nothing.
Colour seenColour(const Board& board, int x, int y, bool ignoreDead) {
    const Point p{x, y};
    if (!board.onBoard(p)) return Colour::None;
    // Colour comes from the picture bits of the marks, not the stone state, so a dame mark shows a
    // colour: marks 17 have picture 1 and read as Black.
    const std::uint8_t m = board.marks(p);
    // With ignoreDead, a dead-marked stone is invisible, as if its point were empty.
    if (ignoreDead && (m & mark::kDead)) return Colour::None;
    return pictureColour(m);
}

// Runs the twelve scans from (x, y), calling seen(point, colour) for each
// stone recorded.
template <typename Seen>
void scan(const Board& board, Point from, bool ignoreDead, Seen&& seen) {
    const int x = from.x, y = from.y, last = board.lines();
    auto look = [&](int px, int py) {
        const Colour c = seenColour(board, px, py, ignoreDead);
        if (c != Colour::None) seen(Point{px, py}, c);
        return c != Colour::None;
    };
    // Along a line: a stone on the line ends the scan; otherwise the stones on
    // both sides of it are recorded and the scan goes on.
    auto alongColumn = [&](int step) {
        for (int k = 1; k <= 4; ++k) {
            const int row = y + step * k;
            if (row < 1 || row > last) break;
            if (look(x, row)) break;
            look(x + 1, row);
            look(x - 1, row);
        }
    };
    auto alongRow = [&](int step) {
        for (int k = 1; k <= 4; ++k) {
            const int column = x + step * k;
            if (column < 1 || column > last) break;
            if (look(column, y)) break;
            look(column, y + 1);
            look(column, y - 1);
        }
    };
    // Beside a line: the first stone met ends the scan.
    auto besideColumn = [&](int column, int step) {
        if (column < 1 || column > last) return;
        // Starting at k = 0, a beside scan covers the point level with the start and up to four
        // more, where an along scan covers only four.
        for (int k = 0; k <= 4; ++k) {
            const int row = y + step * k;
            if (row < 1 || row > last) break;
            if (look(column, row)) break;
        }
    };
    auto besideRow = [&](int row, int step) {
        if (row < 1 || row > last) return;
        for (int k = 0; k <= 4; ++k) {
            const int column = x + step * k;
            if (column < 1 || column > last) break;
            if (look(column, row)) break;
        }
    };
    // Each of the four directions gets one scan along the line and two beside it. Worked, from (4,
    // 4) upward: column 4 is searched at rows 3, 2 and 1, with columns 3 and 5 checked on each
    // row, until a stone stands on column 4.
    alongColumn(-1);
    besideColumn(x - 1, -1);
    besideColumn(x + 1, -1);
    alongColumn(+1);
    besideColumn(x - 1, +1);
    besideColumn(x + 1, +1);
    alongRow(-1);
    besideRow(y - 1, -1);
    besideRow(y + 1, -1);
    alongRow(+1);
    besideRow(y - 1, +1);
    besideRow(y + 1, +1);
}

}  // namespace

Sight sightFrom(const Board& board, Point p, bool ignoreDead) {
    Sight sight;
    scan(board, p, ignoreDead, [&](Point, Colour c) {
        (c == Colour::Black ? sight.black : sight.white) = true;
    });
    return sight;
}

std::vector<Point> stonesSeenFrom(const Board& board, Point p) {
    std::vector<Point> seen;
    // The same stone can be reported more than once, for example a diagonal neighbour found by
    // both an along scan and a beside scan.
    scan(board, p, false, [&](Point q, Colour) { seen.push_back(q); });
    return seen;
}

std::uint8_t dameMarks(Colour colour) {
    return colour == Colour::Black ? mark::kBlackDame : colour == Colour::White ? mark::kWhiteDame : 0;
}

bool nextDameMark(std::uint8_t current, Colour own, std::uint8_t* next) {
    const bool isDame = current == mark::kBlackDame || current == mark::kWhiteDame;
    // A point that is not a dame but holds a picture or the dame bit is a stone, and is refused.
    if (!isDame && (current & (mark::kPictureMask | mark::kDame)) != 0) return false;
    Colour result;
    // Worked, own Black: 0 goes to 17, 17 to 18, 18 to 0. Own White: 0 goes to 18, 18 to 17, 17 to
    // 0. The whole byte is replaced, so any territory bits on the point are dropped.
    if (!isDame)
        result = own;
    else if (current == mark::kBlackDame)
        result = own == Colour::Black ? Colour::White : Colour::None;
    else
        result = own == Colour::Black ? Colour::None : Colour::Black;
    *next = dameMarks(result);
    return true;
}

int toggleDeadGroup(Board& board, Point p) {
    const int first = board.chainId(p);
    if (first < 0) return 0;
    const Colour colour = board.chainColour(first);
    std::vector<int> done;     // chains already toggled or waiting
    std::vector<int> pending{first};
    done.push_back(first);
    int flipped = 0;
    // A worklist in place of the recursion: each chain of the cluster is toggled
    // once, whatever order the sight search meets them in.
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        for (Point stone : board.chainStones(id)) {
            // Dead stones stay visible here, so an already dead cluster is found whole and toggled
            // back.
            for (Point seen : stonesSeenFrom(board, stone)) {
                if (board.stoneAt(seen) != colour) continue;  // dame stones have no chain
                const int other = board.chainId(seen);
                if (other < 0 || std::find(done.begin(), done.end(), other) != done.end()) continue;
                done.push_back(other);
                pending.push_back(other);
            }
            // XOR flips each stone on its own, so toggling the same cluster twice restores every
            // mark.
            board.setMarks(stone, static_cast<std::uint8_t>(board.marks(stone) ^ mark::kDead));
            ++flipped;
        }
    }
    return flipped;
}

void markTerritory(Board& board, RegionMap& regions) {
    regions.fill(false);
    const int n = board.lines();
    auto idx = [](Point q) { return q.y * kGridSize + q.x; };
    // Region points are on-board points with marks 0, or with a dead stone. Dame marks and points
    // that already carry a territory bit are excluded, so they bound regions.
    auto isRegionPoint = [&](Point q) {
        if (!board.onBoard(q)) return false;
        const std::uint8_t m = board.marks(q);
        return m == 0 || (m & mark::kDead) != 0;
    };
    RegionMap visited{};
    std::vector<Point> region, stack;
    for (int y = 1; y <= n; ++y)
        for (int x = 1; x <= n; ++x) {
            const Point start{x, y};
            if (visited[idx(start)] || !isRegionPoint(start)) continue;
            region.clear();
            stack.assign(1, start);
            visited[idx(start)] = true;
            while (!stack.empty()) {
                const Point q = stack.back();
                stack.pop_back();
                region.push_back(q);
                regions[idx(q)] = true;
                const Point around[4] = {{q.x - 1, q.y}, {q.x, q.y + 1}, {q.x + 1, q.y}, {q.x, q.y - 1}};
                for (Point r : around)
                    if (isRegionPoint(r) && !visited[idx(r)]) {
                        visited[idx(r)] = true;
                        stack.push_back(r);
                    }
            }
            Sight seen;
            for (Point q : region) {
                // Sight ignores dead stones, so the dead stones' own colour does not count toward
                // the region's owner.
                const Sight s = sightFrom(board, q, true);
                seen.black |= s.black;
                seen.white |= s.white;
                if (seen.black && seen.white) break;
            }
            if (seen.black == seen.white) continue;  // both colours, or none: neutral
            const std::uint8_t bit = seen.black ? mark::kBlackTerritory : mark::kWhiteTerritory;
            // The bit is ORed in, so a dead stone inside the region keeps its picture and its dead
            // bit.
            for (Point q : region) board.setMarks(q, static_cast<std::uint8_t>(board.marks(q) | bit));
        }
}

}  // namespace go
