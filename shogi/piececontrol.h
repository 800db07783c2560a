#pragma once
// Picking up and putting down pieces with the mouse, without pixels: the board
// view turns pointer positions into cells and stand entries, this class decides
// what may be picked up, which cells are marked, and what a release means.
//
//   idle --press on a piece that may be picked up--> dragging
//   dragging --release on the source without leaving it--> selected
//   dragging / selected --release--> idle (a move on a marked cell, else put back)
#include <optional>

#include "shogi/engine/game.h"

namespace darido {

enum class DragState { kIdle, kDragging, kSelected };

// Why a press picked nothing up.
enum class PickResult {
    kPicked,
    kNothing,           // no piece there, or not one of the side to move
    kBlocked,           // a question is open, the game is over, or the user only watches
    kOpponentThinking,  // online, on the opponent's turn
};

// Who may pick up pieces now.
struct PickRules {
    bool blocked = false;  // query pending, watching or game over
    bool online = false;   // online: only side 0 (the bottom) on its turn
};

struct PickedPiece {
    bool fromHand = false;
    shogi::Square cell;          // source cell (board pieces)
    int side = 0;                // owner
    int kind = 0;                // kind as it stands (hand pieces: 1..7)
    int handIndex = -1;          // the stand entry picked (hand pieces)
    shogi::PieceByte piece = 0;  // kind and side
};

enum class ReleaseAction {
    kNone,      // nothing was picked up
    kSelected,  // first click of click-and-click: wait for the second
    kPutBack,   // the piece goes back where it was
    kMove,      // a move to make: see move and promotion
};

struct Release {
    ReleaseAction action = ReleaseAction::kNone;
    shogi::MoveWord move;  // with the promotion flag when promotion is forced
    shogi::Promotion promotion = shogi::Promotion::kNever;
};

class PieceController {
public:
    explicit PieceController(const shogi::Game& game) : game_(game) {}

    DragState state() const { return state_; }
    const PickedPiece& picked() const { return picked_; }
    // Cells the picked piece may go to (empty while idle).
    const shogi::CellSet& marks() const { return marks_; }

    // A press on board cell (x, y). Ignored (kNothing) unless idle.
    PickResult pressCell(int x, int y, const PickRules& rules);
    // A press on stand entry `index` holding a piece of `kind` of `side`.
    PickResult pressHand(int side, int kind, int index, const PickRules& rules);
    // The pointer is over `cell` (invalid when off the cells) while dragging.
    void pointerOver(shogi::Square cell);
    // The button went up over `target` (invalid when off the cells).
    // `onPickedEntry`: the pointer is inside the picked stand entry's hit rectangle.
    Release release(shogi::Square target, bool leftButton, bool onPickedEntry);
    // Ends any pick without a move (commands that cancel a selection).
    void cancel();

private:
    bool mayPick(int side, const PickRules& rules, PickResult& refusal) const;

    const shogi::Game& game_;
    DragState state_ = DragState::kIdle;
    PickedPiece picked_;
    shogi::CellSet marks_;
    bool movedAway_ = false;
};

}  // namespace darido
