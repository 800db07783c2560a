// darido: the Shogi board program. Without arguments it is a record editor;
// with one (the game topic) it is the board of an online game.
//
// With SUIBAN_FIRST_PAINT_REPORT set in the environment the program prints the
// time from its start to the first painted window and ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include "shared/ui/firstpaint.h"
#include "shared/link/hdde.h"
#include "shared/ui/fonts.h"
#include "shogi/mainUnit.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    darido::FormOptions options;
    options.programFolder = QCoreApplication::applicationDirPath();
    // An argument that names an existing file is a record to open; anything
    // else is the link topic and makes the board online.
    options.online = argc > 1 && !QFileInfo(QString::fromLocal8Bit(argv[1])).isFile();
    darido::TSGForm form(options);
    if (options.online) form.attachLink(new boardlink::THDDEClient(&form));
    ui::reportFirstPaint(form, QStringLiteral("darido"), sinceStart);
    form.showWindow();
    return app.exec();
}
