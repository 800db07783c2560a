#pragma once
// What the whole-system tests that run the club's programs share, on Qt Core
// alone: running the event loop until something is observed, a program of the
// build's program folder whose output is collected, and read-only questions
// to the club server's database.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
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

// Rows of a query on a database opened read-only, each column as text; none
// when the database cannot be opened or the query is refused.
std::vector<std::vector<std::string>> queryDatabase(const QString& database, const char* sql);

}  // namespace systemtest
