// darido: the Shogi board program. Without arguments it is a record editor;
// with one (the game topic) it is the board of an online game.
//
// With SUIBAN_FIRST_PAINT_REPORT set in the environment the program prints the
// time from its start to the first painted window and ends. The diagnostics
// SUIBAN_BOARD_REPORT and SUIBAN_BOARD_AUTOPLAY are described in
// shogi/boardreport.h.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "shared/ui/firstpaint.h"
#include "shared/link/hdde.h"
#include "shared/ui/fonts.h"
#include "shared/ui/lazyicon.h"
#include "shared/ui/recordargument.h"
#include "shared/ui/translations.h"
#include "shogi/mainUnit.h"

namespace {

// The longest the program waits after its window closed for the lobby to take
// the last texts sent.
constexpr int kDeliveryWaitMs = 3000;

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    ui::useLazyStandardIcons();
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
    boardlink::THDDEClient* link = nullptr;
    if (options.online) {
        link = new boardlink::THDDEClient(&form);
        form.attachLink(link);
        form.setBoardReport(darido::BoardReport::fromEnvironment(QString::fromLocal8Bit(argv[1])));
    }
    // The program ends when its window has closed and the lobby has taken what
    // the window sent last (a resignation, a goodbye).
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &darido::TSGForm::windowClosed, &app, [&app, link] {
        if (!link || !link->lobbyAlive() || !link->awaitingAcknowledgement()) {
            QCoreApplication::quit();
            return;
        }
        QObject::connect(link, &boardlink::THDDEClient::delivered, &app, &QCoreApplication::quit);
        QObject::connect(link, &boardlink::THDDEClient::OnDisconnect, &app, &QCoreApplication::quit);
        QTimer::singleShot(kDeliveryWaitMs, &app, &QCoreApplication::quit);
    });
    ui::reportFirstPaint(form, QStringLiteral("darido"), sinceStart);
    form.showWindow();
    return app.exec();
}
