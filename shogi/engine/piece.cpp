/*
 * Maps piece kinds, rank indexes 0..8, digits 1..9 and handicap numbers 0..16 to their UTF-8 names
 * through fixed tables, and maps a handicap name back to its number. Each lookup checks its range
 * first, so an out-of-range input gives an empty view instead of reading past a table.
 */
#include "shogi/engine/piece.h"

namespace shogi {

namespace {

constexpr std::string_view kPieceNames[16] = {"",   "歩", "飛", "角", "香", "桂",   "銀",   "金",
                                              "王", "玉", "と", "龍", "馬", "成香", "成桂", "成銀"};
constexpr std::string_view kRankNames[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr std::string_view kDigits[10] = {"",   "１", "２", "３", "４",
                                          "５", "６", "７", "８", "９"};
constexpr std::string_view kHandicapNames[kOtherHandicap + 1] = {
    "平手",     "香落ち",   "角落ち",     "飛車落ち",   "飛香落ち",   "二枚落ち", "四枚落ち", "六枚落ち", "右香落ち",
    "三枚落ち", "五枚落ち", "左五枚落ち", "左七枚落ち", "右七枚落ち", "八枚落ち", "十枚落ち", "その他"};

}  // namespace

std::string_view pieceName(int kind) { return kind >= 0 && kind < 16 ? kPieceNames[kind] : ""; }
std::string_view rankName(int index) { return index >= 0 && index < 9 ? kRankNames[index] : ""; }
std::string_view fullWidthDigit(int digit) { return digit >= 1 && digit <= 9 ? kDigits[digit] : ""; }
std::string_view handicapName(int handicap) {
    return handicap >= 0 && handicap <= kOtherHandicap ? kHandicapNames[handicap] : "";
}
// A linear search over all 17 entries that compares bytes exactly, so a name with surrounding
// blanks is not found and gives -1.
int handicapIndex(std::string_view name) {
    for (int i = 0; i <= kOtherHandicap; ++i)
        if (kHandicapNames[i] == name) return i;
    return -1;
}

}  // namespace shogi
