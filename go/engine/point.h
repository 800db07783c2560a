#pragma once
// Points of the Go board and their two-letter names.
//
// A point is (x, y): x the column from the left, y the row from the top, both
// 1 .. lines. (0, 0) is the pass. Names are held in capitals: column letter then
// row letter, letter = the character with code 64 + index, so 1 is "A".
#include <cstdint>
#include <string>
#include <string_view>

namespace go {

// Largest board the engine holds; the grid has a frame line on every side.
constexpr int kMaxLines = 19;
constexpr int kGridSize = kMaxLines + 2;  // indexes 0 .. 20 both ways

enum class Colour : std::uint8_t { None = 0, Black = 1, White = 2 };

// The other colour; None stays None.
constexpr Colour opposite(Colour c) {
    return c == Colour::Black ? Colour::White : c == Colour::White ? Colour::Black : Colour::None;
}

struct Point {
    int x = 0;
    int y = 0;
    constexpr bool isPass() const { return x == 0 && y == 0; }
    friend constexpr bool operator==(Point a, Point b) = default;
};

constexpr Point kPass{0, 0};

// "AB"-style name in capitals; "@@" for the pass. Coordinates outside 0 .. 26
// become "?" so that a name never carries control characters.
std::string pointName(Point p);

// Lower-case name as record files write it; the pass is "tt".
std::string pointFileName(Point p);

// Reads a name from a record or the link: blanks trimmed, case ignored; "",
// "NULL", "TT" and "@@" mean the pass; otherwise the codes of the first two
// characters minus 64 (a one-character name gives y = -64, i.e. off every board).
Point parsePointName(std::string_view text);

}  // namespace go
