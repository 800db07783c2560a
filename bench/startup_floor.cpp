// The floor for start-up measurements: an empty Qt main window of 800 x 600
// with the same first-paint probe as the programs (SUIBAN_FIRST_PAINT_REPORT),
// linking nothing but Qt Widgets.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include "shared/ui/firstpaint.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    ui::reportFirstPaint(window, QStringLiteral("startup_floor"), sinceStart);
    window.show();
    return app.exec();
}
