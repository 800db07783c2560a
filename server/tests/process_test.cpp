// The clubd program itself: settings file, data folder, adding members, the
// start-up lines and a clean stop on SIGTERM.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

#include "server/tests/serverfixture.h"

namespace club::test {
namespace {

// The path is fixed when the test is compiled, by joining the build's binary folder macro with the
// program name.
const QString kClubd = QStringLiteral(SUIBAN_BIN_DIR "/clubd");

// Each test gets its own temporary folder holding a settings file and a data folder path, so runs
// of clubd never share members or ports.
class ClubdProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ini_ = dir_.filePath("suiban.ini");
        QFile f(ini_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Every listener is given port 0, so the system picks a free port; startServer learns the
        // real numbers from clubd's start-up lines.
        f.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=localhost:0\r\n");
        // Only the path is set here; every clubd run in a test is pointed at this same folder.
        data_ = dir_.filePath("data");
    }

    // Runs clubd --add-member with the password on standard input.
    int addMember(const QStringList& args, const QByteArray& password, QByteArray* output) {
        QProcess p;
        p.start(kClubd, QStringList{"--data", data_, "--kdf-iterations", "1000", "--add-member"} + args);
        EXPECT_TRUE(p.waitForStarted(kWaitMs));
        // The password goes in on standard input, and closing the channel afterwards gives clubd
        // the end of its input after that one line.
        p.write(password + "\n");
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(kWaitMs));
        *output = p.readAllStandardOutput() + p.readAllStandardError();
        // The tests below expect 0 when the member is added, 1 for a taken or guest-reserved name,
        // and 2 for a bad rank or an empty password.
        return p.exitCode();
    }

    // Starts the server and reads the three ports from its start-up lines.
    bool startServer(QProcess& p, QMap<QString, quint16>& ports, const QStringList& extra = {}) {
        p.start(kClubd, QStringList{"--ini", ini_, "--data", data_, "--kdf-iterations", "1000"} + extra);
        if (!p.waitForStarted(kWaitMs)) return false;
        QByteArray out;
        // The first capture is the listener's name, used as the map key; the second is its port.
        QRegularExpression line("clubd: (\\w+) listening on [^ ]+:(\\d+)");
        (void)QTest::qWaitFor(
            [&]() {
                out += p.readAllStandardOutput();
                // Stops waiting at three lines or when clubd has ended; the wait's own result is
                // ignored because the count of parsed ports decides success.
                return out.count('\n') >= 3 || p.state() == QProcess::NotRunning;
            },
            kWaitMs);
        for (const QString& l : QString::fromUtf8(out).split('\n')) {
            auto m = line.match(l);
            if (m.hasMatch()) ports[m.captured(1)] = static_cast<quint16>(m.captured(2).toUInt());
        }
        // A name that appears twice overwrites its entry, so success needs three different
        // listener names.
        return ports.size() == 3;
    }

    QTemporaryDir dir_;
    QString ini_, data_;
};

TEST_F(ClubdProcess, AddsMembersServesThemAndStopsCleanly) {
    QByteArray output;
    ASSERT_EQ(addMember({"taro", "太郎", "--go-rank", "3d"}, "Hidden-Pass1", &output), 0) << output.toStdString();
    // The password given on standard input must not be echoed in anything clubd printed.
    EXPECT_FALSE(output.contains("Hidden-Pass1"));
    EXPECT_EQ(addMember({"taro", "別人"}, "x", &output), 1);            // taken
    EXPECT_EQ(addMember({"guest7", "客"}, "x", &output), 1);            // reserved for guests
    EXPECT_EQ(addMember({"jiro", "次郎", "--go-rank", "99d"}, "x", &output), 2);
    EXPECT_EQ(addMember({"jiro", "次郎"}, "", &output), 2);             // no password

    QProcess server;
    QMap<QString, quint16> ports;
    ASSERT_TRUE(startServer(server, ports)) << server.readAllStandardError().toStdString();
    auto reply = loginRequest(ports["login"], "taro:Hidden-Pass1");
    ASSERT_TRUE(reply);
    // taro was the first member added to the empty folder, and gets number 1.
    EXPECT_EQ(reply->member, 1);
    RawClient client;
    ASSERT_TRUE(client.connectTo(ports["darido1"]));
    client.enter("taro", "Hidden-Pass1", 1);
    auto list = client.waitDecoded<protocol::MemberList>(protocol::from_server::kMemberList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->members.back().name, "太郎");
    EXPECT_EQ(list->members.back().goRank, "3d");

    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(kWaitMs));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(client.waitClosed());
    QByteArray rest = server.readAllStandardOutput() + server.readAllStandardError();
    // The password must not show up in the server's own output either.
    EXPECT_FALSE(rest.contains("Hidden-Pass1"));

    // A second start on the same folder knows the member.
    QProcess again;
    ports.clear();
    // The data folder from the first run is reused, so the member added before is still known.
    ASSERT_TRUE(startServer(again, ports));
    EXPECT_EQ(loginRequest(ports["login"], "taro:Hidden-Pass1")->member, 1);
    ::kill(static_cast<pid_t>(again.processId()), SIGINT);
    ASSERT_TRUE(again.waitForFinished(kWaitMs));
    EXPECT_EQ(again.exitCode(), 0);
}

TEST_F(ClubdProcess, RefusesBadSettings) {
    struct Case {
        const char* content;
    } cases[] = {
        {"[server]\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n"},                    // no login
        {"[server]\r\nlogin=127.0.0.1\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n"},  // no port
        {"[server]\r\nlogin=127.0.0.1:99999\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n"},
        {"[server]\r\nlogin=127.0.0.1:abc\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n"},
    };
    for (const Case& c : cases) {
        QFile f(ini_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        QProcess p;
        p.start(kClubd, {"--ini", ini_, "--data", data_});
        ASSERT_TRUE(p.waitForFinished(kWaitMs)) << c.content;
        // Each bad file must make clubd exit with code 1 and name the [server] section on standard
        // error.
        EXPECT_EQ(p.exitCode(), 1) << c.content;
        EXPECT_TRUE(p.readAllStandardError().contains("[server]")) << c.content;
    }
    QProcess missing;
    // A settings file that does not exist is refused the same way.
    missing.start(kClubd, {"--ini", dir_.filePath("nothing.ini"), "--data", data_});
    ASSERT_TRUE(missing.waitForFinished(kWaitMs));
    EXPECT_EQ(missing.exitCode(), 1);
}

TEST_F(ClubdProcess, TheRoomsAcceptAgainAfterTheDescriptorLimit) {
    QByteArray output;
    ASSERT_EQ(addMember({"taro", "太郎"}, "pw1", &output), 0) << output.toStdString();
    ASSERT_EQ(addMember({"hana", "花子"}, "pw2", &output), 0) << output.toStdString();
    QProcess server;
    QMap<QString, quint16> ports;
    // The descriptor limit of 48 is set lower than the 80 connections opened below.
    ASSERT_TRUE(startServer(server, ports, {"--open-files", "48"})) << server.readAllStandardError().toStdString();
    RawClient taro;
    ASSERT_TRUE(taro.connectTo(ports["darido1"]));
    taro.enter("taro", "pw1", 1);
    ASSERT_TRUE(taro.waitFor(protocol::from_server::kMemberList));

    // More connections than the server has descriptors for: some are taken,
    // the rest are closed at once instead of waiting forever.
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 80; ++i) {
        flood.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(flood.back()->connectTo(ports["darido1"]));
    }
    // One closed flood connection is enough to show the server refuses at the limit instead of
    // leaving connections waiting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            for (auto& c : flood)
                if (c->closed()) return true;
            return false;
        },
        kWaitMs))
        << "no connection was refused";
    // The member inside does not notice.
    taro.sendBytes(protocol::encode(protocol::RoomChatLine{"太郎 >at the limit"}));
    EXPECT_TRUE(taro.waitFor(protocol::from_server::kRoomChat));

    // Once the flood is gone, the room takes members again. Until the server
    // has seen the flood's connections close, a newcomer may still be refused
    // (closed at once, never left hanging); the lobby's reconnect tries again.
    for (auto& c : flood) c->socket().abort();
    flood.clear();
    std::unique_ptr<RawClient> hana;
    bool entered = false;
    for (int attempt = 0; attempt < 50 && !entered; ++attempt) {
        hana = std::make_unique<RawClient>();
        ASSERT_TRUE(hana->connectTo(ports["darido1"]));
        hana->enter("hana", "pw2", 2);
        entered = hana->waitFor(protocol::from_server::kMemberList).has_value();
        if (!entered) {
            // A failed attempt must end in a closed connection; one left open and silent stops the
            // test.
            ASSERT_TRUE(hana->closed()) << "a connection was left hanging";
        }
    }
    EXPECT_TRUE(entered);
    EXPECT_TRUE(taro.waitFor(protocol::from_server::kMemberEntered));
    // The login service still answers after the flood.
    EXPECT_EQ(loginRequest(ports["login"], "hana:pw2")->member, 2);
    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(kWaitMs));
    // Running out of descriptors must have been reported on standard error.
    EXPECT_TRUE(server.readAllStandardError().contains("out of file descriptors"));
}

}  // namespace
}  // namespace club::test
