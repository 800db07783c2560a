/*
 * Runs the build's programs for tests. Program collects a child's merged output through a
 * readyRead handler, which only fires while waitUntil spins the event loop. ClubFolder runs clubd
 * once for each added member, then starts it on port-0 listeners and learns the chosen ports by
 * matching its output. queryDatabase reads the server's SQLite file read-only while the server
 * runs.
 */
#include "tests/system/processfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace systemtest {

// done is checked between rounds of event processing, so QProcess output keeps arriving while this
// waits. Returns true as soon as done holds, and false once limitMs has passed.
bool waitUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

Program::Program(const QString& name) : name_(name) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { text_ += QString::fromUtf8(process_.readAll()); });
}

Program::~Program() {
    // Asks the program to end, kills it after five seconds, then waits again so it is gone before
    // process_ is destroyed.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
}

void Program::start(const QStringList& args) {
    process_.start(QStringLiteral(SUIBAN_BIN_DIR) + "/" + name_, args);
}

QString Program::find(const QString& pattern) const {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text_);
    // pattern needs a capture group; only the first match counts.
    return m.hasMatch() ? m.captured(1) : QString();
}

ClubFolder::ClubFolder() { QDir(dir_.path()).mkpath(QStringLiteral("data")); }

std::optional<QString> ClubFolder::addMember(const QString& id, const QString& name, const QByteArray& password,
                                             const QStringList& options, QString& passwordFile) {
    passwordFile = path(id + QStringLiteral(".password"));
    QFile f(passwordFile);
    if (!f.open(QIODevice::WriteOnly)) return std::nullopt;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(password + "\n");
    f.close();
    QProcess add;
    add.start(QStringLiteral(SUIBAN_BIN_DIR) + "/clubd",
              QStringList{"--data", path("data"), "--kdf-iterations", "1"} + options +
                  QStringList{"--add-member", id, name});
    // The password reaches clubd on standard input; closing the channel ends that input.
    add.write(password + "\n");
    add.closeWriteChannel();
    // A nonzero exit, or more than 20 seconds, gives nullopt.
    if (!add.waitForFinished(20000) || add.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(add.readAllStandardOutput());
}

bool ClubFolder::start(const QString& room) {
    QFile ini(path("club.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    // Port 0 lets the system pick free ports, which port() then reads back from the server's
    // output.
    ini.write("[server]\r\nlogin=127.0.0.1:0\r\nigo1=127.0.0.1:0\r\ndarido1=127.0.0.1:0\r\n");
    ini.close();
    server_.start({"--ini", path("club.ini"), "--data", path("data"), "--kdf-iterations", "1"});
    // Also stops once the server exits, so a crash fails at once rather than after 20 seconds.
    if (!waitUntil([&] { return (!port(room).isEmpty() && !port("login").isEmpty()) || !server_.running(); },
                   20000) ||
        !server_.running())
        return false;
    QFile botIni(path("bot.ini"));
    if (!botIni.open(QIODevice::WriteOnly)) return false;
    botIni.write(
        ("[server]\r\nlogin=127.0.0.1:" + port("login") + "\r\n" + room + "=127.0.0.1:" + port(room) + "\r\n")
            .toUtf8());
    return true;
}

QString ClubFolder::port(const QString& key) const {
    return server_.find(key + QStringLiteral(" listening on [^\\n]*:(\\d+)"));
}

std::vector<std::vector<std::string>> queryDatabase(const QString& database, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which must be closed.
        sqlite3_close(db);
        return rows;
    }
    // Waits up to five seconds if the running server holds a lock.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                // NULL columns become empty strings.
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

}  // namespace systemtest
