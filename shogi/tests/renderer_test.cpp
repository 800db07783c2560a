// The board picture brought up to date change by change: it must equal a
// picture drawn whole for the same scene, and the changed areas it reports
// must cover every pixel that changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/pictures/blend.h"
#include "shared/ui/picturecache.h"
#include "shogi/boardrenderer.h"

namespace darido {
namespace {

using pictures::Image24;
using pictures::Rgb;
using shogi::Square;

// A picture with a pattern in every channel, so that a misplaced copy shows.
Image24 patterned(int w, int h, int seed) {
    Image24 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, Rgb{static_cast<std::uint8_t>((x * 7 + y * 3 + seed) & 255),
                                   static_cast<std::uint8_t>((x * 5 + y * 11 + seed * 3) & 255),
                                   static_cast<std::uint8_t>((x * x + y + seed * 7) & 255)});
    return img;
}

// A mask sheet whose pieces reach the edges of their blocks (so that a piece
// covers its neighbours' shared grid line) with transparent corners.
Image24 maskSheet(int w, int h) {
    Image24 img(w, h);
    const int bw = w / 15, bh = h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = x % bw, by = y % bh;
            const bool corner = (bx < bw / 5 || bx >= bw - bw / 5) && (by < bh / 5 || by >= bh - bh / 5);
            const auto v = static_cast<std::uint8_t>(corner ? 0 : 120 + (bx * 13 + by * 7) % 136);
            img.setPixel(x, y, Rgb{v, static_cast<std::uint8_t>(v / 2 + 60), v});
        }
    return img;
}

BoardPictures testPictures() {
    BoardPictures p;
    p.background = patterned(37, 23, 1);
    p.board = patterned(310, 300, 2);
    p.stand = patterned(90, 130, 3);
    p.pieces = patterned(15 * 40, 81, 4);
    p.masks = maskSheet(15 * 40, 81);
    return p;
}

// The copy a window keeps, brought up to date only where the renderer says.
void follow(BoardRenderer& r, Image24& copy) {
    const BoardRenderer::Changes changes = r.takeChanges();
    if (changes.all || copy.width() != r.shown().width() || copy.height() != r.shown().height()) {
        copy = r.shown();
        return;
    }
    for (const pictures::Rect& area : changes.areas)
        pictures::copyInto(copy.view(), area.x, area.y, r.shown().view().sub(area));
}

TEST(BoardRenderer, ChangesDrawnInPlaceEqualAWholeRedraw) {
    constexpr int kWidth = 701, kHeight = 517;
    shogi::Position position;
    position.setUp(0, false);
    Scene scene;
    scene.position = &position;

    BoardRenderer live;
    live.setPictures(testPictures());
    live.layout(kWidth, kHeight, scene);
    Image24 copy;
    follow(live, copy);

    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"a pawn moves and is the last move",
         [&] {
             position.removePiece(2, 6);
             position.putPiece(2, 5, shogi::makePiece(shogi::kPawn, 0));
             position.setLastMove({2, 5});
         }},
        {"destinations marked, neighbours included",
         [&] {
             scene.marks.add(2, 4);
             scene.marks.add(3, 4);
             scene.marks.add(3, 5);
         }},
        {"a lifted piece", [&] { scene.lifted = Square{3, 6}; }},
        {"a piece hidden while it slides", [&] { scene.hidden = Square{1, 7}; }},
        {"a promotion preview",
         [&] {
             scene.preview = Square{4, 4};
             scene.previewPiece = shogi::makePiece(shogi::kPawn + shogi::kPromoteStep, 0);
         }},
        {"pieces in both hands",
         [&] {
             position.removePiece(1, 1);
             position.addToHand(0, shogi::kBishop);
             position.addToHand(0, shogi::kPawn);
             position.addToHand(0, shogi::kPawn);
             position.addToHand(1, shogi::kRook);
         }},
        {"a lifted stand entry", [&] { scene.liftedEntry = 1; }},
        {"marks and lifts cleared, last move elsewhere",
         [&] {
             scene.marks = shogi::CellSet{};
             scene.lifted = Square{};
             scene.liftedEntry = -1;
             scene.hidden = Square{};
             scene.preview = Square{};
             position.setLastMove({8, 8});
         }},
        {"a hand emptied", [&] { position.removeFromHand(1, shogi::kRook); }},
    };
    for (const Step& step : steps) {
        step.change();
        live.redraw(scene);
        follow(live, copy);
        BoardRenderer whole;
        whole.setPictures(testPictures());
        whole.layout(kWidth, kHeight, scene);
        EXPECT_TRUE(live.boardPicture() == whole.boardPicture()) << step.what;
        EXPECT_EQ(live.standEntries(), whole.standEntries()) << step.what;
        EXPECT_TRUE(copy == live.shown()) << "changed areas miss a change: " << step.what;
    }

    // A drag over the board, with a change of the board picture under it.
    live.beginOverlay();
    follow(live, copy);
    live.moveOverlay(150, 120, shogi::makePiece(shogi::kGold, 0), Square{3, 3});
    follow(live, copy);
    EXPECT_TRUE(copy == live.shown()) << "drag picture";
    position.putPiece(6, 4, shogi::makePiece(shogi::kSilver, 1));
    live.redraw(scene);
    live.moveOverlay(10, 490, shogi::makePiece(shogi::kGold, 0), Square{});
    follow(live, copy);
    EXPECT_TRUE(copy == live.shown()) << "drag picture moved off the board";
    live.endOverlay();
    follow(live, copy);
    EXPECT_TRUE(copy == live.shown()) << "board picture after the drag";
}

// Pictures taken through the picture cache (made on the first start, read back
// on the next) draw the very board the pictures resampled from their files do,
// a missing or unreadable file included.
TEST(BoardRenderer, CachedPicturesDrawTheSameBoard) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile bad(dir.filePath("bandai.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xd8 not a picture");
    }
    const std::filesystem::path img = std::filesystem::path(SUIBAN_BIN_DIR) / "Img";
    const std::filesystem::path badStand = dir.filePath("bandai.jpg").toStdString();
    const BoardPictures::Files sets[] = {
        {img / "tatami.jpg", img / "moku.jpg", img / "bandai.jpg", img / "k2001.bmp", img / "k2002.bmp"},
        {img / "tatami.jpg", img / "moku.jpg", badStand, img / "missing.bmp", img / "k2002.bmp"},
    };
    const ui::PictureCache cache(dir.filePath("cache"), "test");
    shogi::Position position;
    position.setUp(0, false);
    Scene scene;
    scene.position = &position;
    for (const BoardPictures::Files& files : sets) {
        const BoardPictures plain = BoardPictures::load(files, nullptr);
        ASSERT_FALSE(plain.board.isNull());
        for (const auto& [w, h] : {std::pair{701, 517}, std::pair{1000, 760}}) {
            BoardRenderer expected;
            expected.setPictures(plain);
            expected.layout(w, h, scene);
            for (const char* start : {"first start", "next start"}) {
                BoardRenderer got;
                got.setPictures(BoardPictures::load(files, &cache));
                got.layout(w, h, scene);
                EXPECT_TRUE(got.shown() == expected.shown()) << w << "x" << h << ", " << start;

                // The window resized: the pictures are resampled from their files.
                BoardRenderer resizedExpected;
                resizedExpected.setPictures(plain);
                resizedExpected.layout(h, w, scene);
                got.layout(h, w, scene);
                EXPECT_TRUE(got.shown() == resizedExpected.shown()) << h << "x" << w << " after " << start;
            }
        }
    }
    // Only the sizes the windows started with were kept: two sizes of the four
    // pictures (the second set's readable ones are the first set's files), and
    // the background once as decoded.
    EXPECT_EQ(QDir(dir.filePath("cache")).entryList(QDir::Files).size(), 2 * 4 + 1);
}

}  // namespace
}  // namespace darido
