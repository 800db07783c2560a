/*
 * Checks the blending, tinting, filling, tiling and copying routines pixel by pixel on tiny
 * Image24 pictures, so every expected value is exact integer arithmetic. Tables of single-pixel
 * cases pin the Go rule (blendMasked, blendColor) and the shogi rule (blendPiece) to the level.
 * The other tests check which destination pixels a call touches when it is clipped, offset,
 * limited by a smaller mask or drawn from a sub-view.
 */
#include "shared/pictures/blend.h"

#include <gtest/gtest.h>

namespace pictures {
namespace {

Rgb grey(int v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; }

TEST(BlendMasked, GoRuleToTheLevel) {
  struct Case {
    const char* what;
    int dst, picture, mask, opacity, expected;
  };
  // The expected values follow (dst * (255 - o)) / 256 + (picture * o) / 256 with each term
  // truncated, o being the mask at full opacity and the opacity at full mask; e.g. opacity 64
  // gives 200 * 191 / 256 = 149 plus 100 * 64 / 256 = 25.
  const Case cases[] = {
      {"full mask, full opacity: (0 * 200) / 256 + (255 * 100) / 256", 200, 100, 255, 255, 99},
      {"opacity 64 (a dead stone)", 200, 100, 255, 64, 149 + 25},
      {"half mask: o = 128", 200, 100, 128, 255, 99 + 50},
      {"mask 0 still scales the destination by 255/256", 200, 100, 0, 255, 199},
      {"opacity 0 likewise", 200, 100, 255, 0, 199},
      {"white on black, full", 0, 255, 255, 255, 254},
      {"each term truncates on its own", 1, 1, 255, 255, 0},
  };
  for (const Case& c : cases) {
    Image24 dst(1, 1, grey(c.dst));
    Image24 pic(1, 1, grey(c.picture));
    Image24 mask(1, 1, grey(c.mask));
    blendMasked(dst.view(), 0, 0, pic.view(), mask.view(), c.opacity);
    EXPECT_EQ(dst.pixel(0, 0), grey(c.expected)) << c.what;
  }
}

TEST(BlendMasked, EachChannelUsesItsOwnMaskValue) {
  Image24 dst(1, 1, {200, 200, 200});
  Image24 pic(1, 1, {100, 100, 100});
  Image24 mask(1, 1, {255, 0, 128});
  blendMasked(dst.view(), 0, 0, pic.view(), mask.view(), 255);
  EXPECT_EQ(dst.pixel(0, 0), (Rgb{99, 199, 149}));
}

TEST(BlendPiece, ShogiRuleToTheLevel) {
  struct Case {
    const char* what;
    int dst, piece, mask, opacity, expected;
  };
  // These follow (dst * (255 - a) + piece * a) / 256 with one truncation, but unlike the Go rule
  // mask 0 skips the pixel; e.g. a = 99 gives (156 * 200 + 99 * 100) / 256 = 41100 / 256 = 160.
  const Case cases[] = {
      {"mask 0 leaves the board alone", 200, 100, 0, 255, 200},
      {"opaque: a = 254, (1 * 200 + 254 * 100) / 256", 200, 100, 255, 255, 100},
      {"lifted piece, opacity 100: a = 99", 200, 100, 255, 100, 160},
      {"half mask: a = 127", 200, 100, 128, 255, 149},
      {"tiny mask rounds a to 0 but still scales", 200, 100, 1, 255, 199},
      {"opacity 0: a = 0", 255, 0, 255, 0, 254},
  };
  for (const Case& c : cases) {
    Image24 dst(1, 1, grey(c.dst));
    Image24 piece(1, 1, grey(c.piece));
    Image24 mask(1, 1, grey(c.mask));
    blendPiece(dst.view(), 0, 0, piece.view(), mask.view(), c.opacity);
    EXPECT_EQ(dst.pixel(0, 0), grey(c.expected)) << c.what;
  }
}

TEST(BlendPiece, DrawsABlockOfTheSheetInPlace) {
  // A 2 x 2 sheet of 3 x 2 blocks; block (1, 1) is blended without a copy.
  Image24 sheet(6, 4, {10, 10, 10});
  Image24 masks(6, 4, {0, 0, 0});
  for (int y = 2; y < 4; ++y)
    for (int x = 3; x < 6; ++x) {
      sheet.setPixel(x, y, {100, 150, 200});
      masks.setPixel(x, y, grey(x == 4 ? 0 : 255));
    }
  Image24 board(5, 5, grey(200));
  const Rect block{3, 2, 3, 2};
  blendPiece(board.view(), 1, 2, sheet.view(block), masks.view(block), 255);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // Block column 1 (sheet x = 4) has mask 0, so board x = 2 stays grey between the two drawn
      // columns.
      const bool drawn = y >= 2 && y < 4 && (x == 1 || x == 3);
      // (1 * 200 + 254 * p) / 256 for p = 100, 150, 200
      EXPECT_EQ(board.pixel(x, y), (drawn ? Rgb{100, 149, 199} : grey(200))) << x << "," << y;
    }
}

TEST(Blend, ClipsAtEveryEdge) {
  struct Case {
    int x, y;
    Rect changed;  // on the 4 x 4 destination
  };
  // At (2, -2) the picture's bottom row lands in row 0 and its two left columns in x 2 and 3; at
  // (-3, 0) and (4, 0) it lies wholly outside, so the empty rectangle expects nothing changed.
  const Case cases[] = {
      {-1, -1, {0, 0, 2, 2}}, {3, 3, {3, 3, 1, 1}}, {2, -2, {2, 0, 2, 1}},
      {-3, 0, {0, 0, 0, 0}},  {4, 0, {0, 0, 0, 0}}, {0, 0, {0, 0, 3, 3}},
  };
  Image24 pic(3, 3, grey(255));
  Image24 mask(3, 3, grey(255));
  for (const Case& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      Image24 dst(4, 4, grey(0));
      if (mode == 0) blendMasked(dst.view(), c.x, c.y, pic.view(), mask.view(), 255);
      if (mode == 1) blendPiece(dst.view(), c.x, c.y, pic.view(), mask.view(), 255);
      if (mode == 2) copyInto(dst.view(), c.x, c.y, pic.view());
      const Rect& r = c.changed;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const bool in = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          // Every covered pixel turns non-zero in each mode: white on black gives 254 by the Go
          // rule and 253 by the shogi rule.
          EXPECT_EQ(dst.pixel(x, y).r != 0, in) << "mode " << mode << " at " << c.x << "," << c.y
                                                << " pixel " << x << "," << y;
        }
    }
  }
}

TEST(Blend, MaskSmallerThanPictureLimitsTheArea) {
  Image24 dst(4, 4, grey(0));
  Image24 pic(4, 4, grey(255));
  Image24 mask(2, 3, grey(255));
  blendMasked(dst.view(), 0, 0, pic.view(), mask.view(), 255);
  int changed = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) changed += dst.pixel(x, y).r != 0;
  // Only the 2 x 3 overlap of picture and mask is drawn.
  EXPECT_EQ(changed, 6);
}

TEST(Tint, AddsSaturatingInsideTheClippedRectangle) {
  Image24 img(3, 2, {250, 100, 210});
  // The rectangle is clipped to x 1..2 of row 0, where 250 + 10 and 210 + 50 saturate at 255.
  addToChannels(img.view(), {1, 0, 5, 1}, {10, 10, 50});  // the last-move tint
  EXPECT_EQ(img.pixel(0, 0), (Rgb{250, 100, 210}));
  EXPECT_EQ(img.pixel(1, 0), (Rgb{255, 110, 255}));
  EXPECT_EQ(img.pixel(2, 0), (Rgb{255, 110, 255}));
  EXPECT_EQ(img.pixel(1, 1), (Rgb{250, 100, 210}));
  addToChannels(img.view(), {-5, -5, 100, 100}, {15, 15, 15});
  // Row 1 was outside the first call, so it gets only this one: 250 + 15 saturates, 100 + 15 =
  // 115, 210 + 15 = 225.
  EXPECT_EQ(img.pixel(0, 1), (Rgb{255, 115, 225}));
}

TEST(Tint, ColourAtOpacityUsesTheGoRule) {
  Image24 img(2, 2, grey(100));
  blendColor(img.view(), {0, 0, 1, 2}, {132, 132, 0}, 80);
  // (175 * 100) / 256 + (80 * 132) / 256 = 68 + 41; blue 68 + 0
  EXPECT_EQ(img.pixel(0, 1), (Rgb{109, 109, 68}));
  EXPECT_EQ(img.pixel(1, 1), grey(100));
}

TEST(FillCopyTile, CoverWhatTheyShould) {
  Image24 tilePic(2, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) tilePic.setPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
  Image24 big(5, 7);
  tile(big.view(), tilePic.view());
  // Tiling starts at the origin, so pixel (x, y) repeats tile pixel (x % 2, y % 3).
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(big.pixel(x, y), tilePic.pixel(x % 2, y % 3)) << x << "," << y;

  fill(big.view(), {3, 5, 10, 10}, {1, 2, 3});
  // The fill is clipped to x 3..4, y 5..6; (2, 6) and (4, 4) lie just outside and keep their tiled
  // values.
  EXPECT_EQ(big.pixel(4, 6), (Rgb{1, 2, 3}));
  EXPECT_EQ(big.pixel(2, 6), tilePic.pixel(0, 0));
  EXPECT_EQ(big.pixel(4, 4), tilePic.pixel(0, 1));

  // Copying a cell rectangle from one picture into the same place of another.
  Image24 board(5, 7, {9, 9, 9});
  copyInto(board.view(), 1, 2, big.view({1, 2, 2, 2}));
  EXPECT_EQ(board.pixel(1, 2), big.pixel(1, 2));
  EXPECT_EQ(board.pixel(2, 3), big.pixel(2, 3));
  // The copied block spans only x 1..2, so x = 3 keeps the board colour.
  EXPECT_EQ(board.pixel(3, 3), (Rgb{9, 9, 9}));
}

}  // namespace
}  // namespace pictures
