#pragma once
// The move word: one move in 32 bits, with coordinates as displayed on the
// board where the move was made.
//
//   bits 31-28 from x (15 for a drop)   bits 15-12 to x
//   bits 27-24 from y (15 for a drop)   bits 11-8  to y
//   bits 23-16 captured piece byte as it stood on the destination, 0 if none
//   bits 7-0   moving piece byte as it stood on its source (or in hand), with
//              the promotion flag 64 when the move promotes
#include <cstdint>

#include "shogi/engine/piece.h"
#include "shogi/engine/square.h"

namespace shogi {

class MoveWord {
public:
    constexpr MoveWord() = default;
    constexpr explicit MoveWord(std::uint32_t value) : value_(value) {}

    static constexpr MoveWord boardMove(int fromX, int fromY, int toX, int toY, PieceByte moving,
                                        PieceByte captured) {
        return MoveWord((std::uint32_t(fromX & 15) << 28) | (std::uint32_t(fromY & 15) << 24) |
                        (std::uint32_t(captured) << kCapturedShift) | (std::uint32_t(toX & 15) << 12) |
                        (std::uint32_t(toY & 15) << 8) | moving);
    }
    static constexpr MoveWord drop(int toX, int toY, PieceByte moving) {
        return boardMove(kNoCoordinate, kNoCoordinate, toX, toY, moving, 0);
    }

    constexpr std::uint32_t value() const { return value_; }
    constexpr int fromX() const { return (value_ >> 28) & 15; }
    constexpr int fromY() const { return (value_ >> 24) & 15; }
    constexpr int toX() const { return (value_ >> 12) & 15; }
    constexpr int toY() const { return (value_ >> 8) & 15; }
    constexpr Square from() const { return {fromX(), fromY()}; }
    constexpr Square to() const { return {toX(), toY()}; }
    constexpr PieceByte captured() const { return static_cast<PieceByte>(value_ >> kCapturedShift); }
    constexpr PieceByte moving() const { return static_cast<PieceByte>(value_); }
    constexpr int side() const { return sideOf(moving()); }
    constexpr bool isDrop() const { return fromX() == kNoCoordinate || fromY() == kNoCoordinate; }
    constexpr bool promotes() const { return (moving() & kPromoteFlag) != 0; }

    // The same word with the promotion flag set.
    constexpr MoveWord withPromotion() const { return MoveWord(value_ | kPromoteFlag); }
    // The same word with `captured` as the captured piece byte.
    constexpr MoveWord withCaptured(PieceByte captured) const {
        return MoveWord((value_ & ~kCapturedBits) | (std::uint32_t(captured) << kCapturedShift));
    }
    // The move as seen from the other side of the board: every coordinate c
    // becomes 8 - c (15 stays 15) and both piece bytes change side (0 stays 0).
    MoveWord rotated() const;
    // The word as a signed 32-bit number, as it travels in move payloads.
    constexpr std::int32_t asSigned() const { return static_cast<std::int32_t>(value_); }

    friend constexpr bool operator==(MoveWord a, MoveWord b) = default;

private:
    static constexpr int kCapturedShift = 16;
    static constexpr std::uint32_t kCapturedBits = 0xFFu << kCapturedShift;

    std::uint32_t value_ = 0;
};

}  // namespace shogi
