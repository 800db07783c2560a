// What the server acknowledges is stored: a database locked by another program
// delays only the change itself (chat goes on), the change is acknowledged once
// it is on disk, a change that cannot be stored is reported to the member, and
// a server killed during writes leaves a sound database with every
// acknowledged change in it.
#include <QProcess>
#include <QTest>
#include <signal.h>
#include <sqlite3.h>

#include "server/tests/serverfixture.h"

namespace club::test {
namespace {

using namespace protocol;

// Another program holding the database's write lock.
class OutsideLock {
public:
    // Opens its own connection to the database file and asks SQLite for the write lock at once
    // with BEGIN IMMEDIATE. If another connection already holds that lock, or the open fails,
    // locked_ stays false. Tests therefore ASSERT on locked() before they rely on the lock being
    // held.
    explicit OutsideLock(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &db_);
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Commits before closing, so a lock taken inside a scoped block is gone when the block ends.
    // The second test depends on this to let the server write again after each block.
    ~OutsideLock() {
        release();
        sqlite3_close(db_);
    }
    bool locked() const { return locked_; }
    // Commits the empty transaction, which frees the write lock. Because locked_ is cleared, a
    // second call (for example the destructor after an explicit release) sends nothing.
    void release() {
        if (locked_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        locked_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// Runs the server with a database busy timeout of only 50 ms. A write that meets the outside lock
// therefore ends an attempt quickly instead of blocking for the normal timeout.
class DurabilityTest : public ServerTest {
protected:
    ServerOptions testOptions() const override {
        ServerOptions o = ServerTest::testOptions();
        o.timing.dbBusyTimeout = Millis(50);
        return o;
    }
    // Registers the two members before each test and keeps their numbers, which are needed both to
    // enter the room and to look the records up in the store.
    void SetUp() override {
        ServerTest::SetUp();
        taro_ = addMember("taro", "pw1", "太郎");
        hana_ = addMember("hana", "pw2", "花子");
    }
    // The server keeps its database under data/ in the fixture's temporary directory; OutsideLock
    // opens this same file.
    std::filesystem::path database() const {
        return std::filesystem::path(dir_.path().toStdString()) / "data" / kDatabaseFileName;
    }
    std::int32_t taro_ = 0, hana_ = 0;
};

TEST_F(DurabilityTest, ALockedDatabaseDelaysOnlyTheChangeItself) {
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    OutsideLock lock(database());
    ASSERT_TRUE(lock.locked());
    b->sendBytes(encode(OwnProfile{"鍵の間に"}));
    a->sendBytes(encode(RoomChatLine{"太郎 >while locked"}));
    // Chat goes on while the change waits for the database...
    ASSERT_TRUE(b->waitFor(from_server::kRoomChat));
    // Neither member has a MemberChanged yet, because the acknowledgement is only sent once the
    // record is stored.
    EXPECT_FALSE(b->has(from_server::kMemberChanged));
    EXPECT_FALSE(a->has(from_server::kMemberChanged));
    // ...and the change is acknowledged once it is stored.
    lock.release();
    // Once the lock is released the pending write goes through, and the other member then receives
    // the changed record.
    auto changed = a->waitDecoded<MemberChanged>(from_server::kMemberChanged);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->record.introduction, "鍵の間に");
    EXPECT_EQ(server_->store()->findByNumber(hana_)->introduction, "鍵の間に");
}

TEST_F(DurabilityTest, AChangeThatCannotBeStoredIsReportedNotAcknowledged) {
    stopServer();
    // With only two write attempts and the 50 ms busy timeout, a write against a lock that is held
    // throughout gives up. That turns a locked database into a reported failure rather than a long
    // wait.
    options_.limits.dbWriteAttempts = 2;
    startServer();
    auto a = enterRoom("taro", "pw1", taro_);
    auto b = enterRoom("hana", "pw2", hana_);
    {
        OutsideLock lock(database());
        ASSERT_TRUE(lock.locked());
        b->sendBytes(encode(OwnProfile{"消える"}));
        // The failure reaches the member who made the change as a notice message with sender 0,
        // and it reaches nobody else.
        auto notice = b->waitDecoded<FromMember>(from_server::kFromMember);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->message.subtype, member_subtype::kNotice);
        EXPECT_EQ(notice->sender, 0);
    }
    // At this point the lock block has ended. Taro's chat line coming back acts as a barrier, and
    // the checks after it show that the failed change was not stored or announced later.
    a->sendBytes(encode(RoomChatLine{"太郎 >after"}));
    ASSERT_TRUE(a->waitFor(from_server::kRoomChat));
    EXPECT_FALSE(a->has(from_server::kMemberChanged));
    EXPECT_EQ(server_->store()->findByNumber(hana_)->introduction, "");
    // A guest registration meets the same database: refused while it is locked.
    {
        OutsideLock lock(database());
        // A guest registration also needs a write. While the lock is held, the login reply carries
        // member -1, which is a refusal.
        EXPECT_EQ(loginRequest(loginPort(), encodeGuestRequest("客", "1d", "1k"))->member, -1);
    }
    // Once the lock is gone, the identical request gets a positive member number.
    EXPECT_GT(loginRequest(loginPort(), encodeGuestRequest("客", "1d", "1k"))->member, 0);
}

// SUIBAN_BIN_DIR is a macro defined by the build; it locates the real server binary, which is run
// as a separate process so it can be killed.
const QString kClubd = QStringLiteral(SUIBAN_BIN_DIR "/clubd");

TEST(DurabilityProcess, AServerKilledDuringWritesKeepsEveryAcknowledgedChange) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("suiban.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Every address uses port 0, so the system picks free ports. The server reports the chosen
        // ports on its standard output, and the code below reads the login port from there.
        f.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n");
    }
    const QString data = dir.filePath("data");
    QProcess server;
    // A low KDF iteration count keeps each guest registration cheap, so twenty acknowledged
    // registrations arrive well within the wait.
    server.start(kClubd, {"--ini", ini, "--data", data, "--kdf-iterations", "1000", "--guest-limit", "0"});
    ASSERT_TRUE(server.waitForStarted(kWaitMs));
    quint16 loginPort = 0;
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            out += server.readAllStandardOutput();
            return out.count('\n') >= 3;
        },
        kWaitMs));
    // The port is whatever follows the last ':' on the listening line. For example,
    // "...127.0.0.1:40123" gives 40123. If no such line appears, the port stays 0 and the ASSERT
    // below fails.
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("clubd: login listening on")) loginPort = static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt());
    ASSERT_NE(loginPort, 0);

    // Guests register, several at a time, until a good number are acknowledged;
    // the server dies while more are on their way.
    std::vector<std::int32_t> acknowledged;
    std::vector<std::unique_ptr<QTcpSocket>> inFlight;
    std::vector<std::unique_ptr<LoginReplyCollector>> collectors;
    int next = 0;
    // Each call opens one connection and sends a guest request with a fresh name (客0, 客1, ...).
    // The socket and the reply collector are kept in the vectors until the end, so the raw
    // pointers captured by the readyRead handler stay valid.
    auto registerOne = [&]() {
        auto s = std::make_unique<QTcpSocket>();
        auto c = std::make_unique<LoginReplyCollector>();
        QTcpSocket* sp = s.get();
        LoginReplyCollector* cp = c.get();
        QObject::connect(sp, &QTcpSocket::readyRead, [sp, cp, &acknowledged]() {
            QByteArray b = sp->readAll();
            // feed reports true once a whole reply has been collected. Only replies that are not
            // refusals count as acknowledged changes, and only those are checked in the database
            // afterwards.
            if (cp->feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size()))) && !cp->reply().refused())
                acknowledged.push_back(cp->reply().member);
        });
        sp->connectToHost(QHostAddress::LocalHost, loginPort);
        std::string request = encodeGuestRequest("客" + std::to_string(next++), "1d", "1k");
        sp->write(request.data(), static_cast<qint64>(request.size()));
        inFlight.push_back(std::move(s));
        collectors.push_back(std::move(c));
    };
    for (int i = 0; i < 4; ++i) registerOne();
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            while (static_cast<int>(inFlight.size()) < static_cast<int>(acknowledged.size()) + 4) registerOne();
            return acknowledged.size() >= 20;
        },
        60000));
    ::kill(static_cast<pid_t>(server.processId()), SIGKILL);
    ASSERT_TRUE(server.waitForFinished(kWaitMs));
    // Delivers readyRead for replies that had already reached the sockets before the kill.
    // Acknowledgements received at the last moment are then counted and checked as well.
    QCoreApplication::processEvents();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data + "/club.sqlite3").toStdString().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // integrity_check returns one row reading "ok" when the file is sound.
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    // Every acknowledged member must have a row, and its pw_key must be 32 bytes long. The same
    // prepared statement is reset and rebound for each number.
    sqlite3_prepare_v2(db, "SELECT length(pw_key) FROM members WHERE number = ?1", -1, &s, nullptr);
    for (std::int32_t number : acknowledged) {
        sqlite3_bind_int(s, 1, number);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << number;
        EXPECT_EQ(sqlite3_column_int(s, 0), 32) << number;  // its password is there too
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace
}  // namespace club::test
