/*
 * Starts the fixture programs and the relay that the system tests drive. ProgramRun launches a
 * program from the build folder and appends its merged output as it arrives; find and count search
 * that text, so it only grows while the event loop runs. BotClub must add members before start(),
 * since the ports ComputerMember writes into its ini exist only after start() read them from
 * clubd's output. RoomRelay joins each accepted connection to a fresh upstream one, decodes the
 * server's frames to count them and call the test's hook, and cut() aborts every pair at once.
 */
#include "tests/system/botfixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include "tests/system/processfixture.h"
#include "tests/system/systemfixture.h"

namespace systemtest {

namespace {

const QString kBin = QStringLiteral(SUIBAN_BIN_DIR);

// Generous: only a failure waits this long.
constexpr int kStartMs = 30000;

// Permissions are set after opening and before writing; false when opening fails or not every byte
// was written.
bool writeOwnerOnly(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return f.write(bytes) == bytes.size();
}

}  // namespace

bool gnugoInstalled() {
    // PATH first, then /usr/games.
    return !QStandardPaths::findExecutable(QStringLiteral("gnugo")).isEmpty() ||
           !QStandardPaths::findExecutable(QStringLiteral("gnugo"), {QStringLiteral("/usr/games")}).isEmpty();
}

// --- ProgramRun ---------------------------------------------------------------------

ProgramRun::ProgramRun(const QString& name) : name_(name) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { text_ += QString::fromUtf8(process_.readAll()); });
}

ProgramRun::~ProgramRun() {
    // Terminate, wait up to 5 s, then kill and wait again, so no process outlives the QProcess.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
}

void ProgramRun::start(const QStringList& args) { process_.start(kBin + "/" + name_, args); }

QString ProgramRun::find(const QString& pattern) const {
    // Only the first match counts, and the pattern needs a capture group 1, or the result is
    // empty.
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text_);
    return m.hasMatch() ? m.captured(1) : QString();
}

int ProgramRun::count(const QString& pattern) const {
    int n = 0;
    // Counts non-overlapping matches in all output so far; two "in the room as member" lines after
    // a reconnect give 2.
    for (auto it = QRegularExpression(pattern).globalMatch(text_); it.hasNext(); it.next()) ++n;
    return n;
}

// --- BotClub ------------------------------------------------------------------------

BotClub::BotClub() { QDir(dir_.path()).mkpath(QStringLiteral("data")); }

bool BotClub::addMember(lobbytest::MemberAccount& account) {
    QProcess add;
    // One KDF iteration keeps hashing quick; start() passes the same value to the server.
    add.start(kBin + "/clubd", {"--data", path("data"), "--kdf-iterations", "1", "--go-rank",
                                QString::fromStdString(account.goRank), "--shogi-rank",
                                QString::fromStdString(account.shogiRank), "--add-member",
                                QString::fromStdString(account.id), QString::fromStdString(account.name)});
    if (!add.waitForStarted(5000)) return false;
    // The password goes in on stdin, and closing the write channel ends clubd's input.
    add.write(QByteArray::fromStdString(account.password + "\n"));
    add.closeWriteChannel();
    if (!add.waitForFinished(20000) || add.exitCode() != 0) return false;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("member (\\d+) added")).match(QString::fromUtf8(add.readAllStandardOutput()));
    if (!m.hasMatch()) return false;
    account.number = m.captured(1).toInt();
    return true;
}

bool BotClub::start() {
    // Port 0 makes each listener take a free port; the real numbers are read back from clubd's
    // output.
    if (!writeOwnerOnly(path("club.ini"), "[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n"))
        return false;
    server_.start({"--ini", path("club.ini"), "--data", path("data"), "--kdf-iterations", "1"});
    // Reads "KEY listening on …:N"; gives 0 until that line has appeared.
    auto port = [this](const char* key) {
        return static_cast<quint16>(
            server_.find(QString::fromLatin1(key) + QStringLiteral(" listening on [^\\n]*:(\\d+)")).toUInt());
    };
    // Waits only for login and igo1 (not darido1), or for the server to exit.
    if (!lobbytest::waitUntil([&] { return (port("igo1") && port("login")) || !server_.running(); }, kStartMs) ||
        !server_.running())
        return false;
    loginPort = port("login");
    goPort = port("igo1");
    return true;
}

std::string challengeOnNineLines(RoomMember& newcomer, std::int32_t number, bool& started, int limitMs) {
    started = false;
    newcomer.session->challengeSelected(number);
    std::string topic;
    // The topic is the last open game whose form is on the Conditions page.
    for (lobby::Game* g : newcomer.session->games().open())
        if (g->form.page == lobby::GameForm::Page::Conditions) topic = g->topic;
    if (topic.empty()) return topic;
    newcomer.session->games().find(topic)->form.conditions.boardSize = 9;
    newcomer.session->sendConditions(topic);
    // The flag makes accept() go out once, although the predicate is polled many times.
    bool accepted = false;
    started = waitUntil(
        [&] {
            lobby::Game* g = newcomer.session->games().find(topic);
            if (g && !accepted && !g->boardStarted && g->form.acceptShown && g->form.acceptEnabled &&
                !g->form.waiting) {
                accepted = true;
                newcomer.session->accept(topic);
            }
            return g && g->boardStarted;
        },
        limitMs);
    return topic;
}

std::vector<std::vector<std::string>> BotClub::query(const char* sql) const {
    // Reads the database file inside the club's data folder.
    return queryDatabase(path("data/club.sqlite3"), sql);
}

// --- ComputerMember -----------------------------------------------------------------

ComputerMember::ComputerMember(BotClub& club, const lobbytest::MemberAccount& account, quint16 roomPort)
    : club_(club), account_(account) {
    const QString id = QString::fromStdString(account.id);
    passwordFile_ = club.path(id + QStringLiteral(".password"));
    iniFile_ = club.path(id + QStringLiteral(".ini"));
    writeOwnerOnly(passwordFile_, QByteArray::fromStdString(account.password + "\n"));
    // Uses club.loginPort and goPort, so the member must be built after BotClub::start().
    const QString room = QString::number(roomPort ? roomPort : club.goPort);
    writeOwnerOnly(iniFile_, ("[server]\r\nlogin=127.0.0.1:" + QString::number(club.loginPort) +
                              "\r\nigo1=127.0.0.1:" + room + "\r\n")
                                 .toUtf8());
}

void ComputerMember::start(const QStringList& extra) {
    program_.start(QStringList{"--id", QString::fromStdString(account_.id), "--password-file", passwordFile_, "--ini",
                               iniFile_, "--engine-arg=--mode", "--engine-arg=gtp", "--engine-arg=--level",
                               "--engine-arg=1", "--engine-arg=--never-resign", "--reconnect-ms", "100"} +
                   extra);
}

bool ComputerMember::entered(int times) {
    // The return checks the condition again, because waitUntil's own result is ignored here.
    lobbytest::waitUntil(
        [&] { return program_.count(QStringLiteral("in the room as member")) >= times || !program_.running(); },
        kStartMs);
    return program_.count(QStringLiteral("in the room as member")) >= times && program_.running();
}

// --- RoomRelay ----------------------------------------------------------------------

RoomRelay::RoomRelay(quint16 target) : target_(target) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &RoomRelay::accept);
}

RoomRelay::~RoomRelay() {
    // Signals are disconnected before abort so that the disconnected handlers do not run on
    // sockets about to be deleted.
    for (auto& p : pairs_) {
        p->client->disconnect();
        p->upstream->disconnect();
        p->client->abort();
        p->upstream->abort();
        delete p->client;
        delete p->upstream;
    }
}

void RoomRelay::accept() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        // Taken from the server's ownership; the destructor deletes both sockets itself.
        client->setParent(nullptr);
        auto pair = std::make_unique<Pair>();
        // The lambdas hold this raw pointer; it stays valid because each Pair lives on the heap
        // and pairs_ only grows until the relay is destroyed.
        Pair* p = pair.get();
        p->client = client;
        p->upstream = new QTcpSocket;
        pairs_.push_back(std::move(pair));
        connect(client, &QTcpSocket::readyRead, this, [p] {
            const QByteArray bytes = p->client->readAll();
            // Bytes sent before the upstream connected wait in pending and go out on connected.
            if (p->upstream->state() == QAbstractSocket::ConnectedState)
                p->upstream->write(bytes);
            else
                p->pending += bytes;
        });
        connect(p->upstream, &QTcpSocket::connected, this, [p] {
            p->upstream->write(p->pending);
            p->pending.clear();
        });
        connect(p->upstream, &QTcpSocket::readyRead, this, [this, p] { fromServer(*p); });
        // Either end closing closes the other, after what it still had to pass on.
        connect(client, &QTcpSocket::disconnected, this, [p] { p->upstream->disconnectFromHost(); });
        connect(p->upstream, &QTcpSocket::disconnected, this, [p] { p->client->disconnectFromHost(); });
        p->upstream->connectToHost(QHostAddress::LocalHost, target_);
    }
}

void RoomRelay::fromServer(Pair& p) {
    const QByteArray bytes = p.upstream->readAll();
    // After a cut the client is gone, so server bytes are dropped and neither counted nor
    // reported.
    if (p.client->state() != QAbstractSocket::ConnectedState) return;
    p.client->write(bytes);
    // Flushed before the hook runs, so a frame that triggers cut() has already reached the client;
    // abort discards unwritten data.
    p.client->flush();
    // The reader keeps partial frames across reads; the loop drains every complete frame of this
    // chunk.
    p.reader.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::uint8_t type = 0;
    std::string payload;
    while (p.reader.next(type, payload) == protocol::FrameReader::Status::Frame) {
        ++p.counts[type];
        if (onServerFrame) onServerFrame(type, payload);
    }
}

int RoomRelay::framesFromServer(std::size_t index, std::uint8_t type) const {
    // Index is the accept order, so 0 is the first connection and 1 the one after a reconnect; out
    // of range gives 0.
    if (index >= pairs_.size()) return 0;
    auto it = pairs_[index]->counts.find(type);
    return it == pairs_[index]->counts.end() ? 0 : it->second;
}

void RoomRelay::cut() {
    // Pairs stay in pairs_, so their counts stay readable and the next connection gets the next
    // index.
    for (auto& p : pairs_) {
        p->client->abort();
        p->upstream->abort();
    }
}

}  // namespace systemtest
