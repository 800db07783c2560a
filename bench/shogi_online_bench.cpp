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
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>

#include "shogi/boardreport.h"
#include "shogi/engine/game.h"
#include "tests/system/systemfixture.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "shogi_online_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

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

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void BM_ShogiMoveClickToOpponentBoard(benchmark::State& state) {
    application();
    const QByteArray moves = quietGame(160);
    const int total = static_cast<int>(moves.count(' '));
    systemtest::BoardFolder folder(QStringLiteral("darido"));
    QTemporaryDir reports, temp;
    qputenv("SUIBAN_BOARD_REPORT", reports.path().toLocal8Bit());
    qputenv("SUIBAN_BOARD_AUTOPLAY", moves);
    lobbytest::ClubServer server;
    // Same rank: an even game.
    lobbytest::MemberAccount alice{"alice", "alice", "pw-alice", "1d", "1d"};
    lobbytest::MemberAccount bob{"bob", "bob", "pw-bob", "1d", "1d"};
    if (total < 100 || !folder.ok() || !server.addMember(alice) || !server.addMember(bob) || !server.start()) {
        state.SkipWithError("no game or no club server");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        systemtest::RoomMember a(alice, folder.program(), temp.path(), lobby::Room::Shogi);
        systemtest::RoomMember b(bob, folder.program(), temp.path(), lobby::Room::Shogi);
        if (!a.enter(server.shogiPort, 1) || !b.enter(server.shogiPort, 2) ||
            !lobbytest::waitUntil([&] { return a.session->members().size() == 2; }, 20000)) {
            state.SkipWithError("members did not enter");
            return;
        }
        a.session->challengeSelected(bob.number);
        std::string topic;
        for (lobby::Game* g : a.session->games().open())
            if (g->form.page == lobby::GameForm::Page::Conditions) topic = g->topic;
        a.session->sendConditions(topic);
        lobbytest::waitUntil([&] {
            lobby::Game* g = b.session->games().find(topic);
            return g && g->form.acceptShown;
        });
        b.session->accept(topic);
        // The lobbies run in a real event loop while the boards play: a waiting
        // helper that sleeps between its turns would add its sleeps to every move.
        std::vector<systemtest::BoardReportFile> files;
        bool done = false;
        QEventLoop loop;
        QTimer poll, limit;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            files = systemtest::readReports(reports.path());
            done = files.size() == 2 && files[0].number("moves") == total && files[1].number("moves") == total;
            if (done) loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(250);
        limit.start(600000);
        loop.exec();
        if (!done) {
            state.SkipWithError("the game did not reach its last move");
            return;
        }
        // Made on one board, applied on the other.
        for (const auto& from : files)
            for (const auto& to : files) {
                if (&from == &to) continue;
                std::map<int, long long> received;
                for (auto [move, when] : to.stamps("received")) received[move] = when;
                for (auto [move, when] : from.stamps("sent"))
                    if (auto it = received.find(move); it != received.end())
                        ms.push_back(static_cast<double>(it->second - when) / 1e6);
            }
        state.SetIterationTime(1e-3 * percentile(ms, 0.5));
    }
    state.counters["moves"] = total;
    state.counters["samples"] = static_cast<double>(ms.size());
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
    qunsetenv("SUIBAN_BOARD_REPORT");
    qunsetenv("SUIBAN_BOARD_AUTOPLAY");
}
BENCHMARK(BM_ShogiMoveClickToOpponentBoard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
