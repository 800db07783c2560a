/*
 * Turns a game into the engine's request and the engine's reply back into a move word of the
 * board. The converters map squares both ways, swapping sides when `flip` is set. The search
 * helpers look for a move that takes a king left in check, or a move that keeps the bot's own king
 * safe. The USI engine sets itself up once when built, sends "usinewgame" before its first search,
 * and then sends the position and a "go" for each move. The engine's reply comes back through a
 * callback.
 */
#include "bots/shogiengine.h"

#include <algorithm>

#include "shogi/engine/sfen.h"

namespace bots {

namespace {

using shogi::MoveWord;

// USI piece letters of the hand kinds, by kind (1..7).
constexpr char kDropLetters[8] = {0, 'P', 'R', 'B', 'L', 'N', 'S', 'G'};

// A board cell of a USI square ("7g"): column and row as the board shows them.
std::optional<shogi::Square> cellOf(char file, char rank, bool flip) {
    // Without flip "7g" gives x 2, y 6; with flip it gives x 6, y 2, the board turned half round.
    // Anything outside 1..9 and a..i is no square.
    if (file < '1' || file > '9' || rank < 'a' || rank > 'i') return std::nullopt;
    const int f = file - '0';
    const int r = rank - 'a';
    return flip ? shogi::Square{f - 1, 8 - r} : shogi::Square{9 - f, r};
}

// The inverse of cellOf: x 2, y 6 without flip gives "7g" again.
std::string squareText(int x, int y, bool flip) {
    const int file = flip ? x + 1 : 9 - x;
    const int rank = flip ? 8 - y : y;
    return std::string(1, static_cast<char>('0' + file)) + static_cast<char>('a' + rank);
}

// The side's king cell, if it has one.
std::optional<shogi::Square> kingOf(const shogi::Position& p, int side) {
    // Scans column by column and returns the first king of that side it meets.
    for (int x = 0; x < shogi::kBoardSize; ++x)
        for (int y = 0; y < shogi::kBoardSize; ++y) {
            const shogi::PieceByte piece = p.board().piece(x, y);
            if (shogi::isKing(shogi::kindOf(piece)) && shogi::sideOf(piece) == side) return shogi::Square{x, y};
        }
    return std::nullopt;
}

// Adds a promotion only where it is forced, never where it is optional; drops are returned
// unchanged.
MoveWord withForcedPromotion(MoveWord m) {
    if (!m.isDrop() && shogi::Position::promotionTest(m.fromY(), m.toY(), m.moving()) == shogi::Promotion::kForced)
        return m.withPromotion();
    return m;
}

}  // namespace

std::string ShogiEnginePosition::command() const {
    std::string line = "position sfen " + startSfen;
    if (!moves.empty()) {
        line += " moves";
        for (const std::string& m : moves) line += " " + m;
    }
    return line;
}

ShogiEnginePosition enginePositionOf(const shogi::Game& game) {
    const shogi::GameSetup& setup = game.setup();
    shogi::Position start;
    if (setup.start)
        start.setUp(*setup.start, false);
    else
        start.setUp(setup.handicap, false);
    // Without the flip board sides are seats.
    start.setSideToMove(game.seatOf(game.firstMover()));
    ShogiEnginePosition pos;
    // Written with move count 1; the moves played after the start follow as a list.
    pos.startSfen = shogi::toSfen(start, false, 1);
    const shogi::MoveRecord& record = game.record();
    // Only moves up to the record's current move are sent, so a game stepped back sends the
    // shorter line.
    for (int n = 1; n <= record.current(); ++n) pos.moves.push_back(usiMove(record.at(n).move, setup.flip));
    return pos;
}

std::string usiMove(MoveWord m, bool flip) {
    std::string text;
    if (m.isDrop()) {
        const int kind = shogi::unpromoted(shogi::kindOf(m.moving()));
        // A hand kind outside pawn..gold is written as '?', which moveFromUsi rejects.
        text += kind >= shogi::kPawn && kind <= shogi::kGold ? kDropLetters[kind] : '?';
        text += '*';
    } else {
        text += squareText(m.fromX(), m.fromY(), flip);
    }
    text += squareText(m.toX(), m.toY(), flip);
    if (m.promotes()) text += '+';
    return text;
}

std::optional<MoveWord> moveFromUsi(const shogi::Game& game, std::string_view text) {
    const bool flip = game.setup().flip;
    const int side = game.sideToMove();
    if (text.size() == 4 && text[1] == '*') {
        // The search starts after the 0 entry, so a NUL letter cannot match.
        const char* found = std::find(kDropLetters + 1, kDropLetters + 8, text[0]);
        if (found == kDropLetters + 8) return std::nullopt;
        const int kind = static_cast<int>(found - kDropLetters);
        const auto to = cellOf(text[2], text[3], flip);
        if (!to || !game.dropsFor(kind).has(to->x, to->y)) return std::nullopt;
        return game.dropMove(kind, to->x, to->y);
    }
    // A five-letter text must end in '+'; any other length is no move.
    const bool promote = text.size() == 5 && text[4] == '+';
    if (text.size() != 4 && !promote) return std::nullopt;
    const auto from = cellOf(text[0], text[1], flip);
    const auto to = cellOf(text[2], text[3], flip);
    if (!from || !to) return std::nullopt;
    const shogi::PieceByte piece = game.position().board().piece(from->x, from->y);
    // The piece on the from cell must belong to the side to move.
    if (shogi::kindOf(piece) == shogi::kEmpty || shogi::sideOf(piece) != side) return std::nullopt;
    if (!game.destinationsFor(from->x, from->y).has(to->x, to->y)) return std::nullopt;
    const MoveWord m = game.boardMove(from->x, from->y, to->x, to->y, promote);
    // A promotion the rules never allow rejects the text; a forced one is added even when '+' is
    // missing.
    const shogi::Promotion allowed = game.promotionFor(m);
    if (promote && allowed == shogi::Promotion::kNever) return std::nullopt;
    return withForcedPromotion(m);
}

std::optional<MoveWord> kingCapture(const shogi::Game& game) {
    const shogi::Position& p = game.position();
    const int side = game.sideToMove();
    // Only when the side to move already checks the other king, which means the opponent left it
    // there.
    if (game.gameOver() || !p.givesCheck(side)) return std::nullopt;
    const auto king = kingOf(p, side ^ 1);
    if (!king) return std::nullopt;
    // The first attacker in scan order takes the king.
    for (int x = 0; x < shogi::kBoardSize; ++x)
        for (int y = 0; y < shogi::kBoardSize; ++y) {
            const shogi::PieceByte piece = p.board().piece(x, y);
            if (shogi::kindOf(piece) == shogi::kEmpty || shogi::sideOf(piece) != side) continue;
            if (p.destinations(x, y).has(king->x, king->y))
                return withForcedPromotion(game.boardMove(x, y, king->x, king->y));
        }
    return std::nullopt;
}

std::optional<MoveWord> safeMove(const shogi::Game& game) {
    if (game.gameOver()) return std::nullopt;
    const shogi::Position& p = game.position();
    const int side = game.sideToMove();
    // Tries the move on a copy, so the game's own position is not changed.
    auto safe = [&](MoveWord m) {
        shogi::Position after = p;
        return after.execute(m) == shogi::Executed::kMoved && !after.givesCheck(side ^ 1);
    };
    std::optional<MoveWord> kingMove;
    for (int x = 0; x < shogi::kBoardSize; ++x)
        for (int y = 0; y < shogi::kBoardSize; ++y) {
            const shogi::PieceByte piece = p.board().piece(x, y);
            if (shogi::kindOf(piece) == shogi::kEmpty || shogi::sideOf(piece) != side) continue;
            const bool king = shogi::isKing(shogi::kindOf(piece));
            // Once a king move has been found, the king's other moves are skipped.
            if (king && kingMove) continue;
            const shogi::CellSet to = game.destinationsFor(x, y);
            for (int tx = 0; tx < shogi::kBoardSize; ++tx)
                for (int ty = 0; ty < shogi::kBoardSize; ++ty) {
                    if (!to.has(tx, ty)) continue;
                    const MoveWord m = withForcedPromotion(game.boardMove(x, y, tx, ty));
                    if (!safe(m)) continue;
                    if (!king) return m;
                    if (!kingMove) kingMove = m;
                }
        }
    // Drops are tried kind by kind, pawn first, only after every non-king board move failed.
    for (int kind = shogi::kPawn; kind <= shogi::kGold; ++kind) {
        const shogi::CellSet to = game.dropsFor(kind);
        for (int tx = 0; tx < shogi::kBoardSize; ++tx)
            for (int ty = 0; ty < shogi::kBoardSize; ++ty)
                if (to.has(tx, ty) && safe(game.dropMove(kind, tx, ty))) return game.dropMove(kind, tx, ty);
    }
    // Returns the king move only when nothing else keeps the king safe; returns nothing when even
    // the king cannot escape.
    return kingMove;
}

ShogiEngineMove parseBestMove(std::string_view line) {
    const std::vector<std::string> words = usiWords(line);
    ShogiEngineMove m;
    // Any other line, or a line with a single word, stays Failed.
    if (words.size() < 2 || words[0] != "bestmove") return m;
    if (words[1] == "resign") m.kind = ShogiEngineMove::Kind::Resign;
    else if (words[1] == "win") m.kind = ShogiEngineMove::Kind::Win;
    else {
        m.kind = ShogiEngineMove::Kind::Play;
        // The text is not checked here; moveFromUsi judges it against the position.
        m.move = words[1];
    }
    return m;
}

// --- USI engine ------------------------------------------------------------------------------

UsiShogiEngine::UsiShogiEngine(const QString& program, const QStringList& arguments, UsiSettings settings)
    : client_(std::make_unique<UsiClient>()), settings_(std::move(settings)) {
    client_->start(program, arguments);
    // Each step waits for its answer ("usiok", then "readyok") for at most startLimit; both
    // replies are ignored.
    client_->request("usi", "usiok", nullptr, settings_.startLimit);
    for (const auto& [name, value] : settings_.options) client_->send("setoption name " + name + " value " + value);
    client_->request("isready", "readyok", nullptr, settings_.startLimit);
}

UsiShogiEngine::~UsiShogiEngine() {
    // An engine that has already failed gets no "quit".
    if (!client_->failed()) client_->send("quit");
}

void UsiShogiEngine::chooseMove(const ShogiEnginePosition& position, std::chrono::milliseconds time,
                                std::function<void(ShogiEngineMove)> done) {
    // "usinewgame" is sent once for each engine object, before its first search.
    if (!newGameSent_) {
        client_->send("usinewgame");
        newGameSent_ = true;
    }
    client_->send(position.command());
    // Without a depth, the whole thinking time is given as byoyomi with no main time: 4000 ms
    // gives "go btime 0 wtime 0 byoyomi 4000".
    const std::string go = settings_.depth ? "go depth " + std::to_string(*settings_.depth)
                                           : "go btime 0 wtime 0 byoyomi " + std::to_string(time.count());
    // Both limits count from the thinking time: with 10000 ms and the default settings they are
    // 12500 and 10300 ms.
    client_->request(
        go, "bestmove",
        [done = std::move(done)](const UsiReply& reply) {
            // A reply that is not ok reaches `done` as the default move, Failed.
            done(reply.ok() ? parseBestMove(reply.line) : ShogiEngineMove{});
        },
        time + settings_.grace, time + settings_.stopAfter);
}

}  // namespace bots
