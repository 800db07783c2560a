/*
 * Drives the transport and the login exchange against a real loopback server. LoopbackServer
 * listens on a free port and keeps what its first peer sends, and EventLog records a connection
 * object's events in order. Every wait goes through QTest::qWaitFor with a 5 s bound, which also
 * runs the event loop the code under test needs. The tests cover send order and pacing, bytes
 * queued before the connection, full delivery before the peer's close, refused and unresolved
 * hosts, Close, freeing the object inside its events, port parsing, frames on a live connection,
 * and the login request and reply.
 */
#include "lobby/net/sockh2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <netdb.h>

#include <memory>

#include "lobby/net/loginexchange.h"
#include "shared/protocol/tests/bytes.h"

namespace net {
namespace {

using namespace protocol;
using namespace protocol::testing;
using ::testing::ElementsAre;

constexpr int kWaitMs = 5000;  // upper bound of every wait; the tests never sleep

// A server on loopback that collects what its first peer sends.
class LoopbackServer {
public:
    LoopbackServer() {
        // Port 0 lets the system choose a free port, which port() reads back.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            // Only the first peer is tracked; later connections are accepted but ignored.
            if (peer_ == nullptr) {
                peer_ = s;
                QObject::connect(s, &QIODevice::readyRead, [this] { received_ += peer_->readAll(); });
                QObject::connect(s, &QAbstractSocket::disconnected, [this] { peerClosed_ = true; });
            }
        });
    }
    QString port() const { return QString::number(server_.serverPort()); }
    QTcpSocket* waitForPeer() {
        // qWaitFor processes events while it polls, so the client's queued flushes and reads run
        // during the wait.
        return QTest::qWaitFor([this] { return peer_ != nullptr; }, kWaitMs) ? peer_.data() : nullptr;
    }
    bool waitForBytes(qsizetype n) {
        return QTest::qWaitFor([&] { return received_.size() >= n; }, kWaitMs);
    }
    const QByteArray& received() const { return received_; }
    bool peerClosed() const { return peerClosed_; }

private:
    QTcpServer server_;
    QPointer<QTcpSocket> peer_;
    QByteArray received_;
    bool peerClosed_ = false;
};

// A port nobody listens on (as far as a test can tell).
QString closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    QString port = QString::number(probe.serverPort());
    probe.close();
    return port;
}

// What a connection object reports, in order.
struct EventLog {
    std::vector<std::string> events;
    QByteArray read;
    int largestChunk = 0;

    // Sets all four events; a test that assigns one afterwards replaces the logger for that event
    // and logs by hand.
    void attach(TServerToClientH& c) {
        c.OnConnect = [this](TServerToClientH*) { events.push_back("connect"); };
        c.OnRead = [this](TServerToClientH*, const char* bytes, int count) {
            events.push_back("read");
            read.append(bytes, count);
            largestChunk = std::max(largestChunk, count);
        };
        c.OnClose = [this](TServerToClientH* s) { events.push_back("close:" + s->statusText().toStdString()); };
        c.OnWriteDone = [this](TServerToClientH*) { events.push_back("writedone"); };
    }
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    bool closed() const {
        // rfind with position 0 is a prefix check, so any close status counts.
        return std::any_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("close:", 0) == 0; });
    }
};

TEST(TClientH, SendsQueuedBytesInOrderOnceConnected) {
    LoopbackServer server;
    TClientH client;
    EventLog log;
    log.attach(client);
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    const std::string enter = encode(EnterRoom{"taro", "secret", 5});
    // The three sends inside OnConnect share one scheduled flush and must reach the server as one
    // stream in call order.
    client.OnConnect = [&](TServerToClientH* c) {
        log.events.push_back("connect");
        c->Send("777", 3);
        c->SendStream(enter);
        c->SendStream("tail");
    };
    ASSERT_TRUE(client.Connect());
    // Waits for exactly 3 + the encoded message + 4 bytes.
    ASSERT_TRUE(server.waitForBytes(static_cast<qsizetype>(3 + enter.size() + 4)));
    EXPECT_EQ(server.received().toStdString(), "777" + enter + "tail");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.has("writedone"); }, kWaitMs));
    // connect comes first because OnConnect runs before the scheduled flush, which then raises
    // writedone.
    EXPECT_EQ(log.events.front(), "connect");
    EXPECT_EQ(client.state(), TServerToClientH::State::Connected);
    EXPECT_EQ(client.address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(client.Handle(), -1);
    EXPECT_EQ(client.queuedBytes(), 0u);
}

TEST(TClientH, LargeSendLeavesWholeAndInOrder) {
    LoopbackServer server;
    TClientH client;
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    // 1 MiB is 16 times the 64 KiB send window, so it leaves in many writes paced by bytesWritten.
    // The pattern changes per byte and per 4 KiB block, so loss or reordering shows.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    client.OnConnect = [&](TServerToClientH* c) {
        c->SendStream(big);
        c->SendStream("END");
    };
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.waitForBytes(static_cast<qsizetype>(big.size() + 3)));
    EXPECT_TRUE(server.received().toStdString() == big + "END");
}

TEST(TClientH, BytesQueuedBeforeTheConnectionWaitForIt) {
    LoopbackServer server;
    TClientH client;
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    // Sent while Idle: "early" waits in the queue and leaves ahead of "+late", 10 bytes in all.
    client.SendStream("early");
    ASSERT_TRUE(client.Connect());
    client.SendStream("+late");
    ASSERT_TRUE(server.waitForBytes(10));
    EXPECT_EQ(server.received(), "early+late");
}

TEST(TClientH, PeerCloseDeliversEverythingBeforeTheCloseEvent) {
    LoopbackServer server;
    TClientH client;
    EventLog log;
    log.attach(client);
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    ASSERT_TRUE(client.Connect());
    QTcpSocket* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    // 5000 bytes need at least five reads of at most 1025 bytes, and all of them must arrive
    // before the single close.
    QByteArray data(5000, 'd');
    for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    peer->write(data);
    // The peer closes right after writing, so the client sees data and disconnect together and
    // must drain first.
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.closed(); }, kWaitMs));
    EXPECT_EQ(log.read, data);
    EXPECT_LE(log.largestChunk, kReadChunkSize);
    EXPECT_EQ(log.events.back(), "close:NO ERR");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "close:NO ERR"), 1);
    EXPECT_EQ(client.state(), TServerToClientH::State::Closed);
    // The descriptor is gone once the socket has disconnected.
    EXPECT_EQ(client.Handle(), -1);
}

TEST(TClientH, RefusedConnectionClosesWithErrAndEmptyBuffers) {
    TClientH client;
    EventLog log;
    log.attach(client);
    client.hostText = "127.0.0.1";
    client.portText = closedPort();
    // Both buffers are filled before the refused attempt so the test can see that the failure
    // empties them.
    client.SendStream("never sent");
    client.frames().feed("partial");
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.closed(); }, kWaitMs));
    // Only the close: a refused connect never raises OnConnect.
    EXPECT_THAT(log.events, ElementsAre("close:ERR"));
    EXPECT_EQ(client.statusText(), "ERR");
    EXPECT_EQ(client.queuedBytes(), 0u);
    EXPECT_EQ(client.frames().buffered(), 0u);
}

TEST(TClientH, HostThatDoesNotResolveClosesWithTheLookupStatus) {
    TClientH client;
    EventLog log;
    log.attach(client);
    // An empty host is failed from the event loop without any lookup being made.
    client.hostText = "";
    client.portText = "7000";
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.closed(); }, kWaitMs));
    EXPECT_THAT(log.events, ElementsAre("close:ClientH gethostbyname ERR"));
}

TEST(TClientH, HostNameIsResolvedWithoutBlocking) {
    LoopbackServer server;
    TClientH client;
    EventLog log;
    log.attach(client);
    client.hostText = "localhost";
    client.portText = server.port();
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(log.events.empty());  // nothing happens inside Connect
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.events.empty(); }, kWaitMs));
    EXPECT_THAT(log.events, ElementsAre("connect"));
    EXPECT_EQ(client.hostName(), "localhost");
    // localhost may resolve to several addresses; the IPv4 one is preferred.
    EXPECT_EQ(client.address().protocol(), QAbstractSocket::IPv4Protocol);
}

TEST(TClientH, OneConnectionAttemptPerObject) {
    LoopbackServer server;
    TClientH client;
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    EXPECT_TRUE(client.Connect());
    // The first call left Idle, so the second is refused.
    EXPECT_FALSE(client.Connect());
}

TEST(TClientH, CloseWithoutSocketReturnsMinusOneAndRaisesNothing) {
    TClientH client;
    EventLog log;
    log.attach(client);
    EXPECT_EQ(client.Close(), -1);
    // Runs anything posted, showing that nothing is raised later either.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.events.empty());
}

TEST(TClientH, CloseHandsQueuedBytesOverAndRaisesNoEvent) {
    LoopbackServer server;
    TClientH client;
    EventLog log;
    log.attach(client);
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    // Close right after a send: Close hands the bytes over itself, and the scheduled flush then
    // finds the state Closed.
    client.OnConnect = [&](TServerToClientH* c) {
        c->SendStream("bye");
        EXPECT_EQ(c->Close(), 0);
    };
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.waitForBytes(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.peerClosed(); }, kWaitMs));
    EXPECT_EQ(server.received(), "bye");
    QCoreApplication::processEvents();
    // Close cut the socket's signals, so the peer's side of the shutdown raises no OnClose.
    EXPECT_FALSE(log.closed());
    // Already Closed, so a second Close returns -1.
    EXPECT_EQ(client.Close(), -1);
}

TEST(TClientH, OwnerMayFreeTheObjectInsideItsEvents) {
    for (bool inRead : {true, false}) {
        SCOPED_TRACE(inRead ? "freed in OnRead" : "freed in OnClose");
        LoopbackServer server;
        auto* client = new TClientH;
        QPointer<TClientH> watch(client);
        client->hostText = "127.0.0.1";
        client->portText = server.port();
        int reads = 0;
        client->OnRead = [&](TServerToClientH* c, const char*, int) {
            ++reads;
            // The delete ends drain through its QPointer check, so exactly one of the several
            // chunks is read and OnClose never runs.
            if (inRead) delete c;
        };
        // In the OnClose case all chunks are read first and the object is freed inside the close
        // event.
        client->OnClose = [&](TServerToClientH* c) { delete c; };
        ASSERT_TRUE(client->Connect());
        QTcpSocket* peer = server.waitForPeer();
        ASSERT_NE(peer, nullptr);
        peer->write(QByteArray(3000, 'w'));  // several chunks: the first one frees the object
        peer->disconnectFromHost();
        // watch turns null once the delete has happened inside an event.
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kWaitMs));
        if (inRead) {
            EXPECT_EQ(reads, 1);
        }
        QCoreApplication::processEvents();  // the detached socket goes away without touching the freed object
    }
}

TEST(TClientH, PortTextIsANumberOrAServiceName) {
    EXPECT_EQ(TClientH::portFromText("7000"), 7000);
    // "0" parses, but gives port 0, the same value as a failure.
    EXPECT_EQ(TClientH::portFromText("0"), 0);
    EXPECT_EQ(TClientH::portFromText("65536"), 0);
    EXPECT_EQ(TClientH::portFromText("70a"), 0);
    EXPECT_EQ(TClientH::portFromText(""), 0);
    EXPECT_EQ(TClientH::portFromText("no-such-service-name"), 0);
    // Checked only where the service database lists http.
    if (getservbyname("http", nullptr) != nullptr) {
        EXPECT_EQ(TClientH::portFromText("http"), 80);
    }
}

// --- The frame layer on a real connection --------------------------------------------

class AnsweringHandler : public ServerFrameHandler {
public:
    explicit AnsweringHandler(TServerToClientH& connection) : connection_(connection) {}
    void sendFrame(std::string_view frame) override { connection_.SendStream(frame); }
    void onRoomChat(const RoomChat& c) override { chats.push_back(c.line); }
    std::vector<std::string> chats;

private:
    TServerToClientH& connection_;
};

TEST(TClientH, RoomConnectionDispatchesFramesAndAnswersTheTest) {
    LoopbackServer server;
    TClientH client;
    AnsweringHandler handler(client);
    client.frames().setHandler(&handler);
    // Every chunk read is fed to the connection's frame layer, which calls the handler.
    client.OnRead = [](TServerToClientH* c, const char* bytes, int count) {
        c->frames().feed(std::string_view(bytes, static_cast<std::size_t>(count)));
    };
    client.hostText = "127.0.0.1";
    client.portText = server.port();
    ASSERT_TRUE(client.Connect());
    QTcpSocket* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    std::string stream = frame(19, "TEST") + frame(255, le32(1) + f64(46369.5) + std::string(kTaroSjis) + " >hi");
    peer->write(stream.data(), 5);  // the first chunk ends inside a header
    peer->flush();
    // Waits until the five bytes are held in the frame layer's buffer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.frames().buffered() == 5; }, kWaitMs));
    peer->write(stream.data() + 5, static_cast<qint64>(stream.size() - 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handler.chats.empty(); }, kWaitMs));
    EXPECT_THAT(handler.chats, ElementsAre("太郎 >hi"));
    ASSERT_TRUE(server.waitForBytes(8));
    // The handler's answer goes back through SendStream, and the server receives those eight
    // bytes.
    EXPECT_EQ(server.received(), QByteArray("\x13\0\0\0\0\0\0\0", 8));
}

// --- Login exchange -------------------------------------------------------------------

TEST(LoginExchange, SendsTheRequestAndReadsAReplySplitInTwo) {
    LoopbackServer server;
    LoginExchange exchange;
    int replies = 0;
    LoginReply reply;
    // The 99 sentinel shows that onFinished really overwrote the count.
    std::size_t finishedBytes = 99;
    QString finishedStatus;
    bool connected = false;
    exchange.onConnected = [&] { connected = true; };
    exchange.onReply = [&](const LoginReply& r) {
        ++replies;
        reply = r;
    };
    exchange.onFinished = [&](std::size_t bytes, const QString& status) {
        finishedBytes = bytes;
        finishedStatus = status;
    };
    // Encoded from " taro " and "secret"; the server then sees "taro:secret", 11 bytes.
    ASSERT_TRUE(exchange.start("127.0.0.1", server.port(), encodeLoginRequest(" taro ", "secret")));
    // Refused while client_ is set, before the running exchange's request is touched.
    EXPECT_FALSE(exchange.start("127.0.0.1", server.port(), "x:y"));  // one exchange at a time
    ASSERT_TRUE(server.waitForBytes(11));
    EXPECT_EQ(server.received(), "taro:secret");
    EXPECT_TRUE(connected);

    QTcpSocket* peer = server.waitForPeer();
    std::string answer = encodeLoginReply(LoginReply{4321, 0, makeVersion(1, 0)});
    // The 12-byte reply is split 5 + 7. After the first part replyBytes is 5 and onReply has not
    // run yet.
    peer->write(answer.data(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.replyBytes() == 5; }, kWaitMs));
    EXPECT_EQ(replies, 0);
    peer->write(answer.data() + 5, 7);
    // The server closes after its reply, which ends with status NO ERR.
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finishedStatus.isEmpty(); }, kWaitMs));
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(reply.member, 4321);
    EXPECT_TRUE(reply.accepts(makeVersion(1, 0)));
    EXPECT_EQ(finishedBytes, 12u);
    EXPECT_EQ(finishedStatus, "NO ERR");
    // OnClose set client_ to null, so the exchange is no longer running.
    EXPECT_FALSE(exchange.running());
}

TEST(LoginExchange, UnreachableServerFinishesWithoutReplyBytes) {
    LoginExchange exchange;
    std::size_t finishedBytes = 99;
    QString finishedStatus;
    exchange.onFinished = [&](std::size_t bytes, const QString& status) {
        finishedBytes = bytes;
        finishedStatus = status;
    };
    // The refused connect never reaches the server, so onFinished reports 0 reply bytes and status
    // ERR.
    ASSERT_TRUE(exchange.start("127.0.0.1", closedPort(), encodeLoginRequest("taro", "secret")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finishedStatus.isEmpty(); }, kWaitMs));
    EXPECT_EQ(finishedBytes, 0u);
    EXPECT_EQ(finishedStatus, "ERR");
}

}  // namespace
}  // namespace net
