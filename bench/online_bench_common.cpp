/*
 * Runs one two-board benchmark from start to finish. It sets up a club server with two members of
 * equal rank, then on each iteration both members enter the room and agree a game. A real event
 * loop runs until both boards' report files show the full move count. The "sent" stamps of one
 * board are paired with the "received" stamps of the other to give latencies in milliseconds, and
 * these are reported as percentile counters. The two environment variables are set before any
 * board is started and are cleared at the end.
 */
#include "bench/online_bench_common.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <map>

#include "tests/system/systemfixture.h"

namespace onlinebench {

// Static locals mean only the first call builds the application; later calls return it and ignore
// `name`. argv points into `stored`, so `stored` must live as long as the application does. The
// platform variable is set before construction so that the offscreen platform is the one picked.
QApplication& application(const char* name) {
    static int argc = 1;
    static QByteArray stored = name;
    static char* argv[] = {stored.data(), nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // The index is p times the count, truncated and clamped to the last element. With 10 values:
    // p=0.5 gives index 5, p=0.99 gives 9.9, which truncates to 9, and p=1.0 gives 10, which
    // clamps to 9, the maximum. The vector is taken by value, so sorting it leaves the caller's
    // samples alone.
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void measureTwoBoardGame(benchmark::State& state, const TwoBoardGame& game) {
    systemtest::BoardFolder folder(game.boardProgram);
    QTemporaryDir reports, temp;
    qputenv("SUIBAN_BOARD_REPORT", reports.path().toLocal8Bit());
    qputenv("SUIBAN_BOARD_AUTOPLAY", game.moves);
    lobbytest::ClubServer server;
    // Same rank: an even game.
    lobbytest::MemberAccount alice{"alice", "alice", "pw-alice", "1d", "1d"};
    lobbytest::MemberAccount bob{"bob", "bob", "pw-bob", "1d", "1d"};
    // Any failing step skips the benchmark with the caller's message. The setup checks run left to
    // right and stop at the first failure.
    if (!game.gameOk || !folder.ok() || !server.addMember(alice) || !server.addMember(bob) || !server.start()) {
        state.SkipWithError(game.setupError);
        return;
    }
    // Both members enter the room whose port matches the game's kind.
    const quint16 port = game.room == lobby::Room::Shogi ? server.shogiPort : server.goPort;
    std::vector<double> ms;
    for (auto _ : state) {
        systemtest::RoomMember a(alice, folder.program(), temp.path(), game.room);
        systemtest::RoomMember b(bob, folder.program(), temp.path(), game.room);
        // Fresh members are made on each iteration. Entering fails the run if a's session does not
        // list both members within 20000 ms.
        if (!a.enter(port, 1) || !b.enter(port, 2) ||
            !lobbytest::waitUntil([&] { return a.session->members().size() == 2; }, 20000)) {
            state.SkipWithError("members did not enter");
            return;
        }
        a.session->challengeSelected(bob.number);
        std::string topic;
        // When several open games sit on the Conditions page, the last one wins. If none does,
        // `topic` stays empty.
        for (lobby::Game* g : a.session->games().open())
            if (g->form.page == lobby::GameForm::Page::Conditions) topic = g->topic;
        a.session->sendConditions(topic);
        // Bob accepts only once his session knows the game and shows the accept form.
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
        // Every 250 ms the report folder is reread. The loop ends only when exactly two reports
        // exist and both have reached `total` moves.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            files = systemtest::readReports(reports.path());
            done = files.size() == 2 && files[0].number("moves") == game.total &&
                   files[1].number("moves") == game.total;
            if (done) loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(250);
        // The limit of 600000 ms (ten minutes) quits the loop with `done` still false, which skips
        // the run.
        limit.start(600000);
        loop.exec();
        if (!done) {
            state.SkipWithError("the game did not reach its last move");
            return;
        }
        // Made (clicked) on one board, applied on the other.
        for (const auto& from : files)
            for (const auto& to : files) {
                // Each ordered pair of distinct reports is visited, so moves in both directions
                // are measured.
                if (&from == &to) continue;
                std::map<int, long long> received;
                // Moves are keyed by number. A move that was sent but never received gives no
                // sample. Dividing by 1e6 turns the stamp difference into milliseconds.
                for (auto [move, when] : to.stamps("received")) received[move] = when;
                for (auto [move, when] : from.stamps("sent"))
                    if (auto it = received.find(move); it != received.end())
                        ms.push_back(static_cast<double>(it->second - when) / 1e6);
            }
        // `ms` grows across iterations, so the manual iteration time is the median of all samples
        // so far, converted to seconds.
        state.SetIterationTime(1e-3 * percentile(ms, 0.5));
    }
    // The counters cover every sample of every iteration. Using p=1.0 yields the largest value.
    state.counters["samples"] = static_cast<double>(ms.size());
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
    // These are cleared so that later benchmarks in the process do not inherit them.
    qunsetenv("SUIBAN_BOARD_REPORT");
    qunsetenv("SUIBAN_BOARD_AUTOPLAY");
}

}  // namespace onlinebench
