// TokiGo: the Go board. Without an argument it is a record editor; with one
// (the link topic) the board of an online game.
//
// With the environment variable SUIBAN_FIRST_PAINT_REPORT set, the program
// prints the time from its start to the first painted window, the CPU time
// used and its resident memory, then exits (start-up measurements).
#include <QApplication>
#include <QElapsedTimer>
#include <utility>

#include "go/Unit1.h"
#include "shared/link/hdde.h"
#include "shared/ui/firstpaint.h"
#include "shared/ui/fonts.h"
#include "shared/ui/recordargument.h"
#include "shared/ui/translations.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    ui::installJapaneseTranslations();

    goui::StartOptions options;
    options.programFolder = QCoreApplication::applicationDirPath().toStdString();
    if (argc > 1) options.topic = QString::fromLocal8Bit(argv[1]);
    // "Open with" from a file manager: an argument that names an existing record
    // file opens it in record mode.
    if (ui::namesRecordFile(options.topic)) options.recordFile = std::exchange(options.topic, QString());

    goui::TForm1 form(options);
    if (!options.topic.isEmpty()) form.attachLink(new boardlink::THDDEClient(&form));
    ui::reportFirstPaint(form, QStringLiteral("TokiGo"), sinceStart);
    form.show();
    return app.exec();
}
