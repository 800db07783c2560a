// The board link as users feel it, between two real processes: this program is
// the lobby and the test board program echoes what it receives.
//   RoundTrip/<bytes>: a command from the lobby to the board and the answer back
//     (p50 and p99 in microseconds as counters).
//   Launch/<program>: starting a board program until its link has answered the
//     introduction (the program's own start-up included).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/link/hdde.h"
#include "shared/link/names.h"

namespace {

using Clock = std::chrono::steady_clock;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "link_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// One private link folder for the run; the boards draw their windows nowhere.
void prepareEnvironment() {
    static QTemporaryDir dir(QStringLiteral("/tmp/suiban-link-bench-XXXXXX"));
    qputenv(boardlink::detail::kFolderVariable, dir.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
}

template <typename Done>
bool waitUntil(Done done) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

void percentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

void RoundTrip(benchmark::State& state) {
    app();
    prepareEnvironment();
    boardlink::THDDEServer server;
    const QString topic = QStringLiteral("IGO12_341");
    std::size_t received = 0;
    QObject::connect(&server, &boardlink::THDDEServer::OnRecv, [&](const QString&, const QByteArray&) { ++received; });
    if (!server.Launch(QStringLiteral(SUIBAN_LINK_TEST_BOARD), topic) || !waitUntil([&] { return received == 1; })) {
        state.SkipWithError("the test board did not answer");
        return;
    }
    QByteArray payload = "ECHO\r\nMOVE\r\n";
    payload.append(QByteArray(static_cast<qsizetype>(state.range(0)) - payload.size(), 'x'));
    std::vector<double> micros;
    for (auto _ : state) {
        const std::size_t want = received + 1;
        const Clock::time_point start = Clock::now();
        server.SendToTopic(topic, payload);
        while (received < want) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    percentiles(state, micros);
    server.CloseTopic(topic);
    waitUntil([&] { return !server.hasTopic(topic); });
}
BENCHMARK(RoundTrip)->Arg(100)->Arg(65536)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A copy of a board program beside its settings and pictures, so that what it
// writes at exit stays out of the build's program folder.
QString programCopy(const char* program) {
    namespace fs = std::filesystem;
    static QTemporaryDir dir(QStringLiteral("/tmp/suiban-link-bench-bin-XXXXXX"));
    const fs::path bin = SUIBAN_BIN_DIR, to = dir.path().toStdString();
    if (!fs::exists(to / "suiban.ini")) {
        for (const char* sub : {"Img", "img", "wav"}) fs::copy(bin / sub, to / sub, fs::copy_options::recursive);
        fs::copy_file(bin / "suiban.ini", to / "suiban.ini");
    }
    if (!fs::exists(to / program)) fs::copy_file(bin / program, to / program);
    return QString::fromStdString((to / program).string());
}

void Launch(benchmark::State& state, const QString& program) {
    app();
    prepareEnvironment();
    boardlink::THDDEServer server;
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        const QString topic = QStringLiteral("IGO9_8%1").arg(++n);
        const Clock::time_point start = Clock::now();
        const bool ok = server.Launch(program, topic);
        const std::chrono::duration<double> took = Clock::now() - start;
        if (!ok) {
            state.SkipWithError("Launch failed");
            return;
        }
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
        server.CloseTopic(topic);
        waitUntil([&] { return !server.hasTopic(topic); });
    }
    percentiles(state, micros);
}
BENCHMARK_CAPTURE(Launch, test_board, QStringLiteral(SUIBAN_LINK_TEST_BOARD))
    ->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Launch, TokiGo, programCopy("TokiGo"))->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Launch, darido, programCopy("darido"))->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
