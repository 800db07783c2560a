// darido: the Shogi board program. Without arguments it is a record editor;
// with one (the game topic) it is the board of an online game.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "shared/ui/fonts.h"
#include "shogi/mainUnit.h"

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    darido::FormOptions options;
    options.programFolder = QCoreApplication::applicationDirPath();
    options.online = argc > 1;
    darido::TSGForm form(options);
    // DARIDO_STARTUP_REPORT=1 prints the time to the first painted board and ends.
    if (std::getenv("DARIDO_STARTUP_REPORT")) {
        QObject::connect(form.boardView(), &darido::BoardView::firstPainted, &app, [&clock] {
            std::printf("darido: first paint after %lld ms\n", static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    }
    form.showWindow();
    return app.exec();
}
