/*
 * Builds what the lobby window tests run against. ClubServer runs the build's clubd on loopback
 * ports that it reads from the program's output, ProgramFolder fills a temporary folder with
 * pictures, sounds, phrase files and a suiban.ini, and LobbyUnderTest builds a Lobby over that
 * folder with a manual clock and recorders in place of starting programs or quitting. RawMember,
 * RecordingLink, FakeRoom and registerGuest let a test speak to the lobby's peers or as one of
 * them. All waiting goes through waitUntil, which processes Qt events, so sockets and processes
 * make progress only while a test waits.
 */
#include "lobby/tests/lobbyfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "lobby/net/loginexchange.h"
#include "shared/settings/inifile.h"
#include "shared/text/sjis.h"

namespace lobbytest {

namespace {
// The build's program folder, set at compile time; clubd, the pictures, the sounds and the phrase
// files are all taken from it.
const QString kBin = QStringLiteral(SUIBAN_BIN_DIR);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // Returns true as soon as done holds and false once the timeout passes, processing events
    // between checks.
    return QTest::qWaitFor(done, timeoutMs);
}

// --- ClubServer ---------------------------------------------------------------------

ClubServer::ClubServer() = default;

// Asks clubd to end, kills it if it is still running after 5 s, then waits briefly for the process
// to be gone.
ClubServer::~ClubServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
}

// Runs clubd once with --add-member on the same data folder that start uses, passing the password
// as one line on standard input. The number is taken from the output, so "member 12 added" sets
// number 12; a failed start, a timeout, a nonzero exit or output without that line gives false.
bool ClubServer::addMember(MemberAccount& account) {
    QProcess add;
    add.start(kBin + "/clubd",
              {"--data", dir_.filePath("data"), "--kdf-iterations", "1", "--go-rank",
               QString::fromStdString(account.goRank), "--shogi-rank", QString::fromStdString(account.shogiRank),
               "--add-member", QString::fromStdString(account.id), QString::fromStdString(account.name)});
    if (!add.waitForStarted(5000)) return false;
    add.write(QByteArray::fromStdString(account.password + "\n"));
    // Closing standard input tells clubd that no more input follows the password line.
    add.closeWriteChannel();
    if (!add.waitForFinished(10000) || add.exitCode() != 0) return false;
    auto match = QRegularExpression(QStringLiteral("member (\\d+) added")).match(QString::fromUtf8(add.readAllStandardOutput()));
    if (!match.hasMatch()) return false;
    account.number = match.captured(1).toInt();
    return true;
}

bool ClubServer::start(const QString& minimumVersion) {
    QFile ini(dir_.filePath("club.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    // Port 0 for every server lets clubd bind free ports, which it then reports in its output.
    ini.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n");
    ini.close();
    QStringList args{"--ini", ini.fileName(), "--data", dir_.filePath("data"), "--kdf-iterations", "1"};
    if (!minimumVersion.isEmpty()) args << "--min-version" << minimumVersion;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(kBin + "/clubd", args);
    if (!process_.waitForStarted(5000)) return false;
    QString out;
    QDeadlineTimer deadline(15000);
    static const QRegularExpression line(QStringLiteral("(login|igo1|darido1) listening on [^\\n]*:(\\d+)"));
    while (!deadline.hasExpired()) {
        process_.waitForReadyRead(200);
        out += QString::fromUtf8(process_.readAllStandardOutput());
        // The whole output so far is scanned again on each pass, so the lines can arrive in any
        // chunks; success needs all three in the text at once.
        auto it = line.globalMatch(out);
        int found = 0;
        while (it.hasNext()) {
            auto m = it.next();
            quint16 port = static_cast<quint16>(m.captured(2).toUInt());
            if (m.captured(1) == "login") loginPort = port;
            if (m.captured(1) == "igo1") goPort = port;
            if (m.captured(1) == "darido1") shogiPort = port;
            ++found;
        }
        if (found == 3) return true;
        // If clubd has exited, no more lines can come, so waiting stops early instead of running
        // to the 15 s deadline.
        if (process_.state() != QProcess::Running) return false;
    }
    return false;
}

// Gives the ports read at start, so it is meaningful only after a successful start.
std::string ClubServer::serverSection() const {
    return "[server]\nlogin=127.0.0.1:" + std::to_string(loginPort) + "\nigo1=127.0.0.1:" + std::to_string(goPort) +
           "\ndarido1=127.0.0.1:" + std::to_string(shogiPort) + "\nmail=help@club.example\n";
}

// --- ProgramFolder ------------------------------------------------------------------

ProgramFolder::ProgramFolder(const std::string& iniText) {
    // Copies img and wav file by file, then the two phrase files; the settings text is converted
    // with sjis::fromUtf8 before it is saved as suiban.ini.
    QDir root(dir_.path());
    for (const char* sub : {"img", "wav"}) {
        root.mkpath(sub);
        QDir from(kBin + "/" + sub);
        for (const QString& name : from.entryList(QDir::Files)) QFile::copy(from.filePath(name), root.filePath(QString(sub) + "/" + name));
    }
    for (const char* name : {"igoteikei.txt", "shougiteikei.txt"}) QFile::copy(kBin + "/" + name, root.filePath(name));
    settings::IniFile::fromBytes(sjis::fromUtf8(iniText)).save(file("suiban.ini"));
}

std::filesystem::path ProgramFolder::file(const std::string& name) const {
    return std::filesystem::path(dir_.path().toStdString()) / name;
}

// Writes the encoded record under the PASSWORD key of the PASSWORD section and saves the file as
// owner-only.
void ProgramFolder::storeCredentials(const lobby::CredentialRecord& record) {
    settings::IniFile ini = settings::IniFile::load(file("suiban.ini"));
    ini.writeBytes("PASSWORD", "PASSWORD", lobby::encodeCredentialRecord(record));
    ini.save(file("suiban.ini"), settings::FileAccess::OwnerOnly);
}

// Gives nullopt when the value is missing or unreadable, or when the record does not decode.
std::optional<lobby::CredentialRecord> ProgramFolder::storedCredentials() const {
    settings::IniFile ini = settings::IniFile::load(file("suiban.ini"));
    settings::BytesValue v = ini.readBytes("PASSWORD", "PASSWORD");
    if (v.status != settings::BytesStatus::Ok) return std::nullopt;
    lobby::CredentialRead read = lobby::decodeCredentialRecord(v.bytes);
    if (read.status != lobby::CredentialStatus::Ok) return std::nullopt;
    return read.record;
}

// --- LobbyUnderTest -----------------------------------------------------------------

LobbyUnderTest::LobbyUnderTest(const std::string& iniText) : folder(iniText) {}

// Destroys the lobby first, before the folders, the clock and the recorders it was given.
LobbyUnderTest::~LobbyUnderTest() { lobby.reset(); }

// Settings are copied into the environment here, so changes to version or makeLink after create do
// not reach the lobby.
void LobbyUnderTest::create() {
    lobby::Environment env;
    env.programFolder = folder.path();
    env.tempFolder = temp.path();
    env.clock = clock.source();
    env.version = version;
    // Records "program arg …" joined by spaces and reports success without starting anything; the
    // third argument is ignored.
    env.startProgram = [this](const QString& program, const QStringList& args, const QString&) {
        started << (QStringList{program} + args).join(' ');
        return true;
    };
    env.quit = [this] { ++quitCalls; };
    env.makeLink = makeLink;
    lobby = std::make_unique<lobby::Lobby>(env);
}

// Only whole frames are returned; the loop ends at the first read that yields no frame, so a
// trailing partial frame is dropped.
std::vector<ReceivedFrame> framesIn(const QByteArray& bytes) {
    protocol::FrameReader reader;
    reader.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::vector<ReceivedFrame> out;
    std::uint8_t type = 0;
    std::string payload;
    while (reader.next(type, payload) == protocol::FrameReader::Status::Frame) out.push_back({type, payload});
    return out;
}

// --- RecordingLink ------------------------------------------------------------------

bool RecordingLink::launch(const std::string&, const std::string& topic) {
    // The topic is recorded even when failLaunch makes the launch report failure.
    launched.push_back(topic);
    return !failLaunch;
}

void RecordingLink::send(const std::string& topic, const std::string& payload) {
    // Payloads are kept in UTF-8 after sjis::toUtf8, so tests compare ordinary text.
    sent.push_back({topic, sjis::toUtf8(payload)});
}

// The texts sent to one topic, in the order they were sent.
std::vector<std::string> RecordingLink::to(const std::string& topic) const {
    std::vector<std::string> out;
    for (const auto& [t, text] : sent)
        if (t == topic) out.push_back(text);
    return out;
}

// --- RawMember ----------------------------------------------------------------------

bool RawMember::enter(quint16 port, const MemberAccount& account) {
    // The handler is connected before connecting so that no arriving bytes are missed.
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { read(); });
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket_.waitForConnected(5000)) return false;
    // The connection opens with "777" before the EnterRoom frame; FakeRoom::frames skips these
    // three bytes for the same reason.
    std::string opening = "777";
    protocol::append(opening, protocol::EnterRoom{account.id, account.password, account.number});
    send(opening);
    // True only if the member list frame arrives within waitFor's default of 10 s.
    return waitFor(protocol::from_server::kMemberList).has_value();
}

void RawMember::send(const std::string& frame) {
    socket_.write(frame.data(), static_cast<qint64>(frame.size()));
    socket_.flush();
}

// The reader keeps partial frames between reads. Test frames are answered at once with a
// TestAnswer and are still recorded.
void RawMember::read() {
    QByteArray bytes = socket_.readAll();
    reader_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::uint8_t type = 0;
    std::string payload;
    while (reader_.next(type, payload) == protocol::FrameReader::Status::Frame) {
        if (type == protocol::from_server::kTest) {
            send(protocol::encode(protocol::TestAnswer{}));
        }
        frames_.push_back({type, payload});
    }
}

// Scans every frame received so far from the start and returns the first match; frames are not
// consumed, so the same call again returns the same frame.
std::optional<RawMember::Frame> RawMember::waitFor(std::uint8_t type, const std::function<bool(const Frame&)>& match,
                                                   int timeoutMs) {
    std::optional<Frame> found;
    waitUntil(
        [&] {
            for (const Frame& f : frames_)
                if (f.type == type && (!match || match(f))) {
                    found = f;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

// --- Guests -------------------------------------------------------------------------

std::optional<MemberAccount> registerGuest(quint16 loginPort, const std::string& name) {
    // The exchange reports through callbacks; the reply is kept, and finished ends the wait.
    net::LoginExchange exchange;
    std::optional<protocol::LoginReply> reply;
    bool finished = false;
    exchange.onReply = [&](const protocol::LoginReply& r) { reply = r; };
    exchange.onFinished = [&](std::size_t, const QString&) { finished = true; };
    exchange.start(QStringLiteral("127.0.0.1"), QString::number(loginPort), protocol::encodeGuestRequest(name, "10k", "10k"));
    waitUntil([&] { return finished; });
    // No reply, including a wait that timed out, or a refused reply gives nullopt; otherwise the
    // ID and password are derived from the member number and the reply's reserved field.
    if (!reply || reply->refused()) return std::nullopt;
    MemberAccount account;
    account.number = reply->member;
    account.id = lobby::guestId(reply->member);
    account.password = lobby::guestPassword(reply->member, reply->reserved);
    account.name = name;
    return account;
}

// --- FakeRoom -----------------------------------------------------------------------

FakeRoom::FakeRoom() {
    // The port is kept so that listenAgain can reuse it after stopListening.
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
    // Every accepted connection is kept, and client() uses the latest one.
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) clients_.push_back(s);
    });
}

// Without any connection this is empty.
QByteArray FakeRoom::received() const {
    QTcpSocket* c = client();
    if (!c) return {};
    // Peek, so that a later look sees everything from the start again.
    return c->peek(c->bytesAvailable());
}

// Does nothing while no connection has been accepted.
void FakeRoom::send(const std::string& bytes) {
    if (QTcpSocket* c = client()) {
        c->write(bytes.data(), static_cast<qint64>(bytes.size()));
        c->flush();
    }
}

// A fixed record: the given number, name, rating and status, an empty go rank, and set records
// "3,2" and "0,0".
protocol::MemberRecord memberRecord(std::int32_t number, const std::string& name, int goRating, std::int32_t status) {
    protocol::MemberRecord r;
    r.number = number;
    r.name = name;
    r.goRating = goRating;
    r.goRank = "";
    r.goRecord = "3,2";
    r.shogiRecord = "0,0";
    r.status = status;
    return r;
}

}  // namespace lobbytest
