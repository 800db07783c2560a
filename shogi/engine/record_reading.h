#pragma once
// What the readers of record files (KIF, CSA) share: lines and start times,
// and the checker that takes the moves a file names, one by one, against the
// position they are played in.
#include <optional>
#include <string_view>
#include <vector>

#include "shogi/engine/kif.h"
#include "shogi/engine/position.h"

namespace shogi::reading {

// Lines ended by CR LF, LF or CR.
std::vector<std::string_view> splitLines(std::string_view text);
// Removes ASCII blanks, tabs and full-width spaces at both ends.
std::string_view trim(std::string_view s);
// "yyyy/mm/dd" with an optional "(weekday)" and an optional "hh:mm[:ss]".
std::optional<DateTime> parseStartTime(std::string_view v);

// The moves of a record as they are read: each is checked against the
// position it is played in and, when it fits, applied and appended.
class MoveChecker {
public:
    explicit MoveChecker(std::vector<RecordEntry>& moves) : moves_(moves) {}

    // The position before move 1 (unflipped: the first seat at the bottom).
    void start(const StartPosition& start);
    const Position& position() const { return position_; }
    // The side that makes the next move.
    int sideToMove() const;
    // Number the next move gets.
    int nextNumber() const { return static_cast<int>(moves_.size()) + 1; }

    // A board move of the side to move: the piece of `kind` as it stands on
    // (fx, fy) (a king of either name stands for the mover's king) goes to
    // (tx, ty), promoting when `promote`. A legal move that takes a king is
    // refused with kCapturesKing: it ends the game, it is not a move.
    std::optional<KifFault> boardMove(int fx, int fy, int tx, int ty, int kind, bool promote);
    // A drop of `kind` from the mover's hand on (tx, ty).
    std::optional<KifFault> drop(int tx, int ty, int kind);

    // The entry of the move accepted last (for its times).
    RecordEntry& last() { return moves_.back(); }
    // The side's total before the move accepted last: the total of the move
    // two before it, 0 when there is none.
    std::int32_t previousTotal() const;

private:
    void accept(MoveWord m);

    std::vector<RecordEntry>& moves_;
    Position position_;
    int firstMover_ = 0;
};

}  // namespace shogi::reading
