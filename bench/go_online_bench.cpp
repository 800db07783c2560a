// A move's time from the click to the opponent's board, through the link, the
// lobby's session, the club server on loopback, the other lobby's session and
// its link: two members agree a 19-line game, their lobbies start two real
// TokiGo processes (offscreen), and the boards play 152 moves that capture
// nothing, each as soon as it is its turn (SUIBAN_BOARD_AUTOPLAY). Each board
// notes the monotonic time of every click and of every move it received and
// applied (SUIBAN_BOARD_REPORT); the benchmark pairs them up.
//
// Run by hand: build/bench/go_online_bench (counters p50_ms, p99_ms, max_ms).
#include <QByteArray>
#include <QString>

#include "bench/online_bench_common.h"

namespace {

// Black fills rows 3, 7, 11, 15 and White rows 5, 9, 13, 17: every chain keeps
// the empty rows beside it as liberties, so nothing is ever captured.
QByteArray quietGame() {
    QByteArray list;
    const int blackRows[] = {3, 7, 11, 15}, whiteRows[] = {5, 9, 13, 17};
    for (int r = 0; r < 4; ++r)
        for (int x = 1; x <= 19; ++x)
            for (int y : {blackRows[r], whiteRows[r]}) {
                list += char('A' + x - 1);
                list += char('A' + y - 1);
                list += ' ';
            }
    return list;
}

void BM_MoveClickToOpponentBoard(benchmark::State& state) {
    onlinebench::application("go_online_bench");
    constexpr int kMoves = 152;
    onlinebench::TwoBoardGame game;
    game.boardProgram = QStringLiteral("TokiGo");
    game.room = lobby::Room::Go;
    game.moves = quietGame();
    game.total = kMoves;
    onlinebench::measureTwoBoardGame(state, game);
}
BENCHMARK(BM_MoveClickToOpponentBoard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
