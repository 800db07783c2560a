/*
 * Implements Game. newGame cleans up the setup and resets the position, record, move list and
 * repetition snapshots together. makeMove, receiveMove, loadMoves and load add moves: each
 * appended entry gets a move-list line and one snapshot. toStart, toEnd, stepBack, stepForward and
 * goTo move record_.current() and undo or replay moves on position_, keeping the snapshots in
 * step. Everywhere, the side to move after k moves is firstMover_ ^ (k & 1). moveList_ holds the
 * start line at index 0, so line n sits at index n.
 */
#include "shogi/engine/game.h"

namespace shogi {

Game::Game() { newGame(GameSetup{}); }

void Game::newGame(const GameSetup& setup) {
    setup_ = setup;
    // A start position is kept only for kOtherHandicap. A handicap outside 0..kOtherHandicap, or
    // kOtherHandicap with no start, falls back to the even game.
    if (setup_.handicap != kOtherHandicap) setup_.start.reset();
    if (setup_.handicap < 0 || setup_.handicap > kOtherHandicap || (setup_.handicap == kOtherHandicap && !setup_.start))
        setup_.handicap = 0;
    // An explicit first mover is masked to 0 or 1. Otherwise the start's side to move is used,
    // turned around when the board is flipped: sideToMove 1 with flip true gives 0. Without a
    // start, the even game begins with 0 and a handicap with 1.
    if (setup_.firstMover >= 0)
        firstMover_ = setup_.firstMover & 1;
    else if (setup_.start)
        firstMover_ = (setup_.start->sideToMove ^ (setup_.flip ? 1 : 0)) & 1;
    else
        firstMover_ = setup_.handicap == 0 ? 0 : 1;
    record_.clear();
    // The start line takes index 0, so the line of move n can be stored at index n.
    moveList_.assign(1, kStartLine);
    gameOver_ = false;
    resetToInitial();
}

void Game::resetToInitial() {
    if (setup_.start)
        position_.setUp(*setup_.start, setup_.flip);
    else
        position_.setUp(setup_.handicap, setup_.flip);
    // The side to move is set after the set-up, so that firstMover_ decides it.
    position_.setSideToMove(firstMover_);
    record_.setCurrent(0);
    repetition_.clear();
    // The initial position is the first snapshot; counts are refreshed only once it is in.
    repetition_.takeInitial(position_);
    repetition_.updateCounts();
}

std::string_view Game::seatLabel(int seat) const {
    return seat == 0 ? firstSeatLabel(setup_.handicap) : secondSeatLabel(setup_.handicap);
}

std::string Game::moveNumberText() const {
    // The snapshots include the initial one, so at the start n is 0 and the text is empty.
    const int n = repetition_.snapshots() - 1;
    return n > 0 ? std::to_string(n) + "手目" : std::string();
}

namespace {

std::string turnTextOf(std::string_view seatLabel) { return std::string(seatLabel) + "の手番です。"; }

}  // namespace

std::string Game::turnText() const { return turnTextOf(seatLabel(seatOf(sideToMove()))); }

// The side alternates from the first mover: with firstMover_ 1, after k = 3 moves it is 1 ^ 1 = 0.
std::string Game::turnTextAfter(int k) const { return turnTextOf(seatLabel(seatOf(firstMover_ ^ (k & 1)))); }

CellSet Game::destinationsFor(int x, int y) const {
    if (gameOver_ || !onBoard(x, y)) return {};
    const PieceByte p = position_.board().piece(x, y);
    if (kindOf(p) == kEmpty || sideOf(p) != sideToMove()) return {};
    CellSet cells = position_.destinations(x, y);
    // A cycle of continuous checks may not be repeated once more.
    if (auto banned = perpetualCheckGuard(record_, record_.current())) cells.erase(banned->x, banned->y);
    return cells;
}

CellSet Game::dropsFor(int kind) const {
    // With no piece of that kind in hand there is nothing to drop.
    if (gameOver_ || position_.hand(sideToMove()).count(kind) == 0) return {};
    return position_.drops(makePiece(kind, sideToMove()));
}

MoveWord Game::boardMove(int fromX, int fromY, int toX, int toY, bool promote) const {
    const Board& b = position_.board();
    // The word carries both the moving piece and whatever stands on the destination now.
    MoveWord m = MoveWord::boardMove(fromX, fromY, toX, toY, b.piece(fromX, fromY), b.piece(toX, toY));
    return promote ? m.withPromotion() : m;
}

MoveWord Game::dropMove(int kind, int toX, int toY) const {
    return MoveWord::drop(toX, toY, makePiece(kind, sideToMove()));
}

Promotion Game::promotionFor(MoveWord m) const {
    if (m.isDrop()) return Promotion::kNever;
    return Position::promotionTest(m.fromY(), m.toY(), m.moving());
}

std::string Game::lineFor(int n) const {
    const NotationContext context{firstMover_, setup_.flip};
    // The line is built from position_, so callers call this only after move n has been executed.
    // The previous move is passed in so the notation can refer to it.
    return moveListLine(n, moveListText(position_, record_.at(n).move, n, record_.at(n - 1).move, context));
}

MoveWord Game::capturingNow(MoveWord m) const {
    return m.withCaptured(position_.board().piece(m.toX(), m.toY()));
}

// The check flags of move n and of move n - 1 go in with the snapshot, for the continuous-check
// count.
void Game::takeSnapshot(int n) { repetition_.take(position_, n, record_.at(n).check, record_.at(n - 1).check); }

MoveOutcome Game::makeMove(MoveWord m, int seconds) {
    MoveOutcome out;
    // Every early return leaves out.status at its default, kRejected.
    if (gameOver_ || !position_.fits(m) || m.side() != sideToMove()) return out;
    if (!m.isDrop()) m = capturingNow(m);
    // 1. The new move replaces everything after the current one.
    const int n = record_.current() + 1;
    // n is below the move-list size only when an existing move n is about to be overwritten.
    // branchPoint_ keeps the smallest such n.
    if (n < static_cast<int>(moveList_.size()) && n < branchPoint_) branchPoint_ = n;
    // The record and move list are cut before execution, so after a rejected move or a king
    // capture they end at the current move.
    record_.cutAfter(n - 1);
    moveList_.resize(n);
    // 2. Execute; taking a king ends the game without recording the move.
    const Executed executed = position_.execute(m);
    if (executed == Executed::kRejected) return out;
    if (executed == Executed::kKingCaptured) {
        gameOver_ = true;
        out.status = MoveStatus::kKingCaptured;
        out.winnerSeat = seatOf(m.side());
        out.winnerText = std::string(seatLabel(out.winnerSeat)) + "(" +
                         (out.winnerSeat == 0 ? setup_.blackName : setup_.whiteName) + ")の勝ち";
        return out;
    }
    // 3. Times: the side's total grows by this move's seconds.
    RecordEntry e;
    e.move = m;
    e.seconds = seconds;
    // Moves of one side are two apart, so the side's earlier total is at n - 2. Example: move 5
    // taking 30 s after move 3 with total 100 gives 130. Moves 1 and 2 start from their own
    // seconds.
    e.total = n > 2 ? record_.at(n - 2).total + seconds : seconds;
    // 4. Check.
    e.check = position_.givesCheck(m.side());
    record_.append(e);
    record_.setCurrent(n);
    // 5. The move-list line.
    moveList_.push_back(lineFor(n));
    // 7. Repetition and entering kings.
    takeSnapshot(n);
    repetition_.updateCounts();
    out.status = MoveStatus::kMade;
    out.check = e.check;
    out.fourfoldRepetition = repetition_.repetitionCount() > 2;
    out.enteringKings = enteringKing_.test(position_);
    return out;
}

MoveStatus Game::receiveMove(const RecordEntry& entry) {
    // A peer moves only its own pieces, on its turn.
    if (entry.move.side() != sideToMove() || !position_.fits(entry.move)) return MoveStatus::kRejected;
    const int n = record_.current() + 1;
    record_.cutAfter(n - 1);
    moveList_.resize(n);
    record_.append(entry);
    // stepForward executes the appended entry. If it fails, the entry is removed again, so the
    // record ends at the current move as before.
    if (!stepForward()) {
        record_.removeLast();
        return MoveStatus::kRejected;
    }
    return MoveStatus::kMade;
}

int Game::loadMoves(const GameSetup& setup, const std::vector<RecordEntry>& moves) {
    newGame(setup);
    const NotationContext context{firstMover_, setup_.flip};
    // Room for the initial snapshot and one per move.
    repetition_.reserve(moves.size() + 1);
    moveList_.reserve(moves.size() + 1);
    MoveWord previous;
    for (const RecordEntry& given : moves) {
        RecordEntry e = given;
        // A peer moves only the pieces of the side to move.
        if (e.move.side() != position_.sideToMove() || !position_.fits(e.move)) break;
        if (!e.move.isDrop()) {
            e.move = capturingNow(e.move);
            // An entry that would capture a king ends loading before it.
            if (isKing(kindOf(e.move.captured()))) break;
        }
        if (!position_.replay(e.move)) break;
        // The side is flipped here, so that the next entry's side check compares against the
        // following side.
        position_.setSideToMove(position_.sideToMove() ^ 1);
        record_.append(e);
        const int n = record_.size();
        record_.setCurrent(n);
        moveList_.push_back(moveListLine(n, moveListText(position_, e.move, n, previous, context)));
        takeSnapshot(n);
        previous = e.move;
    }
    repetition_.updateCounts();
    const int n = record_.size();
    // The side to move comes from the parity of the moves applied.
    position_.setSideToMove(firstMover_ ^ (n & 1));
    // The last-move marker goes to the destination of the final move, or is cleared when no move
    // was applied.
    position_.setLastMove(n > 0 ? record_.at(n).move.to() : Square{});
    return n;
}

void Game::cutAfterCurrent() {
    record_.cutAfter(record_.current());
    if (static_cast<int>(moveList_.size()) > record_.current() + 1) moveList_.resize(record_.current() + 1);
}

void Game::toStart() {
    resetToInitial();
    // At the start there is no last move to mark.
    position_.setLastMove(Square{});
}

void Game::toEnd() {
    for (int k = record_.current() + 1; k <= record_.size(); ++k) {
        // A move that no longer replays ends the record: record and move list are cut just before
        // it.
        if (!position_.replay(record_.at(k).move)) {
            record_.cutAfter(k - 1);
            moveList_.resize(k);
            break;
        }
        record_.setCurrent(k);
        takeSnapshot(k);
    }
    repetition_.updateCounts();
    const int n = record_.current();
    // After replaying, the side is set from the parity of the move reached.
    position_.setSideToMove(firstMover_ ^ (n & 1));
    if (n > 0) position_.setLastMove(record_.at(n).move.to());
}

bool Game::stepBack() {
    // The flag is cleared even when there is no move to take back.
    gameOver_ = false;
    const int n = record_.current();
    if (n <= 0) return false;
    const MoveWord m = record_.at(n).move;
    position_.undo(m);
    record_.setCurrent(n - 1);
    // Each move taken back drops its snapshot, so the snapshots match the moves shown.
    repetition_.dropLast();
    repetition_.updateCounts();
    // The marker goes to where the piece came from; after a drop to the move before.
    if (!m.isDrop())
        position_.setLastMove(m.from());
    else
        position_.setLastMove(n > 1 ? record_.at(n - 1).move.to() : Square{});
    return true;
}

bool Game::stepForward() {
    const int n = record_.current() + 1;
    if (n > record_.size()) return false;
    RecordEntry& e = record_.mutableAt(n);
    if (!position_.fits(e.move)) return false;
    if (!e.move.isDrop()) e.move = capturingNow(e.move);
    if (position_.execute(e.move) != Executed::kMoved) return false;
    record_.setCurrent(n);
    if (static_cast<int>(moveList_.size()) <= n) {
        moveList_.resize(n);
        moveList_.push_back(lineFor(n));
    }
    takeSnapshot(n);
    repetition_.updateCounts();
    return true;
}

void Game::goTo(int k) {
    if (k < 0) k = 0;
    if (k > record_.size()) k = record_.size();
    const int n = record_.current();
    if (k < n) {
        // Moves n down to k + 1 are undone in reverse order, one snapshot dropped for each.
        for (int j = n; j > k; --j) {
            position_.undo(record_.at(j).move);
            repetition_.dropLast();
        }
        record_.setCurrent(k);
        // k < n ≤ size here, so move k + 1 exists. The marker goes to its source square; for a
        // drop it goes to the destination of move k, or is cleared at the start.
        const MoveWord next = record_.at(k + 1).move;
        if (!next.isDrop())
            position_.setLastMove(next.from());
        else
            position_.setLastMove(k > 0 ? record_.at(k).move.to() : Square{});
    } else if (k > n) {
        for (int j = n + 1; j <= k; ++j) {
            // A move that fails to replay stops the jump at the move before it, and k is lowered
            // to match.
            if (!position_.replay(record_.at(j).move)) {
                k = j - 1;
                break;
            }
            record_.setCurrent(j);
            takeSnapshot(j);
        }
        if (k > 0) position_.setLastMove(record_.at(k).move.to());
    }
    repetition_.updateCounts();
    // k is the move actually reached, so the side follows its parity.
    position_.setSideToMove(firstMover_ ^ (k & 1));
}

void Game::load(const KifRecord& kif) {
    GameSetup setup;
    setup.handicap = kif.header.handicap;
    setup.start = kif.header.start;
    setup.blackName = kif.header.blackName;
    setup.whiteName = kif.header.whiteName;
    // Without a start time in the file, the current setup's start time is kept.
    setup.startTime = kif.header.startTime.value_or(setup_.startTime);
    newGame(setup);
    // Lines from files are written as the first seat sees the board.
    const NotationContext context{firstMover_, false};
    repetition_.reserve(kif.moves.size() + 1);
    moveList_.reserve(kif.moves.size() + 1);
    MoveWord previous;
    for (const RecordEntry& read : kif.moves) {
        RecordEntry e = read;
        // Moves are taken up to the first one that does not replay. The check flag is recomputed
        // from the position rather than taken from the file.
        if (!position_.replay(e.move)) break;
        e.check = position_.givesCheck(e.move.side());
        record_.append(e);
        const int n = record_.size();
        record_.setCurrent(n);
        moveList_.push_back(moveListLine(n, moveListText(position_, e.move, n, previous, context)));
        takeSnapshot(n);
        previous = e.move;
    }
    repetition_.updateCounts();
    const int n = record_.size();
    position_.setSideToMove(firstMover_ ^ (n & 1));
    position_.setLastMove(n > 0 ? record_.at(n).move.to() : Square{});
}

void Game::returnToFile(const KifRecord& kif) {
    load(kif);
    // Goes to the position before the branch point: a branch point of 12 jumps to the position
    // after move 11. 0, meaning never loaded or saved, and kNoBranch do not move.
    if (branchPoint_ > 0 && branchPoint_ != kNoBranch) goTo(branchPoint_ - 1);
    branchPoint_ = kNoBranch;
}

// The SFEN move number is the number of the next move.
std::string Game::sfen() const { return toSfen(position_, setup_.flip, record_.current() + 1); }

KifHeader Game::header() const {
    KifHeader h;
    h.startTime = setup_.startTime;
    h.handicap = setup_.handicap;
    h.start = setup_.start;
    h.blackName = setup_.blackName;
    h.whiteName = setup_.whiteName;
    return h;
}

std::string Game::save(std::string_view filePath) const {
    // All entries are written, including those beyond the current move, with words turned around
    // when the board is.
    return writeKif(header(), filePath, record_.entries(), rotatesMoveWords());
}

}  // namespace shogi
