/*
 * Tests stretchf, which resamples a picture or a view. Shrinking averages the source area each
 * target pixel covers, and enlarging interpolates linearly between pixel centres, repeating the
 * edges. Short grey rows pin exact results, and the same rows turned into columns check that the
 * vertical pass matches. Random pictures are compared with a floating-point reference and checked
 * to stay flat or in range. They must also follow the rows-then-columns order and agree pixel for
 * pixel across every SIMD level. Other tests check that only the given views are read and written,
 * and that impossible sizes give a null picture.
 */
#include "shared/pictures/stretchf.h"
#include "shared/pictures/stretchf_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace pictures {
namespace {

// A one-row picture whose pixels are grey levels.
Image24 greyRow(const std::vector<int>& levels) {
  Image24 img(static_cast<int>(levels.size()), 1);
  for (int x = 0; x < img.width(); ++x) {
    const auto v = static_cast<std::uint8_t>(levels[x]);
    img.setPixel(x, 0, {v, v, v});
  }
  return img;
}

// Reads the red channel only, which equals the other channels in greyRow pictures.
std::vector<int> greyLevels(const Image24& img) {
  std::vector<int> out;
  for (int x = 0; x < img.width(); ++x) out.push_back(img.pixel(x, 0).r);
  return out;
}

Image24 randomPicture(std::mt19937& rng, int w, int h) {
  Image24 img(w, h);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(byte(rng))});
  return img;
}

// Swaps the axes so that a row case can run through the vertical pass.
Image24 transposed(const Image24& img) {
  Image24 out(img.height(), img.width());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) out.setPixel(y, x, img.pixel(x, y));
  return out;
}

TEST(Stretchf, RowsToTheLevel) {
  struct Case {
    const char* what;
    std::vector<int> source;
    int width;
    std::vector<int> expected;
  };
  // For 3 to 2, each target pixel covers 1.5 source pixels: (0 + 90 x 0.5) / 1.5 = 30 and (90 x
  // 0.5 + 180) / 1.5 = 150. For 2 to 4, target centre j maps to (j + 0.5) x 0.5 - 0.5. So j = 1
  // sits at 0.25 and gives 25, while j = 0 at -0.25 is clamped to the first pixel.
  const Case cases[] = {
      {"halving averages pairs", {10, 20, 30, 40}, 2, {15, 35}},
      {"3 to 2 weighs the shared pixel by half", {0, 90, 180}, 2, {30, 150}},
      {"5 to 2 weighs the middle pixel by half", {0, 50, 100, 150, 200}, 2, {40, 160}},
      {"shrinking to one pixel averages all", {0, 30, 60, 90}, 1, {45}},
      {"doubling interpolates, edges repeat", {0, 100}, 4, {0, 25, 75, 100}},
      {"3 to 5 interpolates at centres", {0, 100, 200}, 5, {0, 40, 100, 160, 200}},
      {"one pixel stretched", {77}, 3, {77, 77, 77}},
      {"same size copies", {1, 2, 250}, 3, {1, 2, 250}},
  };
  for (const Case& c : cases) {
    const Image24 out = stretchf(greyRow(c.source).view(), c.width, 1);
    EXPECT_EQ(greyLevels(out), c.expected) << c.what;
    // The vertical pass must do the same to a column.
    const Image24 column = stretchf(transposed(greyRow(c.source)).view(), 1, c.width);
    EXPECT_EQ(greyLevels(transposed(column)), c.expected) << c.what << " (column)";
  }
}

TEST(Stretchf, ChannelsStayApart) {
  Image24 src(2, 1);
  src.setPixel(0, 0, {255, 0, 10});
  src.setPixel(1, 0, {0, 255, 30});
  const Image24 out = stretchf(src.view(), 1, 1);
  // 255 and 0 average to 127.5, which comes out as 128, so halves round up. Blue gets (10 + 30) /
  // 2 = 20 without mixing in the other channels.
  EXPECT_EQ(out.pixel(0, 0), (Rgb{128, 128, 20}));
}

TEST(Stretchf, OnePixelFillsAnySize) {
  Image24 src(1, 1, {7, 8, 9});
  for (int n : {1, 2, 5, 33}) {
    const Image24 out = stretchf(src.view(), n, n);
    EXPECT_EQ(out, Image24(n, n, {7, 8, 9})) << n;
  }
}

TEST(Stretchf, RunsRowsFirstThenColumns) {
  // Both passes round, so the order shows: the result must equal an explicit
  // horizontal pass followed by a vertical one, and differ from the other order
  // for at least some pictures.
  std::mt19937 rng(5);
  const struct { int sw, sh, tw, th; } sizes[] = {
      {7, 5, 3, 9}, {9, 9, 4, 4}, {5, 7, 11, 3}, {16, 3, 6, 8}, {3, 3, 8, 2}};
  int differences = 0;
  for (const auto& s : sizes) {
    const Image24 src = randomPicture(rng, s.sw, s.sh);
    const Image24 out = stretchf(src.view(), s.tw, s.th);
    // rowsFirst first changes the width at the source height, then the height at the target width.
    const Image24 rowsFirst = stretchf(stretchf(src.view(), s.tw, s.sh).view(), s.tw, s.th);
    const Image24 columnsFirst = stretchf(stretchf(src.view(), s.sw, s.th).view(), s.tw, s.th);
    EXPECT_EQ(out, rowsFirst) << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th;
    if (!(out == columnsFirst)) ++differences;
  }
  // One rounding difference among the five random pictures is enough.
  EXPECT_GT(differences, 0);
}

// Plain floating-point area averaging and centre-aligned linear interpolation.
std::vector<double> referenceRow(const std::vector<double>& src, int dst) {
  const int n = static_cast<int>(src.size());
  std::vector<double> out(dst);
  // scale is source pixels per target pixel. When dst equals n the interpolation branch runs with
  // pos = j, which copies the row.
  const double scale = static_cast<double>(n) / dst;
  for (int j = 0; j < dst; ++j) {
    if (dst < n) {
      const double a = j * scale, b = (j + 1) * scale;
      double sum = 0;
      // Each source pixel i counts with the length of [i, i + 1] that lies inside [a, b]. For
      // example, 5 to 2 has scale 2.5 and gives (0 + 50 + 100 x 0.5) / 2.5 = 40.
      for (int i = static_cast<int>(a); i < n && i < b; ++i)
        sum += src[i] * (std::min<double>(b, i + 1) - std::max<double>(a, i));
      out[j] = sum / scale;
    } else {
      // Clamping makes the outer half pixels repeat the edge values instead of reading outside the
      // row.
      double pos = std::clamp((j + 0.5) * scale - 0.5, 0.0, n - 1.0);
      const int k = static_cast<int>(pos);
      const double f = pos - k;
      out[j] = src[k] * (1 - f) + src[std::min(k + 1, n - 1)] * f;
    }
  }
  return out;
}

TEST(Stretchf, AgreesWithExactArithmeticOnRandomRows) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> len(1, 300);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 300; ++round) {
    const int sw = len(rng), tw = len(rng);
    std::vector<int> levels(sw);
    for (int& v : levels) v = byte(rng);
    const std::vector<int> got = greyLevels(stretchf(greyRow(levels).view(), tw, 1));
    const std::vector<double> want = referenceRow(std::vector<double>(levels.begin(), levels.end()), tw);
    // The 1.5-level margin allows the integer result its rounding plus a little arithmetic error.
    ASSERT_EQ(static_cast<int>(got.size()), tw);
    for (int j = 0; j < tw; ++j)
      ASSERT_LE(std::abs(got[j] - want[j]), 1.5) << sw << " -> " << tw << " at " << j;
  }
}

TEST(Stretchf, RandomSizesStayInsideTheSourceRange) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> side(1, 90);
  for (int round = 0; round < 60; ++round) {
    const int sw = side(rng), sh = side(rng), tw = side(rng), th = side(rng);
    Image24 src = randomPicture(rng, sw, sh);
    // A flat picture stays flat whatever the sizes.
    Image24 flat(sw, sh, {40, 140, 240});
    EXPECT_EQ(stretchf(flat.view(), tw, th), Image24(tw, th, {40, 140, 240}));
    const Image24 out = stretchf(src.view(), tw, th);
    ASSERT_EQ(out.width(), tw);
    ASSERT_EQ(out.height(), th);
    // Only green is checked. Averaging and interpolation use non-negative weights that sum to one,
    // so no output may leave the source's range.
    int lo = 255, hi = 0;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        lo = std::min<int>(lo, src.pixel(x, y).g);
        hi = std::max<int>(hi, src.pixel(x, y).g);
      }
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        ASSERT_GE(out.pixel(x, y).g, lo);
        ASSERT_LE(out.pixel(x, y).g, hi);
      }
  }
}

TEST(Stretchf, ReadsAndWritesOnlyItsViews) {
  // A piece block inside a sheet, resampled into a block of another picture:
  // neighbouring pixels on both sides stay untouched.
  Image24 sheet(6, 4, {9, 9, 9});
  for (int y = 1; y < 3; ++y)
    for (int x = 2; x < 4; ++x) sheet.setPixel(x, y, {200, 100, 50});
  // The target is filled with (1, 2, 3), so any write outside the 3 x 3 block shows.
  Image24 target(5, 5, {1, 2, 3});
  // The source view is the 2 x 2 block at (2, 1), all (200, 100, 50). Any of the surrounding (9,
  // 9, 9) that leaked in would change the result.
  stretchf(sheet.view({2, 1, 2, 2}), target.view().sub({1, 1, 3, 3}));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 4;
      EXPECT_EQ(target.pixel(x, y), (inside ? Rgb{200, 100, 50} : Rgb{1, 2, 3})) << x << "," << y;
    }
}

TEST(Stretchf, RefusesImpossibleSizes) {
  Image24 src(4, 4, {1, 1, 1});
  // Zero, negative and over-kMaxSide sizes, and a null source, each give a null picture rather
  // than a partial one.
  EXPECT_TRUE(stretchf(src.view(), 0, 5).isNull());
  EXPECT_TRUE(stretchf(src.view(), 5, -1).isNull());
  EXPECT_TRUE(stretchf(src.view(), kMaxSide + 1, 1).isNull());
  EXPECT_TRUE(stretchf(ConstImageView{}, 5, 5).isNull());
}

}  // namespace
}  // namespace pictures

namespace pictures {
namespace {

TEST(Stretchf, LongRowsToTheLevel) {
  // Long enough for the vector paths: halving 0, 2, 4, 6, ... averages each
  // pair exactly; doubling alternating 0, 100 gives quarters.
  std::vector<int> pairs, halves, alternating, doubled;
  for (int i = 0; i < 80; ++i) pairs.push_back(2 * i);
  // The pairs 4i and 4i + 2 average to 4i + 1 exactly, so integer division gives the expected
  // value with no rounding.
  for (int i = 0; i < 40; ++i) halves.push_back((pairs[2 * i] + pairs[2 * i + 1]) / 2);
  for (int i = 0; i < 60; ++i) alternating.push_back(i % 2 == 0 ? 0 : 100);
  // With scale 0.5, target j sits at j / 2 - 0.25. So j = 1 lies at 0.25 between 0 and 100, giving
  // 25, and j = 3 lies at 1.25 between 100 and 0, giving 75. The pattern repeats every four, and
  // the clamped ends copy 0 and 100.
  for (int j = 0; j < 120; ++j) {
    if (j == 0) doubled.push_back(0);
    else if (j == 119) doubled.push_back(100);
    else doubled.push_back((j % 4 == 1 || j % 4 == 0) ? 25 : 75);
  }
  EXPECT_EQ(greyLevels(stretchf(greyRow(pairs).view(), 40, 1)), halves);
  EXPECT_EQ(greyLevels(stretchf(greyRow(alternating).view(), 120, 1)), doubled);
}

TEST(Stretchf, EveryInstructionSetGivesTheSamePixels) {
  using detail::SimdLevel;
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> side(1, 120);
  for (int round = 0; round < 80; ++round) {
    const int sw = side(rng), sh = side(rng), tw = side(rng), th = side(rng);
    const Image24 src = randomPicture(rng, sw, sh);
    // capSimdLevel returns the previous cap, which is kept so it can be restored.
    const SimdLevel before = detail::capSimdLevel(SimdLevel::None);
    const Image24 plain = stretchf(src.view(), tw, th);
    detail::capSimdLevel(SimdLevel::Ssse3);
    const Image24 ssse3 = stretchf(src.view(), tw, th);
    detail::capSimdLevel(SimdLevel::Avx2);
    const Image24 avx2 = stretchf(src.view(), tw, th);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests capped.
    detail::capSimdLevel(before);
    ASSERT_EQ(ssse3, plain) << sw << "x" << sh << " -> " << tw << "x" << th;
    ASSERT_EQ(avx2, plain) << sw << "x" << sh << " -> " << tw << "x" << th;
  }
}

}  // namespace
}  // namespace pictures
