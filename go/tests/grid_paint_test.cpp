// The grid picture brought up to date cell by cell must equal the picture of
// a grid painted whole for the same game.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "go/boardgrid.h"

namespace goui {
namespace {

TEST(GridPaint, CellsPaintedAsTheyChangeEqualAWholePaint) {
    go::Game game;
    game.seedPictures(3);
    game.loadRecord(";FF[4]SZ[9]KM[6.5]");
    // No picture files: the drawn stand-ins.
    const BoardPictures pictures = BoardPictures::load("/nonexistent", "", "");
    const GridGeometry geometry = layoutBoardInArea(0, 0, 430, 470, 9).geometry;
    BoardGrid live(game, pictures);
    live.layoutGrid(geometry, QPoint(0, 0));
    live.updateCells();

    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(1, 9);
    const auto playSome = [&](int n) {
        for (int played = 0, tries = 0; played < n && tries < 1000; ++tries)
            if (game.clickPlay({pick(rng), pick(rng)}) == go::PlaceResult::Legal) ++played;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"one stone", [&] { playSome(1); }},
        {"twenty stones, captures likely", [&] { playSome(20); }},
        {"a cell framed by the mouse", [&] { live.selectCell({4, 4}); }},
        {"move numbers shown", [&] { live.setMoveNumbers(true); }},
        {"five moves back", [&] { game.goTo(game.moves().currentIndex() - 5); }},
        {"forward again and the frame moved",
         [&] {
             game.goTo(game.moves().lastIndex());
             live.selectCell({9, 9});
         }},
        {"move numbers hidden", [&] { live.setMoveNumbers(false); }},
    };
    for (const Step& step : steps) {
        step.change();
        live.updateCells();
        BoardGrid whole(game, pictures);
        whole.layoutGrid(geometry, QPoint(0, 0));
        whole.setMoveNumbers(live.moveNumbers());
        whole.selectCell(live.selectedCell());
        whole.repaintCells();
        EXPECT_TRUE(live.gridPicture() == whole.gridPicture()) << step.what;
    }
}

}  // namespace
}  // namespace goui
