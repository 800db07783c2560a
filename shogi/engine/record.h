#pragma once
// The move record kept in memory: the moves of the game in order with their
// times and check flags, and the current move number (how many of them are
// applied to the board). After navigating back the record holds more moves
// than the current number; a new move from there cuts the rest.
#include <cstdint>
#include <vector>

#include "shogi/engine/move.h"

namespace shogi {

struct RecordEntry {
    MoveWord move;
    std::int32_t seconds = 0;  // seconds used for this move
    std::int32_t total = 0;    // seconds used so far by the side that made it
    bool check = false;        // the move gave check
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};

class MoveRecord {
public:
    // Number of moves held (also beyond the current move number).
    int size() const { return static_cast<int>(entries_.size()); }
    // Number of moves applied to the board.
    int current() const { return current_; }
    void setCurrent(int n) { current_ = n < 0 ? 0 : (n > size() ? size() : n); }
    // Move n, 1..size(). Entry 0 (and any n out of range) is an empty entry.
    const RecordEntry& at(int n) const { return n >= 1 && n <= size() ? entries_[n - 1] : kNone; }
    RecordEntry& mutableAt(int n) { return entries_[n - 1]; }

    // Keeps moves 1..n.
    void cutAfter(int n) {
        if (n >= 0 && n < size()) entries_.resize(n);
        if (current_ > size()) current_ = size();
    }
    void append(const RecordEntry& e) { entries_.push_back(e); }
    void removeLast() {
        if (!entries_.empty()) entries_.pop_back();
        if (current_ > size()) current_ = size();
    }
    void clear() {
        entries_.clear();
        current_ = 0;
    }
    const std::vector<RecordEntry>& entries() const { return entries_; }

private:
    static inline const RecordEntry kNone{};
    std::vector<RecordEntry> entries_;
    int current_ = 0;
};

}  // namespace shogi
