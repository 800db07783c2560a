/*
 * Measures start-up for a run that asks for it: `reportFirstPaint` leaves the window alone unless
 * the environment variable is set, and otherwise installs a watcher that is both the window's
 * child and its event filter. The first Paint event it sees schedules `report` through a
 * zero-delay timer, so the report runs after that paint pass. `report` prints the time elapsed on
 * the caller's timer, the processor time from `std::clock` and the resident memory from
 * `/proc/self/status`, then ends the event loop with code 0. Either reading is -1 when it cannot
 * be had.
 */
#include "shared/ui/firstpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <utility>

namespace ui {

namespace {

// Takes the number after the "VmRSS:" tag: for "VmRSS:    5120 kB" the text after the tag trims to
// "5120 kB", and its first word gives 5120. The result is -1 when the file will not open, has no
// such line or the number does not parse.
long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) {
            bool ok = false;
            const long kb = line.mid(6).trimmed().split(' ').value(0).toLong(&ok);
            return ok ? kb : -1;
        }
    return -1;
}

// Turns clock ticks into milliseconds, e.g. 250000 ticks at 1000000 per second give 250. A clock
// value of -1 means the time is unavailable.
long processorMilliseconds() {
    const std::clock_t used = std::clock();
    if (used == static_cast<std::clock_t>(-1)) return -1;
    return static_cast<long>(static_cast<double>(used) * 1000.0 / CLOCKS_PER_SEC);
}

class FirstPaintWatcher : public QObject {
public:
    // Parenting to the window deletes the watcher along with it.
    FirstPaintWatcher(QWidget& window, QString program, QElapsedTimer sinceStart)
        : QObject(&window), program_(std::move(program)), sinceStart_(sinceStart) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // `seen_` lets only the first paint schedule a report.
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The filter runs before the window paints; the report waits until
            // this paint pass, the children's included, is done.
            QTimer::singleShot(0, this, [this] { report(); });
        }
        // Passes the event on, so the window still paints.
        return QObject::eventFilter(watched, event);
    }

private:
    void report() {
        const QByteArray line = QStringLiteral("%1: first paint after %2 ms (cpu %3 ms, rss %4 kB)")
                                    .arg(program_)
                                    .arg(sinceStart_.elapsed())
                                    .arg(processorMilliseconds())
                                    .arg(residentKilobytes())
                                    .toUtf8();
        std::printf("%s\n", line.constData());
        // The flush puts the line out before the program leaves its event loop.
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    QString program_;
    QElapsedTimer sinceStart_;
    bool seen_ = false;
};

}  // namespace

bool firstPaintReportWanted() { return qEnvironmentVariableIsSet(kFirstPaintReportVariable); }

bool reportFirstPaint(QWidget& window, const QString& program, const QElapsedTimer& sinceStart) {
    if (!firstPaintReportWanted()) return false;
    window.installEventFilter(new FirstPaintWatcher(window, program, sinceStart));
    return true;
}

}  // namespace ui
