#pragma once
// An in-process club server on loopback ephemeral ports, and raw clients that
// speak frames through the lobby's codec.
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"
#include "server/clubserver.h"

namespace club::test {

inline constexpr int kWaitMs = 10000;

struct ReceivedFrame {
    std::uint8_t type = 0;
    std::string payload;
};

// The payloads of the frames of `type` among `frames`.
std::vector<std::string> payloadsOf(const std::vector<ReceivedFrame>& frames, std::uint8_t type);

// A room connection on a plain socket with a small receive buffer, read only
// when the test says so: the server's output for it backs up.
class PlainMember {
public:
    PlainMember() = default;
    PlainMember(const PlainMember&) = delete;
    PlainMember& operator=(const PlainMember&) = delete;
    ~PlainMember();
    bool enter(quint16 port, const std::string& id, const std::string& password, std::int32_t number);
    // Reads what has arrived; false once the server closed the connection.
    bool read();
    // Reads until `done` holds or the connection closed.
    bool readUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);
    std::vector<ReceivedFrame> frames;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    protocol::FrameReader reader_{2 << 20};
};

// A raw room or login connection.
class RawClient {
public:
    RawClient();
    // Connects from `from` (any loopback address, 127.0.0.1 unless given).
    bool connectTo(quint16 port, const QHostAddress& from = QHostAddress());
    void sendBytes(std::string_view bytes);
    // "777" and the room login.
    void enter(std::string_view id, std::string_view password, std::int32_t number);

    // Waits for the next frame of `type` (earlier frames of other types are
    // kept); nothing when none comes in time or the connection closed.
    std::optional<ReceivedFrame> waitFor(std::uint8_t type, int ms = kWaitMs);
    // Takes a frame of `type` that has already arrived.
    std::optional<ReceivedFrame> take(std::uint8_t type);
    // Whether a frame of `type` is among those received so far.
    bool has(std::uint8_t type) const;
    // Waits until the server closed the connection.
    bool waitClosed(int ms = kWaitMs);
    bool closed() const { return closed_; }
    void clearReceived() { frames_.clear(); }
    QTcpSocket& socket() { return *socket_; }
    bool broken() const { return reader_.broken(); }

    template <class Frame>
    std::optional<Frame> waitDecoded(std::uint8_t type, int ms = kWaitMs) {
        auto f = waitFor(type, ms);
        if (!f) return std::nullopt;
        Frame out;
        if (!protocol::decode(protocol::FrameView{f->type, f->payload}, out)) return std::nullopt;
        return out;
    }

private:
    void pump();
    std::unique_ptr<QTcpSocket> socket_;
    protocol::FrameReader reader_;
    std::deque<ReceivedFrame> frames_;
    bool closed_ = false;
};

// One request to the login server; the decoded reply, or nothing when the
// server closed without a whole reply.
std::optional<protocol::LoginReply> loginRequest(quint16 port, std::string_view requestBytes,
                                                const QHostAddress& from = QHostAddress());

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (again) on the same data folder.
    void startServer();
    void stopServer();
    virtual ServerOptions testOptions() const;

    // Adds a member directly to the store; returns its number.
    std::int32_t addMember(const std::string& id, const std::string& password, const std::string& name,
                           const std::string& goRank = "3d", bool admin = false);
    // A member in the Go room, with its member list read.
    std::unique_ptr<RawClient> enterRoom(const std::string& id, const std::string& password, std::int32_t number,
                                         Game game = Game::Go, protocol::MemberList* list = nullptr);

    quint16 loginPort() const { return server_->loginPort(); }
    quint16 roomPort(Game g = Game::Go) const { return server_->roomPort(g); }
    RoomServer& room(Game g = Game::Go) { return *server_->room(g); }

    QTemporaryDir dir_;
    ServerOptions options_;
    std::unique_ptr<ClubServer> server_;
};

// A frame around a payload of raw bytes.
std::string frame(std::uint8_t type, std::string_view payload);

}  // namespace club::test
