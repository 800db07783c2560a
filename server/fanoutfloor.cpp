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
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"
#include "shared/protocol/memberrecord.h"

namespace club {

namespace {

volatile std::sig_atomic_t stopping = 0;

struct Conn {
    int fd = -1;
    bool login = false;  // a login-port connection: one request, one reply
    bool opened = false; // "777" seen
    std::string opener;
    protocol::FrameReader reader;
    std::string payload;
    std::string pending;  // what the socket did not take
    std::size_t pendingAt = 0;  // bytes of it already written
    std::int32_t number = 0;
    std::string record;   // encoded, 652 bytes
    std::size_t index = 0;
    bool inRoom = false;
};

class Floor {
public:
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
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
            std::printf("clubd: %s listening on %s:%u\n", key, address.substr(0, colon).c_str(), ntohs(bound.sin_port));
            std::fflush(stdout);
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
                if (c->fd < 0) continue;
                if (listeners_.count(c->fd)) {
                    acceptAll(*c);
                    continue;
                }
                if (events[i].events & EPOLLOUT) drain(*c);
                if (c->fd >= 0 && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))) readFrom(*c);
            }
            for (Conn* c : dead_) delete c;
            dead_.clear();
        }
        return 0;
    }

private:
    int listenOn(const std::string& host, std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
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
            int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto* c = new Conn;
            c->fd = fd;
            c->login = login;
            add(fd, c);
        }
    }

    void close(Conn& c) {
        if (c.fd < 0) return;
        if (c.inRoom) {
            Conn* last = members_.back();
            members_[c.index] = last;
            last->index = c.index;
            members_.pop_back();
            byNumber_.erase(c.number);
            c.inRoom = false;
            broadcast(protocol::encode(protocol::MemberLeft{c.number}), nullptr);
        }
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
        dead_.push_back(&c);
    }

    // Straight to the socket; only what it does not take is kept.
    void send(Conn& c, const char* bytes, std::size_t size) {
        if (c.fd < 0) return;
        if (c.pending.empty()) {
            ssize_t n = ::send(c.fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A broken connection is closed when reading finds it, never in the middle of a broadcast.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (sent == size) return;
            bytes += sent;
            size -= sent;
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
            ev.data.ptr = &c;
            epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
        }
        if (c.pendingAt > 0 && c.pendingAt * 2 > c.pending.size()) {
            c.pending.erase(0, c.pendingAt);
            c.pendingAt = 0;
        }
        c.pending.append(bytes, size);
    }

    void drain(Conn& c) {
        while (c.pendingAt < c.pending.size()) {
            ssize_t n = ::send(c.fd, c.pending.data() + c.pendingAt, c.pending.size() - c.pendingAt,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                return close(c);  // not inside a broadcast: called from the event loop only
            }
            c.pendingAt += static_cast<std::size_t>(n);
        }
        std::string().swap(c.pending);
        c.pendingAt = 0;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = &c;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
        if (c.login) close(c);
    }

    void broadcast(const std::string& frame, const Conn* except) {
        for (Conn* m : members_)
            if (m != except) send(*m, frame.data(), frame.size());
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
                reply.member = ++lastNumber_;
                std::string out = protocol::encodeLoginReply(reply);
                send(c, out.data(), out.size());
                if (c.pending.empty()) return close(c);
                return;
            }
            if (!c.opened) {
                std::size_t take = std::min<std::size_t>(3 - c.opener.size(), bytes.size());
                c.opener.append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                if (c.opener.size() < 3) continue;
                c.opened = true;
            }
            c.reader.append(bytes);
            std::uint8_t type = 0;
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
            appendFrameHeader(list, from_server::kMemberList,
                              static_cast<std::int32_t>(members_.size() * kMemberRecordSize + 4));
            for (Conn* m : members_)
                if (m != &c) list += m->record;
            list += c.record;
            ByteWriter(list).i32(c.number);
            send(c, list.data(), list.size());
            broadcast(encode(MemberEntered{r}), &c);
            return;
        }
        case to_server::kRoomChat: {
            RoomChatLine chat;
            if (!decode(FrameView{type, c.payload}, chat)) return close(c);
            return broadcast(encode(RoomChat{c.number, 0, std::move(chat.line)}), nullptr);
        }
        case to_server::kToMember: {
            ToMember m;
            if (!decode(FrameView{type, c.payload}, m)) return close(c);
            auto it = byNumber_.find(m.target);
            if (it == byNumber_.end()) return;
            std::string out = encode(FromMember{c.number, 0, std::move(m.message)});
            return send(*it->second, out.data(), out.size());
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
    std::unordered_map<int, bool> listeners_;
    std::vector<Conn*> members_;
    std::unordered_map<std::int32_t, Conn*> byNumber_;
    std::vector<Conn*> dead_;
    std::int32_t lastNumber_ = 0;
};

}  // namespace

int runFanOutFloor(const char* iniFile) {
    Floor floor;
    return floor.run(iniFile);
}

}  // namespace club
