#pragma once
// Picking up and putting down pieces with the mouse, without any widget: the
// window hit-tests the pointer (cell, stand entry, mask pixel) and reports
// presses, moves and releases here; this decides who may pick up what, sets
// and clears the destination marks, and makes the move through the game.
//
// Drag states: idle → dragging (press on a piece that may be picked up) →
// idle (release: move made or piece put back) or → selected (release on the
// source without leaving it) → idle (the next release: a move when on a
// marked cell, else the piece goes back).
#include "shogi/engine/game.h"

namespace shogi {

// Texts of the questions and notices of piece handling.
inline constexpr const char* kPromotionCaption = "成確認";
inline constexpr const char* kPromotionQuestionText = "成ますか？";
inline constexpr const char* kOpponentThinkingMessage = "相手は思考中です。";

enum class DragState { kIdle = 0, kDragging = 1, kSelected = 2 };

enum class PressResult {
    kPicked,            // a piece is picked up; the marked cells are its destinations
    kIgnored,           // nothing to pick up here, not allowed, or a drag is in progress
    kOpponentThinking,  // online, the opponent's turn: sound 0 and "相手は思考中です。"
};

enum class ReleaseResult {
    kSelected,           // the piece stays picked up; the next release chooses its cell
    kPutBack,            // no move: redraw the piece on its cell or stand
    kPromotionQuestion,  // ask "成ますか？" (caption "成確認"), then answerPromotion()
    kMoved,              // the move was made; see outcome()
    kIgnored,            // no drag in progress
};

struct PickSource {
    bool fromHand = false;
    int x = kNoCoordinate;  // board source
    int y = kNoCoordinate;
    int side = 0;           // hand source: the side and kind of the entry
    int kind = kEmpty;
};

class MoveController {
public:
    explicit MoveController(Game& game) : game_(game) {}

    // Online mode: only the bottom side's pieces, on its turn.
    void setOnline(bool online) { online_ = online; }
    // A question is open (or the link is suspended): nothing can be picked up.
    void setQueryPending(bool pending) { queryPending_ = pending; }
    // Watching somebody else's game: nothing can be picked up.
    void setWatching(bool watching) { watching_ = watching; }
    bool queryPending() const { return queryPending_ || promotionPending_; }

    DragState state() const { return state_; }
    // The picked piece byte (kind and side) and where it came from.
    PieceByte pickedPiece() const { return picked_; }
    const PickSource& source() const { return source_; }
    // The pointer has left the source cell during this drag.
    bool movedAway() const { return movedAway_; }

    // Left-button press on board cell (x, y); the window has checked the mask pixel.
    PressResult pressOnCell(int x, int y);
    // Left-button press on a stand entry of `side`'s hand holding `kind`.
    PressResult pressOnHand(int side, int kind);
    // The pointer is over `cell` (an invalid square off the board) while dragging.
    void moveTo(Square cell);
    // Release over `cell` (invalid off the board). `leftButton`: the left button
    // was released. `insidePickedEntry`: for a hand piece, the pointer is inside
    // the picked entry's hit rectangle. `seconds`: time used for the move.
    ReleaseResult release(Square cell, bool leftButton, bool insidePickedEntry = false, int seconds = 0);
    // The answer to the promotion question; makes the move.
    ReleaseResult answerPromotion(bool promote);
    // The result of the last move made (status, check, repetition, entering
    // kings, king capture).
    const MoveOutcome& outcome() const { return outcome_; }
    // Clears the marks and ends any drag (commands that cancel a selection).
    void cancel();

private:
    bool mayPickUp(int side) const;
    PressResult blockedPress() const;
    ReleaseResult makeMove(MoveWord m, int seconds);

    Game& game_;
    bool online_ = false;
    bool queryPending_ = false;
    bool watching_ = false;
    DragState state_ = DragState::kIdle;
    PieceByte picked_ = 0;
    PickSource source_;
    bool movedAway_ = false;
    bool promotionPending_ = false;
    MoveWord pendingMove_;
    int pendingSeconds_ = 0;
    MoveOutcome outcome_;
};

}  // namespace shogi
