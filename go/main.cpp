// TokiGo: the Go board. Without an argument it is a record editor; with one
// (the link topic) the board of an online game.
//
// With the environment variable TOKIGO_FIRST_PAINT_REPORT set, the program
// prints the time from its start to the first painted board, the CPU time used
// and its resident memory, then exits (start-up measurements).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "go/Unit1.h"
#include "shared/ui/fonts.h"

namespace {

long residentKilobytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();

    goui::StartOptions options;
    options.programFolder = QCoreApplication::applicationDirPath().toStdString();
    if (argc > 1) options.topic = QString::fromLocal8Bit(argv[1]);

    goui::TForm1 form(options);
    if (qEnvironmentVariableIsSet("TOKIGO_FIRST_PAINT_REPORT")) {
        QObject::connect(&form, &goui::TForm1::firstPainted, &app, [&] {
            // CPU time as well: on a busy machine it says more than the wall clock.
            std::printf("first-paint-ms %lld cpu-ms %ld rss-kb %ld\n", static_cast<long long>(sinceStart.elapsed()),
                        static_cast<long>(std::clock() * 1000 / CLOCKS_PER_SEC), residentKilobytes());
            std::fflush(stdout);
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
        });
    }
    form.show();
    return app.exec();
}
