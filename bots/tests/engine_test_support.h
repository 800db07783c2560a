#pragma once
// What the tests of the engine clients share: running the event loop until
// something is observed, reading a stand-in engine's log of received lines,
// collecting replies, and the table of ways an engine stops serving.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "bots/engineprocess.h"

namespace bots::enginetest {

// Runs the event loop until `done` holds; the limit is reached only on failure.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The lines a stand-in engine logged (empty when there is no log yet).
inline QStringList logLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Collects a client's replies in the order they come.
template <class Client, class Reply>
struct Replies {
    std::vector<Reply> got;
    typename Client::Callback collect() {
        return [this](const Reply& r) { got.push_back(r); };
    }
};

// One way an engine can stop serving: the program, its arguments and the
// failure it must end in.
struct FailureCase {
    const char* name;
    QString program;
    QStringList args;
    EngineFailure failure;
};

// Every case: each waiting question gets the failure, the failure is reported
// once, and later questions fail at once. `ask(client, n, done)` asks question
// `n`: 0 is one the engine answers, 1 and 2 are the ones it fails on, 3 comes
// after the failure.
template <class Client, class Reply>
void expectFailuresEndTheConversation(
    const std::vector<FailureCase>& cases,
    const std::function<void(Client&, int, typename Client::Callback)>& ask) {
    for (const FailureCase& c : cases) {
        Client client;
        Replies<Client, Reply> r;
        int reported = 0;
        EngineFailure reportedWhy = EngineFailure::None;
        client.onFailure = [&](EngineFailure why) {
            ++reported;
            reportedWhy = why;
        };
        client.start(c.program, c.args);
        for (int n = 0; n < 3; ++n) ask(client, n, r.collect());
        ASSERT_TRUE(waitUntil([&] { return r.got.size() == 3 && reported == 1; })) << c.name;
        const bool firstServed = c.failure != EngineFailure::Missing;
        EXPECT_EQ(r.got[0].ok(), firstServed) << c.name;
        EXPECT_EQ(r.got[1].failure, c.failure) << c.name;
        EXPECT_EQ(r.got[2].failure, c.failure) << c.name;
        EXPECT_EQ(reportedWhy, c.failure) << c.name;
        ask(client, 3, r.collect());
        ASSERT_TRUE(waitUntil([&] { return r.got.size() == 4; })) << c.name;
        EXPECT_EQ(r.got[3].failure, c.failure) << c.name;
        EXPECT_EQ(reported, 1) << c.name;
        EXPECT_FALSE(failureText(c.failure).empty()) << c.name;
    }
}

}  // namespace bots::enginetest
