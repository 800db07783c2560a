#pragma once
// The move list: entry 0 is the start, then one entry per move or pass in the
// order played, with the marks the point had after the stone was placed. Keeps
// the current index, the branch point and the text lines the move-list view shows.
#include <cstdint>
#include <string>
#include <vector>

#include "go/engine/point.h"

namespace go {

// Branch point value meaning "the list was never cut".
constexpr int kNoBranch = 99999;

// Text of the start entry and of the view's first line.
inline constexpr const char* kStartEntry = "==開始対局==";

struct MoveEntry {
    Point point;               // the pass is (0, 0)
    std::uint8_t marks = 0;    // marks of the point after the stone was placed; 0 for a pass
    Colour colour = Colour::None;  // the side that played it
};

// A stone added (Black, White) or removed (None) by a record after move
// `after` (AB, AW, AE in a node of the main line).
struct SetupChange {
    int after = 0;
    Point point;
    Colour colour = Colour::None;
    friend bool operator==(const SetupChange&, const SetupChange&) = default;
};

class MoveList {
public:
    MoveList();

    // Back to the single start entry, current index 0, no setup. The branch
    // point stays.
    void clear();
    // Number of entries, the start entry included.
    int size() const { return static_cast<int>(entries_.size()); }
    int lastIndex() const { return size() - 1; }
    // Entry i (0 .. lastIndex); entry 0 is the start.
    const MoveEntry& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    const std::vector<MoveEntry>& entries() const { return entries_; }

    // Records a move after the current index: a move made from an earlier
    // position cuts every later entry and remembers that index as the branch
    // point. The new entry becomes current.
    void record(Point point, std::uint8_t marks, Colour colour);
    // Appends without moving the current index or cutting (reading a plain list).
    void append(Point point, std::uint8_t marks, Colour colour);
    void setEntryMarks(int i, std::uint8_t marks);

    // Setup after the last entry; a record cuts it with the entries after it.
    void addSetup(Point point, Colour colour);
    // Every setup change in order (their `after` never decreases).
    const std::vector<SetupChange>& setups() const { return setups_; }

    int currentIndex() const { return current_; }
    // Clamped into 0 .. lastIndex.
    void setCurrentIndex(int i);
    int branchPoint() const { return branch_; }
    void setBranchPoint(int i) { branch_ = i; }

    // The view's line for entry i: "==開始対局==" for 0, else "%3d %s   %s%2.2d"
    // with the index, B or W, the column letter (@ for a pass) and the row.
    std::string viewLine(int i) const;
    std::vector<std::string> viewLines() const;

private:
    std::vector<MoveEntry> entries_;
    std::vector<SetupChange> setups_;
    int current_ = 0;
    int branch_ = kNoBranch;
};

}  // namespace go
