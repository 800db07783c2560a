#pragma once
// What the lobby's window tests run against: the real club server on loopback
// (started from the program folder with a temporary settings file and data
// folder), members that the server knows, a raw member that speaks frames
// through the lobby's codec, a program folder of its own for each lobby, and a
// controllable clock.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lobby/credentials.h"
#include "lobby/lobbyapp.h"
#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"

namespace lobbytest {

// Processes events until `done` holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

struct MemberAccount {
    std::string id;
    std::string name;
    std::string password;
    std::string goRank = "10k";
    std::string shogiRank = "10k";
    std::int32_t number = 0;  // given by the server
};

class ClubServer {
public:
    ClubServer();
    ~ClubServer();

    // Adds a member before start; fills in its number.
    bool addMember(MemberAccount& account);
    // Starts clubd on free loopback ports; false if it did not come up.
    bool start(const QString& minimumVersion = QString());

    quint16 loginPort = 0, goPort = 0, shogiPort = 0;
    // The [server] section of a suiban.ini that points at this server.
    std::string serverSection() const;
    // The club's SQLite database (read it only while the server runs).
    QString database() const { return dir_.filePath(QStringLiteral("data/club.sqlite3")); }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// A program folder for one lobby: the pictures and sounds of the build's program
// folder, the phrase files, and a suiban.ini with the given sections.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& iniText);

    QString path() const { return dir_.path(); }
    std::filesystem::path file(const std::string& name) const;
    // Stores credentials as the login window would find them.
    void storeCredentials(const lobby::CredentialRecord& record);
    // The stored credential record, if any.
    std::optional<lobby::CredentialRecord> storedCredentials() const;

private:
    QTemporaryDir dir_;
};

// A clock that only moves when told.
struct ManualClock {
    std::shared_ptr<lobby::Watchdog::TimePoint> now =
        std::make_shared<lobby::Watchdog::TimePoint>(std::chrono::hours(1000));
    lobby::Watchdog::TimeSource source() const {
        auto n = now;
        return [n] { return *n; };
    }
    void advance(std::chrono::seconds s) { *now += s; }
};

// A lobby with its own program folder and temporary folder; records what it
// would start and whether it asked to end.
struct LobbyUnderTest {
    explicit LobbyUnderTest(const std::string& iniText);
    ~LobbyUnderTest();

    ProgramFolder folder;
    QTemporaryDir temp;
    ManualClock clock;
    std::uint32_t version = lobby::programVersion();
    QStringList started;  // program + arguments of every board program started
    int quitCalls = 0;
    // The link to the board programs; empty: the lobby's own.
    std::function<std::unique_ptr<lobby::BoardLink>()> makeLink;
    std::unique_ptr<lobby::Lobby> lobby;

    void create();
};

// A link that starts no program: it records what the lobby launches and sends,
// and lets a test speak as a board program.
class RecordingLink : public lobby::BoardLink {
public:
    bool launch(const std::string& program, const std::string& topic) override;
    void send(const std::string& topic, const std::string& payload) override;
    void closeTopic(const std::string& topic) override { closeRequests.push_back(topic); }
    void closeAll() override { closedAll = true; }
    // Texts (UTF-8) sent to the board of `topic`, in order.
    std::vector<std::string> to(const std::string& topic) const;

    std::vector<std::string> launched;  // topics
    std::vector<std::pair<std::string, std::string>> sent;
    std::vector<std::string> closeRequests;
    bool failLaunch = false;
    bool closedAll = false;
};

// A member in a room that speaks frames through the lobby's codec.
class RawMember {
public:
    RawMember() = default;
    // Connects and enters the room; true once the member list arrived.
    bool enter(quint16 port, const MemberAccount& account);
    void send(const std::string& frame);
    // Frames received so far (type and payload).
    struct Frame {
        std::uint8_t type;
        std::string payload;
    };
    const std::vector<Frame>& frames() const { return frames_; }
    // Waits for a frame of the type that satisfies `match`.
    std::optional<Frame> waitFor(std::uint8_t type, const std::function<bool(const Frame&)>& match = {},
                                 int timeoutMs = 10000);
    QTcpSocket& socket() { return socket_; }

private:
    void read();

    QTcpSocket socket_;
    protocol::FrameReader reader_;
    std::vector<Frame> frames_;
};

// Registers a guest through the login server; the account holds the ID, the
// password and the number that the server gave.
std::optional<MemberAccount> registerGuest(quint16 loginPort, const std::string& name);

// A frame as a server received it.
struct ReceivedFrame {
    std::uint8_t type = 0;
    std::string payload;
};
// Every whole frame in `bytes`, in order.
std::vector<ReceivedFrame> framesIn(const QByteArray& bytes);

// A stand-in room server for the connection tests: accepts connections, collects
// what arrives, and sends whatever the test asks.
class FakeRoom {
public:
    FakeRoom();
    quint16 port() const { return port_; }
    // The room goes down (nothing listens on its port) and comes back on the same port.
    void stopListening() { server_.close(); }
    bool listenAgain() { return server_.listen(QHostAddress::LocalHost, port_); }
    // The latest accepted connection.
    QTcpSocket* client() const { return clients_.empty() ? nullptr : clients_.back(); }
    int connections() const { return static_cast<int>(clients_.size()); }
    // Bytes received on the latest connection.
    QByteArray received() const;
    // The frames received on the latest connection after its "777".
    std::vector<ReceivedFrame> frames() const { return framesIn(received().mid(3)); }
    void send(const std::string& bytes);

private:
    QTcpServer server_;
    quint16 port_ = 0;
    std::vector<QTcpSocket*> clients_;
};

// A member record for frames of the fake room.
protocol::MemberRecord memberRecord(std::int32_t number, const std::string& name, int goRating, std::int32_t status = 7);

}  // namespace lobbytest
