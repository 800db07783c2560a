/*
 * Tracks a mouse drag through pressOnCell or pressOnHand, moveTo and release, deciding who may
 * pick up what. An accepted release becomes a move on the shared Game, waiting for answerPromotion
 * when the game asks. The destination marks live in the game: each pick-up sets them, and each
 * release clears them before any move is made.
 */
#include "shogi/engine/controller.h"

namespace shogi {

bool MoveController::mayPickUp(int side) const {
    if (queryPending() || watching_ || game_.gameOver()) return false;
    // Online, only side 0 is played here, and only on its own turn.
    if (online_) return game_.sideToMove() == 0 && side == 0;
    return side == game_.sideToMove();
}

PressResult MoveController::blockedPress() const {
    // Online, a click on any piece during the opponent's turn is answered.
    if (online_ && !queryPending() && !watching_ && !game_.gameOver() && game_.sideToMove() == 1)
        return PressResult::kOpponentThinking;
    return PressResult::kIgnored;
}

PressResult MoveController::pressOnCell(int x, int y) {
    if (state_ != DragState::kIdle || !onBoard(x, y)) return PressResult::kIgnored;
    const PieceByte p = game_.position().board().piece(x, y);
    if (kindOf(p) == kEmpty) return PressResult::kIgnored;
    if (!mayPickUp(sideOf(p))) return blockedPress();
    game_.clearMarks();
    game_.markDestinations(x, y);
    picked_ = p;
    source_ = PickSource{false, x, y, sideOf(p), kindOf(p)};
    movedAway_ = false;
    state_ = DragState::kDragging;
    return PressResult::kPicked;
}

PressResult MoveController::pressOnHand(int side, int kind) {
    // An empty stand entry is ignored before the permission check, so it never brings the
    // opponent-thinking notice.
    if (state_ != DragState::kIdle || game_.position().hand(side).count(kind) == 0) return PressResult::kIgnored;
    if (!mayPickUp(side)) return blockedPress();
    game_.clearMarks();
    game_.markDrops(kind);
    picked_ = makePiece(kind, side);
    source_ = PickSource{true, kNoCoordinate, kNoCoordinate, side, kind};
    movedAway_ = false;
    state_ = DragState::kDragging;
    return PressResult::kPicked;
}

void MoveController::moveTo(Square cell) {
    if (state_ != DragState::kDragging) return;
    // A hand piece counts as moved away at once, since it has no source cell; its selection
    // depends on insidePickedEntry instead.
    if (source_.fromHand || !(cell == Square{source_.x, source_.y})) movedAway_ = true;
}

ReleaseResult MoveController::release(Square cell, bool leftButton, bool insidePickedEntry, int seconds) {
    if (state_ == DragState::kIdle) return ReleaseResult::kIgnored;
    // A click on the piece selects it; the next release chooses the cell.
    if (state_ == DragState::kDragging) {
        if (source_.fromHand && insidePickedEntry) {
            state_ = DragState::kSelected;
            return ReleaseResult::kSelected;
        }
        if (!source_.fromHand && !movedAway_ && cell == Square{source_.x, source_.y}) {
            state_ = DragState::kSelected;
            return ReleaseResult::kSelected;
        }
    }
    // Only a cell marked at pick-up is accepted, and only with the left button.
    const bool accepted = leftButton && cell.valid() && game_.position().board().marked(cell.x, cell.y);
    // Clears the marks and returns to idle before the move; source_ stays set and supplies the
    // move's origin.
    cancel();
    if (!accepted) return ReleaseResult::kPutBack;
    const MoveWord m = source_.fromHand ? game_.dropMove(source_.kind, cell.x, cell.y)
                                        : game_.boardMove(source_.x, source_.y, cell.x, cell.y);
    switch (game_.promotionFor(m)) {
        case Promotion::kForced: return makeMove(m.withPromotion(), seconds);
        case Promotion::kAsk:
            // The move and its seconds wait here, and queryPending() now blocks every new pick-up
            // until answerPromotion.
            promotionPending_ = true;
            pendingMove_ = m;
            pendingSeconds_ = seconds;
            return ReleaseResult::kPromotionQuestion;
        case Promotion::kNever: break;
    }
    return makeMove(m, seconds);
}

ReleaseResult MoveController::answerPromotion(bool promote) {
    if (!promotionPending_) return ReleaseResult::kIgnored;
    promotionPending_ = false;
    return makeMove(promote ? pendingMove_.withPromotion() : pendingMove_, pendingSeconds_);
}

ReleaseResult MoveController::makeMove(MoveWord m, int seconds) {
    outcome_ = game_.makeMove(m, seconds);
    // A rejected move still replaces outcome_, and the caller redraws the piece in its place.
    return outcome_.status == MoveStatus::kRejected ? ReleaseResult::kPutBack : ReleaseResult::kMoved;
}

void MoveController::cancel() {
    game_.clearMarks();
    state_ = DragState::kIdle;
}

}  // namespace shogi
