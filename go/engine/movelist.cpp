/*
 * Keeps the move list as a vector of entries, whose index 0 is the start, plus setup changes keyed
 * by the move they follow. record cuts the tail when a move is made from an earlier position,
 * while append adds at the end without touching the current index. viewLine formats one entry for
 * the list view.
 */
#include "go/engine/movelist.h"

#include <algorithm>
#include <cstdio>

namespace go {

MoveList::MoveList() { clear(); }

void MoveList::clear() {
    // assign(1, ...) leaves exactly the start entry. branch_ is deliberately not reset.
    entries_.assign(1, MoveEntry{});
    setups_.clear();
    current_ = 0;
}

void MoveList::record(Point point, std::uint8_t marks, Colour colour) {
    const int next = current_ + 1;
    // Example: with entries 0..5 and current 2, next is 3 < 6. Entries 3..5 go, branch becomes 3,
    // and every setup recorded after move 3 or later is dropped. The new move then becomes entry
    // 3.
    if (next < size()) {
        branch_ = next;
        entries_.resize(static_cast<std::size_t>(next));
        while (!setups_.empty() && setups_.back().after >= next) setups_.pop_back();
    }
    entries_.push_back({point, marks, colour});
    current_ = lastIndex();
}

void MoveList::append(Point point, std::uint8_t marks, Colour colour) {
    entries_.push_back({point, marks, colour});
}

void MoveList::setEntryMarks(int i, std::uint8_t marks) {
    // Entry 0 is never changed, and an index out of range is ignored.
    if (i > 0 && i < size()) entries_[static_cast<std::size_t>(i)].marks = marks;
}

void MoveList::addSetup(Point point, Colour colour) { setups_.push_back({lastIndex(), point, colour}); }

void MoveList::setCurrentIndex(int i) { current_ = std::clamp(i, 0, lastIndex()); }

std::string MoveList::viewLine(int i) const {
    if (i <= 0 || i >= size()) return kStartEntry;
    const MoveEntry& e = entry(i);
    const char* side = e.colour == Colour::Black ? "B" : e.colour == Colour::White ? "W" : "";
    // The column is 64 + x, so x = 0 (the pass) prints '@' and x = 1 prints 'A'; x outside 0..26
    // prints '?'.
    const char column = e.point.x >= 0 && e.point.x <= 26 ? static_cast<char>(64 + e.point.x) : '?';
    char line[48];
    // Entry 12, Black at x = 4, y = 7, gives " 12 B   D07".
    std::snprintf(line, sizeof line, "%3d %s   %c%2.2d", i, side, column, e.point.y);
    return line;
}

std::vector<std::string> MoveList::viewLines() const {
    std::vector<std::string> lines;
    lines.reserve(entries_.size());
    for (int i = 0; i < size(); ++i) lines.push_back(viewLine(i));
    return lines;
}

}  // namespace go
