#pragma once
// What the whole-system tests with computer members share: a club server whose
// database the test can read, computer members (clubbot processes playing GNU
// Go at its quickest level), and a loopback relay in front of the Go room that
// a test can cut, as a lost connection would.
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lobby/tests/lobbyfixture.h"
#include "shared/protocol/framereader.h"

namespace systemtest {

struct RoomMember;

// The newcomer proposes 9 lines to member `number` (a computer member), accepts
// its answer (the same conditions or conditions it plays) and waits until its
// own board has started. The game's topic, or empty when no conditions page
// opened; `started` tells whether the board started within `limitMs`.
std::string challengeOnNineLines(RoomMember& newcomer, std::int32_t number, bool& started, int limitMs);

// Whether GNU Go is installed (scripts/setup installs it).
bool gnugoInstalled();

// A program of the build's program folder whose output (both channels) is
// collected while the event loop runs.
class ProgramRun {
public:
    explicit ProgramRun(const QString& name);
    ~ProgramRun();
    void start(const QStringList& args);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    const QString& output() const { return text_; }
    // The first capture of `pattern` in the output so far, or empty.
    QString find(const QString& pattern) const;
    // How often `pattern` matched so far.
    int count(const QString& pattern) const;

private:
    QString name_;
    QProcess process_;
    QString text_;
};

// clubd on free loopback ports, with its data folder in a temporary folder.
class BotClub {
public:
    BotClub();
    // Adds a member before the start (Go rank from the account); fills in its number.
    bool addMember(lobbytest::MemberAccount& account);
    // Starts the server; false when it did not come up.
    bool start();

    quint16 loginPort = 0, goPort = 0;
    const ProgramRun& server() const { return server_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Rows of a query on the club's database, each column as text.
    std::vector<std::vector<std::string>> query(const char* sql) const;

private:
    QTemporaryDir dir_;
    ProgramRun server_{QStringLiteral("clubd")};
};

// A computer member of the club: clubbot with GNU Go at level 1 (quick),
// never resigning, entering the room again 100 ms after a lost connection.
class ComputerMember {
public:
    // `roomPort`: where its room connection goes (0: the club's Go room).
    ComputerMember(BotClub& club, const lobbytest::MemberAccount& account, quint16 roomPort = 0);
    // Starts the program with `extra` arguments (--challenge NAME --size 9, ...).
    void start(const QStringList& extra = {});
    // Waits until it is in the room (`times` entries in all).
    bool entered(int times = 1);
    const ProgramRun& program() const { return program_; }
    bool running() const { return program_.running(); }
    QString output() const { return program_.output(); }
    // The topic of the first game it closed, or empty.
    QString closedGame() const { return program_.find(QStringLiteral("game closed: (\\S+)")); }

private:
    BotClub& club_;
    lobbytest::MemberAccount account_;
    QString passwordFile_, iniFile_;
    ProgramRun program_{QStringLiteral("clubbot")};
};

// A loopback relay in front of a port: each connection it accepts is joined to
// a new connection to the target. cut() breaks every joined pair at once (both
// ends see their connection closed); later connections are relayed again. It
// reads the frames the server sends back, so that a test can cut at a chosen
// moment of a game.
class RoomRelay : public QObject {
    Q_OBJECT
public:
    explicit RoomRelay(quint16 target);
    ~RoomRelay() override;
    quint16 port() const { return server_.serverPort(); }
    // Connections accepted so far.
    int connections() const { return static_cast<int>(pairs_.size()); }
    // Frames of `type` the server sent on connection `index` (counted from 0).
    int framesFromServer(std::size_t index, std::uint8_t type) const;
    void cut();
    // Called for every frame from the server, after it was passed on.
    std::function<void(std::uint8_t type, const std::string& payload)> onServerFrame;

private:
    struct Pair {
        QTcpSocket* client = nullptr;
        QTcpSocket* upstream = nullptr;
        QByteArray pending;  // from the client before the upstream connected
        protocol::FrameReader reader;
        std::map<std::uint8_t, int> counts;
    };
    void accept();
    void fromServer(Pair& pair);

    quint16 target_;
    QTcpServer server_;
    std::vector<std::unique_ptr<Pair>> pairs_;
};

}  // namespace systemtest
