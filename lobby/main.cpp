// Suiban: the lobby of the Go and Shogi club.
//
// With SUIBAN_FIRST_PAINT_REPORT set in the environment the program prints
// where its start-up time went and the time from its start to the first paint
// of the login window, then ends.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "lobby/LOGIN.h"
#include "lobby/lobbyapp.h"
#include "shared/ui/firstpaint.h"
#include "shared/ui/fonts.h"
#include "shared/ui/lazyicon.h"
#include "shared/ui/translations.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    // The program ends when the login window closes, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    const qint64 appReady = sinceStart.elapsed();
    ui::installJapaneseFonts();
    ui::useLazyStandardIcons();
    ui::installJapaneseTranslations();
    const qint64 fontsReady = sinceStart.elapsed();

    lobby::Lobby lobby{lobby::Environment{}};
    if (ui::reportFirstPaint(*lobby.loginForm(), QStringLiteral("Suiban"), sinceStart)) {
        std::printf("Suiban: application %lld ms, fonts %lld ms, windows %lld ms\n", static_cast<long long>(appReady),
                    static_cast<long long>(fontsReady - appReady),
                    static_cast<long long>(sinceStart.elapsed() - fontsReady));
    }
    lobby.start();
    return app.exec();
}
