// A room chat line from one member until every member of the room has it: the
// club server and plain client sockets in one process, on loopback.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"
#include "server/clubserver.h"

namespace {

// A single core application is built on first use. The Room constructor calls this before starting
// the server, and pump relies on it for processEvents.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "server_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// One plain client socket and the frames it has received. `chats` counts room-chat frames since
// the last reset. `listed` turns true once a member list arrives.
struct Member {
    int fd = -1;
    protocol::FrameReader reader;
    std::string payload;
    int chats = 0;
    bool listed = false;
};

class Room {
public:
    // Port 0 lets the system choose free ports. One key-derivation round and huge bursts keep
    // setup cheap and stop rate limits from throttling the measured traffic.
    explicit Room(int members) {
        app();
        club::ClubConfig config;
        config.login = {QHostAddress::LocalHost, 0};
        config.go = {QHostAddress::LocalHost, 0};
        config.shogi = {QHostAddress::LocalHost, 0};
        config.dataDir = std::filesystem::path(dir_.path().toStdString()) / "data";
        config.options.kdfIterations = 1;
        config.options.limits.chatBurst = 1e9;
        config.options.limits.frameBurst = 1e9;
        std::string error;
        // On failure no members are made, so ready() reports false.
        if (!server_.start(config, &error)) return;
        members_.resize(static_cast<std::size_t>(members));
        for (int i = 0; i < members; ++i) {
            club::NewMember m;
            char id[16];
            std::snprintf(id, sizeof id, "m%d", i);
            m.loginId = id;
            m.name = m.loginId;
            m.password = club::hashPassword("pw", club::makeSalt(), 1);
            std::int32_t number = 0;
            // addMember fills in `number`, which the EnterRoom frame then carries.
            server_.store()->addMember(m, number);
            Member& c = members_[static_cast<std::size_t>(i)];
            c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            int one = 1;
            setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(server_.roomPort(club::Game::Go));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            std::string bytes = "777";
            protocol::append(bytes, protocol::EnterRoom{m.loginId, "pw", number});
            ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            while (!c.listed) pump();
        }
        // The chat frame is encoded once and resent on every iteration.
        line_ = protocol::encode(protocol::RoomChatLine{"m0 >benchmark line"});
    }
    ~Room() {
        for (Member& c : members_) ::close(c.fd);
    }

    bool ready() const { return !members_.empty(); }

    // One line from the first member until everybody has it.
    void relayOneLine() {
        // A member counts as done once it has at least one chat, the sender included. With 10
        // members, the loop ends when all 10 have one.
        for (Member& c : members_) c.chats = 0;
        ::send(members_[0].fd, line_.data(), line_.size(), MSG_NOSIGNAL);
        std::size_t done = 0;
        while (done < members_.size()) {
            pump();
            done = 0;
            for (const Member& c : members_) done += c.chats > 0 ? 1 : 0;
        }
    }

private:
    void pump() {
        // Events are processed first so the server can accept, read and write. Each socket is then
        // drained without blocking. Incomplete frames stay in the reader until later bytes
        // complete them.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        char buffer[65536];
        for (Member& c : members_) {
            if (c.fd < 0) continue;
            for (;;) {
                ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                // A result of 0 or below covers both a socket with nothing waiting and a closed
                // one.
                if (n <= 0) break;
                c.reader.append(std::string_view(buffer, static_cast<std::size_t>(n)));
            }
            std::uint8_t type = 0;
            while (c.reader.next(type, c.payload) == protocol::FrameReader::Status::Frame) {
                if (type == protocol::from_server::kMemberList) c.listed = true;
                if (type == protocol::from_server::kRoomChat) ++c.chats;
            }
        }
    }

    QTemporaryDir dir_;
    club::ClubServer server_;
    std::vector<Member> members_;
    std::string line_;
};

void BM_RoomChatToEveryMember(benchmark::State& state) {
    // The argument is the number of members, from 10 to 2000.
    Room room(static_cast<int>(state.range(0)));
    if (!room.ready()) {
        state.SkipWithError("the server did not start");
        return;
    }
    for (auto _ : state) room.relayOneLine();
    // Items count deliveries, one per member per line, so items per second reads as deliveries per
    // second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoomChatToEveryMember)->Arg(10)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
