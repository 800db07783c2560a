/*
 * Converts between board points and their letter names: pointName and pointFileName write them,
 * and parsePointName reads names from records and the link, mapping every pass spelling to kPass.
 */
#include "go/engine/point.h"

namespace go {

namespace {

char letterOf(int index) {
    // Only a point whose two coordinates are both 0 is the pass, so (0, 3) is named here and gives
    // "@C".
    return index >= 0 && index <= 26 ? static_cast<char>(64 + index) : '?';
}

// Only ASCII letters change; other bytes, including those of multi-byte characters, pass through
// unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string pointName(Point p) {
    if (p.isPass()) return "@@";
    return {letterOf(p.x), letterOf(p.y)};
}

std::string pointFileName(Point p) {
    if (p.isPass()) return "tt";
    std::string name = pointName(p);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

Point parsePointName(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return kPass;
    const char a = upper(text[0]);
    const char b = text.size() > 1 ? upper(text[1]) : '\0';
    // The pass spellings are checked first; otherwise "tt" would read as the point (20, 20).
    if (text.size() == 2 && ((a == 'T' && b == 'T') || (a == '@' && b == '@'))) return kPass;
    if (text.size() == 4 && a == 'N' && b == 'U' && upper(text[2]) == 'L' && upper(text[3]) == 'L')
        return kPass;
    // Bytes of multi-byte characters are negative as char; keep them off the board.
    const int x = static_cast<unsigned char>(a) - 64;
    const int y = text.size() > 1 ? static_cast<unsigned char>(b) - 64 : -64;
    return {x, y};
}

}  // namespace go
