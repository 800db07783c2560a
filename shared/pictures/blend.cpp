/*
 * Draws one 24-bit view onto another. The two masked blends and copyInto use place to find which
 * part of the source lands inside dst and at what offset, then walk that rectangle row by row. The
 * rectangle operations clip through ImageView::sub. blendMasked and blendPiece share
 * blendThroughMask and differ only in the per-byte lambda they pass.
 */
#include "shared/pictures/blend.h"

#include <algorithm>
#include <cstring>

namespace pictures {
namespace {

// The part of a w x h picture placed at (x, y) that lands inside dst, as the
// rectangle on dst and the offset into the picture.
struct Placement {
  Rect onDst;
  int srcX = 0;
  int srcY = 0;
};

// The shift of the clipped rectangle from (x, y) is the offset into the source. Example: a 10 x 10
// picture at (-3, 4) on a 100 x 100 dst gives onDst {0, 4, 7, 10}, srcX 3 and srcY 0. When the
// result is empty the offsets stay 0, and callers return before using them.
Placement place(const ImageView& dst, int x, int y, int w, int h) {
  Placement p;
  p.onDst = clipRect({x, y, w, h}, dst.width, dst.height);
  if (!p.onDst.empty()) {
    p.srcX = p.onDst.x - x;
    p.srcY = p.onDst.y - y;
  }
  return p;
}

// Out-of-range opacity is clamped, not refused: 300 acts as 255 and -5 as 0.
int clampOpacity(int opacity) { return std::clamp(opacity, 0, 255); }

// Runs `mix(dst, picture, mask)` on every channel byte where the picture,
// clipped to the overlap with its mask, lands inside dst.
template <typename Mix>
void blendThroughMask(ImageView dst, int x, int y, ConstImageView picture, ConstImageView mask, Mix mix) {
  if (dst.empty() || picture.empty() || mask.empty()) return;
  // Taking the smaller side of picture and mask keeps both row reads inside their views. The mask
  // uses the picture's offset because both are anchored at their top-left.
  const Placement pl = place(dst, x, y, std::min(picture.width, mask.width),
                             std::min(picture.height, mask.height));
  if (pl.onDst.empty()) return;
  // n counts bytes, not pixels, so each channel is mixed with its own mask byte.
  const int n = pl.onDst.width * 3;
  for (int row = 0; row < pl.onDst.height; ++row) {
    std::uint8_t* d = dst.row(pl.onDst.y + row) + 3 * pl.onDst.x;
    const std::uint8_t* p = picture.row(pl.srcY + row) + 3 * pl.srcX;
    const std::uint8_t* m = mask.row(pl.srcY + row) + 3 * pl.srcX;
    for (int i = 0; i < n; ++i) mix(d[i], p[i], m[i]);
  }
}

}  // namespace

void blendMasked(ImageView dst, int x, int y, ConstImageView picture, ConstImageView mask,
                 int opacity) {
  const unsigned a = static_cast<unsigned>(clampOpacity(opacity));
  blendThroughMask(dst, x, y, picture, mask, [a](std::uint8_t& d, unsigned p, unsigned m) {
    const unsigned o = a * m / 255;
    d = static_cast<std::uint8_t>((255 - o) * d / 256 + o * p / 256);
  });
}

void blendPiece(ImageView dst, int x, int y, ConstImageView piece, ConstImageView mask,
                int opacity) {
  const unsigned o = static_cast<unsigned>(clampOpacity(opacity));
  blendThroughMask(dst, x, y, piece, mask, [o](std::uint8_t& d, unsigned p, unsigned m) {
    // A zero mask byte leaves the destination byte exactly as it was.
    if (m == 0) return;
    const unsigned a = o * m / 256;
    // Summing before the single division truncates only once. Example: opacity 255 and m 255 give
    // a = 254, so d 200 and p 100 give (200 + 25400) / 256 = 100.
    d = static_cast<std::uint8_t>(((255 - a) * d + a * p) / 256);
  });
}

void blendColor(ImageView dst, Rect area, Rgb color, int opacity) {
  const ImageView v = dst.sub(area);
  if (v.empty()) return;
  const unsigned o = static_cast<unsigned>(clampOpacity(opacity));
  // The colour's share is the same for every pixel, so it is computed once per channel. The two
  // truncated terms together never exceed 254, so the cast cannot wrap.
  const unsigned add[3] = {o * color.r / 256, o * color.g / 256, o * color.b / 256};
  for (int row = 0; row < v.height; ++row) {
    std::uint8_t* d = v.row(row);
    for (int x = 0; x < v.width; ++x, d += 3)
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((255 - o) * d[c] / 256 + add[c]);
  }
}

void copyInto(ImageView dst, int x, int y, ConstImageView source) {
  if (dst.empty() || source.empty()) return;
  const Placement pl = place(dst, x, y, source.width, source.height);
  if (pl.onDst.empty()) return;
  const std::size_t n = static_cast<std::size_t>(pl.onDst.width) * 3;
  for (int row = 0; row < pl.onDst.height; ++row)
    std::memmove(dst.row(pl.onDst.y + row) + 3 * pl.onDst.x,
                 source.row(pl.srcY + row) + 3 * pl.srcX, n);
}

void fill(ImageView dst, Rect area, Rgb color) {
  const ImageView v = dst.sub(area);
  if (v.empty()) return;
  for (int row = 0; row < v.height; ++row) {
    std::uint8_t* d = v.row(row);
    for (int x = 0; x < v.width; ++x, d += 3) {
      d[0] = color.r;
      d[1] = color.g;
      d[2] = color.b;
    }
  }
}

void addToChannels(ImageView dst, Rect area, Rgb add) {
  const ImageView v = dst.sub(area);
  if (v.empty()) return;
  // The sum is formed in unsigned and capped by min, so 250 + 10 gives 255 instead of wrapping to
  // 4.
  const unsigned inc[3] = {add.r, add.g, add.b};
  for (int row = 0; row < v.height; ++row) {
    std::uint8_t* d = v.row(row);
    for (int x = 0; x < v.width; ++x, d += 3)
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::min(255u, d[c] + inc[c]));
  }
}

void tile(ImageView dst, ConstImageView tilePicture) {
  if (dst.empty() || tilePicture.empty()) return;
  // Each step advances by a whole tile, and copyInto's clipping trims the last column and row.
  // Example: a 30-wide tile on a 70-wide dst is drawn at x = 0, 30 and 60, the last one 10 pixels
  // wide.
  for (int y = 0; y < dst.height; y += tilePicture.height)
    for (int x = 0; x < dst.width; x += tilePicture.width) copyInto(dst, x, y, tilePicture);
}

}  // namespace pictures
