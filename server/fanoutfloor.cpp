/*
 * A single-threaded epoll loop that listens on the "login", "igo1" and "darido1" addresses of an
 * ini file and relays room traffic between connections. Login-port connections get one reply
 * carrying the next guest number and are closed once it is written. Room connections send a
 * three-byte opener, then frames that `handle` turns into member-list, chat, whisper, status and
 * leave frames. Frames made during one pass of the loop are stored once in `turnFrames_`, each
 * connection collects their indices, and at the end of the pass every dirty connection gets them
 * in one gathering write. Only bytes a socket refuses are copied into its `pending` buffer, which
 * EPOLLOUT drains later.
 */
#include "server/fanoutfloor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"
#include "shared/protocol/memberrecord.h"

namespace club {

namespace {

// Set by the SIGTERM and SIGINT handlers; a signal makes epoll_wait return -1, and the 200 ms
// timeout bounds how long the loop takes to notice the flag otherwise.
volatile std::sig_atomic_t stopping = 0;

struct Conn {
    int fd = -1;
    bool login = false;  // a login-port connection: one request, one reply
    bool opened = false; // "777" seen
    // Collects the first three bytes across reads; `opened` turns true once three are held, and
    // later bytes go to `reader`.
    std::string opener;
    protocol::FrameReader reader;
    std::string payload;
    std::string pending;  // what waits for the socket
    std::size_t pendingAt = 0;  // bytes of it already written
    std::vector<std::uint32_t> turn;  // frames of this turn for it (indices into the turn's frames)
    bool dirty = false;    // has frames of this turn
    bool waiting = false;  // the socket took less than offered: EPOLLOUT says when it takes more
    std::int32_t number = 0;
    // Appended as it stands into every member list sent to later arrivals.
    std::string record;   // encoded, 652 bytes
    // Position in `members_`; `close` keeps it in step when it moves the last member into a freed
    // slot.
    std::size_t index = 0;
    bool inRoom = false;
};

class Floor {
public:
    // Reads key=value lines with no section handling; for a repeated key the last line wins. A
    // missing key becomes an empty string and fails the ':' check, and std::stoi throws on a
    // non-numeric port.
    int run(const char* iniFile) {
        std::ifstream in(iniFile);
        std::string line;
        std::unordered_map<std::string, std::string> keys;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto eq = line.find('=');
            if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        for (const char* key : {"login", "igo1", "darido1"}) {
            std::string address = keys[key];
            auto colon = address.rfind(':');
            if (colon == std::string::npos) return std::fprintf(stderr, "floor: no address for %s\n", key), 1;
            int fd = listenOn(address.substr(0, colon), static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
            if (fd < 0) return 1;
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            // With port 0 the kernel picks the port, so the printed port is read back from the
            // bound socket.
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
            std::printf("clubd: %s listening on %s:%u\n", key, address.substr(0, colon).c_str(), ntohs(bound.sin_port));
            std::fflush(stdout);
            // Maps the listener fd to whether it is the login port; `acceptAll` copies this flag
            // into each accepted connection.
            listeners_[fd] = std::string(key) == "login";
            add(fd, nullptr);
        }
        std::signal(SIGTERM, [](int) { stopping = 1; });
        std::signal(SIGINT, [](int) { stopping = 1; });
        std::signal(SIGPIPE, SIG_IGN);
        epoll_event events[512];
        while (!stopping) {
            int n = epoll_wait(epoll_, events, 512, 200);
            for (int i = 0; i < n; ++i) {
                auto* c = static_cast<Conn*>(events[i].data.ptr);
                if (!c) continue;
                // A connection closed earlier in this batch stays allocated until `dead_` is
                // freed, so its later events are skipped by the fd check.
                if (c->fd < 0) continue;
                if (listeners_.count(c->fd)) {
                    acceptAll(*c);
                    continue;
                }
                // Pending bytes are drained before reading, so replies produced by this read queue
                // behind them.
                if (events[i].events & EPOLLOUT) flushOut(*c);
                // HUP and ERR also go to `readFrom`, where recv reports the end or the error and
                // the connection is closed.
                if (c->fd >= 0 && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))) readFrom(*c);
            }
            // Each member gets what this turn brought in one write.
            for (std::size_t i = 0; i < dirty_.size(); ++i) {
                Conn* c = dirty_[i];
                c->dirty = false;
                flushTurn(*c);
            }
            dirty_.clear();
            // Cleared only after every flush, because each connection's `turn` holds indices into
            // it; anything unsent was already copied to `pending`.
            turnFrames_.clear();
            // Freed here, after the batch and the flushes, so no pointer in `events` or `dirty_`
            // is left dangling during the pass.
            for (Conn* c : dead_) delete c;
            dead_.clear();
        }
        return 0;
    }

private:
    int listenOn(const std::string& host, std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        // SO_REUSEADDR lets a restarted server bind the port again while old connections linger in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1024) != 0) {
            std::perror("floor: listen");
            return -1;
        }
        return fd;
    }

    // Listeners pass null and get a fresh Conn, so every epoll entry carries a Conn pointer.
    // Registration is level-triggered.
    void add(int fd, Conn* c) {
        if (!c) {
            c = new Conn;
            c->fd = fd;
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = c;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }

    void acceptAll(Conn& listener) {
        bool login = listeners_[listener.fd];
        for (;;) {
            // The listener is non-blocking, so the loop accepts until the backlog is empty and
            // accept4 fails.
            int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            int one = 1;
            // TCP_NODELAY keeps small frames from being held back by Nagle's algorithm.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto* c = new Conn;
            c->fd = fd;
            c->login = login;
            add(fd, c);
        }
    }

    // Swap-remove keeps `members_` dense: with [A,B,C], closing A moves C to slot 0 with index 0,
    // leaving [C,B]. When c is last, it is written over itself and popped.
    void close(Conn& c) {
        if (c.fd < 0) return;
        if (c.inRoom) {
            Conn* last = members_.back();
            members_[c.index] = last;
            last->index = c.index;
            members_.pop_back();
            byNumber_.erase(c.number);
            c.inRoom = false;
            // Broadcast after removal so the leaving member's own frame list does not get
            // MemberLeft.
            broadcast(protocol::encode(protocol::MemberLeft{c.number}), nullptr);
        }
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
        dead_.push_back(&c);
    }

    // A frame for the members of this turn; written at the end of the turn.
    std::uint32_t keep(std::string frame) {
        turnFrames_.push_back(std::move(frame));
        return static_cast<std::uint32_t>(turnFrames_.size() - 1);
    }
    void queue(Conn& c, std::uint32_t frame) {
        if (c.fd < 0) return;
        c.turn.push_back(frame);
        if (!c.dirty) {
            c.dirty = true;
            // `dirty` puts each connection into `dirty_` at most once per turn.
            dirty_.push_back(&c);
        }
    }
    void send(Conn& c, std::string frame) { queue(c, keep(std::move(frame))); }

    // Bytes the socket did not take wait as a copy.
    void keepPending(Conn& c, const char* bytes, std::size_t size) {
        // Compacts once more than half the buffer has been sent: with 100 bytes and pendingAt 60,
        // the 60 sent bytes are erased before appending. This bounds growth without erasing on
        // every write.
        if (c.pendingAt > 0 && c.pendingAt * 2 > c.pending.size()) {
            c.pending.erase(0, c.pendingAt);
            c.pendingAt = 0;
        }
        c.pending.append(bytes, size);
    }

    // Big frames (member lists) go at once when nothing waits before them.
    void sendNow(Conn& c, const std::string& frame) {
        // Queued frames or pending bytes must go first, so the frame joins the turn instead of
        // jumping ahead of them.
        if (!c.turn.empty() || c.waiting) return send(c, frame);
        ssize_t n = ::send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        // On a hard error nothing is kept; the next read meets the same error and closes the
        // connection.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (sent == frame.size()) return;
        keepPending(c, frame.data() + sent, frame.size() - sent);
        watch(c, true);
    }

    void flushTurn(Conn& c) {
        if (c.fd < 0 || c.turn.empty()) return;
        if (c.waiting) {
            // While the socket is backed up, the whole turn is appended behind `pending` to keep
            // byte order.
            for (std::uint32_t f : c.turn) keepPending(c, turnFrames_[f].data(), turnFrames_[f].size());
            c.turn.clear();
            return;
        }
        std::size_t next = 0;
        while (next < c.turn.size()) {
            // Frames go out in batches of up to 64 iovecs per sendmsg call.
            iovec pieces[64];
            std::size_t count = 0, offered = 0;
            for (std::size_t i = next; i < c.turn.size() && count < 64; ++i, ++count) {
                const std::string& f = turnFrames_[c.turn[i]];
                pieces[count].iov_base = const_cast<char*>(f.data());
                pieces[count].iov_len = f.size();
                offered += f.size();
            }
            msghdr message{};
            message.msg_iov = pieces;
            message.msg_iovlen = count;
            ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // reading finds the break
            std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (sent == offered) {
                next += count;
                continue;
            }
            // The rest waits as a copy until the socket takes more.
            for (std::size_t i = 0; i < count; ++i) {
                // Skips what was sent, piece by piece: with pieces of 10, 20 and 30 bytes and 25
                // sent, 0, 5 and 30 bytes are kept.
                std::size_t skip = std::min(sent, pieces[i].iov_len);
                sent -= skip;
                keepPending(c, static_cast<const char*>(pieces[i].iov_base) + skip, pieces[i].iov_len - skip);
            }
            // Frames beyond the current batch were never offered and are copied whole.
            for (std::size_t i = next + count; i < c.turn.size(); ++i)
                keepPending(c, turnFrames_[c.turn[i]].data(), turnFrames_[c.turn[i]].size());
            c.turn.clear();
            return watch(c, true);
        }
        c.turn.clear();
        // A login reply written in full ends that connection here; a partial one is ended by
        // `flushOut`.
        if (c.login) close(c);
    }

    void watch(Conn& c, bool out) {
        // `waiting` mirrors whether EPOLLOUT is in the mask, which avoids redundant epoll_ctl
        // calls. MOD replaces the whole event mask.
        if (c.waiting == out) return;
        c.waiting = out;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | (out ? EPOLLOUT : 0u);
        ev.data.ptr = &c;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
    }

    void flushOut(Conn& c) {
        while (c.pendingAt < c.pending.size()) {
            ssize_t n = ::send(c.fd, c.pending.data() + c.pendingAt, c.pending.size() - c.pendingAt,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return watch(c, true);
            if (n < 0) {
                // Broken: reading finds it and closes the connection.
                c.pending.clear();
                c.pendingAt = 0;
                return watch(c, false);
            }
            c.pendingAt += static_cast<std::size_t>(n);
        }
        // A buffer that grew past 64 KiB is released, so one burst does not keep the memory.
        if (c.pending.capacity() > 65536) std::string().swap(c.pending);
        else c.pending.clear();
        c.pendingAt = 0;
        watch(c, false);
        if (c.login) close(c);
    }

    void broadcast(std::string frame, const Conn* except) {
        // Encoded once; `except` lets the sender be skipped, while null reaches every member.
        std::uint32_t index = keep(std::move(frame));
        for (Conn* m : members_)
            if (m != except) queue(*m, index);
    }

    void readFrom(Conn& c) {
        char buffer[16384];
        for (;;) {
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return close(c);
            if (n < 0) return;
            std::string_view bytes(buffer, static_cast<std::size_t>(n));
            if (c.login) {
                // Any request registers a guest: the next number, no secret.
                protocol::LoginReply reply;
                // Numbers start at 1 and rise with every request on any login connection.
                reply.member = ++lastNumber_;
                std::string out = protocol::encodeLoginReply(reply);
                return send(c, std::move(out));
            }
            if (!c.opened) {
                // If one opener byte is held and 5 bytes arrive, 2 complete the opener and the
                // other 3 go to the frame reader.
                std::size_t take = std::min<std::size_t>(3 - c.opener.size(), bytes.size());
                c.opener.append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                if (c.opener.size() < 3) continue;
                c.opened = true;
            }
            c.reader.append(bytes);
            std::uint8_t type = 0;
            // Stops as soon as `handle` closes the connection, so nothing more is parsed from its
            // reader.
            while (c.fd >= 0 && c.reader.next(type, c.payload) == protocol::FrameReader::Status::Frame)
                handle(c, type);
            if (c.fd < 0) return;
        }
    }

    void handle(Conn& c, std::uint8_t type) {
        using namespace protocol;
        switch (type) {
        case to_server::kEnterRoom: {
            EnterRoom login;
            // A second EnterRoom on the same connection, or an undecodable one, closes it.
            if (!decode(FrameView{type, c.payload}, login) || c.inRoom) return close(c);
            c.number = login.member;
            MemberRecord r;
            r.number = login.member;
            r.name = login.id;
            r.status = kStatusWishing;
            c.record = encodeMemberRecord(r);
            c.index = members_.size();
            members_.push_back(&c);
            byNumber_[c.number] = &c;
            c.inRoom = true;
            std::string list;
            // The length covers every member record plus a 4-byte number: with 3 members, 3 *
            // kMemberRecordSize + 4. Other members come first, the newcomer's record last, then
            // its number.
            appendFrameHeader(list, from_server::kMemberList,
                              static_cast<std::int32_t>(members_.size() * kMemberRecordSize + 4));
            for (Conn* m : members_)
                if (m != &c) list += m->record;
            list += c.record;
            ByteWriter(list).i32(c.number);
            sendNow(c, list);
            // The newcomer is excluded because its own record already arrived in the list.
            broadcast(encode(MemberEntered{r}), &c);
            return;
        }
        case to_server::kRoomChat: {
            RoomChatLine chat;
            if (!decode(FrameView{type, c.payload}, chat)) return close(c);
            // The sender is included, so its own line comes back to it.
            return broadcast(encode(RoomChat{c.number, 0, std::move(chat.line)}), nullptr);
        }
        case to_server::kToMember: {
            ToMember m;
            if (!decode(FrameView{type, c.payload}, m)) return close(c);
            auto it = byNumber_.find(m.target);
            // A whisper to an unknown number is dropped without a reply.
            if (it == byNumber_.end()) return;
            return send(*it->second, encode(FromMember{c.number, 0, std::move(m.message)}));
        }
        case to_server::kOwnStatus: {
            OwnStatus s;
            if (!decode(FrameView{type, c.payload}, s)) return close(c);
            return broadcast(encode(StatusChanged{c.number, s.status}), nullptr);
        }
        case to_server::kLeaveRoom: return close(c);
        default: return;
        }
    }

    int epoll_ = -1;
    // Keyed by listener fd; `run` uses membership to tell listeners from clients.
    std::unordered_map<int, bool> listeners_;
    std::vector<Conn*> members_;
    // Number to connection, used to route whispers; `close` erases the entry.
    std::unordered_map<std::int32_t, Conn*> byNumber_;
    std::vector<Conn*> dead_;
    // Connections with frames in the current turn, emptied at the end of each pass.
    std::vector<Conn*> dirty_;
    std::vector<std::string> turnFrames_;
    std::int32_t lastNumber_ = 0;
};

}  // namespace

// Returns 1 when an address cannot be set up and 0 after a stop signal.
int runFanOutFloor(const char* iniFile) {
    Floor floor;
    return floor.run(iniFile);
}

}  // namespace club
