#pragma once
// Repetition of position (千日手), repetition within a run of checks
// (連続王手千日手), the guard against continuing a cycle of continuous checks,
// and the entering-king test (入玉).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shogi/engine/position.h"
#include "shogi/engine/record.h"

namespace shogi {

// The compared part of a position snapshot: the 81 board bytes (column 0 rows
// 0..8, then column 1, ...) and 16 hand counters (side * 8 + kind; counters 0
// and 8 stay 0). The side to move is not part of it.
using Snapshot = std::array<std::uint8_t, 97>;
Snapshot snapshotOf(const Position& position);

class Repetition {
public:
    // Forgets every snapshot.
    void clear();
    // Room for `n` snapshots without reallocation.
    void reserve(std::size_t n) { all_.reserve(n); }
    // Appends the snapshot of a freshly set-up position (snapshot list only).
    void takeInitial(const Position& position);
    // Appends the snapshot after move n. A checking move also joins the check
    // list; two moves in a row without check (n and n - 1) empty it.
    void take(const Position& position, int n, bool checkN, bool checkPrevious);
    // Removes the last snapshot from both lists (undo, step back).
    void dropLast();
    // Recomputes both counts from the last snapshots.
    void updateCounts();

    int snapshots() const { return static_cast<int>(all_.size()); }
    int checkSnapshots() const { return static_cast<int>(checks_.size()); }
    // Earlier occurrences of the last position.
    int repetitionCount() const { return repetition_; }
    // Earlier occurrences of the last checked position within the run of checks.
    int perpetualCount() const { return perpetual_; }
    // Status texts: "千日手" + n + "回" and "連続王手千日手" + n + "回", empty for 0.
    std::string repetitionText() const;
    std::string perpetualText() const;

private:
    std::vector<Snapshot> all_;
    std::vector<std::size_t> checks_;  // indices into all_
    int repetition_ = 0;
    int perpetual_ = 0;
};

// The continuous-check guard, read when the side to move picks up a piece at
// move number n: when the side to move has given check through a whole cycle
// that repeats for the third time, the destination cell of the move that would
// repeat it once more. Never answers before move 11.
std::optional<Square> perpetualCheckGuard(const MoveRecord& record, int n);

// Entering kings: fires once, when both kings stand in the opponent's camp
// (side 0's king on rows 0..2, side 1's on rows 6..8) while armed.
class EnteringKingTest {
public:
    void arm() { armed_ = true; }
    void disarm() { armed_ = false; }
    bool armed() const { return armed_; }
    // True once: the kings have entered; disarms itself.
    bool test(const Position& position);

private:
    bool armed_ = true;
};

}  // namespace shogi
