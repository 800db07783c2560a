// A Shogi move's time from the click to the opponent's board, through the link,
// the lobby's session, the club server on loopback, the other lobby's session
// and its link: two members agree an even game, their lobbies start two real
// darido processes (offscreen), and the boards play a long game that captures
// nothing, gives no check and never repeats a position, each move as soon as it
// is its turn (SUIBAN_BOARD_AUTOPLAY). Each board notes the monotonic time of
// every move it made and of every move it received and applied
// (SUIBAN_BOARD_REPORT); the benchmark pairs them up.
//
// Run by hand: build/bench/shogi_online_bench (counters p50_ms, p99_ms, max_ms).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bench/online_bench_common.h"
#include "shogi/boardreport.h"
#include "shogi/engine/game.h"

namespace {

// Up to `moves` moves of an even game in the USI form: at each turn a move
// drawn from a fixed sequence among those that capture nothing, move no king,
// neither promote nor give check, and reach a position not seen before (so
// neither a repetition nor entering kings stops the game).
QByteArray quietGame(int moves) {
    shogi::Game game;
    shogi::GameSetup setup;
    setup.firstMover = 0;
    game.newGame(setup);
    auto key = [](const shogi::Game& g) {
        const std::string sfen = g.sfen();
        return sfen.substr(0, sfen.rfind(' '));
    };
    std::set<std::string> seen{key(game)};
    std::uint32_t random = 12345;
    QByteArray list;
    for (int n = 1; n <= moves; ++n) {
        std::vector<shogi::MoveWord> candidates;
        const shogi::Board& board = game.position().board();
        for (int x = 0; x < shogi::kBoardSize; ++x)
            for (int y = 0; y < shogi::kBoardSize; ++y) {
                const shogi::PieceByte p = board.piece(x, y);
                const int kind = shogi::kindOf(p);
                if (kind == shogi::kEmpty || shogi::isKing(kind) || shogi::sideOf(p) != game.sideToMove()) continue;
                const shogi::CellSet to = game.destinationsFor(x, y);
                for (int tx = 0; tx < shogi::kBoardSize; ++tx)
                    for (int ty = 0; ty < shogi::kBoardSize; ++ty)
                        if (to.has(tx, ty) && shogi::kindOf(board.piece(tx, ty)) == shogi::kEmpty)
                            candidates.push_back(game.boardMove(x, y, tx, ty, false));
            }
        bool moved = false;
        while (!candidates.empty() && !moved) {
            random = random * 1103515245u + 12345u;
            const std::size_t i = (random >> 8) % candidates.size();
            const shogi::MoveWord m = candidates[i];
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            if (game.promotionFor(m) == shogi::Promotion::kForced) continue;
            shogi::Game next = game;
            const shogi::MoveOutcome out = next.makeMove(m);
            if (out.status != shogi::MoveStatus::kMade || out.check || out.fourfoldRepetition || out.enteringKings ||
                !seen.insert(key(next)).second)
                continue;
            game = next;
            moved = true;
        }
        if (!moved) break;
        list += QByteArray::fromStdString(darido::usiMove(game, n)) + ' ';
    }
    return list;
}

void BM_ShogiMoveClickToOpponentBoard(benchmark::State& state) {
    onlinebench::application("shogi_online_bench");
    onlinebench::TwoBoardGame game;
    game.boardProgram = QStringLiteral("darido");
    game.room = lobby::Room::Shogi;
    game.moves = quietGame(160);
    game.total = static_cast<int>(game.moves.count(' '));
    game.gameOk = game.total >= 100;
    game.setupError = "no game or no club server";
    onlinebench::measureTwoBoardGame(state, game);
    state.counters["moves"] = game.total;
}
BENCHMARK(BM_ShogiMoveClickToOpponentBoard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
