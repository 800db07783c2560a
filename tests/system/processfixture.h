#pragma once
// What the whole-system tests that run the club's programs share, on Qt Core
// alone: running the event loop until something is observed, a program of the
// build's program folder whose output is collected, a club server's folder
// with its server running, and read-only questions to the server's database.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace systemtest {

// Runs the event loop until `done` holds; the limit is reached only on failure.
bool waitUntil(const std::function<bool()>& done, int limitMs);

// A program of the program folder whose output lines are collected.
class Program {
public:
    explicit Program(const QString& name);
    // Ends the program if it still runs.
    ~Program();
    void start(const QStringList& args);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    const QString& output() const { return text_; }
    // The first capture of `pattern` in the output so far, or empty.
    QString find(const QString& pattern) const;

private:
    QString name_;
    QProcess process_;
    QString text_;
};

// A club server's folder (its database in data/) and the build's clubd run on
// it, listening on loopback ports of its own choosing.
class ClubFolder {
public:
    ClubFolder();

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Adds a member `id` named `name` whose password is kept in an owner-only
    // file (its path goes to `passwordFile`); `options` are clubd's options for
    // the new member (its ranks). What clubd wrote, or nothing when it failed.
    std::optional<QString> addMember(const QString& id, const QString& name, const QByteArray& password,
                                     const QStringList& options, QString& passwordFile);
    // Starts the server with a login port and a port for each room, and writes
    // bot.ini, which names the login port and the port of `room` ("igo1",
    // "darido1") for a computer member.
    bool start(const QString& room);

    QString port(const QString& key) const;
    const Program& server() const { return server_; }

private:
    QTemporaryDir dir_;
    Program server_{QStringLiteral("clubd")};
};

// Rows of a query on a database opened read-only, each column as text; none
// when the database cannot be opened or the query is refused.
std::vector<std::vector<std::string>> queryDatabase(const QString& database, const char* sql);

}  // namespace systemtest
