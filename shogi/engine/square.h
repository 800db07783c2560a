#pragma once
// Cells of the board as displayed: x is the column from the left (0..8), y the
// row from the top (0..8). 15 stands for "no cell" in move words (drops).
#include <cstdint>

namespace shogi {

constexpr int kBoardSize = 9;
constexpr int kNoCoordinate = 15;

struct Square {
    int x = kNoCoordinate;
    int y = kNoCoordinate;

    constexpr bool valid() const { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }
    friend constexpr bool operator==(Square a, Square b) = default;
};

constexpr bool onBoard(int x, int y) { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }

// A set of cells, one bit per cell (index x * 9 + y).
class CellSet {
public:
    constexpr void add(int x, int y) { bits_[word(x, y)] |= bit(x, y); }
    constexpr void erase(int x, int y) { bits_[word(x, y)] &= ~bit(x, y); }
    constexpr bool has(int x, int y) const { return (bits_[word(x, y)] & bit(x, y)) != 0; }
    constexpr bool empty() const { return bits_[0] == 0 && bits_[1] == 0; }
    int count() const { return __builtin_popcountll(bits_[0]) + __builtin_popcountll(bits_[1]); }
    friend constexpr bool operator==(const CellSet& a, const CellSet& b) = default;

private:
    static constexpr int index(int x, int y) { return x * kBoardSize + y; }
    static constexpr int word(int x, int y) { return index(x, y) >> 6; }
    static constexpr std::uint64_t bit(int x, int y) { return std::uint64_t{1} << (index(x, y) & 63); }
    std::uint64_t bits_[2] = {0, 0};
};

}  // namespace shogi
