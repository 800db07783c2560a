// The Go board display at the size of a maximised 1920 x 1080 window: painting
// every cell of a 19-line game, the whole grid widget repaint (nothing changed,
// and one move back and forth), and rebuilding the cell pictures after a
// layout change. The floor beside them: a widget of the grid's size that only
// draws one picture of its size (the screen's own pixel format).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <random>

#include "bench/plain_draw.h"
#include "go/boardgrid.h"
#include "go/boardpaint.h"
#include "go/engine/game.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "go_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The grid geometry the window's layout gives a 1635 x 957 board area (a
// maximised 1920 x 1080 window less the side pane, toolbar and status bar).
goui::GridGeometry fullHdGeometry() { return goui::layoutBoardInArea(0, 0, 1635, 957, 19).geometry; }

// A 19-line game of 220 seeded random legal moves.
go::Game& playedGame() {
    static go::Game game = [] {
        go::Game g;
        g.seedPictures(5);
        g.loadRecord(";FF[4]SZ[19]KM[6.5]");
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pick(1, 19);
        for (int played = 0, tries = 0; played < 220 && tries < 20000; ++tries) {
            const go::Point p{pick(rng), pick(rng)};
            if (g.clickPlay(p) == go::PlaceResult::Legal) ++played;
        }
        return g;
    }();
    return game;
}

const goui::BoardPictures& pictures() {
    static const goui::BoardPictures p =
        goui::BoardPictures::load(SUIBAN_BIN_DIR, "\\Img\\moku.jpg", "\\Img\\tatami.jpg");
    return p;
}

void BM_PaintAllCells(benchmark::State& state) {
    application();
    const goui::GridGeometry g = fullHdGeometry();
    goui::CellPictures cells;
    cells.rebuild(pictures(), g);
    pictures::Image24 grid(g.gridWidth(), g.gridHeight());
    goui::PaintOptions options;
    options.moveNumbers = state.range(0) != 0;
    for (auto _ : state) {
        goui::paintBoard(grid, cells, playedGame(), options);
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetLabel(std::to_string(g.gridWidth()) + "x" + std::to_string(g.gridHeight()) +
                   (options.moveNumbers ? " numbers" : ""));
}
BENCHMARK(BM_PaintAllCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GridWidgetFullRepaint(benchmark::State& state) {
    application();
    goui::BoardGrid grid(playedGame(), pictures());
    grid.layoutGrid(fullHdGeometry(), QPoint(0, 0));
    QPixmap target(grid.size());
    for (auto _ : state) {
        grid.refresh();
        grid.render(&target);
        benchmark::DoNotOptimize(target.cacheKey());
    }
}
BENCHMARK(BM_GridWidgetFullRepaint)->Unit(benchmark::kMillisecond);

// A move back and a move forward: the stone, the last-move markers and the
// cells around them change; each step is one repaint of the whole widget.
void BM_GridWidgetRepaintAfterMove(benchmark::State& state) {
    application();
    go::Game& game = playedGame();
    goui::BoardGrid grid(game, pictures());
    grid.layoutGrid(fullHdGeometry(), QPoint(0, 0));
    QPixmap target(grid.size());
    grid.render(&target);
    const int last = game.moves().lastIndex();
    int step = 0;
    for (auto _ : state) {
        game.goTo(++step % 2 ? last - 1 : last);
        grid.refresh();
        grid.render(&target);
        benchmark::DoNotOptimize(target.cacheKey());
    }
    game.goTo(last);
}
BENCHMARK(BM_GridWidgetRepaintAfterMove)->Unit(benchmark::kMillisecond);

// The floor: a widget that draws one picture of its own size, nothing else.
void BM_PlainDrawSameSize(benchmark::State& state) {
    application();
    goui::BoardGrid grid(playedGame(), pictures());
    grid.layoutGrid(fullHdGeometry(), QPoint(0, 0));
    benchfloor::measurePlainDraw(state, grid.size(), QColor(222, 178, 102));
}
BENCHMARK(BM_PlainDrawSameSize)->Unit(benchmark::kMillisecond);

void BM_RebuildCellPictures(benchmark::State& state) {
    application();
    goui::CellPictures cells;
    const goui::GridGeometry g = fullHdGeometry();
    for (auto _ : state) {
        cells.rebuild(pictures(), g);
        benchmark::DoNotOptimize(cells.board.data());
    }
}
BENCHMARK(BM_RebuildCellPictures)->Unit(benchmark::kMillisecond);

}  // namespace
