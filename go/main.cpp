// TokiGo: the Go board. Without an argument it is a record editor; with one
// (the link topic) the board of an online game.
//
// With the environment variable SUIBAN_FIRST_PAINT_REPORT set, the program
// prints the time from its start to the first painted window, the CPU time
// used and its resident memory, then exits (start-up measurements). The
// diagnostics SUIBAN_BOARD_REPORT and SUIBAN_BOARD_AUTOPLAY are described in
// go/boardreport.h.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <utility>

#include "go/Unit1.h"
#include "shared/link/hdde.h"
#include "shared/ui/firstpaint.h"
#include "shared/ui/fonts.h"
#include "shared/ui/lazyicon.h"
#include "shared/ui/recordargument.h"
#include "shared/ui/translations.h"

namespace {

// The longest the program waits after its window closed for the lobby to take
// the last texts sent (a goodbye, a resignation).
constexpr int kDeliveryWaitMs = 3000;

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    ui::useLazyStandardIcons();
    ui::installJapaneseTranslations();

    goui::StartOptions options;
    options.programFolder = QCoreApplication::applicationDirPath().toStdString();
    if (argc > 1) options.topic = QString::fromLocal8Bit(argv[1]);
    // "Open with": an argument that names an existing record file opens it in
    // record mode.
    if (ui::namesRecordFile(options.topic)) options.recordFile = std::exchange(options.topic, QString());

    goui::TForm1 form(options);
    boardlink::THDDEClient* link = nullptr;
    if (!options.topic.isEmpty()) {
        link = new boardlink::THDDEClient(&form);
        form.attachLink(link);
        form.setBoardReport(goui::BoardReport::fromEnvironment(options.topic));
    }
    // The program ends when its window has closed and the lobby has taken
    // what the window sent last.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &goui::TForm1::windowClosed, &app, [&app, link] {
        if (!link || !link->lobbyAlive() || !link->awaitingAcknowledgement()) {
            QCoreApplication::quit();
            return;
        }
        QObject::connect(link, &boardlink::THDDEClient::delivered, &app, &QCoreApplication::quit);
        QObject::connect(link, &boardlink::THDDEClient::OnDisconnect, &app, &QCoreApplication::quit);
        QTimer::singleShot(kDeliveryWaitMs, &app, &QCoreApplication::quit);
    });
    ui::reportFirstPaint(form, QStringLiteral("TokiGo"), sinceStart);
    form.show();
    return app.exec();
}
