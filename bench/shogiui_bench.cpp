// The Shogi window at 1920 x 1080 with a game in the middle: laying the board
// area out (resampling every picture), redrawing the board picture, the board
// area's repaint (nothing changed, and one move back and forth) and the whole
// window's repaint. The floor beside them: a widget of the board area's size
// that only draws one picture of its size (the screen's own pixel format).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "bench/plain_draw.h"
#include "shared/text/sjis.h"
#include "shared/ui/fonts.h"
#include "shogi/mainUnit.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "shogi_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        ui::installJapaneseFonts();
        return a;
    }();
    return *app;
}

// A window over a program folder that borrows the build's pictures, with a
// mid-game position: both sides hold pieces.
darido::TSGForm& window() {
    static QTemporaryDir dir;
    static std::unique_ptr<darido::TSGForm> form = [] {
        application();
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_directory_symlink(fs::path(SUIBAN_BIN_DIR) / "Img", fs::path(dir.path().toStdString()) / "Img", ec);
        QFile ini(dir.filePath(QStringLiteral("suiban.ini")));
        if (ini.open(QIODevice::WriteOnly)) ini.write("[wind]\r\nwindowmax=1\r\n[shougigame]\r\nmenuchk4=1\r\n");
        ini.close();
        darido::FormOptions options;
        options.programFolder = dir.path();
        auto f = std::make_unique<darido::TSGForm>(options);
        f->show();
        f->resize(1920, 1080);
        QApplication::processEvents();
        // Ten moves of an even game: bishops and pawns in hand on both stands.
        const char* record =
            "# ----  将棋 棋譜ファイル  ----\r\n# ファイル名：bench.kif\r\n開始日時：2004/03/05(金) 14:07:00\r\n"
            "手合割：平手\r\n先手：先手\r\n後手：後手\r\n手数----指手---------消費時間--\r\n"
            "   1 ７六歩(77)   ( 0:00/00:00:00)\r\n   2 ３四歩(33)   ( 0:00/00:00:00)\r\n"
            "   3 ２二角成(88) ( 0:00/00:00:00)\r\n   4 同　銀(31)   ( 0:00/00:00:00)\r\n"
            "   5 ４五角打     ( 0:00/00:00:00)\r\n   6 ４二飛(82)   ( 0:00/00:00:00)\r\n"
            "   7 ３四角(45)   ( 0:00/00:00:00)\r\n   8 ６二銀(71)   ( 0:00/00:00:00)\r\n"
            "   9 ４三角成(34) ( 0:00/00:00:00)\r\n  10 同　飛(42)   ( 0:00/00:00:00)\r\n";
        const std::string bytes = sjis::fromUtf8(record);
        QFile kif(dir.filePath(QStringLiteral("bench.kif")));
        if (kif.open(QIODevice::WriteOnly)) kif.write(bytes.data(), static_cast<qint64>(bytes.size()));
        kif.close();
        f->loadRecordFile(kif.fileName());
        return f;
    }();
    return *form;
}

void BM_LayoutBoardArea(benchmark::State& state) {
    darido::TSGForm& form = window();
    for (auto _ : state) {
        form.boardView()->relayout();
        benchmark::DoNotOptimize(form.boardView()->renderer().boardPicture().data());
    }
    state.counters["width"] = form.boardView()->width();
    state.counters["height"] = form.boardView()->height();
}
BENCHMARK(BM_LayoutBoardArea)->Unit(benchmark::kMillisecond);

void BM_RedrawBoardPicture(benchmark::State& state) {
    darido::TSGForm& form = window();
    for (auto _ : state) {
        form.boardView()->refresh();
        benchmark::DoNotOptimize(form.boardView()->renderer().boardPicture().data());
    }
}
BENCHMARK(BM_RedrawBoardPicture)->Unit(benchmark::kMillisecond);

void BM_RedrawBoardPictureWhole(benchmark::State& state) {
    darido::TSGForm& form = window();
    darido::Scene scene;
    scene.position = &form.game().position();
    for (auto _ : state) {
        form.boardView()->renderer().redrawAll(scene);
        benchmark::DoNotOptimize(form.boardView()->renderer().boardPicture().data());
    }
}
BENCHMARK(BM_RedrawBoardPictureWhole)->Unit(benchmark::kMillisecond);

void BM_BoardViewRepaint(benchmark::State& state) {
    darido::TSGForm& form = window();
    darido::BoardView* view = form.boardView();
    QPixmap target(view->size());
    for (auto _ : state) {
        view->refresh();
        view->render(&target);
        benchmark::DoNotOptimize(target.cacheKey());
    }
    state.SetLabel(std::to_string(view->width()) + "x" + std::to_string(view->height()));
}
BENCHMARK(BM_BoardViewRepaint)->Unit(benchmark::kMillisecond);

// A piece moved away and back: two cells change (and the last-move tint).
void BM_BoardViewRepaintAfterMove(benchmark::State& state) {
    darido::TSGForm& form = window();
    darido::BoardView* view = form.boardView();
    shogi::Position& position = const_cast<shogi::Position&>(form.game().position());
    QPixmap target(view->size());
    const shogi::Square from{0, 6}, to{0, 5};
    const shogi::PieceByte pawn = position.board().piece(from.x, from.y);
    const shogi::Square lastBefore = position.lastMove();
    int step = 0;
    for (auto _ : state) {
        const bool away = ++step % 2;
        position.removePiece(away ? from.x : to.x, away ? from.y : to.y);
        position.putPiece(away ? to.x : from.x, away ? to.y : from.y, pawn);
        position.setLastMove(away ? to : lastBefore);
        view->refresh();
        view->render(&target);
        benchmark::DoNotOptimize(target.cacheKey());
    }
    if (step % 2) {
        position.removePiece(to.x, to.y);
        position.putPiece(from.x, from.y, pawn);
        position.setLastMove(lastBefore);
    }
    view->refresh();
}
BENCHMARK(BM_BoardViewRepaintAfterMove)->Unit(benchmark::kMillisecond);

// The floor: a widget that draws one picture of its own size, nothing else.
void BM_PlainDrawSameSize(benchmark::State& state) {
    darido::TSGForm& form = window();
    benchfloor::measurePlainDraw(state, form.boardView()->size(), QColor(96, 110, 80));
}
BENCHMARK(BM_PlainDrawSameSize)->Unit(benchmark::kMillisecond);

void BM_RepaintWholeWindow(benchmark::State& state) {
    darido::TSGForm& form = window();
    for (auto _ : state) {
        form.boardView()->refresh();
        const QPixmap shot = form.grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}
BENCHMARK(BM_RepaintWholeWindow)->Unit(benchmark::kMillisecond);

}  // namespace
