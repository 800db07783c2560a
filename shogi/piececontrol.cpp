/*
 * Turns presses, pointer moves and releases on board cells and stand entries into picks,
 * selections and moves, asking the game which pieces may move and where. A press from the idle
 * state passes the shared checks in mayPick, records the piece in picked_ and fills marks_ with
 * the game's destinations or drops, then starts a drag. pointerOver only notes whether the pointer
 * left the source, which release uses to tell a click (select and wait) from a drag. Every other
 * release goes through cancel, so the controller is idle again before it reports a put-back or a
 * move built by the game.
 */
#include "shogi/piececontrol.h"

namespace darido {

using shogi::CellSet;
using shogi::Square;

// The checks run broadest first, so a blocked or finished game gives kBlocked even on the
// opponent's turn. Online, any turn but side 0's gives kOpponentThinking before the piece's owner
// is compared. refusal is written only when false is returned.
bool PieceController::mayPick(int side, const PickRules& rules, PickResult& refusal) const {
    if (rules.blocked || game_.gameOver()) {
        refusal = PickResult::kBlocked;
        return false;
    }
    if (rules.online && game_.sideToMove() != 0) {
        refusal = PickResult::kOpponentThinking;
        return false;
    }
    if (side != game_.sideToMove()) {
        refusal = PickResult::kNothing;
        return false;
    }
    return true;
}

PickResult PieceController::pressCell(int x, int y, const PickRules& rules) {
    // Presses while dragging or selected are ignored, so in the selected state a press on another
    // piece picks nothing; only the next release acts.
    if (state_ != DragState::kIdle || !shogi::onBoard(x, y)) return PickResult::kNothing;
    const shogi::PieceByte p = game_.position().board().piece(x, y);
    if (shogi::kindOf(p) == shogi::kEmpty) return PickResult::kNothing;
    PickResult refusal = PickResult::kNothing;
    if (!mayPick(shogi::sideOf(p), rules, refusal)) return refusal;
    // Reset first so the hand-only fields (fromHand, handIndex) keep their defaults for a board
    // piece.
    picked_ = PickedPiece{};
    picked_.cell = {x, y};
    picked_.side = shogi::sideOf(p);
    picked_.kind = shogi::kindOf(p);
    picked_.piece = p;
    // The marks are computed once, at pick time, and release tests the target against them.
    marks_ = game_.destinationsFor(x, y);
    movedAway_ = false;
    state_ = DragState::kDragging;
    return PickResult::kPicked;
}

PickResult PieceController::pressHand(int side, int kind, int index, const PickRules& rules) {
    if (state_ != DragState::kIdle) return PickResult::kNothing;
    // An empty count is refused before the rules are checked, so it gives kNothing even when
    // picking is blocked.
    if (game_.position().hand(side).count(kind) == 0) return PickResult::kNothing;
    PickResult refusal = PickResult::kNothing;
    if (!mayPick(side, rules, refusal)) return refusal;
    picked_ = PickedPiece{};
    picked_.fromHand = true;
    picked_.side = side;
    picked_.kind = kind;
    picked_.handIndex = index;
    picked_.piece = shogi::makePiece(kind, side);
    marks_ = game_.dropsFor(kind);
    movedAway_ = false;
    state_ = DragState::kDragging;
    return PickResult::kPicked;
}

void PieceController::pointerOver(Square cell) {
    if (state_ != DragState::kDragging) return;
    // A hand piece has no source cell, so any report while dragging it counts as leaving. For a
    // board piece an invalid (off-board) cell counts too.
    if (picked_.fromHand || !(cell == picked_.cell)) movedAway_ = true;
}

Release PieceController::release(Square target, bool leftButton, bool onPickedEntry) {
    Release out;
    if (state_ == DragState::kIdle) return out;
    // Only a drag can turn into a selection; a release while selected always ends the pick.
    if (state_ == DragState::kDragging) {
        const bool backOnStand = picked_.fromHand && onPickedEntry;
        // Example: press on 7七, pass over 7六, come back to 7七. movedAway_ is then set, so this is
        // no selection, and 7七 is not among the marks, so the piece is put back.
        const bool backOnCell = !picked_.fromHand && target == picked_.cell && !movedAway_;
        if (backOnStand || backOnCell) {
            state_ = DragState::kSelected;
            out.action = ReleaseAction::kSelected;
            return out;
        }
    }
    const bool accepted = leftButton && target.valid() && marks_.has(target.x, target.y);
    // Copied because cancel clears picked_.
    const PickedPiece p = picked_;
    cancel();
    if (!accepted) {
        out.action = ReleaseAction::kPutBack;
        return out;
    }
    out.action = ReleaseAction::kMove;
    if (p.fromHand) {
        out.move = game_.dropMove(p.kind, target.x, target.y);
        return out;
    }
    out.move = game_.boardMove(p.cell.x, p.cell.y, target.x, target.y);
    out.promotion = game_.promotionFor(out.move);
    // Only a forced promotion is applied here. For kAsk the move stays unpromoted and the caller
    // decides.
    if (out.promotion == shogi::Promotion::kForced) out.move = out.move.withPromotion();
    return out;
}

void PieceController::cancel() {
    state_ = DragState::kIdle;
    marks_ = CellSet{};
    movedAway_ = false;
    picked_ = PickedPiece{};
}

}  // namespace darido
