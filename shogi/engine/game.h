#pragma once
// One game on the board: the position, the move record with its move-list
// lines, the snapshots for repetition, and the operations the window calls:
// make a move, step and jump through the record, load and save record files.
//
// Every change of the position goes through here, so that position, record,
// move list and snapshots stay in step. Drawing, sounds, clocks and messages
// are the window's; the results below tell it what happened.
#include <optional>
#include <string>
#include <vector>

#include "shogi/engine/kif.h"
#include "shogi/engine/notation.h"
#include "shogi/engine/position.h"
#include "shogi/engine/record.h"
#include "shogi/engine/repetition.h"
#include "shogi/engine/sfen.h"

namespace shogi {

// Announcements after a move made with the mouse (sound 0 first).
inline constexpr const char* kRepetitionMessage = "千日手になりました。";
inline constexpr const char* kEnteringKingsMessage = "入玉になりました。";
// The question when a move may promote, and the notice for a piece picked up
// online on the opponent's turn (sound 0 first).
inline constexpr const char* kPromotionCaption = "成確認";
inline constexpr const char* kPromotionQuestion = "成ますか？";
inline constexpr const char* kOpponentThinkingMessage = "相手は思考中です。";

struct GameSetup {
    // 0..15 a named handicap; kOtherHandicap (16) a start position of its own,
    // taken from `start` (without one the even game is set up).
    int handicap = 0;
    std::optional<StartPosition> start;
    bool flip = false;    // the local user holds the second seat (online)
    int gameNumber = 0;   // online game number; 0 in record mode
    int firstMover = -1;  // side that moves first; -1: the start's seat to move, else 0
                          // for the even game and 1 for a handicap
    std::string blackName;
    std::string whiteName;
    DateTime startTime;
};

enum class MoveStatus {
    kMade,
    kKingCaptured,  // the game is over; the position and record are as before the move
    kRejected,      // the game is over, or the move does not fit the position
};

struct MoveOutcome {
    MoveStatus status = MoveStatus::kRejected;
    bool check = false;                 // the move gave check
    bool fourfoldRepetition = false;    // the position now stands for the fourth time
    bool enteringKings = false;         // both kings have entered (once per game)
    int winnerSeat = -1;                // king capture: 0 first seat, 1 second seat
    std::string winnerText;             // king capture: "先手(name)の勝ち" and the like
};

class Game {
public:
    Game();

    // A new game: the initial position, empty hands, record and move list,
    // snapshots with the initial one; the game-over flag is cleared.
    void newGame(const GameSetup& setup);

    const Position& position() const { return position_; }
    const MoveRecord& record() const { return record_; }
    // The move list: line 0 is " == 開始局面 == ", line n the line of move n.
    const std::vector<std::string>& moveList() const { return moveList_; }
    const Repetition& repetition() const { return repetition_; }
    const GameSetup& setup() const { return setup_; }
    int firstMover() const { return firstMover_; }
    int sideToMove() const { return position_.sideToMove(); }
    int currentMove() const { return record_.current(); }
    bool gameOver() const { return gameOver_; }
    void setGameOver(bool over) { gameOver_ = over; }
    EnteringKingTest& enteringKing() { return enteringKing_; }
    // The seat (0 first, 1 second) of board side `side`.
    int seatOf(int side) const { return (side ^ (setup_.flip ? 1 : 0)) & 1; }
    std::string_view seatLabel(int seat) const;
    // Smallest move number at which a loaded or saved record was overwritten
    // from an earlier position; 99999 for none, 0 before any load or save.
    static constexpr int kNoBranch = 99999;
    int branchPoint() const { return branchPoint_; }
    void setBranchPoint(int n) { branchPoint_ = n; }

    // Status texts: "千日手n回", "連続王手千日手n回" (empty for 0), "n手目" for the
    // position shown (empty at the start), label + "の手番です。".
    std::string repetitionText() const { return repetition_.repetitionText(); }
    std::string perpetualText() const { return repetition_.perpetualText(); }
    std::string moveNumberText() const;
    std::string turnText() const;
    // The turn text of the position after move k of the record (0 = start).
    std::string turnTextAfter(int k) const;

    // Moves the side to move may make with the piece on (x, y): its
    // destinations less the cell the continuous-check guard bans. Empty for
    // another side's piece or when the game is over.
    CellSet destinationsFor(int x, int y) const;
    // Cells where the side to move may drop a `kind` from its hand.
    CellSet dropsFor(int kind) const;
    // Move words from the current position; the promotion flag is the
    // caller's choice (see promotionFor).
    MoveWord boardMove(int fromX, int fromY, int toX, int toY, bool promote = false) const;
    MoveWord dropMove(int kind, int toX, int toY) const;
    Promotion promotionFor(MoveWord m) const;

    // Makes a move of the side to move (from the mouse): cuts the record after
    // the current move, executes, records the time and check flag, appends the
    // move-list line, takes a snapshot and counts repetitions. `seconds` is
    // the time used for the move. The word's captured byte is taken from the
    // board.
    MoveOutcome makeMove(MoveWord m, int seconds = 0);

    // Online: puts a received move after the current one (discarding any
    // beyond) and steps forward onto it.
    MoveStatus receiveMove(const RecordEntry& entry);
    // Online: a new game of `setup` with the moves of a game text applied in
    // order, as they are (times and check flags included), up to the first
    // that does not fit the position. Answers the moves applied.
    int loadMoves(const GameSetup& setup, const std::vector<RecordEntry>& moves);
    // Forgets the moves after the current one (moves taken back online are no
    // longer part of the game).
    void cutAfterCurrent();

    // Navigation (最初, 最後, １手戻る, １手進む). The steps return false when
    // there is nothing to do; the window animates the move word before
    // calling them (record().at(currentMove()) back, at(currentMove() + 1) forward).
    void toStart();
    void toEnd();
    bool stepBack();     // also clears the game-over flag
    bool stepForward();
    // Jumps to the position after move k (0 = start).
    void goTo(int k);

    // Loads a record read from a file: header, moves as far as they were read;
    // the position after the last move.
    void load(const KifRecord& kif);
    // 復帰: loads the file's record again and, when the user played over it
    // from an earlier position, goes to the move before that point. The branch
    // point becomes 99999 (none).
    void returnToFile(const KifRecord& kif);
    // The record file of the whole record (also moves beyond the current one).
    std::string save(std::string_view filePath) const;
    // The header as written into a record file.
    KifHeader header() const;
    // Online, move words travel as seen with the first mover's seat at the
    // bottom: a board whose local player moves second turns them around
    // (MoveWord::rotated) before sending and after receiving.
    bool rotatesMoveWords() const { return setup_.flip != ((setup_.gameNumber & 1) != 0); }
    // SFEN of the position shown, as the first seat sees it.
    std::string sfen() const;

    // Whether the attack map matches a full rebuild (for tests).
    bool consistent() const { return position_.attacksConsistent(); }

private:
    void resetToInitial();
    void takeSnapshot(int n);
    // The word with the captured byte of what stands on its destination now.
    MoveWord capturingNow(MoveWord m) const;
    std::string lineFor(int n) const;

    GameSetup setup_;
    int firstMover_ = 0;
    Position position_;
    MoveRecord record_;
    std::vector<std::string> moveList_;
    Repetition repetition_;
    EnteringKingTest enteringKing_;
    bool gameOver_ = false;
    int branchPoint_ = 0;
};

}  // namespace shogi
