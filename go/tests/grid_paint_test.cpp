// The grid picture brought up to date cell by cell must equal the picture of
// a grid painted whole for the same game.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "go/boardgrid.h"
#include "shared/ui/picturecache.h"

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

// The board picture taken through the picture cache (made on the first start,
// read back on the next) is the very picture resampled from the file.
TEST(GridPaint, CachedBoardPictureEqualsAFreshlyResampledOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ui::PictureCache cache(dir.filePath("cache"), "test");
    const BoardPictures plain = BoardPictures::load(SUIBAN_BIN_DIR, "\\Img\\moku.jpg", "\\Img\\tatami.jpg");
    ASSERT_FALSE(plain.board.isNull());
    for (int lines : {19, 13, 9}) {
        const GridGeometry geometry = layoutBoardInArea(0, 0, 640, 700, lines).geometry;
        CellPictures expected;
        expected.rebuild(plain, geometry);
        ASSERT_TRUE(plain.complete);
        for (const char* start : {"first start", "next start"}) {
            const BoardPictures cached =
                BoardPictures::load(SUIBAN_BIN_DIR, "\\Img\\moku.jpg", "\\Img\\tatami.jpg", &cache);
            CellPictures got;
            got.rebuild(cached, geometry);
            ASSERT_FALSE(got.board.isNull());
            EXPECT_TRUE(got.board == expected.board) << lines << " lines, " << start;
            EXPECT_TRUE(got.black == expected.black && got.mask == expected.mask) << start;
            EXPECT_TRUE(got.halfBlack == expected.halfBlack && got.halfMask == expected.halfMask) << start;
            EXPECT_TRUE(got.white[0] == expected.white[0] && got.white[1] == expected.white[1] &&
                        got.white[2] == expected.white[2] && got.halfWhite0 == expected.halfWhite0)
                << start;
            EXPECT_TRUE(cached.background == plain.background);
            EXPECT_TRUE(cached.complete);

            // Another size (the window resized) is resampled from the file.
            const GridGeometry other = layoutBoardInArea(0, 0, 500, 540, lines).geometry;
            CellPictures resizedExpected, resizedGot;
            resizedExpected.rebuild(plain, other);
            resizedGot.rebuild(cached, other);
            EXPECT_TRUE(resizedGot.board == resizedExpected.board) << lines << " lines resized, " << start;
        }
    }
    // Only the sizes the boards started with were kept: for each, the board
    // and eight stone pictures (five at the cell size, three at half of it);
    // and once the background as decoded.
    EXPECT_EQ(QDir(dir.filePath("cache")).entryList(QDir::Files).size(), 3 * 9 + 1);
}

// A board picture that cannot be read gives the same plain wood with or
// without the cache.
TEST(GridPaint, UnreadableBoardPictureIsPlainWoodThroughTheCache) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile bad(dir.filePath("moku.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xd8 not a picture");
    }
    const ui::PictureCache cache(dir.filePath("cache"), "test");
    const std::string folder = dir.path().toStdString();
    const BoardPictures plain = BoardPictures::load(folder, "moku.jpg", "", nullptr);
    const GridGeometry geometry = layoutBoardInArea(0, 0, 430, 470, 9).geometry;
    CellPictures expected;
    expected.rebuild(plain, geometry);
    for (int start = 0; start < 2; ++start) {
        const BoardPictures cached = BoardPictures::load(folder, "moku.jpg", "", &cache);
        CellPictures got;
        got.rebuild(cached, geometry);
        EXPECT_TRUE(got.board == expected.board) << start;
    }
    EXPECT_FALSE(plain.complete);
}

}  // namespace
}  // namespace goui
