// The floor under a move's path on this machine: what the operating system
// alone costs to carry a few bytes from one process to another that sleeps in
// a blocking read. A move crosses five processes (board, lobby, club server,
// lobby, board) over four hops: a link (Unix-domain socket), loopback TCP to
// the server and back, and the other lobby's link. Measured here:
//
// - one hop over loopback TCP between two processes (a ping-pong: the sender
//   stamps the monotonic clock, the sleeping receiver stamps its wake-up and
//   answers; one way is the receiver's stamp less the sender's);
// - the same chain as the move's: four hops through five processes, each
//   relaying in a blocking read and write, Unix-domain at both ends and TCP in
//   the middle.
//
// The move path itself is BM_MoveClickToOpponentBoard (go_online_bench.cpp,
// built into this program too), so one run shows both side by side.
//
// Run by hand: build/bench/movepath_bench (counters p50_us, p99_us, max_us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kSamples = 3000;

std::int64_t now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

bool writeAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// A connected pair of loopback TCP sockets (Nagle off on both, as a relay of
// small frames would have it).
bool tcpPair(int fds[2]) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listener >= 0) ::close(listener);
        return false;
    }
    fds[0] = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool ok = fds[0] >= 0 && ::connect(fds[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    (fds[1] = ::accept(listener, nullptr, nullptr)) >= 0;
    ::close(listener);
    if (!ok) return false;
    const int one = 1;
    for (int i = 0; i < 2; ++i) ::setsockopt(fds[i], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool unixPair(int fds[2]) { return ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0; }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void report(benchmark::State& state, const std::vector<double>& us) {
    state.counters["samples"] = static_cast<double>(us.size());
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["max_us"] = percentile(us, 1.0);
}

// A chain of processes: hop i joins process i to process i + 1 (TCP where
// `tcp[i]`, else Unix-domain). Process 0 (this one) sends its stamp; the
// middle ones relay it; the last stamps its wake-up and sends both back to
// process 0 over a pipe of its own. One sample per message; the next message
// goes once the previous one came back, so every process sleeps in its read.
std::vector<double> chain(const std::vector<bool>& tcp, int samples, bool& ok) {
    const std::size_t hops = tcp.size();
    std::vector<std::array<int, 2>> links(hops);
    ok = true;
    for (std::size_t i = 0; i < hops && ok; ++i) {
        int fds[2] = {-1, -1};
        ok = tcp[i] ? tcpPair(fds) : unixPair(fds);
        links[i] = {fds[0], fds[1]};
    }
    int back[2] = {-1, -1};
    ok = ok && ::pipe(back) == 0;
    std::vector<double> us;
    if (!ok) return us;
    std::vector<pid_t> children;
    for (std::size_t p = 1; p <= hops; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = links[p - 1][1];
            const bool last = p == hops;
            const int out = last ? back[1] : links[p][0];
            std::int64_t stamp[2];
            while (readAll(in, stamp, sizeof(std::int64_t))) {
                stamp[1] = now();
                if (!writeAll(out, stamp, last ? sizeof stamp : sizeof(std::int64_t))) break;
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    us.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples && ok; ++i) {
        std::int64_t stamp[2] = {now(), 0};
        ok = writeAll(links[0][0], stamp, sizeof(std::int64_t)) && readAll(back[0], stamp, sizeof stamp);
        if (ok) us.push_back(static_cast<double>(stamp[1] - stamp[0]) / 1e3);
    }
    for (auto& l : links) {
        ::close(l[0]);
        ::close(l[1]);
    }
    ::close(back[0]);
    ::close(back[1]);
    for (pid_t pid : children) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    return us;
}

void BM_LoopbackOneHopFloor(benchmark::State& state) {
    std::vector<double> us;
    for (auto _ : state) {
        bool ok = false;
        us = chain({true}, kSamples, ok);
        if (!ok) {
            state.SkipWithError("no loopback sockets");
            return;
        }
        state.SetIterationTime(1e-6 * percentile(us, 0.5));
    }
    report(state, us);
}
BENCHMARK(BM_LoopbackOneHopFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Board -> lobby (link), lobby -> server (TCP), server -> lobby (TCP), lobby -> board (link).
void BM_MovePathChainFloor(benchmark::State& state) {
    std::vector<double> us;
    for (auto _ : state) {
        bool ok = false;
        us = chain({false, true, true, false}, kSamples, ok);
        if (!ok) {
            state.SkipWithError("no sockets");
            return;
        }
        state.SetIterationTime(1e-6 * percentile(us, 0.5));
    }
    report(state, us);
}
BENCHMARK(BM_MovePathChainFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
