// Suiban: the lobby of the Go and Shogi club.
//
// With SUIBAN_STARTUP_PROBE set in the environment the program prints the
// milliseconds from its start to the first paint of the login window and ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>
#include <cstdlib>

#include "lobby/LOGIN.h"
#include "lobby/lobbyapp.h"
#include "shared/ui/fonts.h"

namespace {

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(const QElapsedTimer& clock) : clock_(clock) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            std::printf("Suiban: login window painted after %lld ms\n", static_cast<long long>(clock_.elapsed()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& clock_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const bool probing = std::getenv("SUIBAN_STARTUP_PROBE") != nullptr;
    QApplication app(argc, argv);
    // The program ends when the login window closes, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    const qint64 appReady = clock.elapsed();
    ui::installJapaneseFonts();
    const qint64 fontsReady = clock.elapsed();

    lobby::Lobby lobby{lobby::Environment{}};
    if (probing) {
        std::printf("Suiban: application %lld ms, fonts %lld ms, windows %lld ms\n", static_cast<long long>(appReady),
                    static_cast<long long>(fontsReady - appReady), static_cast<long long>(clock.elapsed() - fontsReady));
    }
    FirstPaintProbe probe(clock);
    if (probing) lobby.loginForm()->installEventFilter(&probe);
    lobby.start();
    return app.exec();
}
