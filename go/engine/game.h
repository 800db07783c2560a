#pragma once
// The game layer above the board: turn order, handicap, the move list, the
// running record text with its header, loading and replaying records,
// navigation, and the end of the game (dame filling, dead stones, the count).
// Every stone goes through Game::play, which goes through Board::placeStone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "go/engine/board.h"
#include "go/engine/endgame.h"
#include "go/engine/movelist.h"
#include "go/engine/recordproblem.h"
#include "go/engine/sgf.h"

namespace go {

// Header values last read from a record. Texts are as read, in their own
// letter case (only points are upper-cased); an empty value is the empty text.
struct GameHeader {
    std::string gameName;     // GN
    std::string application;  // AP
    std::string blackName, whiteName;  // PB, PW
    std::string blackRank, whiteRank;  // BR, WR: rank codes
    std::string komiText;     // KM
    std::string mainTimeText; // TM
    int blackByoyomi = 0, whiteByoyomi = 0;  // BO, WO seconds; 0 when absent
    int blackPeriods = 5, whitePeriods = 5;  // OB, OW; 5 when absent or not a number
    std::optional<double> blackTimeLeft, whiteTimeLeft;  // BL, WL seconds (".ms" allowed)
    // The window caption: GN followed by AP.
    std::string caption() const { return gameName + application; }
};

enum class EndPhase : int { Play = 0, DameFilling = 1, DeadStones = 2 };

// A stone set up by a record of another program (AB/AW that are not the
// handicap points of HA).
struct SetupStone {
    Point point;
    Colour colour = Colour::Black;
};

struct LoadReport {
    RecordProblems problems;
    bool ok() const { return problems.empty(); }
};

enum class CountOutcome : int { BlackWins = 1, WhiteWins = 2, Draw = 3 };

// The count and every text it yields; the window only shows and sends them.
struct CountResult {
    int blackTerritory = 0, whiteTerritory = 0;
    int deadBlack = 0, deadWhite = 0;
    int blackPrisoners = 0;  // Black's captures + dead White stones
    int whitePrisoners = 0;  // White's captures + dead Black stones
    double margin = 0;       // positive: Black ahead, komi applied
    CountOutcome outcome = CountOutcome::Draw;  // also the result code
    std::string summary;     // "黒地は..目、白地は..目、ｺﾐは..目です。"
    std::string chatResult;  // "結果、黒の3目勝ちです" / "結果、引分けです。 "
    std::string statusText;  // "黒の3目勝ちです" / "引分けです"
    std::string message;     // "黒の3目勝ちです" / "引分けになりました"
    std::string gameLast;    // "GAMELAST\r\nWIN\r\nOK" etc.; empty when watching
    std::string scoreText;   // "SCORE\r\nB\r\nRESULT\r\n..."
    std::string recordResult;  // the result as record files write it: "B+3", "W+0.5", "0" for a draw
};

// What applying an opponent's move payload did.
enum class ReceivedKind : int {
    Nothing,      // no point in the payload
    EnteredStep1, // C[_1]
    EnteredStep2, // C[_2] (and no point)
    TakeBack,     // ZA: reloaded from the record text
    Refused,      // not placed; the turn stays with the opponent
    Pass,
    Stone,
    Marked,       // a dame mark or a dead-group toggle in an end phase
};

struct ReceivedMove {
    ReceivedKind kind = ReceivedKind::Nothing;
    Point point;
    Colour colour = Colour::None;
};

// Message the board shows for a refused stone; empty for clicks off the lines.
const char* refusalMessage(PlaceResult result);

// Three handicap line numbers (near, far, centre) for 9, 13 and 19 lines.
struct HandicapLines { int near = 0, far = 0, centre = 0; };
std::optional<HandicapLines> handicapLines(int lines);
// The handicap points in placing order; empty for sizes without a table.
std::vector<Point> handicapPoints(int lines, int handicap);

// Status text for the side to move: "黒の手番です。" or "白の手番です。".
const char* turnMessage(Colour toMove);

// Who the local user is. The numbers are those the program's status file and
// the result codes use.
enum class LocalSide : int {
    None = 0,     // record mode, or watching
    Black = 1,    // playing Black online
    White = 2,    // playing White online
    Waiting = 3,  // started by the lobby, the game header not received yet
};

// The colour the local user plays: None unless Black or White.
constexpr Colour playedColour(LocalSide side) {
    return side == LocalSide::Black ? Colour::Black : side == LocalSide::White ? Colour::White : Colour::None;
}
constexpr int sideCode(LocalSide side) { return static_cast<int>(side); }

// Side letter of a local side: "B" for Black, "W" for White, "-" otherwise.
const char* sideLetter(LocalSide side);

class Game {
public:
    Game();

    const Board& board() const { return board_; }
    Board& board() { return board_; }
    const MoveList& moves() const { return moves_; }
    MoveList& moves() { return moves_; }
    const GameHeader& header() const { return header_; }

    // Whether the program was started by the lobby, and whether it is watching.
    // They decide the local side when a record is loaded.
    void setOnline(bool online) { online_ = online; }
    void setWatching(bool watching) { watching_ = watching; }
    bool watching() const { return watching_; }
    LocalSide localSide() const { return localSide_; }
    void setLocalSide(LocalSide side) { localSide_ = side; }
    // The colour named by PL in the last header (Black when absent in record mode).
    Colour recordColour() const { return recordColour_; }

    Colour turn() const { return turn_; }
    void setTurn(Colour c) { turn_ = c; }
    void changeTurn() { turn_ = opposite(turn_); }
    int handicap() const { return handicap_; }
    Point lastMove() const { return lastMove_; }
    const std::vector<SetupStone>& setupStones() const { return setup_; }

    // The state the painter sees: 10 for points of counting regions once counted.
    int pointState(Point p) const;

    // Clears the board for `lines` and the move list.
    void initialiseBoard(int lines);
    // Places the handicap stones (or a foreign record's setup stones) without
    // recording; the turn is White afterwards when there is a handicap.
    void placeHandicap();

    // Plays the side to move at p ((0,0) passes). With `record` the move list
    // gets the entry (cutting later entries when playing from an earlier
    // position) and the last move follows. Does not change the turn.
    PlaceResult play(Point p, bool record);
    // A click on the board: play with recording; when legal change the turn and,
    // in record mode, append ";B[..]" or ";W[..]" to the record text (online the
    // caller appends the move node it sends, see moveNode).
    PlaceResult clickPlay(Point p);
    // The pass command: recorded, turn changed; nothing appended.
    void passMove();

    // The running record text (UTF-8).
    const std::string& recordText() const { return recordText_; }
    void setRecordText(std::string text) { recordText_ = std::move(text); }
    void appendRecord(std::string_view text) { recordText_.append(text); }

    // Loads a header or a whole record (UTF-8 property text): header values,
    // board, handicap, take-backs (ZA), then the moves and end-phase markers.
    // Values that name points (B, W, AB, AW, AE, CL) and PL are read in capitals;
    // names and texts keep their case.
    // The record text becomes `text`. Never fails; says what it skipped.
    LoadReport loadRecord(std::string_view text);
    // As loadRecord for a record flattened from a file, with the file line of
    // each property for the report; its lines are not tokenised again.
    LoadReport loadFlatRecord(FlatRecord flat);
    // Loads a plain list of points (one name per line, Black first, "@0" skipped)
    // onto the current board; the record text is rebuilt from the moves.
    LoadReport loadPlainList(const std::vector<std::string>& lines);
    // Reset, empty move list, load the record text again, last-move marker on the
    // last entry (after a take-back).
    LoadReport reloadFromRecordText();

    // Replays the move list to index n (clamped) and returns it.
    int replayTo(int n);
    // Navigation: each replays and makes the index reached current.
    void goFirst();
    void goBack(int steps);
    void goForward(int steps);
    void goLast();
    void goTo(int index);

    // The record text rebuilt from the header and the move list (flat form).
    std::string recordTextFromMoves() const;

    // ---- end of game
    EndPhase endPhase() const { return endPhase_; }
    bool step1Entered() const { return step1Entered_; }
    bool step2Entered() const { return step2Entered_; }
    void clearStepFlags() { step1Entered_ = step2Entered_ = false; }
    // Whether STEP 2 took its copy of the move list (then the play handler does
    // not check whose turn it is). Only its presence is ever used.
    bool hasEndPhaseCopy() const { return endPhaseCopy_; }
    Colour savedTurn() const { return savedTurn_; }
    bool counted() const { return counted_; }
    // The last count (valid while counted()).
    const CountResult& lastCount() const { return lastCount_; }

    // STEP 1 (dame filling) begins; appends "C[_1]".
    void enterStep1();
    // A dame click by `own` (Black in record mode): cycles the mark of an empty
    // point. Returns the marks set, or nothing when the point does not react.
    std::optional<std::uint8_t> dameClick(Point p, Colour own);
    // Sets a dame mark (None clears).
    void setDameMark(Point p, Colour colour);
    // STEP 2 (dead stones) begins; appends "C[_2]".
    void enterStep2();
    // A dead-stone click: toggles the cluster and appends ";B[..]" when the local
    // side is Black, else ";W[..]" (the colour does not matter on replay). False
    // when p is no stone.
    bool deadStoneClick(Point p);
    // Toggles the dead cluster at p; the number of stones flipped.
    int toggleDead(Point p);
    // Counts (once until rebuilt) and yields the texts; komi from the header.
    CountResult count();
    // Undoes the count: territory marks and results cleared, dead and dame marks kept.
    void rebuildAfterCount();
    // 終局前に戻る: back to play from the record text before "C[_1]".
    LoadReport leaveEnd();

    // ---- online play
    // The move node sent for a local stone or pass, e.g.
    // ";B[DD]NM[15]BL[1190]WL[1185]OB[5]OW[5]C[2,0,0,0]".
    std::string moveNode(Colour colour, Point p, int blackSeconds, int whiteSeconds,
                         int blackPeriods, int whitePeriods) const;
    // Applies the payload of a received MOVE (a property text) through the phase
    // dispatch; appends it to the record text unless it holds "C[_".
    ReceivedMove applyReceivedMove(std::string_view payload);
    // Plays a point by the current phase: dame mark, dead toggle or stone.
    bool dispatch(Point p);

    // Seeds the white stone pictures (tests and benchmarks).
    void seedPictures(std::uint32_t seed) { board_.seedPictures(seed); }

private:
    LoadReport applyRecord(std::string_view text, std::vector<std::string> list,
                           const records::PropertyIndex& index, std::vector<int> lines);
    void enterPhase(EndPhase phase);

    Board board_;
    MoveList moves_;
    GameHeader header_;
    std::vector<SetupStone> setup_;
    std::string recordText_;
    Colour turn_ = Colour::Black;
    Colour recordColour_ = Colour::Black;
    Colour savedTurn_ = Colour::Black;
    Point lastMove_ = kPass;
    int handicap_ = 0;
    LocalSide localSide_ = LocalSide::None;
    bool online_ = false;
    bool watching_ = false;
    EndPhase endPhase_ = EndPhase::Play;
    bool step1Entered_ = false, step2Entered_ = false;
    bool endPhaseCopy_ = false;
    bool counted_ = false;
    CountResult lastCount_;
    RegionMap regions_{};
};

}  // namespace go
