/*
 * Builds fixed-size snapshots of board and hands so positions can be compared, and counts
 * repetitions of the latest snapshot. A separate list of indexes, which take clears when the check
 * sequence is broken, counts repeated positions under continuous check. perpetualCheckGuard reads
 * a MoveRecord for a repeating cycle of move words. EnteringKingTest fires once when both kings
 * have entered the far camp.
 */
#include "shogi/engine/repetition.h"

#include <algorithm>

namespace shogi {

namespace {

// The layout is 81 board cells in column order, then 8 bytes per side starting at 81 + side * 8: a
// zero byte followed by the hand counts for pawn..gold. The side to move and the last-move marker
// are not part of a snapshot.
void fillSnapshot(const Position& position, Snapshot& s) {
    std::size_t i = 0;
    for (int x = 0; x < kBoardSize; ++x) {
        const PieceByte* column = position.board().column(x);
        for (int y = 0; y < kBoardSize; ++y) s[i++] = column[y] & kPieceMask;
    }
    for (int side = 0; side < 2; ++side) {
        s[81 + side * 8] = 0;
        for (int kind = kPawn; kind <= kGold; ++kind)
            s[81 + side * 8 + kind] = static_cast<std::uint8_t>(position.hand(side).count(kind));
    }
}

}  // namespace

Snapshot snapshotOf(const Position& position) {
    Snapshot s;
    fillSnapshot(position, s);
    return s;
}

void Repetition::clear() {
    all_.clear();
    checks_.clear();
    repetition_ = perpetual_ = 0;
}

void Repetition::takeInitial(const Position& position) { fillSnapshot(position, all_.emplace_back()); }

// The list of check snapshots is cleared only when neither move n nor the previous one gave check,
// so it holds an unbroken chain of checks by one side.
void Repetition::take(const Position& position, int n, bool checkN, bool checkPrevious) {
    fillSnapshot(position, all_.emplace_back());
    if (checkN)
        checks_.push_back(all_.size() - 1);
    else if (n > 0 && !checkPrevious)
        checks_.clear();
}

void Repetition::dropLast() {
    if (all_.empty()) return;
    if (!checks_.empty() && checks_.back() == all_.size() - 1) checks_.pop_back();
    all_.pop_back();
}

// Each count excludes the latest snapshot itself; a position seen for the second time gives 1.
void Repetition::updateCounts() {
    repetition_ = 0;
    perpetual_ = 0;
    if (!all_.empty()) {
        const Snapshot& last = all_.back();
        repetition_ = static_cast<int>(std::count(all_.begin(), all_.end(), last)) - 1;
    }
    if (!checks_.empty()) {
        const Snapshot& last = all_[checks_.back()];
        int equal = 0;
        for (std::size_t i : checks_)
            if (all_[i] == last) ++equal;
        perpetual_ = equal - 1;
    }
}

std::string Repetition::repetitionText() const {
    return repetition_ > 0 ? "千日手" + std::to_string(repetition_) + "回" : std::string();
}

std::string Repetition::perpetualText() const {
    return perpetual_ > 0 ? "連続王手千日手" + std::to_string(perpetual_) + "回" : std::string();
}

// cycles = (n + 1) / 6, so at least 11 moves are needed. For each even period p, moves n, n - p
// and n - 2p must have equal words. When the side's moves n - 3, n - 5, down to n - 2p + 1 all
// gave check, the destination of move n - p + 1 is returned.
std::optional<Square> perpetualCheckGuard(const MoveRecord& record, int n) {
    const int cycles = (n + 1) / 6;
    if (cycles < 2 || n > record.size()) return std::nullopt;
    auto word = [&record](int k) { return record.at(k).move.value(); };
    const std::uint32_t last = word(n);
    for (int p = 4; p <= 2 * cycles; p += 2) {
        if (word(n - p) != last || word(n - 2 * p) != last) continue;
        bool same = true;
        for (int k = 1; k <= p - 2 && same; ++k) same = (word(n - p - k) & word(n - 2 * p - k)) == word(n - k);
        if (!same || word(n - p + 1) != word(n - 2 * p + 1)) continue;
        // The cycle repeats; it is banned only when the side to move gave
        // check with every one of its moves in it.
        const MoveWord continuation = record.at(n - p + 1).move;
        for (int k = n - 3; k >= n - 2 * p + 1; k -= 2)
            if (!record.at(k).check) return std::nullopt;
        return continuation.to();
    }
    return std::nullopt;
}

// Fires once: it needs side 0's king on rows 0..2 and side 1's on rows 6..8, and then disarms
// itself.
bool EnteringKingTest::test(const Position& position) {
    if (!armed_) return false;
    const Square k0 = position.attacks().kingSquare(0);
    const Square k1 = position.attacks().kingSquare(1);
    if (!k0.valid() || !k1.valid()) return false;
    if (k0.y <= 2 && k1.y >= 6) {
        armed_ = false;
        return true;
    }
    return false;
}

}  // namespace shogi
