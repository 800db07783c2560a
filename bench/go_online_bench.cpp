// A move's time from the click to the opponent's board, through the link, the
// lobby's session, the club server on loopback, the other lobby's session and
// its link: two members agree a 19-line game, their lobbies start two real
// TokiGo processes (offscreen), and the boards play 152 moves that capture
// nothing, each as soon as it is its turn (SUIBAN_BOARD_AUTOPLAY). Each board
// notes the monotonic time of every click and of every move it received and
// applied (SUIBAN_BOARD_REPORT); the benchmark pairs them up.
//
// Run by hand: build/bench/go_online_bench (counters p50_ms, p99_ms, max_ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "tests/system/systemfixture.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "go_online_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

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

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void BM_MoveClickToOpponentBoard(benchmark::State& state) {
    application();
    constexpr int kMoves = 152;
    systemtest::BoardFolder folder;
    QTemporaryDir reports, temp;
    qputenv("SUIBAN_BOARD_REPORT", reports.path().toLocal8Bit());
    qputenv("SUIBAN_BOARD_AUTOPLAY", quietGame());
    lobbytest::ClubServer server;
    lobbytest::MemberAccount alice{"alice", "alice", "pw-alice", "1d", "1d"};
    lobbytest::MemberAccount bob{"bob", "bob", "pw-bob", "1d", "1d"};
    if (!folder.ok() || !server.addMember(alice) || !server.addMember(bob) || !server.start()) {
        state.SkipWithError("no club server");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        systemtest::RoomMember a(alice, folder.program(), temp.path());
        systemtest::RoomMember b(bob, folder.program(), temp.path());
        if (!a.enter(server.goPort, 1) || !b.enter(server.goPort, 2) ||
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
            done = files.size() == 2 && files[0].number("moves") == kMoves && files[1].number("moves") == kMoves;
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
        // Clicked on one board, applied on the other.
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
    state.counters["samples"] = static_cast<double>(ms.size());
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
    qunsetenv("SUIBAN_BOARD_REPORT");
    qunsetenv("SUIBAN_BOARD_AUTOPLAY");
}
BENCHMARK(BM_MoveClickToOpponentBoard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
