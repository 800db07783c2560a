// clubload: many simulated lobbies in one room of a clubd that it starts
// itself on loopback. Registers guests, lets them enter, chat, whisper, change
// status, and keeps a small group leaving and entering again; then reports how
// many members the room held, how long chat lines took to reach everybody, and
// the server's resident memory: at rest with the room full, its peak while the
// room fills and while a burst of members enters at once.
// With --floor the same load runs against a bare epoll fan-out server (the
// floor the figures are compared with) instead of clubd.
// Run by hand; not part of the tests.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <signal.h>
#include <sys/resource.h>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"
#include "server/loginserver.h"
#include "server/fanoutfloor.h"

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds on the steady clock; a chat line carries this value when sent and the receiving bot
// in the same process subtracts it from its own reading.
std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Resident memory of a process from /proc/<pid>/status, in KiB.
struct Resident {
    long rss = 0;   // VmRSS: now
    long peak = 0;  // VmHWM: the most since start or since the last reset
};

// If the process or the file is gone, both fields stay zero; atol skips the spaces after the label
// and stops at the unit.
Resident residentOf(qint64 pid) {
    Resident r;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) r.rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) r.peak = std::atol(line.c_str() + 6);
    }
    return r;
}

// Starts the peak (VmHWM) again from the present figure.
void resetPeak(qint64 pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// CPU time (user and system) a process has used, in seconds, from /proc/<pid>/stat.
double cpuSecondsOf(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name sits in parentheses and may contain spaces or parentheses itself, so the
    // fields are read from after the last ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // After the name: state, then fields 4 to 13, then utime and stime (fields 14, 15).
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting starts at 3 because the first token after the name is field 3, the state; the loop
    // stops at 15 or when the text runs out, leaving missing times at zero.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // utime and stime are in clock ticks; dividing by _SC_CLK_TCK turns them into seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every room member is an open socket in this process, so the soft open-file limit is raised to
// the hard one; if that fails, the shortage shows later when connectBot() reports it is out of
// sockets.
void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One simulated lobby: what registration gave it (number, ID, password), its room socket and
// reader, and the counts the report adds up.
struct Bot {
    int fd = -1;
    bool connected = false;
    std::int32_t number = 0;
    std::string id, password, name;
    protocol::FrameReader reader;
    std::string payload;
    bool inRoom = false;
    // bots_ holds the stable members first, then the churners, then the burst; startServer() sets
    // these two flags by index.
    bool stable = true;  // stays for the whole measurement
    bool burst = false;  // enters with the burst, then leaves
    // Counted only while measuring_ is set, and reset to zero when the measurement starts.
    std::int64_t linesSeen = 0;
    std::int64_t whispersSeen = 0;
    int status = protocol::kStatusWishing;
    // Set when a stable bot's connection closes; dropped bots are left out of the expected
    // deliveries.
    bool dropped = false;
};

// Drives the whole run as a chain of socket and timer callbacks: start the server, register every
// bot, fill the room, send a burst in and out, measure the chat, report; each phase starts the
// next when its last event arrives.
class Load : public QObject {
public:
    int members = 2000;
    int churners = 20;
    int linesPerSecond = 50;
    int whispersPerSecond = 5;
    int statusPerSecond = 2;
    int seconds = 10;
    int burst = 200;
    bool floor = false;
    QString clubd;

    int run() {
        QTimer::singleShot(0, this, [this]() { startServer(); });
        return QCoreApplication::exec();
    }

private:
    // Stops the server before leaving the event loop so the child does not outlive the tool;
    // callers return right after, because exit() takes effect only once control is back in the
    // loop.
    void fail(const char* what) {
        std::fprintf(stderr, "clubload: %s\n", what);
        stopServer();
        QCoreApplication::exit(1);
    }

    void startServer() {
        QFile ini(dir_.filePath("suiban.ini"));
        if (!ini.open(QIODevice::WriteOnly)) return fail("cannot write the settings file");
        // Every address uses port 0, so the kernel picks free ports; the three listening lines the
        // server prints are how the chosen ports are learned.
        ini.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n");
        ini.close();
        // One iteration: the load is about rooms, not password hashing.
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        // Standard error goes to a file in the temporary folder, while standard output stays piped
        // for the listening lines.
        server_.setStandardErrorFile(dir_.filePath("clubd.log"));
        if (floor)
            server_.start(QCoreApplication::applicationFilePath(), {"--serve-floor", ini.fileName()});
        else
            server_.start(clubd, {"--ini", ini.fileName(), "--data", dir_.filePath("data"), "--kdf-iterations", "1",
                                  "--guest-limit", "0"});
        if (!server_.waitForStarted(10000)) return fail("the server did not start");
        // Output may arrive in pieces, so the whole text gathered so far is searched on each
        // arrival; lines matched again only rewrite the same port.
        connect(&server_, &QProcess::readyReadStandardOutput, this, [this]() {
            serverOut_ += server_.readAllStandardOutput();
            QRegularExpression line("clubd: (\\w+) listening on [^ ]+:(\\d+)");
            auto it = line.globalMatch(QString::fromUtf8(serverOut_));
            while (it.hasNext()) {
                auto m = it.next();
                ports_[m.captured(1)] = static_cast<quint16>(m.captured(2).toUInt());
            }
            // Three ports, login and the two rooms, mean the server is ready; started_ keeps this
            // block from running again on later output.
            if (ports_.size() == 3 && !started_) {
                started_ = true;
                // The empty server's memory, the baseline for the per-member figure once the room
                // is full.
                empty_ = residentOf(server_.processId());
                std::printf("clubload: %s up (resident %.1f MiB); registering %d guests\n",
                            floor ? "fan-out floor" : "clubd", mib(empty_.rss), members + churners + burst);
                std::fflush(stdout);
                phaseStart_ = nowUs();
                // With the defaults, indices 0 to 1999 stay, 2000 to 2019 churn and 2020 to 2219
                // burst: 2220 registrations.
                bots_.resize(static_cast<std::size_t>(members + churners + burst));
                for (int i = members; i < members + churners + burst; ++i) bots_[static_cast<std::size_t>(i)].stable = false;
                for (int i = members + churners; i < members + churners + burst; ++i)
                    bots_[static_cast<std::size_t>(i)].burst = true;
                // 32 registrations run at once; each one that finishes starts the next, keeping 32
                // in flight until the list is used up.
                for (int i = 0; i < 32; ++i) registerNext();
            }
        });
    }

    void stopServer() {
        if (server_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(server_.processId()), SIGTERM);
            server_.waitForFinished(10000);
        }
    }

    // --- Registration through the login server ---
    void registerNext() {
        if (nextRegister_ >= static_cast<int>(bots_.size())) return;
        int index = nextRegister_++;
        Bot& bot = bots_[static_cast<std::size_t>(index)];
        char name[32];
        // Index 42 becomes "bot00042".
        std::snprintf(name, sizeof name, "bot%05d", index);
        bot.name = name;
        auto* s = new QTcpSocket(this);
        // Shared by the handlers so the collector lives as long as any of them.
        auto collector = std::make_shared<protocol::LoginReplyCollector>();
        connect(s, &QTcpSocket::connected, s, [this, s, index]() {
            // The two choices rotate with the index: index 5 sends "1k" then "10k".
            const char* go[] = {"3d", "1k", "10k", "5k"};
            std::string request = protocol::encodeGuestRequest(bots_[static_cast<std::size_t>(index)].name,
                                                          go[index % 4], go[(index + 1) % 4]);
            s->write(request.data(), static_cast<qint64>(request.size()));
        });
        connect(s, &QTcpSocket::readyRead, s, [s, collector]() {
            QByteArray b = s->readAll();
            collector->feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
        });
        // The reply is judged only once the login server closes the connection, so a reply cut
        // short shows as incomplete and stops the run.
        connect(s, &QTcpSocket::disconnected, this, [this, s, index, collector]() {
            s->deleteLater();
            Bot& bot = bots_[static_cast<std::size_t>(index)];
            if (!collector->complete() || collector->reply().refused()) return fail("a guest registration failed");
            bot.number = collector->reply().member;
            bot.id = "guest" + std::to_string(bot.number);
            bot.password = protocol::guestPassword(bot.number, collector->reply().reserved);
            // When the last registration arrives, 64 room entries start at once.
            if (++registered_ == static_cast<int>(bots_.size())) {
                std::printf("clubload: %d guests registered in %.1f s; entering the Go room\n", registered_,
                            static_cast<double>(nowUs() - phaseStart_) / 1e6);
                std::fflush(stdout);
                phaseStart_ = nowUs();
                for (int i = 0; i < 64; ++i) enterNext();
            } else {
                registerNext();
            }
        });
        // Each simulated lobby registers from an address of its own, as real
        // lobbies do: the login server rations connections and password
        // checks per address.
        s->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(index % 250 + 1)), 0);
        s->connectToHost(QHostAddress::LocalHost, ports_["login"]);
    }

    // --- Entering the room ---
    void enterNext() {
        // Only stable bots enter through this chain; churners are connected by startMeasuring()
        // and the burst by filled().
        if (nextEnter_ >= members) return;
        connectBot(nextEnter_++);
    }

    // Room members are plain non-blocking sockets on one epoll set, so that a
    // chat line reaching 2,000 members costs this tool one wake-up, not 2,000
    // socket notifications.
    void ensureEpoll() {
        // Created on first use; the notifier wakes the Qt loop whenever any bot socket in the set
        // is ready.
        if (epoll_ >= 0) return;
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        notifier_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this]() { pollBots(); });
    }

    void connectBot(int index) {
        ensureEpoll();
        Bot& bot = bots_[static_cast<std::size_t>(index)];
        // A churner reconnects with the same Bot, so its reader and flags are reset before the new
        // socket is opened.
        bot.reader.clear();
        bot.inRoom = false;
        bot.connected = false;
        bot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (bot.fd < 0) return fail("out of sockets (raise the open-file limit)");
        int one = 1;
        // Small frames go out at once instead of waiting on Nagle's algorithm, which would add to
        // the measured latency.
        setsockopt(bot.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(ports_["igo1"]);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A non-blocking connect normally returns EINPROGRESS; completion shows up as EPOLLOUT in
        // pollBots().
        if (::connect(bot.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
            return fail("connect failed");
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        // The bot's index is the epoll key, so each event leads straight back to bots_.
        ev.data.u32 = static_cast<std::uint32_t>(index);
        epoll_ctl(epoll_, EPOLL_CTL_ADD, bot.fd, &ev);
    }

    void pollBots() {
        epoll_event events[512];
        for (;;) {
            // A zero timeout drains what is ready now and returns to Qt rather than blocking the
            // event loop.
            int n = epoll_wait(epoll_, events, 512, 0);
            if (n <= 0) return;
            std::int64_t now = nowUs();
            for (int i = 0; i < n; ++i) {
                int index = static_cast<int>(events[i].data.u32);
                Bot& b = bots_[static_cast<std::size_t>(index)];
                if (b.fd < 0) continue;
                // The first writable event means the connection is made; EPOLLOUT is then removed,
                // since a level-triggered set would keep reporting it.
                if (!b.connected && (events[i].events & EPOLLOUT)) {
                    b.connected = true;
                    epoll_event ev{};
                    ev.events = EPOLLIN | EPOLLRDHUP;
                    ev.data.u32 = static_cast<std::uint32_t>(index);
                    epoll_ctl(epoll_, EPOLL_CTL_MOD, b.fd, &ev);
                    std::string bytes = "777";
                    // The entry frame carries the credentials obtained at registration and goes
                    // out in the same write as the prefix.
                    protocol::append(bytes, protocol::EnterRoom{b.id, b.password, b.number});
                    write(b, bytes);
                }
                if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readBot(index, now);
            }
            // A full batch of 512 may leave more events waiting, so epoll is asked again; a
            // shorter batch means the set is drained.
            if (n < 512) return;
        }
    }

    // What follows a close depends on the bot's group: a burst bot counts toward afterBurst(), a
    // stable bot counts as dropped, and a churner that was in the room or had asked to leave is
    // connected again.
    void closed(int index) {
        Bot& b = bots_[static_cast<std::size_t>(index)];
        epoll_ctl(epoll_, EPOLL_CTL_DEL, b.fd, nullptr);
        ::close(b.fd);
        b.fd = -1;
        bool wasIn = b.inRoom;
        b.inRoom = false;
        if (b.burst) {
            // Two seconds after the last burst bot has gone, afterBurst() reads memory again.
            if (++burstGone_ == burst) QTimer::singleShot(2000, this, [this]() { afterBurst(); });
        } else if (b.stable) {
            b.dropped = true;
            ++dropped_;
        } else if (wasIn || leaving_.count(index)) {
            leaving_.erase(index);
            // Reconnects on the next turn of the event loop, outside the epoll loop that is still
            // handling this close.
            QTimer::singleShot(0, this, [this, index]() { connectBot(index); });
        }
    }

    void readBot(int index, std::int64_t now) {
        Bot& b = bots_[static_cast<std::size_t>(index)];
        for (;;) {
            // Reads until the socket would block; a read shorter than the buffer also ends the
            // loop, saving a recv that would only return EAGAIN.
            ssize_t got = ::recv(b.fd, buffer_, sizeof buffer_, 0);
            // A closed peer or a real error closes the bot; would-block and EINTR only end the
            // reading.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                closed(index);
                return;
            }
            if (got < 0) break;
            b.reader.append(std::string_view(buffer_, static_cast<std::size_t>(got)));
            if (static_cast<std::size_t>(got) < sizeof buffer_) break;
        }
        std::uint8_t type = 0;
        while (b.reader.next(type, b.payload) == protocol::FrameReader::Status::Frame) {
            switch (type) {
            case protocol::from_server::kMemberList:
                // Only the first member list after entering counts; later lists leave inRoom as it
                // is.
                if (!b.inRoom) {
                    b.inRoom = true;
                    if (b.burst) {
                        // The whole room as it was, the entrant's own record last.
                        protocol::MemberList list;
                        std::set<std::int32_t> numbers;
                        // A burst list is whole when it decodes, names this bot as its owner, ends
                        // with this bot's record and holds more than the stable members but no
                        // more than stable plus burst; with 2000 and 200, lengths 2001 to 2200
                        // pass. Duplicate numbers also count as short.
                        bool whole = static_cast<bool>(protocol::decode(protocol::FrameView{type, b.payload}, list)) &&
                                     list.ownNumber == b.number && !list.members.empty() &&
                                     list.members.back().number == b.number &&
                                     list.members.size() > static_cast<std::size_t>(members) &&
                                     list.members.size() <= static_cast<std::size_t>(members + burst);
                        for (const protocol::MemberRecord& m : list.members) numbers.insert(m.number);
                        if (!whole || numbers.size() != list.members.size()) ++shortLists_;
                        // One second after the last burst bot has its list, burstIn() reads the
                        // peak.
                        if (++burstEntered_ == burst) QTimer::singleShot(1000, this, [this]() { burstIn(); });
                    } else if (b.stable) {
                        // Records counted from the payload size after its first 4 bytes: a payload
                        // of 4 + 2000 × kMemberRecordSize bytes gives 2000.
                        lastListMembers_ = static_cast<int>((b.payload.size() - 4) / protocol::kMemberRecordSize);
                        if (++entered_ % 250 == 0 && entered_ < members) {
                            std::printf("clubload: %d in the room after %.1f s\n", entered_,
                                        static_cast<double>(nowUs() - phaseStart_) / 1e6);
                            std::fflush(stdout);
                        }
                        // Each stable entry starts the next, so the room fills with 64 entries
                        // pending at a time.
                        if (entered_ == members) filled();
                        else enterNext();
                    } else {
                        ++churnEntries_;
                    }
                }
                break;
            case protocol::from_server::kRoomChat: {
                // "name >L<seq> <microseconds>"
                std::size_t at = b.payload.find(" >L");
                // A chat line without the marker, or without both numbers after it, is skipped.
                if (at == std::string::npos) break;
                long long seq = 0, sent = 0;
                if (std::sscanf(b.payload.c_str() + at + 3, "%lld %lld", &seq, &sent) != 2) break;
                if (b.stable && measuring_) {
                    ++b.linesSeen;
                    // now was read when this batch of events came in, so the latency includes the
                    // time the tool took to reach this socket.
                    latencies_.push_back(static_cast<std::int32_t>(now - sent));
                }
                break;
            }
            case protocol::from_server::kFromMember: ++b.whispersSeen; break;
            // Each test frame from the server is answered at once with a TestAnswer.
            case protocol::from_server::kTest: write(b, protocol::encode(protocol::TestAnswer{})); break;
            default: break;
            }
        }
    }

    // --- Memory: at rest, while the room fills, during a burst of entries ---
    void filled() {
        std::printf("clubload: %d members entered in %.1f s (member list of the last: %d records)\n", entered_,
                    static_cast<double>(nowUs() - phaseStart_) / 1e6, lastListMembers_);
        std::fflush(stdout);
        // Some quiet, so that what the entries queued has gone out.
        QTimer::singleShot(2000, this, [this]() {
            // rest_ is the denominator of every "x rest" ratio printed later.
            Resident r = residentOf(server_.processId());
            rest_ = r.rss;
            fillPeak_ = r.peak;
            std::printf("clubload: memory at rest with %d members: %.1f MiB resident (%.1f KiB per member; "
                        "%.1f KiB per member over the empty server's %.1f MiB); peak while filling %.1f MiB (%.2f x rest)\n",
                        members, mib(r.rss), static_cast<double>(r.rss) / members,
                        static_cast<double>(r.rss - empty_.rss) / members, mib(empty_.rss), mib(r.peak),
                        static_cast<double>(r.peak) / static_cast<double>(r.rss));
            std::fflush(stdout);
            // With no burst, measuring starts at once and burstPeak_ stays zero in the summary.
            if (burst == 0) return startMeasuring();
            // The peak is reset so the reading in burstIn() covers the burst alone, not the
            // filling.
            resetPeak(server_.processId());
            burstStart_ = nowUs();
            for (int i = members + churners; i < members + churners + burst; ++i) connectBot(i);
        });
    }

    void burstIn() {
        Resident r = residentOf(server_.processId());
        burstPeak_ = r.peak;
        std::printf("clubload: burst of %d entries at once: all had their member lists after %.1f s%s; peak %.1f MiB "
                    "(%.2f x rest), resident after it %.1f MiB\n",
                    burst, static_cast<double>(nowUs() - burstStart_ - 1000000) / 1e6,
                    shortLists_ ? " (SOME LISTS INCOMPLETE)" : "", mib(r.peak),
                    static_cast<double>(r.peak) / static_cast<double>(rest_), mib(r.rss));
        std::fflush(stdout);
        for (int i = members + churners; i < members + churners + burst; ++i) {
            Bot& b = bots_[static_cast<std::size_t>(i)];
            // Each burst bot asks to leave; the server closing their sockets drives closed() and,
            // after the last, afterBurst().
            write(b, protocol::encode(protocol::LeaveRoom{}));
        }
    }

    void afterBurst() {
        Resident r = residentOf(server_.processId());
        std::printf("clubload: resident after the burst left: %.1f MiB\n", mib(r.rss));
        std::fflush(stdout);
        startMeasuring();
    }

    // --- Measuring ---
    void startMeasuring() {
        // Reset again so the peak printed in report() covers the chat only.
        resetPeak(server_.processId());
        cpuStart_ = cpuSecondsOf(server_.processId());
        std::printf("clubload: measuring %d s: %d lines/s, %d whispers/s, %d status changes/s, %d members "
                    "leaving and entering\n",
                    seconds, linesPerSecond, whispersPerSecond, statusPerSecond, churners);
        std::fflush(stdout);
        for (int i = members; i < members + churners; ++i) connectBot(i);
        latencies_.clear();
        // Room for every expected delivery: with the defaults 2000 members × 50 lines × 10 s gives
        // 1,000,000 latencies, plus slack.
        latencies_.reserve(static_cast<std::size_t>(members) * linesPerSecond * seconds + 1000);
        for (Bot& b : bots_) b.linesSeen = b.whispersSeen = 0;
        measureStart_ = nowUs();
        measuring_ = true;
        auto every = [this](int perSecond, auto action) {
            if (perSecond <= 0) return;
            auto* t = new QTimer(this);
            t->setTimerType(Qt::PreciseTimer);
            // The interval is truncated to whole milliseconds: 3 per second gives 333 ms, 50 gives
            // 20 ms.
            t->setInterval(1000 / perSecond);
            connect(t, &QTimer::timeout, this, action);
            t->start();
            timers_.push_back(t);
        };
        every(linesPerSecond, [this]() { sendDueLines(); });
        every(whispersPerSecond, [this]() { sendWhisper(); });
        every(statusPerSecond, [this]() { changeStatus(); });
        // Churn is tried ten times a second whatever the churner count.
        every(10, [this]() { churn(); });
        QTimer::singleShot(seconds * 1000, this, [this]() {
            for (QTimer* t : timers_) t->stop();
            // The expected deliveries are based on the lines sent up to this point; the send
            // timers have just stopped, so none follow.
            linesInWindow_ = linesSent_;
            // Let the last lines arrive.
            QTimer::singleShot(2000, this, [this]() { report(); });
        });
    }

    // Draws indices below members until one is in the room; dropped bots have inRoom cleared by
    // closed() and are never chosen.
    Bot& randomStable() {
        for (;;) {
            Bot& b = bots_[static_cast<std::size_t>(pick_(rng_) % members)];
            if (b.inRoom) return b;
        }
    }

    // Members send a few bytes at a time; the kernel always takes them.
    void write(Bot& b, const std::string& bytes) {
        if (b.fd < 0) return;
        ssize_t n = ::send(b.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Counted and printed by report() when non-zero.
        if (n != static_cast<ssize_t>(bytes.size())) ++shortWrites_;
    }

    // Lines are due at the set rate from the start of the measurement: a tick
    // that comes late sends the lines it missed, so that every server measured
    // gets the same load however busy this tool is.
    void sendDueLines() {
        // At 50 lines per second, 2.5 s into the measurement due is 125; if linesSent_ is 120,
        // this tick sends five lines.
        std::int64_t due = (nowUs() - measureStart_) * linesPerSecond / 1000000;
        while (linesSent_ < due) sendLine();
    }

    void sendLine() {
        Bot& b = randomStable();
        char text[64];
        // The sequence number and send time follow the " >L" marker that readBot() parses, after
        // the sender's name.
        std::snprintf(text, sizeof text, " >L%lld %lld", static_cast<long long>(linesSent_),
                      static_cast<long long>(nowUs()));
        ++linesSent_;
        write(b, protocol::encode(protocol::RoomChatLine{b.name + text}));
    }

    void sendWhisper() {
        Bot& from = randomStable();
        Bot& to = randomStable();
        // When both draws land on the same bot nothing is sent and nothing is counted.
        if (&from == &to) return;
        protocol::ToMember m;
        m.target = to.number;
        m.message.subtype = protocol::member_subtype::kWhisper;
        m.message.text = "ひそひそ";
        ++whispersSent_;
        write(from, protocol::encode(m));
    }

    void changeStatus() {
        Bot& b = randomStable();
        // Flips between the two statuses each time the same bot is picked.
        b.status = b.status == protocol::kStatusWishing ? protocol::kStatusRefusing : protocol::kStatusWishing;
        write(b, protocol::encode(protocol::OwnStatus{b.status}));
    }

    void churn() {
        // max(churners, 1) keeps the modulo from dividing by zero; with no churners the draw is
        // discarded by the return below.
        int index = members + static_cast<int>(pick_(rng_) % static_cast<unsigned>(std::max(churners, 1)));
        if (churners == 0) return;
        Bot& b = bots_[static_cast<std::size_t>(index)];
        // A churner not yet in the room, or already asked to leave, is left alone; closed()
        // removes it from leaving_ and reconnects it.
        if (!b.inRoom || leaving_.count(index)) return;
        leaving_.insert(index);
        write(b, protocol::encode(protocol::LeaveRoom{}));
        ++churnLeaves_;
    }

    void report() {
        std::int64_t stable = 0, seen = 0, whispers = 0;
        for (int i = 0; i < members; ++i) {
            const Bot& b = bots_[static_cast<std::size_t>(i)];
            // Dropped bots are excluded both from the deliveries seen and from the expected count.
            if (b.dropped) continue;
            ++stable;
            seen += b.linesSeen;
            whispers += b.whispersSeen;
        }
        std::sort(latencies_.begin(), latencies_.end());
        auto at = [this](double q) {
            if (latencies_.empty()) return 0.0;
            // Quantile by position in the sorted latencies: with 1000 values, 0.99 picks index 990
            // and 1.0 is clamped to the last, the maximum.
            std::size_t i = std::min(latencies_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(latencies_.size())));
            return latencies_[i] / 1000.0;
        };
        // Every line sent in the window is expected at every stable bot still connected, the
        // sender included.
        std::int64_t expected = linesInWindow_ * stable;
        if (shortWrites_) std::printf("clubload: %lld writes were cut short\n", static_cast<long long>(shortWrites_));
        std::printf("clubload: members held: %lld of %d stable (dropped %d); churn: %lld leaves, %lld entries\n",
                    static_cast<long long>(stable), members, dropped_, static_cast<long long>(churnLeaves_),
                    static_cast<long long>(churnEntries_));
        std::printf("clubload: chat lines sent: %lld; deliveries %lld of %lld expected (%.4f%%)\n",
                    static_cast<long long>(linesSent_), static_cast<long long>(seen), static_cast<long long>(expected),
                    expected ? 100.0 * static_cast<double>(seen) / static_cast<double>(expected) : 0.0);
        std::printf("clubload: delivery latency: median %.2f ms, p99 %.2f ms, max %.2f ms\n", at(0.5), at(0.99),
                    at(1.0));
        std::printf("clubload: whispers sent %lld, received %lld\n", static_cast<long long>(whispersSent_),
                    static_cast<long long>(whispers));
        Resident r = residentOf(server_.processId());
        std::printf("clubload: resident after the chat: %.1f MiB, peak during it %.1f MiB\n", mib(r.rss), mib(r.peak));
        // CPU time used by the server since startMeasuring(), including the 2 s wait before the
        // report.
        double cpu = cpuSecondsOf(server_.processId()) - cpuStart_;
        std::printf("clubload: server CPU during the chat: %.2f s, %.2f us per delivery\n", cpu,
                    seen ? cpu * 1e6 / static_cast<double>(seen) : 0.0);
        std::printf("clubload: summary: rest %.1f MiB (%.1f KiB/member), fill peak %.1f MiB (%.2f x), burst peak "
                    "%.1f MiB (%.2f x), latency p50 %.2f ms p99 %.2f ms, server CPU %.2f us per delivery\n",
                    mib(rest_), static_cast<double>(rest_) / members, mib(fillPeak_),
                    static_cast<double>(fillPeak_) / static_cast<double>(rest_), mib(burstPeak_),
                    static_cast<double>(burstPeak_) / static_cast<double>(rest_), at(0.5), at(0.99),
                    seen ? cpu * 1e6 / static_cast<double>(seen) : 0.0);
        std::fflush(stdout);
        for (Bot& b : bots_)
            if (b.fd >= 0) ::close(b.fd);
        stopServer();
        // Exit code 3 when any delivery is missing, any stable bot dropped or any burst list was
        // incomplete; 1 comes from fail().
        QCoreApplication::exit(seen == expected && dropped_ == 0 && shortLists_ == 0 ? 0 : 3);
    }

    QTemporaryDir dir_;
    QProcess server_;
    QByteArray serverOut_;
    QMap<QString, quint16> ports_;
    bool started_ = false;
    std::vector<Bot> bots_;
    int nextRegister_ = 0, registered_ = 0, nextEnter_ = 0, entered_ = 0, dropped_ = 0, lastListMembers_ = 0;
    std::int64_t phaseStart_ = 0, measureStart_ = 0;
    std::int64_t linesSent_ = 0, whispersSent_ = 0, churnLeaves_ = 0, churnEntries_ = 0;
    std::vector<std::int32_t> latencies_;
    Resident empty_;
    long rest_ = 0, fillPeak_ = 0, burstPeak_ = 0;
    int burstEntered_ = 0, burstGone_ = 0, shortLists_ = 0;
    std::int64_t burstStart_ = 0;
    double cpuStart_ = 0;
    int epoll_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // One 256 KiB read buffer for all bots; readBot() hands each recv's bytes to the bot's own
    // reader before the next recv.
    char buffer_[256 * 1024];
    bool measuring_ = false;
    std::int64_t linesInWindow_ = 0, shortWrites_ = 0;
    std::vector<QTimer*> timers_;
    std::set<int> leaving_;
    // A fixed seed, so the sequence of draws repeats from run to run.
    std::mt19937 rng_{12345};
    std::uniform_int_distribution<unsigned> pick_{0, 1u << 30};
};

}  // namespace

int main(int argc, char** argv) {
    // The floor server is this program started again with --serve-floor.
    if (argc == 3 && std::string(argv[1]) == "--serve-floor") return club::runFanOutFloor(argv[2]);
    QCoreApplication app(argc, argv);
    raiseFileLimit();
    QCommandLineParser parser;
    parser.setApplicationDescription("Load generator for clubd: one room full of simulated lobbies.");
    parser.addHelpOption();
    parser.addOptions({
        {"members", "Members that stay in the room (default 2000).", "n", "2000"},
        {"churn", "Extra members that keep leaving and entering (default 20).", "n", "20"},
        {"lines", "Chat lines per second (default 50).", "n", "50"},
        {"whispers", "Whispers per second (default 5).", "n", "5"},
        {"status", "Status changes per second (default 2).", "n", "2"},
        {"seconds", "Length of the measurement (default 10).", "n", "10"},
        {"burst", "Members that enter at once when the room is full, then leave (default 200).", "n", "200"},
        {"floor", "Run the load against a bare epoll fan-out server instead of clubd."},
        {"clubd", "The clubd program (default: beside clubload).", "path"},
    });
    parser.process(app);
    Load load;
    // Counts are clamped: members, lines and seconds to at least 1, the others to at least 0; a
    // value that does not parse gives 0 and is clamped the same way.
    load.members = std::max(1, parser.value("members").toInt());
    load.churners = std::max(0, parser.value("churn").toInt());
    load.linesPerSecond = std::max(1, parser.value("lines").toInt());
    load.whispersPerSecond = std::max(0, parser.value("whispers").toInt());
    load.statusPerSecond = std::max(0, parser.value("status").toInt());
    load.seconds = std::max(1, parser.value("seconds").toInt());
    load.burst = std::max(0, parser.value("burst").toInt());
    load.floor = parser.isSet("floor");
    // Without --clubd, the server program is looked for beside this one.
    load.clubd = parser.isSet("clubd") ? parser.value("clubd")
                                       : QDir(QCoreApplication::applicationDirPath()).filePath("clubd");
    return load.run();
}
