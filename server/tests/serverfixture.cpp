/*
 * Test harness: ServerTest starts a ClubServer with its login and both room servers on loopback
 * port 0 over a temporary data folder, adds members straight to its store and opens room
 * connections. RawClient wraps a QTcpSocket whose readyRead and disconnected handlers pump bytes
 * through a FrameReader into a queue of received frames; tests wait for or take frames by type
 * while QTest::qWaitFor runs the event loop. PlainMember does the same over a POSIX socket with a
 * small receive buffer, read only when a test asks. loginRequest makes one login exchange and
 * decodes the reply after the server closes.
 */
#include "server/tests/serverfixture.h"

#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace club::test {

RawClient::RawClient() : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this]() { pump(); });
    // Pumps before setting closed_ so frames that arrived just before the close are still queued
    // for waitFor.
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this]() {
        pump();
        closed_ = true;
    });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        // An error counts as a close only once the socket is no longer connected.
        if (socket_->state() != QAbstractSocket::ConnectedState) closed_ = true;
    });
}

bool RawClient::connectTo(quint16 port, const QHostAddress& from) {
    // Binding first lets a test pick the source loopback address; port 0 leaves the source port to
    // the system.
    if (!from.isNull() && !socket_->bind(from, 0)) return false;
    socket_->connectToHost(QHostAddress::LocalHost, port);
    return socket_->waitForConnected(kWaitMs);
}

void RawClient::sendBytes(std::string_view bytes) {
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Flushing writes the bytes now instead of waiting for the event loop.
    socket_->flush();
}

void RawClient::enter(std::string_view id, std::string_view password, std::int32_t number) {
    // The room login is "777" followed by the EnterRoom frame, sent in one write.
    std::string bytes = "777";
    protocol::append(bytes, protocol::EnterRoom{std::string(id), std::string(password), number});
    sendBytes(bytes);
}

void RawClient::pump() {
    if (!socket_->isOpen()) return;
    QByteArray chunk = socket_->readAll();
    reader_.append(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
    // Reused for each frame; push_back stores a copy.
    ReceivedFrame f;
    while (reader_.next(f.type, f.payload) == protocol::FrameReader::Status::Frame) frames_.push_back(f);
}

std::optional<ReceivedFrame> RawClient::take(std::uint8_t type) {
    // Removes the earliest frame of that type and keeps the others in arrival order.
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        if (it->type == type) {
            ReceivedFrame f = std::move(*it);
            frames_.erase(it);
            return f;
        }
    }
    return std::nullopt;
}

bool RawClient::has(std::uint8_t type) const {
    for (const auto& f : frames_)
        if (f.type == type) return true;
    return false;
}

std::optional<ReceivedFrame> RawClient::waitFor(std::uint8_t type, int ms) {
    (void)QTest::qWaitFor([&]() { return has(type) || closed_; }, ms);
    // Takes even after a close, so a frame that arrived before the server closed is still
    // returned.
    return take(type);
}

bool RawClient::waitClosed(int ms) {
    return QTest::qWaitFor([&]() { return closed_; }, ms);
}

std::optional<protocol::LoginReply> loginRequest(quint16 port, std::string_view requestBytes, const QHostAddress& from) {
    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from, 0)) return std::nullopt;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kWaitMs)) return std::nullopt;
    socket.write(requestBytes.data(), static_cast<qint64>(requestBytes.size()));
    protocol::LoginReplyCollector collector;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&]() { closed = true; });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&]() {
        QByteArray b = socket.readAll();
        collector.feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    });
    (void)QTest::qWaitFor([&]() { return closed; }, kWaitMs);
    if (!collector.complete()) return std::nullopt;
    return collector.reply();
}

std::string frame(std::uint8_t type, std::string_view payload) { return protocol::encodeFrame(type, payload); }

ServerOptions ServerTest::testOptions() const {
    ServerOptions o;
    // A low iteration count keeps password hashing in addMember and logins quick.
    o.kdfIterations = 1000;
    o.timing.profileTick = Millis(50);
    o.timing.loginSettle = Millis(50);  // the test clients send their requests in one piece
    o.minimumVersion = protocol::makeVersion(1, 0);
    return o;
}

void ServerTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    options_ = testOptions();
    startServer();
}

void ServerTest::TearDown() { stopServer(); }

void ServerTest::startServer() {
    ClubConfig config;
    // Port 0 lets the system choose free ports, read back through loginPort and roomPort.
    config.login = {QHostAddress::LocalHost, 0};
    config.go = {QHostAddress::LocalHost, 0};
    config.shogi = {QHostAddress::LocalHost, 0};
    // dir_ lives for the whole test, so stopServer then startServer reopens the same data.
    config.dataDir = std::filesystem::path(dir_.path().toStdString()) / "data";
    config.options = options_;
    server_ = std::make_unique<ClubServer>();
    std::string error;
    ASSERT_TRUE(server_->start(config, &error)) << error;
}

void ServerTest::stopServer() {
    // Destroying the server shuts it down; the deferred deletes then run so its sockets go before
    // the next start.
    server_.reset();
    // Let sockets scheduled for deletion go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::int32_t ServerTest::addMember(const std::string& id, const std::string& password, const std::string& name,
                                   const std::string& goRank, bool admin) {
    NewMember m;
    m.loginId = id;
    m.name = name;
    m.admin = admin;
    m.go = {goRank, 200, 3, 2};
    m.shogi = {"1k", 150, 0, 0};
    // Hashed with a fresh salt and the current iteration count.
    m.password = hashPassword(password, makeSalt(), options_.kdfIterations);
    std::int32_t number = 0;
    // number stays 0 unless the store sets it.
    EXPECT_EQ(server_->store()->addMember(m, number), StoreStatus::Ok);
    return number;
}

std::unique_ptr<RawClient> ServerTest::enterRoom(const std::string& id, const std::string& password,
                                                 std::int32_t number, Game game, protocol::MemberList* list) {
    auto client = std::make_unique<RawClient>();
    // EXPECT rather than ASSERT because this helper returns a value; the client is returned even
    // when entry failed.
    EXPECT_TRUE(client->connectTo(roomPort(game)));
    client->enter(id, password, number);
    auto members = client->waitDecoded<protocol::MemberList>(protocol::from_server::kMemberList);
    EXPECT_TRUE(members.has_value()) << "no member list for " << id;
    if (members && list) *list = *members;
    return client;
}

std::vector<std::string> payloadsOf(const std::vector<ReceivedFrame>& frames, std::uint8_t type) {
    std::vector<std::string> out;
    for (const ReceivedFrame& f : frames)
        if (f.type == type) out.push_back(f.payload);
    return out;
}

PlainMember::~PlainMember() {
    if (fd_ >= 0) ::close(fd_);
}

bool PlainMember::enter(quint16 port, const std::string& id, const std::string& password, std::int32_t number) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A 4096-byte receive buffer makes the server's output back up soon when the test does not
    // read.
    int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    std::string bytes = "777";
    protocol::append(bytes, protocol::EnterRoom{id, password, number});
    // MSG_NOSIGNAL avoids SIGPIPE if the server has closed; success needs the whole request sent
    // in one call.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool PlainMember::read() {
    char buffer[65536];
    for (;;) {
        // Non-blocking reads drain everything buffered; 0 means the server closed, and EAGAIN or
        // EWOULDBLOCK means drained but still open.
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        reader_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
        std::uint8_t type = 0;
        std::string payload;
        while (reader_.next(type, payload) == protocol::FrameReader::Status::Frame) frames.push_back({type, payload});
    }
}

bool PlainMember::readUntil(const std::function<bool()>& done, int timeoutMs) {
    // A close ends the wait early; the final done() makes a close before done count as failure.
    return QTest::qWaitFor([&]() { return !read() || done(); }, timeoutMs) && done();
}

}  // namespace club::test
