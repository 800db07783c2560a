/*
 * Builds the pieces a system test wires together: a private copy of the board program's folder,
 * RoomMember objects, and parsers for the key=value reports that boards write. Each RoomMember's
 * session uses that member's own link and name cache. A RoomMember's destructor ends the boards
 * its link knows of before dropping the connection.
 */
#include "tests/system/systemfixture.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/types.h>

namespace systemtest {

namespace {
const QString kBin = QStringLiteral(SUIBAN_BIN_DIR);

// Copies only the top-level files of from; subfolders are not descended into.
bool copyFolder(const QString& from, const QString& to) {
    QDir source(from);
    if (!QDir().mkpath(to)) return false;
    for (const QString& name : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(name), to + "/" + name)) return false;
    return true;
}
}  // namespace

BoardFolder::BoardFolder(const QString& program) : program_(program) {
    const QString root = dir_.path();
    ok_ = dir_.isValid() && QFile::copy(kBin + "/" + program, root + "/" + program) &&
          QFile::copy(kBin + "/suiban.ini", root + "/suiban.ini");
    // ok_ needs the program, suiban.ini and all three media folders. The phrase files below are
    // copied but do not affect it.
    for (const char* sub : {"Img", "img", "wav"}) ok_ = ok_ && copyFolder(kBin + "/" + sub, root + "/" + sub);
    for (const char* phrases : {"igoteikei.txt", "shougiteikei.txt"})
        QFile::copy(kBin + "/" + phrases, root + "/" + phrases);
    // The copied program is made owner-executable so it can be started from this folder.
    QFile::setPermissions(root + "/" + program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString BoardFolder::program() const { return dir_.path() + "/" + program_; }

RoomMember::RoomMember(const lobbytest::MemberAccount& a, const QString& boardProgram, const QString& tempFolder,
                       lobby::Room room)
    : account(a) {
    // Each member gets its own name cache file, gotemp-<id>.ini, so members do not share one.
    names = std::make_unique<lobby::NameCache>(std::filesystem::path(tempFolder.toStdString()) /
                                               ("gotemp-" + a.id + ".ini"));
    session = std::make_unique<lobby::RoomSession>(*names, lobby::Watchdog::TimeSource{});
    session->setLink(&link);
    session->setBoardProgram(boardProgram.toStdString());
    session->setLogin({a.id, a.password, std::to_string(a.number)});
    session->setRoom(room);
}

RoomMember::~RoomMember() {
    endBoards();
    session->dropConnection();
}

bool RoomMember::enter(quint16 port, std::size_t present) {
    session->connectTo(QStringLiteral("127.0.0.1"), QString::number(port));
    return lobbytest::waitUntil([&] { return session->members().size() >= present; }, 20000);
}

void RoomMember::endBoards() {
    for (const QString& topic : link.server().topics())
        if (const qint64 pid = link.server().boardProcessId(topic); pid > 0) boards.push_back(pid);
    for (qint64 pid : boards) ::kill(static_cast<pid_t>(pid), SIGTERM);
    boards.clear();
}

int BoardReportFile::number(const std::string& key) const {
    try {
        // A missing key gives an empty string, which stoi rejects, so the result is -1, as it is
        // for any non-number.
        return std::stoi(value(key));
    } catch (...) {
        return -1;
    }
}

std::vector<std::pair<int, long long>> BoardReportFile::stamps(const std::string& key) const {
    std::vector<std::pair<int, long long>> out;
    // "3:1200,5:2400" gives {3,1200} and {5,2400}; entries without exactly one colon are skipped.
    const QStringList entries = QString::fromStdString(value(key)).split(',', Qt::SkipEmptyParts);
    for (const QString& e : entries) {
        const QStringList parts = e.split(':');
        if (parts.size() == 2) out.push_back({parts[0].toInt(), parts[1].toLongLong()});
    }
    return out;
}

std::vector<BoardReportFile> readReports(const QString& folder) {
    std::vector<BoardReportFile> out;
    QDir dir(folder);
    for (const QString& name : dir.entryList({"*.txt"}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        BoardReportFile r;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The key ends at the first '=', so values may contain '='; lines without one are
            // ignored.
            const int eq = line.indexOf('=');
            if (eq < 0) continue;
            const std::string key = line.left(eq).toStdString(), value = line.mid(eq + 1).toStdString();
            // row lines are kept in file order; any other repeated key keeps its last value.
            if (key == "row")
                r.rows.push_back(value);
            else
                r.values[key] = value;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace systemtest
