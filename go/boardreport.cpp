#include "go/boardreport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <cstdio>
#include <time.h>

#include "go/engine/game.h"

namespace goui {

BoardReport BoardReport::fromEnvironment(const QString& topic) {
    BoardReport r;
    const QString folder = qEnvironmentVariable("SUIBAN_BOARD_REPORT");
    static const QRegularExpression kTopic("^[A-Za-z0-9_.-]{1,64}$");
    if (!folder.isEmpty() && kTopic.match(topic).hasMatch())
        r.path_ = QDir(folder).filePath(topic + "-" + QString::number(QCoreApplication::applicationPid()) + ".txt");
    const QString list = qEnvironmentVariable("SUIBAN_BOARD_AUTOPLAY");
    r.autoplay_ = list.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    return r;
}

bool BoardReport::autoplayMove(int index, QString& point, bool& needsWatcher) const {
    needsWatcher = false;
    int move = 0;
    for (const QString& entry : autoplay_) {
        if (entry == "*") {
            needsWatcher = true;
            continue;
        }
        if (move++ == index) {
            point = entry;
            return true;
        }
    }
    return false;
}

std::int64_t BoardReport::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::string BoardReport::text(const BoardReportState& s) const {
    std::string out = "TokiGo board report\n";
    out += "side=" + std::to_string(s.localSide) + "\n";
    out += "watching=" + std::string(s.watching ? "1" : "0") + "\n";
    out += "result=" + std::to_string(s.resultCode) + "\n";
    if (s.game) {
        const go::Game& g = *s.game;
        out += "moves=" + std::to_string(g.moves().lastIndex()) + "\n";
        out += "turn=" + std::string(g.turn() == go::Colour::White ? "W" : "B") + "\n";
        std::string record = g.recordText();
        for (char& c : record)
            if (c == '\r' || c == '\n') c = ' ';
        out += "record=" + record + "\n";
        const int lines = g.board().lines();
        for (int y = 1; y <= lines; ++y) {
            std::string row;
            for (int x = 1; x <= lines; ++x) {
                const go::Colour c = g.board().stoneAt({x, y});
                row += c == go::Colour::Black ? 'X' : c == go::Colour::White ? 'O' : '.';
            }
            out += "row=" + row + "\n";
        }
    }
    std::string last = s.lastSent;
    for (char& c : last)
        if (c == '\r' || c == '\n') c = '|';
    out += "lastsent=" + last + "\n";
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

void BoardReport::write(const BoardReportState& state) const {
    if (path_.isEmpty()) return;
    // Whole or not at all for a reader, without waiting for the disk: the
    // report is written after every move and must not slow the board down.
    const QString temporary = path_ + ".part";
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const std::string t = text(state);
    const bool written = file.write(t.data(), static_cast<qint64>(t.size())) == static_cast<qint64>(t.size());
    file.close();
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path_).constData()) != 0)
        QFile::remove(temporary);
}

}  // namespace goui
