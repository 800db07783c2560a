#pragma once
// 24-bit pictures the boards draw with: an owning Image24 and non-owning views
// of a whole picture or of a rectangle inside one (a piece block of a sheet).
//
// Pixels are stored R, G, B (three bytes, red first), rows top to bottom, each
// row padded to a multiple of four bytes. A picture is therefore a
// QImage::Format_RGB888 picture as it stands, shown without copying by
//   QImage(img.data(), img.width(), img.height(), img.stride(), QImage::Format_RGB888)
// (the QImage borrows the bytes; the Image24 must outlive it and stay unresized).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictures {

// Largest picture any loader or constructor accepts: sides up to 8192 pixels
// and at most 64 MiB of decoded rows, so that a header of a few hundred bytes
// cannot make a reader allocate more than that before the file is found short.
// Board, stand and background pictures are screen-sized, far below it.
inline constexpr int kMaxSide = 8192;
inline constexpr std::int64_t kMaxDecodedBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t kMaxPixels = kMaxDecodedBytes / 3;

// Whether a picture of this size may exist (both sides >= 1 and within the limits).
bool sizeAllowed(std::int64_t width, std::int64_t height);

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A rectangle by its top-left corner and size; empty when either side is <= 0.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The part of r inside a width x height picture (empty when they do not meet).
Rect clipRect(Rect r, int width, int height);

// A mutable window onto 24-bit rows owned elsewhere.
struct ImageView {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next

  bool empty() const { return width <= 0 || height <= 0 || data == nullptr; }
  std::uint8_t* row(int y) const { return data + y * stride; }
  // The part of r inside this view (clipped; empty view when outside).
  ImageView sub(Rect r) const;
};

// A read-only window onto 24-bit rows owned elsewhere.
struct ConstImageView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  ConstImageView() = default;
  ConstImageView(const std::uint8_t* d, int w, int h, std::ptrdiff_t s)
      : data(d), width(w), height(h), stride(s) {}
  ConstImageView(const ImageView& v)  // NOLINT: a mutable view reads as well
      : data(v.data), width(v.width), height(v.height), stride(v.stride) {}

  bool empty() const { return width <= 0 || height <= 0 || data == nullptr; }
  const std::uint8_t* row(int y) const { return data + y * stride; }
  Rgb pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + 3 * x;
    return {p[0], p[1], p[2]};
  }
  ConstImageView sub(Rect r) const;
};

// An owning 24-bit picture. Default-constructed it is null (0 x 0).
class Image24 {
 public:
  static constexpr int kBytesPerPixel = 3;

  Image24() = default;
  // A black picture; null when the size is not allowed (see sizeAllowed).
  Image24(int width, int height);
  // A picture filled with one colour; null when the size is not allowed.
  Image24(int width, int height, Rgb fill);
  // A deep copy of the pixels a view shows.
  static Image24 copyOf(ConstImageView source);

  bool isNull() const { return width_ == 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes per row: width * 3 rounded up to a multiple of 4.
  int stride() const { return stride_; }
  std::size_t sizeInBytes() const { return bytes_.size(); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* row(int y) const {
    return bytes_.data() + static_cast<std::size_t>(y) * stride_;
  }

  // Pixel access; x and y must lie inside the picture.
  Rgb pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + 3 * x;
    return {p[0], p[1], p[2]};
  }
  void setPixel(int x, int y, Rgb c) {
    std::uint8_t* p = row(y) + 3 * x;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  ImageView view() { return {bytes_.data(), width_, height_, stride_}; }
  ConstImageView view() const { return {bytes_.data(), width_, height_, stride_}; }
  ConstImageView constView() const { return view(); }
  ImageView view(Rect r) { return view().sub(r); }
  ConstImageView view(Rect r) const { return view().sub(r); }

  // Pixels equal (padding bytes are ignored).
  friend bool operator==(const Image24& a, const Image24& b);

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Rows padded to four bytes, as Image24 and BMP files lay them out.
inline constexpr int strideFor(int width) { return (width * 3 + 3) & ~3; }

}  // namespace pictures
