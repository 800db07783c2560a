// Pictures of the window for people to look at: record mode on 9, 13 and 19
// lines, mid-game and after the count, written to the test output folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <random>

#include "go/tests/go_ui_test_util.h"

namespace goui::testing {
namespace {

// Plays `moves` seeded random legal stones through the window.
void playRandom(Window& w, int moves, unsigned seed) {
    std::mt19937 rng(seed);
    const int lines = w.game().board().lines();
    std::uniform_int_distribution<int> pick(1, lines);
    int played = 0;
    for (int tries = 0; played < moves && tries < moves * 50; ++tries) {
        const go::Point p{pick(rng), pick(rng)};
        if (w.game().board().check(p, w.game().turn()) != go::PlaceResult::Legal) continue;
        w.click(p);
        ++played;
    }
}

// A finished game: Black walls off the left side, White the right, and one
// White stone lies dead in Black's area.
void playFinished(Window& w) {
    const int lines = w.game().board().lines();
    const int wall = lines / 2;
    for (int y = 1; y <= lines; ++y) {
        w.click({wall, y});
        w.click({wall + 1, y});
    }
    w.command(Command::Pass);
    w.click({2, 2});
}

QString outputFile(const QString& name) {
    QDir().mkpath(SUIBAN_TEST_OUTPUT);
    return QString(SUIBAN_TEST_OUTPUT) + "/tokigo-" + name + ".png";
}

void shoot(Window& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage shot = w.form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(outputFile(name)));
}

class Screenshots : public ::testing::TestWithParam<int> {};

TEST_P(Screenshots, MidGameAndCounted) {
    const int lines = GetParam();
    ProgramFolder folder;
    folder.set("igogame", "goban", std::to_string(lines));
    folder.set("igogame", "komi", "6.5");
    {
        Window w(folder, QSize(1100, 820));
        w.form->viewItem(2)->setChecked(lines != 13);  // move numbers on 9 and 19
        playRandom(w, lines * lines / 4, 7u + static_cast<unsigned>(lines));
        shoot(w, QString("%1-midgame").arg(lines));
    }
    {
        Window w(folder, QSize(1100, 820));
        playFinished(w);
        ASSERT_TRUE(w.command(Command::Dame));
        w.click({1, lines});  // a Black dame stone in a corner
        ASSERT_TRUE(w.command(Command::EndStep));
        w.click({2, 2});
        ASSERT_TRUE(w.command(Command::Count));
        shoot(w, QString("%1-counted").arg(lines));
        EXPECT_FALSE(w.form->statusText(4).isEmpty());
    }
    const QImage saved(outputFile(QString("%1-counted").arg(lines)));
    EXPECT_GE(saved.width(), 1000);
}

TEST(Screenshot, DefaultWindowSize) {
    ProgramFolder folder;
    Window w(folder, QSize(795, 545));
    playRandom(w, 40, 3);
    shoot(w, "default-size");
    // Every record-mode button fits on the toolbar at the starting size.
    for (Command c : {Command::Load, Command::Save, Command::Pass, Command::Dame, Command::Quit, Command::Last})
        EXPECT_TRUE(w.form->toolBar()->widgetForAction(w.form->commandAction(c))->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screenshots, ::testing::Values(9, 13, 19));

}  // namespace
}  // namespace goui::testing
