// The link between two real processes: this test is the lobby, the test board
// program (test_board.cpp) the board.
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "shared/link/channel.h"
#include "shared/link/tests/link_test_util.h"

namespace boardlink::testing {
namespace {

using detail::listSections;

class LinkTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Every board ends once its lobby has gone; then nothing of ours is left.
        std::vector<qint64> boards;
        for (const QString& topic : lobby_->server.topics()) boards.push_back(lobby_->server.boardProcessId(topic));
        lobby_.reset();
        for (qint64 pid : boards) EXPECT_TRUE(waitForExit(pid)) << "board " << pid << " did not end";
        for (qint64 pid : extra_) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            waitForExit(pid);
        }
        EXPECT_TRUE(folder_.sections().empty()) << "left behind: " << folder_.sections().front();
    }

    // Launches the test board on `topic` and waits for its ACCEPT.
    void launch(const QString& topic) {
        const std::size_t before = lobby().received.size();
        ASSERT_TRUE(lobby().server.Launch(testBoard(), topic));
        ASSERT_TRUE(lobby().waitForReceived(before + 1));
        ASSERT_EQ(lobby().lines(before).at(0), "ACCEPT");
    }

    Lobby& lobby() { return *lobby_; }

    LinkFolder folder_;  // before the lobby: its server reads the folder
    std::unique_ptr<Lobby> lobby_ = std::make_unique<Lobby>();
    std::vector<qint64> extra_;  // processes started outside the lobby
};

TEST_F(LinkTest, LaunchIntroducesTheLobbyAndNumbersStartWhereTheyShould) {
    const QString topic = QStringLiteral("IGO12_3451");
    launch(topic);
    EXPECT_TRUE(lobby().server.hasTopic(topic));
    EXPECT_GT(lobby().server.boardProcessId(topic), 0);
    // The board knows the topic and the lobby's window; its first payload is number 1.
    EXPECT_EQ(lobby().lines(0), (std::vector<std::string>{"ACCEPT", "IGO12_3451", std::to_string(::getpid())}));
    EXPECT_EQ(lobby().received[0].topic, topic);
    EXPECT_EQ(lobby().received[0].number, 1);

    // The lobby's first payload carries 1 to 100.
    lobby().send(topic, "HELLO");
    ASSERT_TRUE(lobby().waitForReceived(2));
    const std::vector<std::string> got = lobby().lines(1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "GOT");
    const int first = std::stoi(got[1]);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 100);
    EXPECT_EQ(first, lobby().server.sendCounter(topic));
    EXPECT_EQ(got[2], "5");
    EXPECT_EQ(got[3], "HELLO");
    EXPECT_EQ(lobby().received[1].number, 2);
}

TEST_F(LinkTest, SequenceNumbersWrapAt65536BothWays) {
    const QString topic = QStringLiteral("IGO7_21");
    launch(topic);
    lobby().server.setSendCounter(topic, 65534);
    for (int i = 0; i < 3; ++i) lobby().send(topic, "N");
    ASSERT_TRUE(lobby().waitForReceived(4));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lobby().lines(1 + i).at(1), std::to_string((65535 + i) % 65536));

    lobby().send(topic, "SETSEQ\r\n65534");
    lobby().send(topic, "BURST\r\n3");
    ASSERT_TRUE(lobby().waitForReceived(7));
    EXPECT_EQ(lobby().received[4].number, 65535);
    EXPECT_EQ(lobby().received[5].number, 0);
    EXPECT_EQ(lobby().received[6].number, 1);
    EXPECT_EQ(lobby().lines(6), (std::vector<std::string>{"B", "3"}));
}

TEST_F(LinkTest, AnEmptyPayloadArrivesAsAnEmptyText) {
    const QString topic = QStringLiteral("IGO7_22");
    launch(topic);
    lobby().server.SendToTopic(topic, QByteArray());
    ASSERT_TRUE(lobby().waitForReceived(2));
    EXPECT_EQ(lobby().lines(1), (std::vector<std::string>{"GOT", std::to_string(lobby().server.sendCounter(topic)), "0"}));

    lobby().send(topic, "EMPTY");
    ASSERT_TRUE(lobby().waitForReceived(3));
    const QByteArray& empty = lobby().received[2].data;
    EXPECT_TRUE(empty.isEmpty());
    ASSERT_NE(empty.constData(), nullptr);
    EXPECT_EQ(empty.constData()[0], '\0');  // usable as a text
}

TEST_F(LinkTest, ATopicOf64CharactersWorksAndLongerOrStrangeOnesAreRefused) {
    const QString longest = QStringLiteral("IGO") + QString(59, QLatin1Char('9')) + QStringLiteral("_1");
    ASSERT_EQ(longest.size(), 64);
    launch(longest);
    EXPECT_EQ(lobby().lines(0).at(1), longest.toStdString());
    lobby().send(longest, "ROUND");
    ASSERT_TRUE(lobby().waitForReceived(2));
    EXPECT_EQ(lobby().received[1].topic, longest);
    EXPECT_EQ(lobby().lines(1).at(3), "ROUND");

    for (const QString& bad : {longest + QStringLiteral("1"), QString(), QStringLiteral("../x"), QStringLiteral("a b"),
                               QStringLiteral("対局")})
        EXPECT_FALSE(lobby().server.Launch(testBoard(), bad)) << bad.toStdString();
    // The open topic is not started twice.
    EXPECT_FALSE(lobby().server.Launch(testBoard(), longest));
}

TEST_F(LinkTest, ManyPayloadsArriveInSendingOrder) {
    const QString topic = QStringLiteral("SHOGI3_11");
    launch(topic);
    constexpr int kCount = 3000;
    for (int i = 1; i <= kCount; ++i)
        lobby().send(topic, "N\r\n" + std::to_string(i) + "\r\n" + std::string(static_cast<std::size_t>(i % 300), 'x'));
    ASSERT_TRUE(lobby().waitForReceived(1 + kCount));
    for (int i = 1; i <= kCount; ++i) {
        const std::vector<std::string> got = lobby().lines(static_cast<std::size_t>(i));
        ASSERT_EQ(got.at(0), "GOT");
        ASSERT_EQ(got.at(4), std::to_string(i)) << "payload " << i;
    }
    lobby().send(topic, "BURST\r\n" + std::to_string(kCount));
    ASSERT_TRUE(lobby().waitForReceived(1 + 2 * kCount));
    for (int i = 1; i <= kCount; ++i)
        ASSERT_EQ(lobby().lines(static_cast<std::size_t>(kCount + i)).at(1), std::to_string(i));
}

TEST_F(LinkTest, CloseRequestClosesTheBoardWhichSaysGoodbye) {
    const QString topic = QStringLiteral("IGO5_31");
    launch(topic);
    const qint64 pid = lobby().server.boardProcessId(topic);
    lobby().server.CloseTopic(QStringLiteral("IGO5_399"));  // unknown: nothing
    lobby().server.CloseTopic(topic);
    ASSERT_TRUE(lobby().waitForDisconnect(topic, 0));
    EXPECT_EQ(lobby().received.back().data, "CLOSING");
    EXPECT_FALSE(lobby().server.hasTopic(topic));
    EXPECT_EQ(lobby().disconnects.size(), 1u);
    EXPECT_TRUE(waitForExit(pid));
    lobby().send(topic, "AFTER");  // forgotten: nothing
    EXPECT_EQ(lobby().disconnects.size(), 1u);
}

TEST_F(LinkTest, ClosingTheLobbySideTellsTheBoardsAndEndsTheirConversation) {
    const QString a = QStringLiteral("IGO5_32"), b = QStringLiteral("IGO5_33");
    launch(a);
    launch(b);
    lobby().send(a, "STATE");
    ASSERT_TRUE(lobby().waitForReceived(3));
    EXPECT_EQ(lobby().lines(2), (std::vector<std::string>{"STATE", "1", "1"}));

    lobby().server.closeAll();
    // Code 4 was handled before closeAll returned; each board reports connect = false.
    ASSERT_TRUE(lobby().waitForReceived(5));
    for (std::size_t i = 3; i < 5; ++i) EXPECT_EQ(lobby().lines(i), (std::vector<std::string>{"DISCONNECTED", "0"}));
    EXPECT_TRUE(lobby().disconnects.empty());

    // A board that ends later still says so.
    lobby().send(a, "EXIT");
    ASSERT_TRUE(lobby().waitForDisconnect(a, 0));
    // Destroying the lobby's side ends the other (it sees its lobby gone); TearDown waits for that.
}

TEST_F(LinkTest, AKilledBoardIsReportedAndForgotten) {
    const QString topic = QStringLiteral("IGO9_81");
    launch(topic);
    const qint64 pid = lobby().server.boardProcessId(topic);
    // Payloads the board never reads: their sections wait for an acknowledgement.
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    for (int i = 0; i < 3; ++i) lobby().send(topic, "UNREAD");
    EXPECT_EQ(folder_.sections().size(), 3u);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitForExit(pid));

    // Gone before the event loop noticed: -1, nothing sent, the topic kept.
    lobby().send(topic, "LOST");
    ASSERT_EQ(lobby().disconnects.size(), 1u);
    EXPECT_EQ(lobby().disconnects[0], std::make_pair(topic, -1));
    EXPECT_EQ(folder_.sections().size(), 3u);
    EXPECT_TRUE(lobby().server.hasTopic(topic));

    ASSERT_TRUE(lobby().waitForDisconnect(topic, 0));
    EXPECT_FALSE(lobby().server.hasTopic(topic));
    EXPECT_TRUE(folder_.sections().empty());
    lobby().send(topic, "LATER");
    EXPECT_EQ(lobby().disconnects.size(), 2u);
}

TEST_F(LinkTest, ASectionOfABoardThatDiedBeforeAnnouncingItIsRemoved) {
    const QString topic = QStringLiteral("IGO9_82");
    launch(topic);
    lobby().send(topic, "CRASHMIDSEND");
    ASSERT_TRUE(lobby().waitForDisconnect(topic, 0));
    EXPECT_TRUE(folder_.sections().empty());
}

TEST_F(LinkTest, DestroyingTheLobbyEndsABoardThatWatchesForIt) {
    const QString topic = QStringLiteral("IGO9_83");
    launch(topic);
    const qint64 pid = lobby().server.boardProcessId(topic);
    for (int i = 0; i < 5; ++i) lobby().send(topic, "PENDING");
    lobby_.reset();
    EXPECT_TRUE(waitForExit(pid));
    lobby_ = std::make_unique<Lobby>();
}

TEST_F(LinkTest, LaunchFailsForAMissingProgramOrOneWithoutAnEndpoint) {
    EXPECT_FALSE(lobby().server.Launch(QStringLiteral("/nonexistent/TokiGo"), QStringLiteral("IGO1_21")));
    // /bin/true ends at once: the wait ends with it, long before 20 s.
    EXPECT_FALSE(lobby().server.Launch(QStringLiteral("/bin/true"), QStringLiteral("IGO1_22")));
    EXPECT_TRUE(lobby().server.topics().isEmpty());
}

// ---------------------------------------------------------------- a raw lobby

// A lobby speaking the messages by hand, to send what a correct lobby never does.
class RawLobby {
public:
    explicit RawLobby(int fd) : channel_(fd) {
        channel_.onMessage = [this](const detail::Message& m) { messages.push_back(m); };
    }
    detail::Channel& channel() { return channel_; }
    bool sync(std::uint16_t code, std::uint32_t param, std::string text = {}) {
        detail::Message m;
        m.code = code;
        m.param = param;
        m.text = std::move(text);
        return channel_.send(m, std::chrono::steady_clock::now() + std::chrono::seconds(20)) ==
               detail::Channel::SyncResult::Handled;
    }
    void post(std::uint16_t code, std::uint16_t number, std::uint32_t param) {
        detail::Message m;
        m.code = code;
        m.number = number;
        m.param = param;
        channel_.post(m);
    }
    std::vector<detail::Message> messages;

private:
    detail::Channel channel_;
};

// Starts the test board outside any lobby and waits for its endpoint.
qint64 startBoard(QProcess& process, const std::string& folder, const QString& topic) {
    QFileSystemWatcher watcher({QString::fromStdString(folder)});
    bool changed = false;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] { changed = true; });
    process.start(testBoard(), {topic});
    if (!process.waitForStarted()) return 0;
    const std::string path = detail::endpointPath(folder, static_cast<pid_t>(process.processId()));
    const bool ok = waitUntil([&] {
        changed = false;
        return QFile::exists(QString::fromStdString(path));
    });
    return ok ? process.processId() : 0;
}

int connectRaw(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(LinkTest, TheBoardDropsBadSectionsAndIgnoresBadMessages) {
    QProcess process;
    const QString topic = QStringLiteral("IGO4_11");
    const qint64 pid = startBoard(process, folder_.folder(), topic);
    ASSERT_GT(pid, 0);
    const int fd = connectRaw(detail::endpointPath(folder_.folder(), static_cast<pid_t>(pid)));
    ASSERT_GE(fd, 0);
    RawLobby raw(fd);
    const auto name = [&](std::uint16_t n) {
        return detail::sectionName(folder_.prefix(), static_cast<pid_t>(pid), detail::lobbySectionPart("IGO4_11", n));
    };

    // A lobby window that is not the peer, and topics that are not topics, are ignored.
    ASSERT_TRUE(raw.sync(detail::kIntroduce, static_cast<std::uint32_t>(pid)));
    ASSERT_TRUE(raw.sync(detail::kTopic, 0, "../../etc"));
    ASSERT_TRUE(raw.sync(detail::kTopic, 0, std::string(65, 'A')));
    ASSERT_TRUE(raw.sync(detail::kIntroduce, static_cast<std::uint32_t>(::getpid())));
    // Unknown codes, synchronous or not, are ignored.
    ASSERT_TRUE(raw.sync(99, 1234));
    raw.post(77, 3, 0);
    ASSERT_TRUE(raw.sync(detail::kTopic, 0, "IGO4_11"));
    // Exactly one acceptance, for the real topic: the board's payload 1.
    ASSERT_TRUE(waitUntil([&] { return raw.messages.size() >= 1; }));
    ASSERT_EQ(raw.messages[0].code, detail::kPayload);
    ASSERT_EQ(raw.messages[0].number, 1);
    const std::string acceptName =
        detail::sectionName(folder_.prefix(), static_cast<pid_t>(pid), detail::boardSectionPart("IGO4_11", 1));
    const detail::SectionRead accept = detail::takeSection(acceptName, std::nullopt);
    ASSERT_EQ(accept.problem, detail::SectionProblem::None);
    EXPECT_TRUE(accept.data.startsWith("ACCEPT\r\nIGO4_11\r\n"));
    raw.post(detail::kReceived, 1, 0);

    // 7: no section at all. 8: shorter than its length says. 9: a length other
    // than the notice's. 10: a length beyond the limit. 11: a good one.
    raw.post(detail::kPayload, 7, 5);
    {
        const int shm = ::shm_open(name(8).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        const unsigned char header[6] = {100, 0, 0, 0, 'a', 'b'};
        ASSERT_EQ(::write(shm, header, sizeof header), 6);
        ::close(shm);
    }
    raw.post(detail::kPayload, 8, 100);
    ASSERT_TRUE(detail::writeSection(name(9), "HELLO"));
    raw.post(detail::kPayload, 9, 6);
    {
        const int shm = ::shm_open(name(10).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        const unsigned char header[4] = {0, 0, 0, 0x10};
        ASSERT_EQ(::write(shm, header, sizeof header), 4);
        ::close(shm);
    }
    raw.post(detail::kPayload, 10, 0x10000000);
    ASSERT_TRUE(detail::writeSection(name(11), "HELLO"));
    raw.post(detail::kPayload, 11, 5);

    // Only 11 is answered (the board's payload 2) and then acknowledged; every
    // bad section is gone too.
    ASSERT_TRUE(waitUntil([&] { return raw.messages.size() >= 3; }));
    EXPECT_EQ(raw.messages[1].code, detail::kPayload);
    EXPECT_EQ(raw.messages[1].number, 2);
    EXPECT_EQ(raw.messages[2].code, detail::kReceived);
    EXPECT_EQ(raw.messages[2].number, 11);
    EXPECT_EQ(raw.messages[2].param, static_cast<std::uint32_t>(pid));
    const detail::SectionRead got = detail::takeSection(
        detail::sectionName(folder_.prefix(), static_cast<pid_t>(pid), detail::boardSectionPart("IGO4_11", 2)),
        std::nullopt);
    EXPECT_EQ(got.data, "GOT\r\n11\r\n5\r\nHELLO");
    raw.post(detail::kReceived, 2, 0);
    for (std::uint16_t n = 7; n <= 11; ++n) EXPECT_FALSE(detail::removeSection(name(n))) << n;

    // The board is still there and says goodbye when asked to close.
    ASSERT_TRUE(raw.sync(detail::kCloseRequest, 0));
    ASSERT_TRUE(waitUntil([&] { return raw.messages.back().code == detail::kGoingAway; }));
    EXPECT_EQ(raw.messages.back().param, static_cast<std::uint32_t>(pid));
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// A board written by hand, run in a child process (plain system calls only):
// it creates its endpoint, takes the introduction and then follows a script.
class RawBoard {
public:
    RawBoard(const char* folder, const char* prefix, const char* topic) : prefix_(prefix), topic_(topic) {
        char endpoint[256], temp[256];
        std::snprintf(endpoint, sizeof endpoint, "%s/%d.board", folder, ::getpid());
        std::snprintf(temp, sizeof temp, "%s/.%d.new", folder, ::getpid());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::strlen(temp) >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, temp, std::strlen(temp) + 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 || ::rename(temp, endpoint) != 0)
            return;
        fd_ = ::accept(listener, nullptr, nullptr);
        ::unlink(endpoint);
        ::close(listener);
    }
    // Codes 0 and 1, each answered.
    bool introduced() {
        for (int i = 0; i < 2; ++i) {
            if (!read() || !(m[8] & 1)) return false;
            answer();
        }
        return true;
    }
    bool read() {
        if (::recv(fd_, m, 12, MSG_WAITALL) != 12) return false;
        return m[9] == 0 || ::recv(fd_, m + 12, m[9], MSG_WAITALL) == m[9];
    }
    unsigned code() const { return m[0] | (m[1] << 8); }
    unsigned number() const { return m[2] | (m[3] << 8); }
    unsigned tag() const { return m[10] | (m[11] << 8); }
    bool wantsReply() const { return m[8] & 1; }
    bool isReply() const { return m[8] & 2; }
    void send(unsigned code, unsigned number, unsigned param, unsigned flags = 0, unsigned tag = 0) {
        const unsigned char out[12] = {static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8),
                                       static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                                       static_cast<unsigned char>(param), static_cast<unsigned char>(param >> 8),
                                       static_cast<unsigned char>(param >> 16), static_cast<unsigned char>(param >> 24),
                                       static_cast<unsigned char>(flags), 0, static_cast<unsigned char>(tag),
                                       static_cast<unsigned char>(tag >> 8)};
        ::send(fd_, out, 12, MSG_NOSIGNAL);
    }
    // Answers the message last read.
    void answer() { send(code(), 0, 0, 2, tag()); }
    static unsigned window() { return static_cast<unsigned>(::getpid()); }
    // The name of the board's section `number`.
    const char* section(unsigned number) {
        std::snprintf(name_, sizeof name_, "%s%d-%sC%u", prefix_, ::getpid(), topic_, number);
        return name_;
    }
    // A section holding `declared` in its length field and then `bytes`.
    bool makeSection(unsigned number, unsigned declared, const char* bytes) {
        const int shm = ::shm_open(section(number), O_RDWR | O_CREAT | O_EXCL, 0600);
        const unsigned char header[4] = {static_cast<unsigned char>(declared), static_cast<unsigned char>(declared >> 8),
                                         static_cast<unsigned char>(declared >> 16),
                                         static_cast<unsigned char>(declared >> 24)};
        const auto size = static_cast<ssize_t>(std::strlen(bytes));
        const bool ok = shm >= 0 && ::write(shm, header, 4) == 4 && ::write(shm, bytes, size) == size;
        if (shm >= 0) ::close(shm);
        return ok;
    }
    // Reads until the lobby closes its side.
    void drain() {
        char rest[64];
        while (::recv(fd_, rest, sizeof rest, 0) > 0) {
        }
    }
    bool connected() const { return fd_ >= 0; }

    unsigned char m[12 + 255] = {};

private:
    int fd_ = -1;
    const char* prefix_;
    const char* topic_;
    char name_[256] = {};
};

// Forks `script` as a board; returns its process id.
template <typename Script>
pid_t forkBoard(const LinkFolder& folder, const char* topic, Script script) {
    const std::string path = folder.folder(), prefix = folder.prefix();
    const pid_t board = ::fork();
    if (board == 0) {
        ::alarm(30);
        RawBoard raw(path.c_str(), prefix.c_str(), topic);
        ::_exit(raw.connected() && raw.introduced() ? script(raw) : 10);
    }
    return board;
}

int exitStatus(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LinkTest, TheLobbyDropsBadSectionsAndIgnoresBadMessages) {
    const pid_t board = forkBoard(folder_, "IGO6_52", [](RawBoard& raw) {
        // 1: no section. 2: shorter than its length says. 3: a window that is
        // not this board's. 4: a length beyond the limit. 5: a good one.
        raw.send(detail::kPayload, 1, RawBoard::window());
        if (!raw.makeSection(2, 50, "abc") || !raw.makeSection(3, 3, "abc") || !raw.makeSection(4, 0x10000000, "abc") ||
            !raw.makeSection(5, 2, "OK"))
            return 11;
        raw.send(detail::kPayload, 2, RawBoard::window());
        raw.send(detail::kPayload, 3, RawBoard::window() + 1);
        raw.send(77, 9, 0);
        raw.send(99, 0, 0, 1, 7);  // unknown, synchronous: answered all the same
        raw.send(detail::kPayload, 4, RawBoard::window());
        raw.send(detail::kPayload, 5, RawBoard::window());
        // The answer to 99, then the acknowledgement of 5 alone.
        if (!raw.read() || !raw.isReply() || raw.tag() != 7) return 12;
        if (!raw.read() || raw.code() != detail::kReceived || raw.number() != 5) return 13;
        // Dropped sections are gone on this side too; the one for another window stays.
        for (unsigned n : {1u, 2u, 4u, 5u})
            if (::shm_unlink(raw.section(n)) == 0) return 14;
        if (::shm_unlink(raw.section(3)) != 0) return 15;
        raw.send(detail::kGoingAway, 0, RawBoard::window(), 1, 8);
        if (!raw.read() || !raw.isReply()) return 16;
        return 0;
    });
    const QString topic = QStringLiteral("IGO6_52");
    ASSERT_TRUE(lobby().server.Introduce(board, topic));
    ASSERT_TRUE(lobby().waitForDisconnect(topic, 0));
    ASSERT_EQ(lobby().received.size(), 1u);
    EXPECT_EQ(lobby().received[0].data, "OK");
    EXPECT_EQ(lobby().received[0].number, 5);
    EXPECT_EQ(exitStatus(board), 0);
}

TEST_F(LinkTest, APayloadAnnouncedBeforeAnEarlyAnsweredGoodbyeIsNotLost) {
    int sent[2];
    ASSERT_EQ(::pipe(sent), 0);
    // The board sends a payload and says goodbye while its lobby is sending the
    // close request, and releases its section as soon as its goodbye is answered.
    const pid_t board = forkBoard(folder_, "IGO6_51", [&](RawBoard& raw) {
        if (!raw.makeSection(1, 3, "BYE")) return 11;
        raw.send(detail::kPayload, 1, RawBoard::window());
        raw.send(detail::kGoingAway, 0, RawBoard::window(), 1, 1);
        ::write(sent[1], "s", 1);
        // The close request arrives first; it is answered only after the goodbye is.
        if (!raw.read() || raw.code() != detail::kCloseRequest || !raw.wantsReply()) return 13;
        const unsigned closeTag = raw.tag();
        if (!raw.read() || !raw.isReply() || raw.code() != detail::kGoingAway) return 14;
        ::shm_unlink(raw.section(1));  // released once the goodbye is answered
        raw.send(detail::kCloseRequest, 0, 0, 2, closeTag);
        raw.drain();
        return 0;
    });
    const QString topic = QStringLiteral("IGO6_51");
    ASSERT_TRUE(lobby().server.Introduce(board, topic));
    char s = 0;
    ASSERT_EQ(::read(sent[0], &s, 1), 1);  // the board has said goodbye and waits
    lobby().server.CloseTopic(topic);
    ASSERT_TRUE(lobby().waitForDisconnect(topic, 0));
    ASSERT_EQ(lobby().received.size(), 1u);
    EXPECT_EQ(lobby().received[0].data, "BYE");
    EXPECT_EQ(exitStatus(board), 0);
    ::close(sent[0]);
    ::close(sent[1]);
}

// ---------------------------------------------------------------- other users

// Runs `body` in a child process as the user nobody; returns its exit status.
template <typename Body>
pid_t asNobody(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
        ::_exit(body());
    }
    return child;
}

TEST_F(LinkTest, AProcessOfAnotherUserIsRefusedOnBothSides) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a helper as another user";
    // A board refuses a lobby of another user: no answer to the introduction.
    QProcess process;
    const qint64 pid = startBoard(process, folder_.folder(), QStringLiteral("IGO4_12"));
    ASSERT_GT(pid, 0);
    // Let the other user reach the endpoint, as a careless set-up might.
    ASSERT_EQ(::chmod(folder_.folder().c_str(), 0777), 0);
    const std::string endpoint = detail::endpointPath(folder_.folder(), static_cast<pid_t>(pid));
    ASSERT_EQ(::chmod(endpoint.c_str(), 0666), 0);
    detail::Message introduce;
    introduce.code = detail::kIntroduce;
    introduce.wantsReply = true;
    introduce.tag = 1;
    const std::string bytes = detail::encodeMessage(introduce);
    const pid_t attacker = asNobody([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, endpoint.c_str(), endpoint.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return 0;  // already closed
        char answer[64];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        return n > 0 ? 1 : 0;  // an answer means it was served
    });
    EXPECT_EQ(exitStatus(attacker), 0) << "1: served, 2: could not connect";
    // The board still takes its own user's lobby.
    ASSERT_TRUE(lobby().server.Introduce(pid, QStringLiteral("IGO4_12")));
    ASSERT_TRUE(lobby().waitForReceived(1));
    EXPECT_EQ(lobby().lines(0).at(0), "ACCEPT");
    EXPECT_EQ(lobby().received[0].number, 1);
    lobby().server.CloseTopic(QStringLiteral("IGO4_12"));
    ASSERT_TRUE(lobby().waitForDisconnect(QStringLiteral("IGO4_12"), 0));
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));

    // A lobby refuses an endpoint made by another user's process.
    ASSERT_EQ(::chmod(folder_.folder().c_str(), 0777), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string folder = folder_.folder();
    const pid_t impostor = asNobody([&] {
        const std::string path = detail::endpointPath(folder, ::getpid());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) return 2;
        ::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char buffer[64];
        while (peer >= 0 && ::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        ::unlink(path.c_str());
        return 0;
    });
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    EXPECT_FALSE(lobby().server.Introduce(impostor, QStringLiteral("IGO4_13"), 5000));
    EXPECT_FALSE(lobby().server.hasTopic(QStringLiteral("IGO4_13")));
    EXPECT_EQ(exitStatus(impostor), 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The folder is private again once the link looks at it.
    struct stat st {};
    ASSERT_EQ(::stat(folder_.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace boardlink::testing
