#pragma once
// Pieces, the piece byte and the fixed name tables of Shogi.
//
// A piece byte holds the kind in bits 0-3, the side in bit 4 and the promotion
// flag in bit 6 (move words only). Side 0 is the player at the bottom of the
// board as displayed, side 1 the player at the top.
#include <cstdint>
#include <string_view>

namespace shogi {

using PieceByte = std::uint8_t;

enum Kind : int {
    kEmpty = 0,
    kPawn = 1,        // 歩
    kRook = 2,        // 飛
    kBishop = 3,      // 角
    kLance = 4,       // 香
    kKnight = 5,      // 桂
    kSilver = 6,      // 銀
    kGold = 7,        // 金
    kKingOu = 8,      // 王, the second seat's king
    kKingGyoku = 9,   // 玉, the first seat's king
    kTokin = 10,      // と
    kDragon = 11,     // 龍
    kHorse = 12,      // 馬
    kProLance = 13,   // 成香
    kProKnight = 14,  // 成桂
    kProSilver = 15,  // 成銀
};

constexpr PieceByte kKindMask = 15;
constexpr PieceByte kSideBit = 16;
constexpr PieceByte kPromoteFlag = 64;
constexpr PieceByte kPieceMask = 31;  // kind and side: what a board cell stores
constexpr int kPromoteStep = 9;       // kinds 1..6 promote to kind + 9

constexpr int kindOf(PieceByte p) { return p & kKindMask; }
constexpr int sideOf(PieceByte p) { return (p >> 4) & 1; }
constexpr PieceByte makePiece(int kind, int side) {
    return static_cast<PieceByte>(kind | (side ? kSideBit : 0));
}
constexpr bool isKing(int kind) { return kind == kKingOu || kind == kKingGyoku; }
constexpr bool canPromote(int kind) { return kind >= kPawn && kind <= kSilver; }
constexpr bool isPromoted(int kind) { return kind >= kTokin; }
// The kind a captured piece has in hand: promoted kinds lose their promotion.
constexpr int unpromoted(int kind) { return kind > kKingGyoku ? kind - kPromoteStep : kind; }
constexpr bool isSlider(int kind) {
    return kind == kRook || kind == kBishop || kind == kLance || kind == kDragon || kind == kHorse;
}

// Directions 0..9 as seen by the moving side: 0 forward, 1 forward right,
// 2 right, 3 back right, 4 back, 5 back left, 6 left, 7 forward left,
// 8 knight forward left, 9 knight forward right.
constexpr int kDirections = 10;
constexpr int kRayDirections = 8;

struct Offset {
    int dx;
    int dy;
};

// Screen offset of direction `dir` for `side` (side 0 moves toward row 0).
constexpr Offset directionOffset(int dir, int side) {
    constexpr Offset kBase[kDirections] = {{0, 1},  {-1, 1}, {-1, 0}, {-1, -1}, {0, -1},
                                           {1, -1}, {1, 0},  {1, 1},  {1, 2},   {-1, 2}};
    const int m = side ? 1 : -1;
    return {kBase[dir].dx * m, kBase[dir].dy * m};
}

namespace detail {
constexpr std::uint16_t kGoldSteps = 0b0011010111;  // 0 1 2 4 6 7
constexpr std::uint16_t kKingSteps = 0b0011111111;  // 0..7
// Bit d is set when the kind attacks its neighbour in direction d.
constexpr std::uint16_t kStepMasks[16] = {
    0,           0b1,        0b01010101, 0b10101010, 0b1,        0b1100000000, 0b10101011, kGoldSteps,
    kKingSteps,  kKingSteps, kGoldSteps, kKingSteps, kKingSteps, kGoldSteps,   kGoldSteps, kGoldSteps,
};
// Bit d is set when the kind slides in direction d.
constexpr std::uint8_t kSlideMasks[16] = {0, 0, 0x55, 0xAA, 0x01, 0, 0, 0, 0, 0, 0, 0x55, 0xAA, 0, 0, 0};
}  // namespace detail

// Whether a piece of `kind` attacks the neighbouring cell in `dir` (sliders
// step in their sliding directions too).
constexpr bool stepsIn(int kind, int dir) { return (detail::kStepMasks[kind & 15] >> dir) & 1; }
// Whether a piece of `kind` slides in ray direction `dir` (0..7).
constexpr bool slidesIn(int kind, int dir) { return dir < 8 && ((detail::kSlideMasks[kind & 15] >> dir) & 1); }

// Name tables. Names are UTF-8.
std::string_view pieceName(int kind);       // "" for 0, "歩" .. "成銀"
std::string_view rankName(int index);       // 0..8: "一" .. "九"
std::string_view fullWidthDigit(int digit);  // 1..9: "１" .. "９"
// Handicaps: 0..7 are the eight of the New-game window ("平手" .. "六枚落ち");
// 8..15 the further ones that records name ("右香落ち", "三枚落ち", "五枚落ち",
// "左五枚落ち", "左七枚落ち", "右七枚落ち", "八枚落ち", "十枚落ち"); 16 "その他"
// stands for a start position of its own (a position diagram).
constexpr int kHandicaps = 8;
constexpr int kNamedHandicaps = 16;
constexpr int kOtherHandicap = 16;
std::string_view handicapName(int handicap);  // 0..16, "" otherwise
// Index of `name` in the handicap-name table (0..16), or -1.
int handicapIndex(std::string_view name);

}  // namespace shogi
