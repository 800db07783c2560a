/*
 * Implements the size limit, rectangle clipping, sub-views and the owning Image24. clipRect is the
 * shared step: both views' sub and the blend operations rely on it to turn any rectangle, even one
 * partly or wholly outside, into one inside the picture. An Image24 allocates only sizes that
 * sizeAllowed accepts and otherwise stays null, and copyOf passes that null result on.
 */
#include "shared/pictures/image.h"

#include <algorithm>
#include <cstring>

namespace pictures {

bool sizeAllowed(std::int64_t width, std::int64_t height) {
  // The byte bound counts row padding. The cast to int happens only after width is known to be at
  // most kMaxSide. Example: 8192 x 8192 has stride 24576 and needs 192 MiB, so it is refused.
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<std::int64_t>(strideFor(static_cast<int>(width))) * height <= kMaxDecodedBytes;
}

Rect clipRect(Rect r, int width, int height) {
  const long long x0 = std::max<long long>(r.x, 0);
  const long long y0 = std::max<long long>(r.y, 0);
  // long long holds r.x + r.width even where the int sum would overflow. Example: {-5, 10, 20, 30}
  // in a 100 x 30 picture gives {0, 10, 15, 20}.
  const long long x1 = std::min<long long>(static_cast<long long>(r.x) + r.width, width);
  const long long y1 = std::min<long long>(static_cast<long long>(r.y) + r.height, height);
  if (r.width <= 0 || r.height <= 0 || x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
          static_cast<int>(y1 - y0)};
}

ImageView ImageView::sub(Rect r) const {
  const Rect c = clipRect(r, width, height);
  if (c.empty() || data == nullptr) return {};
  // The sub-view keeps the parent's stride, so each of its rows still steps over a whole parent
  // row.
  return {row(c.y) + 3 * c.x, c.width, c.height, stride};
}

ConstImageView ConstImageView::sub(Rect r) const {
  const Rect c = clipRect(r, width, height);
  if (c.empty() || data == nullptr) return {};
  return {row(c.y) + 3 * c.x, c.width, c.height, stride};
}

Image24::Image24(int width, int height) {
  // A refused size leaves every member at zero and allocates nothing, so isNull is true.
  if (!sizeAllowed(width, height)) return;
  width_ = width;
  height_ = height;
  stride_ = strideFor(width);
  bytes_.assign(static_cast<std::size_t>(stride_) * height, 0);
}

// After delegation, a null picture has height 0 and the fill loop does nothing.
Image24::Image24(int width, int height, Rgb fill) : Image24(width, height) {
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = row(y);
    for (int x = 0; x < width_; ++x, p += 3) {
      p[0] = fill.r;
      p[1] = fill.g;
      p[2] = fill.b;
    }
  }
}

Image24 Image24::copyOf(ConstImageView source) {
  if (source.empty()) return {};
  Image24 out(source.width, source.height);
  if (out.isNull()) return out;
  // Rows are copied one at a time because the source's stride may differ from the new picture's.
  // The padding stays zero.
  for (int y = 0; y < out.height_; ++y)
    std::memcpy(out.row(y), source.row(y), static_cast<std::size_t>(out.width_) * 3);
  return out;
}

bool operator==(const Image24& a, const Image24& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  // Equal sizes mean equal strides, so one row count and row length serve both pictures.
  for (int y = 0; y < a.height_; ++y)
    if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width_) * 3) != 0) return false;
  return true;
}

}  // namespace pictures
