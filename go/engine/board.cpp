/*
 * Keeps a Go board as a flat grid in which every cell outside the lines x lines square holds the
 * frame state, so a kDelta step from an edge point finds neither a stone nor a liberty. Stones
 * form chains: each stone stores its chain's head index in head_, and the chain's stones form a
 * circular list through next_. Only the head's entries in chainStones_ and chainLibs_ are kept
 * current. placeStone checks a move with evaluate, merges the friendly chains, then takes enemy
 * chains left without a liberty through capture. setupPoint writes points without chain links, so
 * finishSetup must follow a run of them, and checkConsistency recounts everything by flooding.
 */
#include "go/engine/board.h"

#include <algorithm>

namespace go {

namespace {

// Neighbours in the fixed order: left, below, right, above.
constexpr int kDelta[4] = {-1, kGridSize, 1, -kGridSize};

}  // namespace

Board::Board() { initialise(19); }

// Lines are clamped to 2..kMaxLines, so 1 gives a 2-line board. Every cell is made frame before
// the inner square is emptied, so going from 19 to 9 lines turns the old outer points back into
// frame.
void Board::initialise(int lines) {
    lines_ = std::clamp(lines, 2, kMaxLines);
    state_.fill(kStateFrame);
    marks_.fill(0);
    head_.fill(-1);
    next_.fill(-1);
    chainStones_.fill(0);
    chainLibs_.fill(0);
    number_.fill(0);
    for (int y = 1; y <= lines_; ++y)
        for (int x = 1; x <= lines_; ++x) state_[index({x, y})] = kStateEmpty;
    ko_ = -1;
    stoneCount_ = 0;
    captures_[0] = captures_[1] = 0;
}

// Keeps the line count. chainStones_ and chainLibs_ keep their old values, but they are read only
// through a head, and no point has a head after this.
void Board::reset() {
    for (int y = 1; y <= lines_; ++y)
        for (int x = 1; x <= lines_; ++x) {
            const int i = index({x, y});
            state_[i] = kStateEmpty;
            marks_[i] = 0;
            head_[i] = -1;
            next_[i] = -1;
            number_[i] = 0;
        }
    ko_ = -1;
    stoneCount_ = 0;
    captures_[0] = captures_[1] = 0;
}

int Board::state(Point p) const { return inGrid(p) ? state_[index(p)] : kStateFrame; }

Colour Board::stoneAt(Point p) const {
    const int s = state(p);
    return s == kStateBlack ? Colour::Black : s == kStateWhite ? Colour::White : Colour::None;
}

std::uint8_t Board::marks(Point p) const { return inGrid(p) ? marks_[index(p)] : 0; }

// Points off the board are ignored. marks hold the stone picture chosen by placeStone or
// setupPoint.
void Board::setMarks(Point p, std::uint8_t m) {
    if (onBoard(p)) marks_[index(p)] = m;
}

int Board::moveNumber(Point p) const { return inGrid(p) ? number_[index(p)] : 0; }

// Stones numbered 0 give empty text: setup stones and stones within numberOffset_.
std::string Board::cellText(Point p) const {
    const int n = moveNumber(p);
    return n > 0 ? std::to_string(n) : std::string();
}

Point Board::forbiddenPoint() const { return ko_ < 0 ? kPass : pointOf(ko_); }

// Only a pass by the side barred from the ko point lifts the ban. A pass by the other side leaves
// it in place.
void Board::pass(Colour colour) {
    if (ko_ >= 0 && colour == koColour_) ko_ = -1;
}

int Board::captures(Colour by) const {
    return by == Colour::Black ? captures_[0] : by == Colour::White ? captures_[1] : 0;
}

// Tells whether an empty point already touched the chain, so that it is not counted as a new
// liberty. Frame and empty cells have head -1 and never match.
bool Board::adjacentToChain(int point, int head) const {
    for (int d : kDelta)
        if (head_[point + d] == head) return true;
    return false;
}

// Collects the distinct neighbouring chain heads of each side, at most four each, and counts the
// empty neighbours. The caller's arrays stay filled even when the move is then refused for ko.
// Past the ko check, a move with an empty neighbour is legal.
PlaceResult Board::evaluate(int p, Colour colour, int* own, int* ownCount, int* enemy,
                            int* enemyCount, int* newKo) const {
    // Frame cells are never empty, so this also turns away cells outside the board.
    if (state_[p] != kStateEmpty) return PlaceResult::Occupied;
    const int mine = static_cast<int>(colour);
    int freeCount = 0;
    *ownCount = *enemyCount = 0;
    for (int d : kDelta) {
        const int n = p + d;
        const int s = state_[n];
        if (s == kStateEmpty) {
            ++freeCount;
        } else if (s == kStateBlack || s == kStateWhite) {
            const int h = head_[n];
            int* list = s == mine ? own : enemy;
            int& count = s == mine ? *ownCount : *enemyCount;
            // A chain touching the point on two sides is listed once. For example, a point between
            // two stones of one chain gives ownCount 1.
            if (std::find(list, list + count, h) == list + count) list[count++] = h;
        }
    }
    // Only the side that lost the ko stone is kept from taking it back at once.
    if (p == ko_ && colour == koColour_) return PlaceResult::Forbidden;
    *newKo = -1;
    if (freeCount == 0) {
        bool ownHasRoom = false;
        // A friendly chain with two or more liberties still has one after this point is filled.
        for (int i = 0; i < *ownCount; ++i) ownHasRoom |= chainLibs_[own[i]] > 1;
        // The chains this stone takes: those whose only liberty is this point.
        int taken = 0;
        int lastTaken = -1;
        for (int i = 0; i < *enemyCount; ++i)
            if (chainLibs_[enemy[i]] == 1) {
                // Example: two one-stone enemy chains with one liberty each give taken = 2, so no
                // ko is set.
                taken += chainStones_[enemy[i]];
                lastTaken = enemy[i];
            }
        if (!ownHasRoom && taken == 0) return PlaceResult::Suicide;
        // A lone stone without friends that takes exactly one stone in all
        // could be taken back at once, repeating the position: a ko.
        if (*ownCount == 0 && taken == 1) *newKo = lastTaken;
    }
    return PlaceResult::Legal;
}

PlaceResult Board::check(Point pt, Colour colour) const {
    if (!onBoard(pt) || colour == Colour::None) return PlaceResult::OffBoard;
    int own[4], enemy[4], ownCount, enemyCount, newKo;
    return evaluate(index(pt), colour, own, &ownCount, enemy, &enemyCount, &newKo);
}

std::uint8_t Board::whitePicture() {
    // xorshift32: a cheap uniform choice among the three white pictures.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The low eight bits are dropped before the modulo, which picks kWhitePicture0, +1 or +2.
    return static_cast<std::uint8_t>(mark::kWhitePicture0 + (rng_ >> 8) % 3);
}

// Friendly chains are merged before enemy chains are taken, so the liberties that capture gives
// back land on the merged head.
PlaceResult Board::placeStone(Point pt, Colour colour) {
    if (!onBoard(pt) || colour == Colour::None) return PlaceResult::OffBoard;
    const int p = index(pt);
    int own[4], enemy[4], ownCount, enemyCount, newKo;
    const PlaceResult result = evaluate(p, colour, own, &ownCount, enemy, &enemyCount, &newKo);
    if (result != PlaceResult::Legal) return result;
    // Any legal move replaces the previous ko ban. koColour_ is the opponent, the side that would
    // retake.
    ko_ = newKo;
    koColour_ = opposite(colour);

    state_[p] = static_cast<std::uint8_t>(colour);
    // A stone with no friendly neighbour heads its own one-stone ring, and its empty neighbours
    // are its liberties.
    if (ownCount == 0) {
        int libs = 0;
        for (int d : kDelta) libs += state_[p + d] == kStateEmpty;
        head_[p] = static_cast<std::int16_t>(p);
        next_[p] = static_cast<std::int16_t>(p);
        chainStones_[p] = 1;
        chainLibs_[p] = static_cast<std::int16_t>(libs);
    } else {
        const int a = own[0];
        // 1. The new stone joins the first friendly chain: its empty neighbours
        //    that the chain did not touch yet are new liberties, and the point
        //    itself stops being one.
        int gained = 0;
        for (int d : kDelta) {
            const int n = p + d;
            if (state_[n] == kStateEmpty && !adjacentToChain(n, a)) ++gained;
        }
        head_[p] = static_cast<std::int16_t>(a);
        next_[p] = next_[a];
        next_[a] = static_cast<std::int16_t>(p);
        chainStones_[a] = static_cast<std::int16_t>(chainStones_[a] + 1);
        // The minus one is the new point itself, which was a liberty of chain a because it touches
        // it.
        chainLibs_[a] = static_cast<std::int16_t>(chainLibs_[a] + gained - 1);
        // 2. Every further friendly chain is relabelled stone by stone; a
        //    liberty counts once, when no stone of the merged chain touched it.
        for (int i = 1; i < ownCount; ++i) {
            const int b = own[i];
            int s = b;
            gained = 0;
            // Each stone is relabelled right after its check. A liberty shared by two stones of b
            // therefore already touches chain a at the second check and is not counted again.
            do {
                for (int d : kDelta) {
                    const int n = s + d;
                    if (state_[n] == kStateEmpty && !adjacentToChain(n, a)) ++gained;
                }
                head_[s] = static_cast<std::int16_t>(a);
                s = next_[s];
            } while (s != b);
            // Swapping the heads' next links splices the two rings: a→x→a and b→y→b become
            // a→y→b→x→a.
            const std::int16_t tmp = next_[a];
            next_[a] = next_[b];
            next_[b] = tmp;
            chainStones_[a] = static_cast<std::int16_t>(chainStones_[a] + chainStones_[b]);
            chainLibs_[a] = static_cast<std::int16_t>(chainLibs_[a] + gained);
        }
    }
    marks_[p] = colour == Colour::Black ? mark::kBlackPicture : whitePicture();
    ++stoneCount_;
    // Stones up to numberOffset_ get number 0 and show no text. With an offset of 10, the 12th
    // stone shows 2.
    number_[p] = static_cast<std::int16_t>(stoneCount_ > numberOffset_ ? stoneCount_ - numberOffset_ : 0);

    // 3. Each enemy chain loses this liberty; a chain left with none is taken.
    for (int i = 0; i < enemyCount; ++i) {
        const int e = enemy[i];
        chainLibs_[e] = static_cast<std::int16_t>(chainLibs_[e] - 1);
        // capture gives the freed points back to the mover's chains, including the chain just
        // merged.
        if (chainLibs_[e] == 0) capture(e, colour);
    }
    return PlaceResult::Legal;
}

// Every stone is emptied before any liberty is counted, so emptied points have head -1 and are
// skipped as neighbours. A taker's chain that touches two emptied points gains two liberties.
void Board::capture(int headPoint, Colour by) {
    const int taken = chainStones_[headPoint];
    // Sized for the largest board. The count bound in the loop stops a ring that never returns to
    // the head from running past the array.
    std::array<std::int16_t, kMaxLines * kMaxLines> emptied;
    int count = 0;
    int s = headPoint;
    do {
        const int following = next_[s];
        emptied[count++] = static_cast<std::int16_t>(s);
        state_[s] = kStateEmpty;
        head_[s] = -1;
        next_[s] = -1;
        marks_[s] = 0;
        number_[s] = 0;
        s = following;
    } while (s != headPoint && count < static_cast<int>(emptied.size()));
    // Each chain of the taker next to an emptied point gains that point once.
    for (int i = 0; i < count; ++i) {
        const int e = emptied[i];
        int seen[4];
        int seenCount = 0;
        for (int d : kDelta) {
            const int h = head_[e + d];
            if (h < 0 || std::find(seen, seen + seenCount, h) != seen + seenCount) continue;
            seen[seenCount++] = h;
            chainLibs_[h] = static_cast<std::int16_t>(chainLibs_[h] + 1);
        }
    }
    captures_[by == Colour::Black ? 0 : 1] += taken;
}

// Writes the point directly: no chain links, no capture, no ko and no move number. Colour::None
// empties the point. Chain data stays stale until finishSetup.
void Board::setupPoint(Point pt, Colour colour) {
    if (!onBoard(pt)) return;
    const int p = index(pt);
    state_[p] = static_cast<std::uint8_t>(colour);
    marks_[p] = colour == Colour::Black ? mark::kBlackPicture : colour == Colour::White ? whitePicture() : 0;
    number_[p] = 0;
    head_[p] = -1;
    next_[p] = -1;
}

// Rows are scanned from y = 1, so a chain's head is its first stone in row order. libSeen is
// stamped with the chain's start index, so a liberty counts once per chain without clearing the
// array between chains. For example, stones at (1,1) and (2,1) count (1,2), (2,2) and (3,1): three
// liberties.
void Board::rebuildChains() {
    head_.fill(-1);
    next_.fill(-1);
    std::array<std::int16_t, kCells> libSeen{};
    libSeen.fill(-1);
    std::vector<int> stack;
    std::vector<int> stones;
    for (int y = 1; y <= lines_; ++y)
        for (int x = 1; x <= lines_; ++x) {
            const int start = index({x, y});
            const std::uint8_t s = state_[start];
            if ((s != kStateBlack && s != kStateWhite) || head_[start] >= 0) continue;
            // Flood the chain; its first stone is its head.
            stones.clear();
            stack.assign(1, start);
            head_[start] = static_cast<std::int16_t>(start);
            int libs = 0;
            while (!stack.empty()) {
                const int q = stack.back();
                stack.pop_back();
                stones.push_back(q);
                for (int d : kDelta) {
                    const int n = q + d;
                    if (state_[n] == s && head_[n] < 0) {
                        head_[n] = static_cast<std::int16_t>(start);
                        stack.push_back(n);
                    } else if (state_[n] == kStateEmpty && libSeen[n] != start) {
                        libSeen[n] = static_cast<std::int16_t>(start);
                        ++libs;
                    }
                }
            }
            for (std::size_t i = 0; i < stones.size(); ++i)
                next_[stones[i]] = static_cast<std::int16_t>(stones[(i + 1) % stones.size()]);
            chainStones_[start] = static_cast<std::int16_t>(stones.size());
            chainLibs_[start] = static_cast<std::int16_t>(libs);
        }
}

// Clears ko and removes, of either colour and without counting captures, every chain that had no
// liberty after the first rebuild. It then rebuilds again because the removals change liberties,
// and returns the removed points.
std::vector<Point> Board::finishSetup() {
    ko_ = -1;
    rebuildChains();
    std::vector<Point> removed;
    for (int id : chainIds()) {
        if (chainLibs_[id] > 0) continue;
        for (Point q : chainStones(id)) {
            removed.push_back(q);
            const int i = index(q);
            state_[i] = kStateEmpty;
            marks_[i] = 0;
            number_[i] = 0;
        }
    }
    if (!removed.empty()) rebuildChains();
    return removed;
}

int Board::chainId(Point p) const { return inGrid(p) ? head_[index(p)] : -1; }
// An id counts only while it is still a chain's head, so a stale id gives 0 rather than old
// counts.
int Board::chainStoneCount(int id) const { return id >= 0 && id < kCells && head_[id] == id ? chainStones_[id] : 0; }
int Board::chainLiberties(int id) const { return id >= 0 && id < kCells && head_[id] == id ? chainLibs_[id] : 0; }
Colour Board::chainColour(int id) const {
    return id >= 0 && id < kCells && head_[id] == id ? static_cast<Colour>(state_[id]) : Colour::None;
}

// Sorted by column, then row. chainFirstStone returns the first point of this order without
// sorting.
std::vector<Point> Board::chainStones(int id) const {
    std::vector<Point> stones;
    if (chainStoneCount(id) == 0) return stones;
    int s = id;
    do {
        stones.push_back(pointOf(s));
        s = next_[s];
    } while (s != id);
    std::sort(stones.begin(), stones.end(),
              [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return stones;
}

Point Board::chainFirstStone(int id) const {
    Point best = kPass;
    if (chainStoneCount(id) == 0) return best;
    int s = id;
    do {
        const Point q = pointOf(s);
        if (best.isPass() || q.x < best.x || (q.x == best.x && q.y < best.y)) best = q;
        s = next_[s];
    } while (s != id);
    return best;
}

std::vector<int> Board::chainIds() const {
    std::vector<int> ids;
    for (int x = 1; x <= lines_; ++x)
        for (int y = 1; y <= lines_; ++y) {
            const int i = index({x, y});
            if (head_[i] == i) ids.push_back(i);
        }
    return ids;
}

// Recomputes the board from the states alone. It checks the frame, the states, and that each
// picture matches its stone colour. It floods each chain afresh and compares its head, ring,
// counts and liberties, and it checks the ko point. The first mismatch is written to why, when
// given.
bool Board::checkConsistency(std::string* why) const {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    for (int i = 0; i < kCells; ++i) {
        const Point p = pointOf(i);
        const bool inside = onBoard(p);
        if (!inside && state_[i] != kStateFrame) return fail("frame broken at " + pointName(p));
        if (inside && state_[i] != kStateEmpty && state_[i] != kStateBlack && state_[i] != kStateWhite)
            return fail("bad state at " + pointName(p));
    }
    // component marks the flood apart from head_, so a wrong head shows up instead of steering the
    // flood.
    std::array<std::int16_t, kCells> component{};
    component.fill(-1);
    std::array<std::int16_t, kCells> libSeen{};
    libSeen.fill(-1);
    std::vector<int> stack;
    for (int y = 1; y <= lines_; ++y)
        for (int x = 1; x <= lines_; ++x) {
            const int start = index({x, y});
            const std::uint8_t s = state_[start];
            if (s == kStateEmpty) {
                if (head_[start] != -1) return fail("empty point with a chain at " + pointName({x, y}));
                continue;
            }
            if (pictureColour(marks_[start]) != static_cast<Colour>(s))
                return fail("stone picture does not match at " + pointName({x, y}));
            if (component[start] >= 0) continue;
            // Flood the chain from scratch.
            int stones = 0, libs = 0;
            const int h = head_[start];
            if (h < 0 || head_[h] != h) return fail("stone without a chain head at " + pointName({x, y}));
            stack.assign(1, start);
            component[start] = static_cast<std::int16_t>(start);
            while (!stack.empty()) {
                const int q = stack.back();
                stack.pop_back();
                ++stones;
                if (head_[q] != h) return fail("chain split at " + pointName(pointOf(q)));
                for (int d : kDelta) {
                    const int n = q + d;
                    if (state_[n] == s && component[n] < 0) {
                        component[n] = static_cast<std::int16_t>(start);
                        stack.push_back(n);
                    } else if (state_[n] == kStateEmpty && libSeen[n] != start) {
                        libSeen[n] = static_cast<std::int16_t>(start);
                        ++libs;
                    }
                }
            }
            int listed = 0;
            int q = h;
            do {
                // The ++listed bound ends a ring that loops without reaching h.
                if (head_[q] != h || ++listed > stones) return fail("stone list broken at " + pointName(pointOf(h)));
                q = next_[q];
            } while (q != h);
            if (listed != stones || chainStones_[h] != stones)
                return fail("stone count wrong for chain at " + pointName(pointOf(h)));
            if (chainLibs_[h] != libs)
                return fail("liberty count wrong for chain at " + pointName(pointOf(h)) + ": kept " +
                            std::to_string(chainLibs_[h]) + ", counted " + std::to_string(libs));
            if (libs == 0) return fail("chain without liberty at " + pointName(pointOf(h)));
        }
    if (ko_ >= 0 && (!onBoard(pointOf(ko_)) || state_[ko_] != kStateEmpty))
        return fail("forbidden point is not empty");
    return true;
}

}  // namespace go
