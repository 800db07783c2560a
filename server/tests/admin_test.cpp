// Remote administration: only members with the administrator flag are served,
// every path stays inside the administration folder, programs start only from
// its bin and only those can be stopped, uploads are whole or not at all, and
// every request is logged.
#include "server/tests/serverfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "server/admin.h"
#include "shared/text/sjis.h"

namespace club::test {
namespace {

namespace fs = std::filesystem;
using namespace protocol;

// Reads the whole file as raw bytes, so embedded NUL bytes compare exactly; a missing file reads
// as an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates missing parent folders, writes the bytes, then sets the mode. The default is owner read
// and write, so scripts must pass kExecutable.
void writeBytes(const fs::path& p, const std::string& bytes, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    // replace sets exactly the given bits, so the mode does not depend on the process umask.
    fs::permissions(p, perms, fs::perm_options::replace);
}

// Owner read, write and execute, mode 0700.
const fs::perms kExecutable = fs::perms::owner_all;

class AdminTest : public ServerTest {
protected:
    // The administration root is placed inside the test's temporary folder. The limits are small:
    // a 1000-byte upload limit and a 2000-byte download limit, so the 3000-byte file and the
    // 1001-byte upload below cross them.
    ServerOptions testOptions() const override {
        ServerOptions o = ServerTest::testOptions();
        o.admin.root = rootPath();
        o.admin.uploadLimit = 1000;
        o.admin.downloadLimit = 2000;
        o.admin.stopGrace = Millis(200);
        return o;
    }
    void SetUp() override {
        ServerTest::SetUp();
        // boss is added with the extra true argument and is served as administrator below; taro,
        // added without it, is refused.
        boss_ = addMember("boss", "pw0", "管理人", "3d", true);
        taro_ = addMember("taro", "pw1", "太郎");
        // Every administration log line is captured so that tests can count lines and search their
        // text.
        server_->admin()->setLog([this](const std::string& line) { log_.push_back(line); });
        outside_ = fs::path(dir_.path().toStdString()) / "outside";
        // A file outside the administration root; tests check that no path reaches it.
        writeBytes(outside_ / "secret.txt", "secret");
    }
    void TearDown() override {
        ServerTest::TearDown();
        // Processes the test started itself are killed and reaped, waiting up to 5 s for each.
        for (QProcess* p : own_) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }
    fs::path rootPath() const { return fs::path(dir_.path().toStdString()) / "adminroot"; }
    fs::path root(const std::string& rel) const { return rootPath() / rel; }

    // A script that writes `marker` (a name inside the test folder) and then waits.
    void script(const fs::path& where, const std::string& marker) {
        fs::path m = fs::path(dir_.path().toStdString()) / marker;
        // The script writes its process id into the marker. exec then turns the shell into sleep,
        // so the same process keeps running for 60 s. A marker with content proves that the script
        // ran.
        writeBytes(where, "#!/bin/sh\necho $$ > '" + m.string() + "'\nexec sleep 60\n", kExecutable);
    }
    fs::path marker(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

    // Sends a request and returns the reply text of `replyType`.
    std::string ask(RawClient& c, const std::string& frame, std::uint8_t replyType) {
        c.sendBytes(frame);
        // If no reply arrives, the failure is recorded and an empty text is returned, so the
        // caller's find checks fail as well.
        auto reply = c.waitDecoded<AdminReply>(replyType);
        EXPECT_TRUE(reply) << "no reply";
        return reply ? reply->text : std::string();
    }
    std::string request(std::uint8_t type, const std::string& text) { return encode(AdminRequest{type, text}); }

    std::int32_t boss_ = 0, taro_ = 0;
    fs::path outside_;
    std::vector<std::string> log_;
    // Processes started by the test, deleted in TearDown.
    std::vector<QProcess*> own_;
};

TEST_F(AdminTest, ANonAdministratorsFramesChangeNothingAreLoggedAndDropTheConnection) {
    writeBytes(root("keep.txt"), "keep");
    script(root("bin/run.sh"), "ran");
    // One frame of each administration kind, covering listings, start, stop, upload and delete.
    const std::string frames[] = {
        request(to_server::kAdminProcesses, ""),
        request(to_server::kAdminFiles, ""),
        request(to_server::kAdminStart, "bin/run.sh"),
        request(to_server::kAdminStop, "bin/run.sh"),
        encode(AdminPutFile{"new.txt", "data"}),
        request(to_server::kAdminDelete, "keep.txt"),
    };
    for (const std::string& f : frames) {
        // Each frame gets a fresh connection, because the refused frame closes it.
        auto c = enterRoom("taro", "pw1", taro_);
        std::uint64_t before = room().drops(DropReason::NotAllowed);
        c->sendBytes(f);
        EXPECT_TRUE(c->waitClosed());
        EXPECT_EQ(room().drops(DropReason::NotAllowed), before + 1);
        EXPECT_FALSE(c->has(from_server::kAdminReply1) || c->has(from_server::kAdminReply2) ||
                     c->has(from_server::kFile));
    }
    // Six frames give exactly six log lines, each naming the member and the reason.
    ASSERT_EQ(log_.size(), 6u);
    for (const std::string& line : log_) {
        EXPECT_NE(line.find("member " + std::to_string(taro_) + " (taro)"), std::string::npos) << line;
        EXPECT_NE(line.find("not an administrator"), std::string::npos) << line;
    }
    // Nothing changed on disk, nothing was started, and no program runs.
    EXPECT_EQ(readBytes(root("keep.txt")), "keep");
    EXPECT_FALSE(fs::exists(root("new.txt")));
    EXPECT_FALSE(fs::exists(marker("ran")));
    EXPECT_EQ(server_->admin()->runningPrograms(), 0u);
}

TEST_F(AdminTest, PathsThatLeaveTheFolderAreRefusedWithTheReason) {
    // Symbolic links inside the root that point outside it, one to a folder and one to a file.
    fs::create_symlink(outside_, root("out"));
    fs::create_symlink(outside_ / "secret.txt", root("secret-link"));
    auto c = enterRoom("boss", "pw0", boss_);
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"..\\outside", "「..」"},      {"sub/../../outside", "「..」"}, {"/etc", "絶対パス"},
        {"\\etc", "絶対パス"},          {"C:\\Windows", "絶対パス"},     {"\\\\host\\share", "絶対パス"},
        {"out", "シンボリックリンク"},  {"out/secret.txt", "シンボリックリンク"},
        {"secret-link", "シンボリックリンク"},
    };
    for (const Case& k : cases) {
        std::string listing = ask(*c, request(to_server::kAdminFiles, k.path), from_server::kAdminReply2);
        // 拒否 (refused) must appear together with the reason, and no file frame may follow.
        EXPECT_NE(listing.find("拒否"), std::string::npos) << k.path << ": " << listing;
        EXPECT_NE(listing.find(k.reason), std::string::npos) << k.path << ": " << listing;
        EXPECT_FALSE(c->has(from_server::kFile)) << k.path;
    }
    // Writing and deleting through the same paths are refused as well.
    std::string put = ask(*c, encode(AdminPutFile{"out/planted.txt", "x"}), from_server::kAdminReply2);
    EXPECT_NE(put.find("拒否"), std::string::npos) << put;
    std::string del = ask(*c, request(to_server::kAdminDelete, "out/secret.txt"), from_server::kAdminReply2);
    EXPECT_NE(del.find("拒否"), std::string::npos) << del;
    del = ask(*c, request(to_server::kAdminDelete, "..\\outside\\secret.txt"), from_server::kAdminReply2);
    EXPECT_NE(del.find("拒否"), std::string::npos) << del;
    EXPECT_FALSE(fs::exists(outside_ / "planted.txt"));
    EXPECT_EQ(readBytes(outside_ / "secret.txt"), "secret");
    // The link itself is not removed.
    EXPECT_TRUE(fs::is_symlink(root("secret-link")));
    // An administrator's refused requests leave the connection open, unlike a non-administrator's.
    EXPECT_FALSE(c->closed());
    // Nine listings plus three writes give twelve log lines, because refused requests are logged
    // too.
    EXPECT_EQ(log_.size(), std::size(cases) + 3);
}

TEST_F(AdminTest, ListingAFolderAndFetchingAFile) {
    writeBytes(root("記録/a.txt"), "12345");
    writeBytes(root("big.bin"), std::string(3000, 'b'));
    fs::create_directories(root("記録/sub"));
    auto c = enterRoom("boss", "pw0", boss_);
    // A trailing backslash on a folder name is accepted as a separator.
    std::string listing = ask(*c, request(to_server::kAdminFiles, "記録\\"), from_server::kAdminReply2);
    EXPECT_NE(listing.find("フォルダ 記録"), std::string::npos) << listing;
    // Listing lines show the size, two spaces, then the name; a.txt holds 5 bytes.
    EXPECT_NE(listing.find("5  a.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("<DIR>  sub"), std::string::npos) << listing;
    std::string top = ask(*c, request(to_server::kAdminFiles, ""), from_server::kAdminReply2);
    // The test never created bin, so its presence shows that the server made it.
    EXPECT_NE(top.find("<DIR>  bin"), std::string::npos) << top;

    // Fetching a file gives a reply text containing 送ります (sending) and then a separate kFile frame
    // with the content.
    std::string sent = ask(*c, request(to_server::kAdminFiles, "記録/a.txt"), from_server::kAdminReply2);
    EXPECT_NE(sent.find("送ります"), std::string::npos) << sent;
    auto file = c->waitDecoded<ServerFile>(from_server::kFile);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->content, "12345");

    // 3000 bytes exceed the 2000-byte download limit: the reply says 大きすぎる (too big) and no file
    // frame is sent.
    std::string big = ask(*c, request(to_server::kAdminFiles, "big.bin"), from_server::kAdminReply2);
    EXPECT_NE(big.find("大きすぎる"), std::string::npos) << big;
    EXPECT_FALSE(c->has(from_server::kFile));

    struct stat st {};
    ASSERT_EQ(::stat(rootPath().c_str(), &st), 0);
    // The root created by the server allows only its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // made by the server, the owner's alone

    std::string processes = ask(*c, request(to_server::kAdminProcesses, ""), from_server::kAdminReply1);
    EXPECT_NE(processes.find("PID"), std::string::npos);
    // The process list must contain the test process's own id.
    EXPECT_NE(processes.find(std::to_string(::getpid())), std::string::npos) << processes;
}

TEST_F(AdminTest, OnlyProgramsInsideBinStartAndOnlyTheServersOwnCanBeStopped) {
    script(root("tools/outside-bin.sh"), "tools-ran");
    script(root("bin/run.sh"), "bin-ran");
    writeBytes(root("bin/notes.txt"), "not a program");
    // A relative link inside bin that points to the script outside bin.
    fs::create_symlink("../tools/outside-bin.sh", root("bin/link.sh"));
    auto c = enterRoom("boss", "pw0", boss_);

    // Each path must be refused or reported as not found. The cases are outside bin, a link, a
    // ".." escape, a non-executable file, a missing file, the bin folder itself, an absolute path
    // and an empty path.
    for (const char* path : {"tools/outside-bin.sh", "bin/link.sh", "bin/../tools/outside-bin.sh", "bin/notes.txt",
                             "bin/missing.sh", "bin", "/bin/sh", ""}) {
        std::string reply = ask(*c, request(to_server::kAdminStart, path), from_server::kAdminReply1);
        EXPECT_TRUE(reply.find("拒否") != std::string::npos || reply.find("見つかりません") != std::string::npos)
            << path << ": " << reply;
    }
    EXPECT_EQ(server_->admin()->runningPrograms(), 0u);
    EXPECT_FALSE(fs::exists(marker("tools-ran")));

    // A program the server did not start is not stopped, even from bin.
    auto* mine = new QProcess;
    own_.push_back(mine);
    mine->start(QString::fromStdString(root("bin/run.sh").string()), {});
    ASSERT_TRUE(mine->waitForStarted(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker("bin-ran")) && fs::file_size(marker("bin-ran")) > 0; }, kWaitMs));
    // The marker is removed so that the next wait proves the server's own start ran the script.
    fs::remove(marker("bin-ran"));
    std::string refused = ask(*c, request(to_server::kAdminStop, "bin/run.sh"), from_server::kAdminReply1);
    EXPECT_NE(refused.find("拒否"), std::string::npos) << refused;
    refused = ask(*c, request(to_server::kAdminStop, std::to_string(mine->processId())), from_server::kAdminReply1);
    EXPECT_NE(refused.find("拒否"), std::string::npos) << refused;

    // Started by the server: it runs, and it can be stopped.
    std::string started = ask(*c, request(to_server::kAdminStart, "bin\\run.sh"), from_server::kAdminReply1);
    EXPECT_NE(started.find("起動しました"), std::string::npos) << started;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker("bin-ran")) && fs::file_size(marker("bin-ran")) > 0; }, kWaitMs));
    EXPECT_EQ(server_->admin()->runningPrograms(), 1u);
    std::string stopped = ask(*c, request(to_server::kAdminStop, "bin/run.sh"), from_server::kAdminReply1);
    // The reply says 終了を指示しました (told to end), and the running count then falls to zero
    // asynchronously.
    EXPECT_NE(stopped.find("終了を指示しました"), std::string::npos) << stopped;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_->admin()->runningPrograms() == 0; }, kWaitMs));

    // The test's own process is still running after the server stopped its program.
    EXPECT_EQ(mine->state(), QProcess::Running);
    bool loggedStart = false;
    for (const std::string& line : log_)
        if (line.find("member " + std::to_string(boss_) + " (boss) start") != std::string::npos &&
            line.find("起動しました") != std::string::npos)
            loggedStart = true;
    EXPECT_TRUE(loggedStart);
}

TEST_F(AdminTest, UploadsAreWholeInsideTheLimitAndRefusedWithoutATraceBeyondIt) {
    auto c = enterRoom("boss", "pw0", boss_);
    fs::create_directories(root("up"));
    // The path uses a backslash and the content holds a NUL byte; all 3 bytes must be saved
    // exactly.
    std::string ok = ask(*c, encode(AdminPutFile{"up\\名簿.txt", std::string("a\0b", 3)}), from_server::kAdminReply2);
    EXPECT_NE(ok.find("保存しました"), std::string::npos) << ok;
    EXPECT_EQ(readBytes(root("up/名簿.txt")), std::string("a\0b", 3));
    struct stat st {};
    ASSERT_EQ(::stat(root("up/名簿.txt").c_str(), &st), 0);
    // Uploaded files are readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // 1001 bytes is one more than the upload limit.
    std::string big = ask(*c, encode(AdminPutFile{"up/big.txt", std::string(1001, 'x')}), from_server::kAdminReply2);
    EXPECT_NE(big.find("大きすぎ"), std::string::npos) << big;
    // Replacing an existing file: too big leaves the old one whole.
    std::string again = ask(*c, encode(AdminPutFile{"up/名簿.txt", std::string(5000, 'y')}), from_server::kAdminReply2);
    EXPECT_NE(again.find("大きすぎ"), std::string::npos) << again;
    EXPECT_EQ(readBytes(root("up/名簿.txt")), std::string("a\0b", 3));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root("up"))) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"名簿.txt"});

    // Uploads are refused into bin, into a missing folder, onto a folder and with an empty name.
    for (const char* path : {"bin/tool", "nofolder/x.txt", "up", ""}) {
        std::string r = ask(*c, encode(AdminPutFile{path, "z"}), from_server::kAdminReply2);
        EXPECT_NE(r.find("拒否"), std::string::npos) << path << ": " << r;
    }
    EXPECT_FALSE(fs::exists(root("bin/tool")));
}

TEST_F(AdminTest, DeleteRemovesOnlyAPlainFileOutsideBin) {
    writeBytes(root("old.txt"), "old");
    writeBytes(root("bin/tool"), "tool", kExecutable);
    fs::create_directories(root("dir"));
    fs::create_symlink("old.txt", root("alias"));
    auto c = enterRoom("boss", "pw0", boss_);
    // Each delete must be refused or reported as not found. The cases are a folder, a link, a file
    // in bin and a missing file; the next three checks confirm that nothing was removed.
    for (const char* path : {"dir", "alias", "bin/tool", "missing.txt"}) {
        std::string r = ask(*c, request(to_server::kAdminDelete, path), from_server::kAdminReply2);
        EXPECT_TRUE(r.find("拒否") != std::string::npos || r.find("見つかりません") != std::string::npos) << path << ": " << r;
    }
    EXPECT_TRUE(fs::exists(root("dir")));
    EXPECT_TRUE(fs::is_symlink(root("alias")));
    EXPECT_TRUE(fs::exists(root("bin/tool")));
    std::string done = ask(*c, request(to_server::kAdminDelete, "old.txt"), from_server::kAdminReply2);
    EXPECT_NE(done.find("削除しました"), std::string::npos) << done;
    EXPECT_FALSE(fs::exists(root("old.txt")));
}

TEST_F(AdminTest, AGuestCannotRegisterUnderTheAdministratorsName) {
    // The administrator name is refused for a guest, as is the same name with surrounding spaces;
    // a longer name containing it is accepted.
    auto refused = loginRequest(loginPort(), encodeGuestRequest(std::string(kAdministratorName), "10k", "10k"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->refused());
    auto padded = loginRequest(loginPort(), encodeGuestRequest(" 管理人 ", "10k", "10k"));
    ASSERT_TRUE(padded);
    EXPECT_TRUE(padded->refused());
    auto other = loginRequest(loginPort(), encodeGuestRequest("管理人さん", "10k", "10k"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->refused());
}

TEST(AdminClubd, TheAdministrationFolderComesFromTheCommandLineAndTheLogGoesToStandardError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString clubd = QStringLiteral(SUIBAN_BIN_DIR "/clubd");
    const QString data = dir.filePath("data");
    const QString adminRoot = dir.filePath("chosen");
    QFile ini(dir.filePath("suiban.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Port 0 lets the system choose free ports; the server prints the ones it got.
    ini.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n");
    ini.close();

    QProcess add;
    // The password is read from standard input; --admin marks the member as administrator.
    add.start(clubd, {"--data", data, "--kdf-iterations", "1000", "--add-member", "boss", "管理人", "--admin"});
    ASSERT_TRUE(add.waitForStarted(kWaitMs));
    add.write("bosspw\n");
    add.closeWriteChannel();
    ASSERT_TRUE(add.waitForFinished(kWaitMs));
    ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

    QProcess server;
    server.start(clubd, {"--ini", ini.fileName(), "--data", data, "--kdf-iterations", "1000", "--admin-root", adminRoot});
    ASSERT_TRUE(server.waitForStarted(kWaitMs));
    QByteArray out;
    // Captures the port number printed for igo1.
    static const QRegularExpression igo("igo1 listening on [^ ]+:(\\d+)");
    QRegularExpressionMatch m;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += server.readAllStandardOutput();
            m = igo.match(QString::fromUtf8(out));
            // Waiting also ends if the server exits, so the test fails fast instead of waiting the
            // full time.
            return m.hasMatch() || server.state() == QProcess::NotRunning;
        },
        kWaitMs));
    ASSERT_TRUE(m.hasMatch()) << server.readAllStandardError().toStdString();
    // The server created bin inside the folder named on the command line.
    EXPECT_TRUE(fs::is_directory(fs::path(adminRoot.toStdString()) / "bin"));

    RawClient boss;
    ASSERT_TRUE(boss.connectTo(static_cast<quint16>(m.captured(1).toUInt())));
    boss.enter("boss", "bosspw", 1);
    ASSERT_TRUE(boss.waitFor(from_server::kMemberList));
    boss.sendBytes(encode(AdminPutFile{"memo.txt", "hello"}));
    auto reply = boss.waitDecoded<AdminReply>(from_server::kAdminReply2);
    ASSERT_TRUE(reply);
    EXPECT_EQ(readBytes(fs::path(adminRoot.toStdString()) / "memo.txt"), "hello");
    // Nothing was made under the data folder; the upload went only to the chosen root.
    EXPECT_FALSE(fs::exists(fs::path(data.toStdString()) / "admin"));

    QByteArray err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += server.readAllStandardError();
            // The administration log line for the upload must reach standard error.
            return err.contains("admin: member 1 (boss) put file");
        },
        kWaitMs))
        << err.toStdString();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(kWaitMs));
}

}  // namespace
}  // namespace club::test
