// darido: the Shogi board program. Without arguments it is a record editor;
// with one (the game topic) it is the board of an online game.
//
// With SUIBAN_FIRST_PAINT_REPORT set in the environment the program prints the
// time from its start to the first painted window and ends.
#include <QApplication>
#include <QElapsedTimer>

#include "shared/ui/firstpaint.h"
#include "shared/link/hdde.h"
#include "shared/ui/fonts.h"
#include "shared/ui/recordargument.h"
#include "shared/ui/translations.h"
#include "shogi/mainUnit.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    ui::installJapaneseTranslations();
    darido::FormOptions options;
    options.programFolder = QCoreApplication::applicationDirPath();
    options.online = argc > 1;
    // "Open with" from a file manager: an argument that names an existing record
    // file opens it in record mode.
    if (argc > 1 && ui::namesRecordFile(QString::fromLocal8Bit(argv[1]))) {
        options.online = false;
        options.recordFile = QString::fromLocal8Bit(argv[1]);
    }
    darido::TSGForm form(options);
    if (options.online) form.attachLink(new boardlink::THDDEClient(&form));
    ui::reportFirstPaint(form, QStringLiteral("darido"), sinceStart);
    form.showWindow();
    return app.exec();
}
