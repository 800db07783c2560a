/*
 * Builds and writes the board's diagnostic report and hands out autoplay moves. ReportLines
 * collects the program's key=value text, and BoardReport::text appends the sent and received stamp
 * lines to it. write stores the result through a temporary file and a rename. fromEnvironment
 * fixes the path and the autoplay list once. takeAutoplayMove then serves each move index at most
 * once, in increasing order.
 */
#include "boardui/boardreport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <time.h>

namespace boardui {

ReportLines::ReportLines(std::string_view title) : text_(title) { text_ += '\n'; }

void ReportLines::add(std::string_view key, std::string_view value, char lineBreak) {
    text_ += key;
    text_ += '=';
    // Each break character is replaced on its own, so with the default ' ' the value "a\r\nb"
    // becomes "a  b", with two spaces.
    for (char c : value) text_ += c == '\r' || c == '\n' ? lineBreak : c;
    text_ += '\n';
}

void ReportLines::add(std::string_view key, long long value) { add(key, std::to_string(value)); }

BoardReport BoardReport::fromEnvironment(const QString& topic) {
    BoardReport r;
    const QString folder = qEnvironmentVariable("SUIBAN_BOARD_REPORT");
    static const QRegularExpression kTopic("^[A-Za-z0-9_.-]{1,64}$");
    if (!folder.isEmpty() && kTopic.match(topic).hasMatch())
        r.path_ = QDir(folder).filePath(topic + "-" + QString::number(QCoreApplication::applicationPid()) + ".txt");
    const QString list = qEnvironmentVariable("SUIBAN_BOARD_AUTOPLAY");
    // Runs of spaces and commas count as one separator, so "d4, q16,,*" gives the three entries
    // d4, q16 and *.
    r.autoplay_ = list.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    return r;
}

bool BoardReport::autoplayMove(int index, QString& entry, bool& needsWatcher) const {
    needsWatcher = false;
    int move = 0;
    // A "*" takes no index, so for the list "a * b", index 0 is a with needsWatcher false, and
    // index 1 is b with needsWatcher true.
    for (const QString& e : autoplay_) {
        if (e == "*") {
            needsWatcher = true;
            continue;
        }
        if (move++ == index) {
            entry = e;
            return true;
        }
    }
    return false;
}

bool BoardReport::takeAutoplayMove(int index, bool watched, QString& entry) {
    bool needsWatcher = false;
    // autoplayTried_ starts at -1, so index 0 can be taken once; repeating that index, or giving a
    // lower one, then returns false.
    if (index <= autoplayTried_ || !autoplayMove(index, entry, needsWatcher)) return false;
    if (needsWatcher && !watched) return false;  // asked again when a watcher comes
    // This is recorded only on success, so an entry held back for lack of a watcher can still be
    // taken later.
    autoplayTried_ = index;
    return true;
}

std::int64_t BoardReport::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication by 10^9.
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::string BoardReport::text(const ReportLines& lines) const {
    std::string out = lines.text();
    // Stamps are listed in the order noted, for example "sent=3:100,5:250"; an empty list still
    // gives the line "sent=".
    auto stamps = [&](const char* name, const std::vector<Stamp>& list) {
        out += name;
        out += "=";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ",";
            out += std::to_string(list[i].move) + ":" + std::to_string(list[i].when);
        }
        out += "\n";
    };
    stamps("sent", sent_);
    stamps("received", received_);
    return out;
}

void BoardReport::write(const ReportLines& lines) const {
    if (path_.isEmpty()) return;
    // Whole or not at all for a reader, without waiting for the disk: the
    // report is written after every move and must not slow the board down.
    const QString temporary = path_ + ".part";
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const std::string t = text(lines);
    const bool written = file.write(t.data(), static_cast<qint64>(t.size())) == static_cast<qint64>(t.size());
    file.close();
    // On POSIX the rename replaces any earlier report. On a short write or a failed rename the
    // partial file is removed and the previous report stays.
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path_).constData()) != 0)
        QFile::remove(temporary);
}

}  // namespace boardui
