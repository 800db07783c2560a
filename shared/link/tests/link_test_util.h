#pragma once
// Helpers of the link tests: a private link folder per test (so that parallel
// test runs never meet), a lobby that records what it receives, waiting on the
// event loop for what the other process does, and the end of a process.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "shared/link/commands.h"
#include "shared/link/hdde.h"
#include "shared/link/names.h"
#include "shared/link/section.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace boardlink::testing {

// Runs the event loop until `done` holds; false when `ms` pass first (only a
// failure ever gets there).
inline bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(deadline.remainingTime()));
    }
    return true;
}

// Waits until the process has ended (it need not be our child); false after `ms`.
inline bool waitForExit(qint64 pid, int ms = 30000) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, ms);
    ::close(fd);
    return n > 0;
}

// A private link folder, and the check that no section of ours is left.
class LinkFolder {
public:
    LinkFolder() : dir_(QStringLiteral("/tmp/suiban-link-test-XXXXXX")) {
        qputenv(detail::kFolderVariable, dir_.path().toLocal8Bit());
        folder_ = detail::linkFolder();
        prefix_ = detail::sectionPrefix(folder_);
    }
    ~LinkFolder() { qunsetenv(detail::kFolderVariable); }
    const std::string& folder() const { return folder_; }
    const std::string& prefix() const { return prefix_; }
    std::vector<std::string> sections() const { return detail::listSections(prefix_); }

private:
    QTemporaryDir dir_;
    std::string folder_;
    std::string prefix_;
};

// A lobby that keeps everything its server reports.
struct Lobby {
    struct Received {
        QString topic;
        QByteArray data;
        std::uint16_t number;  // the sequence number it came with
    };
    THDDEServer server;
    std::vector<Received> received;
    std::vector<std::pair<QString, int>> disconnects;

    Lobby() {
        QObject::connect(&server, &THDDEServer::OnRecv, [this](const QString& topic, const QByteArray& data) {
            received.push_back({topic, data, server.lastReceivedNumber(topic)});
        });
        QObject::connect(&server, &THDDEServer::OnDisconnect,
                         [this](const QString& topic, int noo) { disconnects.emplace_back(topic, noo); });
    }
    void send(const QString& topic, const std::string& text) {
        server.SendToTopic(topic, QByteArray::fromStdString(text));
    }
    // Waits until `count` payloads have arrived in all.
    bool waitForReceived(std::size_t count) {
        return waitUntil([&] { return received.size() >= count; });
    }
    bool waitForDisconnect(const QString& topic, int noo) {
        return waitUntil([&] {
            for (const auto& d : disconnects)
                if (d.first == topic && d.second == noo) return true;
            return false;
        });
    }
    // The lines of payload i.
    std::vector<std::string> lines(std::size_t i) const {
        std::vector<std::string> out;
        const std::string text = received.at(i).data.toStdString();
        for (std::string_view line : commandLines(text)) out.emplace_back(line);
        return out;
    }
};

inline QString testBoard() { return QStringLiteral(SUIBAN_LINK_TEST_BOARD); }

}  // namespace boardlink::testing
