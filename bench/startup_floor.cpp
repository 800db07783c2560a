// The floor for start-up measurements: an empty Qt main window of 800 x 600
// with the same first-paint probe as the programs (SUIBAN_FIRST_PAINT_REPORT),
// linking nothing but Qt Widgets. With the argument "text" the window shows one
// line of Japanese text: the least a window with words on it costs (the font
// configuration read, one font loaded, its glyphs drawn).
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

#include "shared/ui/firstpaint.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("対局室 囲碁 将棋"), &window));
    ui::reportFirstPaint(window, QStringLiteral("startup_floor"), sinceStart);
    window.show();
    return app.exec();
}
