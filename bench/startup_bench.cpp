// Start-up of the three programs beside an empty Qt main window (startup_floor),
// on the offscreen platform, in pairs: each iteration starts the program, then
// the floor, then the floor showing one line of text ("text_" counters), with
// SUIBAN_FIRST_PAINT_REPORT set. The time to first paint is
// taken from the moment the process is spawned to the moment its probe line
// arrives (so loading and linking the libraries count); the processor time and
// the resident memory at first paint are the ones the probe prints. Counters
// are medians over the iterations; the *_ratio counters are the medians of the
// pair-by-pair ratios program / floor. SUIBAN_STARTUP_BIN names another
// program folder to measure (another build), in place of this build's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Probe {
    bool ok = false;
    double wallMs = 0;  // spawn to probe line
    double cpuMs = 0;   // processor time at first paint
    double rssKb = 0;   // resident memory at first paint
};

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Starts `program` (with `argument`, if any) with the probe on and reads its
// report line.
Probe runProbe(const std::string& program, const char* argument = nullptr) {
    Probe out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string s = *e;
        if (s.rfind("SUIBAN_FIRST_PAINT_REPORT=", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.push_back(s);
    }
    env.push_back("SUIBAN_FIRST_PAINT_REPORT=1");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program;
    std::string arg = argument != nullptr ? argument : "";
    char* argv[] = {path.data(), argument != nullptr ? arg.data() : nullptr, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const double start = nowMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return out;
    }
    std::string text;
    char buf[512];
    double lineAt = 0;
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        const std::size_t at = text.find("first paint after");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            lineAt = nowMs();
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::size_t at = text.find("first paint after");
    if (at == std::string::npos || lineAt == 0) return out;
    long ms = 0, cpu = 0, rss = 0;
    if (std::sscanf(text.c_str() + at, "first paint after %ld ms (cpu %ld ms, rss %ld kB)", &ms, &cpu, &rss) != 3)
        return out;
    out.ok = true;
    out.wallMs = lineAt - start;
    out.cpuMs = static_cast<double>(cpu);
    out.rssKb = static_cast<double>(rss);
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void pairedStartup(benchmark::State& state, const char* program) {
    const char* folder = std::getenv("SUIBAN_STARTUP_BIN");
    const std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : SUIBAN_BIN_DIR) + "/" + program;
    // One warm-up pair, so that both start from a warm file cache.
    runProbe(path);
    runProbe(SUIBAN_STARTUP_FLOOR);
    std::vector<double> wall, cpu, rss, floorWall, floorCpu, floorRss, wallRatio, cpuRatio, rssRatio;
    std::vector<double> textWallRatio, textCpuRatio, textRssRatio;
    for (auto _ : state) {
        const Probe p = runProbe(path);
        const Probe f = runProbe(SUIBAN_STARTUP_FLOOR);
        const Probe t = runProbe(SUIBAN_STARTUP_FLOOR, "text");
        if (!p.ok || !f.ok || !t.ok) {
            state.SkipWithError("a program did not report its first paint");
            return;
        }
        state.SetIterationTime(p.wallMs / 1000.0);
        wall.push_back(p.wallMs);
        cpu.push_back(p.cpuMs);
        rss.push_back(p.rssKb);
        floorWall.push_back(f.wallMs);
        floorCpu.push_back(f.cpuMs);
        floorRss.push_back(f.rssKb);
        wallRatio.push_back(p.wallMs / f.wallMs);
        cpuRatio.push_back(f.cpuMs > 0 ? p.cpuMs / f.cpuMs : 0);
        rssRatio.push_back(p.rssKb / f.rssKb);
        textWallRatio.push_back(p.wallMs / t.wallMs);
        textCpuRatio.push_back(t.cpuMs > 0 ? p.cpuMs / t.cpuMs : 0);
        textRssRatio.push_back(p.rssKb / t.rssKb);
    }
    state.counters["paint_ms"] = median(wall);
    state.counters["floor_paint_ms"] = median(floorWall);
    state.counters["paint_ratio"] = median(wallRatio);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["floor_cpu_ms"] = median(floorCpu);
    state.counters["cpu_ratio"] = median(cpuRatio);
    state.counters["rss_MB"] = median(rss) / 1024;
    state.counters["floor_rss_MB"] = median(floorRss) / 1024;
    state.counters["rss_ratio"] = median(rssRatio);
    // The same against the window with one line of text.
    state.counters["text_paint_ratio"] = median(textWallRatio);
    state.counters["text_cpu_ratio"] = median(textCpuRatio);
    state.counters["text_rss_ratio"] = median(textRssRatio);
}

void BM_StartupTokiGo(benchmark::State& s) { pairedStartup(s, "TokiGo"); }
void BM_StartupDarido(benchmark::State& s) { pairedStartup(s, "darido"); }
void BM_StartupSuiban(benchmark::State& s) { pairedStartup(s, "Suiban"); }

}  // namespace

BENCHMARK(BM_StartupTokiGo)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupDarido)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupSuiban)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
