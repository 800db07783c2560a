#pragma once
// Online Go windows for the tests: a TForm1 started as by the lobby (a topic,
// no link) on a private program folder, whose clocks run on a manual time
// source and whose texts for the lobby are collected; and a table of two such
// windows (and a watcher) wired back to back through a stand-in for lobby,
// server and lobby, as the lobby and server hand texts on (a MOVE gains the ";"
// the lobby puts before the node; questions, counts and watchers' notices pass
// unchanged; STARTGAME follows both ONEGAISHIMASU).
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <deque>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "boardui/chatpane.h"
#include "go/engine/clock.h"
#include "go/engine/online.h"
#include "go/messageUnit3.h"
#include "go/tests/go_ui_test_util.h"

namespace goui::testing {

inline constexpr const char* kHeader19 =
    ";FF[4]GN[対局]SZ[19]KM[6.5]PB[太郎]PW[花子]BR[3d]WR[2d]TM[600]"
    "BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]";
inline constexpr const char* kHeader9 =
    ";FF[4]GN[対局]SZ[9]KM[6.5]PB[太郎]PW[花子]BR[3d]WR[2d]TM[600]"
    "BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]";

inline QString trimmedText(const QString& s) { return s.trimmed(); }

// One board program window in online mode.
struct OnlineWindow {
    explicit OnlineWindow(const ProgramFolder& folder, const go::TimeSource& time, QSize size = QSize(1100, 760)) {
        StartOptions options;
        options.programFolder = folder.path();
        options.topic = "IGO2_10";
        options.timeSource = &time;
        form = std::make_unique<TForm1>(options);
        QObject::connect(form.get(), &TForm1::textSent, [this](const QString& t) { sent.push_back(t); });
        form->setWindowState(Qt::WindowNoState);
        form->resize(size);
        form->show();
        QCoreApplication::processEvents();
        // The real timer does not run in tests: the manual time source moves
        // only when a test says so, and the test calls the timer's work.
        form->clockTimer()->stop();
    }
    ~OnlineWindow() {
        form.reset();
        closeMessages();
    }
    // A command from the lobby.
    void feed(const QString& text) {
        form->HDDEServer1Recv(text);
        QCoreApplication::processEvents();
    }
    void click(go::Point p) {
        BoardGrid* grid = form->boardGrid();
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cellCentre(p));
        QCoreApplication::processEvents();
    }
    bool command(Command c) {
        QCoreApplication::processEvents();
        QAction* action = form->commandAction(c);
        QWidget* button = form->toolBar()->widgetForAction(action);
        if (!action->isVisible() || !action->isEnabled() || !button || !button->isVisible()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return true;
    }
    bool visible(Command c) const { return form->commandAction(c)->isVisible(); }
    const go::Game& game() const { return form->game(); }
    QString chatText() const { return form->chatPane()->log()->toPlainText(); }
    bool sentText(const QString& text) const {
        for (const QString& s : sent)
            if (s == text) return true;
        return false;
    }
    QStringList messageTexts() const {
        QStringList out;
        for (TmessForm* m : openMessages()) out << m->text();
        return out;
    }
    bool questionShown() const { return form->yesNoWindow()->isVisible(); }
    void answer(bool yes) {
        QTest::mouseClick(yes ? form->yesNoWindow()->yesButton() : form->yesNoWindow()->noButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TForm1> form;
    std::vector<QString> sent;
};

// Two players (and perhaps a watcher) at one game.
class OnlineTable {
public:
    explicit OnlineTable(const std::string& header = kHeader19, QSize size = QSize(1100, 760))
        : black(folder, time, size), white(folder, time, size), header_(header) {
        hook(black);
        hook(white);
        black.feed(QString::fromStdString("OPEN\r\nalpha\r\n" + header_ + "PL[B]"));
        white.feed(QString::fromStdString("OPEN\r\nbeta\r\n" + header_ + "PL[W]"));
        pump();
    }

    OnlineWindow& addWatcher(int value = 3) {
        watcher = std::make_unique<OnlineWindow>(folder, time);
        hook(*watcher);
        watcher->feed("GUEST\r\n" + QString::number(value) + "\r\ngamma\r\n" +
                      QString::fromStdString(black.game().recordText()));
        pump();
        return *watcher;
    }

    std::vector<OnlineWindow*> seats() {
        std::vector<OnlineWindow*> all{&black, &white};
        if (watcher) all.push_back(watcher.get());
        return all;
    }

    // Runs the queued deliveries until nothing more is sent.
    void pump() {
        QCoreApplication::processEvents();
        for (int guard = 0; !queue_.empty() && guard < 10000; ++guard) {
            auto [to, text] = queue_.front();
            queue_.pop_front();
            to->feed(text);
        }
        ASSERT_TRUE(queue_.empty()) << "the boards keep talking";
    }

    // Half-second timer events on every board.
    void tick(int steps) {
        for (int i = 0; i < steps; ++i) {
            time.advance(500);
            for (OnlineWindow* s : seats()) s->form->Timer1Timer();
            pump();
        }
    }

    void click(OnlineWindow& w, go::Point p) {
        w.click(p);
        pump();
    }

    // What the lobby keeps of a board (GAMELAST, ONEGAISHIMASU), in order.
    std::vector<QString> toLobby(const OnlineWindow& w) const {
        std::vector<QString> out;
        for (const auto& [from, text] : kept_)
            if (from == &w) out.push_back(text);
        return out;
    }

    ProgramFolder folder;
    go::ManualTimeSource time;
    OnlineWindow black;
    OnlineWindow white;
    std::unique_ptr<OnlineWindow> watcher;

private:
    void hook(OnlineWindow& from) {
        QObject::connect(from.form.get(), &TForm1::textSent, [this, &from](const QString& t) { route(from, t); });
    }

    void route(OnlineWindow& from, const QString& text) {
        QString normal = text;
        normal.replace("\r\n", "\n");
        const QStringList lines = normal.split('\n');
        const QString word = lines.front();
        auto toOthers = [&](const QString& t) {
            for (OnlineWindow* s : seats())
                if (s != &from) queue_.push_back({s, t});
        };
        if ((word == "MOVE" || word == "MOVE2") && lines.size() > 1) {
            toOthers(word + "\r\n;" + lines[1].trimmed());
        } else if (word == "TOI" || word == "SCORE" || word == "LOOK") {
            toOthers(text.trimmed());
        } else if (word == "CHAT" && lines.size() > 1) {
            const bool spectator = &from == watcher.get();
            const QString name = &from == &black ? "alpha" : &from == &white ? "beta" : "gamma";
            const QString chat = "CHAT\r\n" + QString(spectator ? "guest" : "") + "\r\n12:34\r\n" + name + "\r\n" +
                                 lines[1].trimmed();
            for (OnlineWindow* s : seats()) queue_.push_back({s, chat});
        } else if (word == "ONEGAISHIMASU") {
            kept_.push_back({&from, text});
            if (++ready_ == 2) {
                queue_.push_back({&black, "STARTGAME"});
                queue_.push_back({&white, "STARTGAME"});
            }
        } else {
            kept_.push_back({&from, text});
        }
    }

    std::string header_;
    std::deque<std::pair<OnlineWindow*, QString>> queue_;
    std::vector<std::pair<const OnlineWindow*, QString>> kept_;
    int ready_ = 0;
};

}  // namespace goui::testing
