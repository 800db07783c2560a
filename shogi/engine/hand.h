#pragma once
// The pieces a side holds in hand, counted by kind (1..7). Pieces of one kind
// are interchangeable, so the stand drawing lays its entries out from these
// counts.
#include <array>
#include <cstdint>

#include "shogi/engine/piece.h"

namespace shogi {

class Hand {
public:
    int count(int kind) const { return kind >= kPawn && kind <= kGold ? counts_[kind] : 0; }
    // Adds one piece of unpromoted `kind` (1..7); other kinds are ignored.
    void add(int kind) {
        if (kind >= kPawn && kind <= kGold) ++counts_[kind];
    }
    // Takes one piece of `kind` away; false when there is none.
    bool remove(int kind) {
        if (count(kind) == 0) return false;
        --counts_[kind];
        return true;
    }
    bool empty() const {
        for (int k = kPawn; k <= kGold; ++k)
            if (counts_[k]) return false;
        return true;
    }
    int total() const {
        int n = 0;
        for (int k = kPawn; k <= kGold; ++k) n += counts_[k];
        return n;
    }
    void clear() { counts_ = {}; }
    friend bool operator==(const Hand&, const Hand&) = default;

private:
    std::array<std::uint8_t, 8> counts_{};
};

}  // namespace shogi
