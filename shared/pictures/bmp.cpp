/*
 * Reads and writes Windows bitmap files. decodeBmp parses the 14-byte file header and either the
 * 12-byte core info header or one of the longer forms, and checks planes, size, depth, compression
 * and the pixel offset against the file length. It then sets up bit-field channels for 16- and
 * 32-bit pixels, or a palette for 1- to 8-bit ones, and converts each file row into an Image24
 * row. loadBmp adds file reading in front of decodeBmp. saveBmp writes encodeBmp's output: a
 * 24-bit bottom-up file with a 40-byte header and no palette.
 */
#include "shared/pictures/bmp.h"

#include "shared/files/atomicfile.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pictures {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
// Values of the info header's compression field as the BMP format defines them.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// BMP fields are little-endian. Reading them byte by byte makes the result independent of host
// byte order and alignment.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Read as signed, a top-down file's negative height comes through as negative.
std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

LoadResult failure(LoadError e, const char* detail) { return {{}, e, detail}; }

// One colour channel of a 16- or 32-bit pixel, described by its bit mask.
struct Channel {
  std::uint32_t mask = 0;
  // shift is the index of the mask's lowest set bit and bits is the mask's width. Both stay 0 for
  // a zero mask, so extract then yields 0.
  int shift = 0;
  int bits = 0;

  // False when the mask's bits are not one contiguous run.
  bool set(std::uint32_t m) {
    mask = m;
    if (m == 0) return true;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
    // Shifted down, the mask must be exactly bits ones. Example: 0x07E0 gives shift 5, bits 6 and
    // 0x3F, so it is accepted; 0x0505 gives 0x505 rather than 0xF, so it is refused. The 32-bit
    // case avoids shifting 1u by 32.
    return (m >> shift) == ((bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
  }
  std::uint8_t extract(std::uint32_t v) const {
    if (bits == 0) return 0;
    const std::uint32_t c = (v & mask) >> shift;
    // Channels of eight bits or more keep their top eight bits. Narrower ones are scaled so their
    // full range maps onto 0..255: a 5-bit 31 gives 255 and 16 gives 131.
    if (bits >= 8) return static_cast<std::uint8_t>(c >> (bits - 8));
    return static_cast<std::uint8_t>(c * 255 / ((1u << bits) - 1));
  }
};

}  // namespace

bool looksLikeBmp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

LoadResult decodeBmp(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  const std::uint8_t* d = bytes.data();
  if (!looksLikeBmp(bytes)) return failure(LoadError::UnknownFormat, "no BMP signature");
  // The four bytes at offset 14 hold the info header size and must be present before it is read.
  if (size < kFileHeaderSize + 4) return failure(LoadError::Truncated, "file header");
  const std::uint32_t offBits = u32(d + 10);
  const std::uint32_t headerSize = u32(d + 14);

  std::int64_t width = 0;
  std::int64_t height = 0;
  unsigned planes = 0;
  unsigned bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colorsUsed = 0;
  // The core header stores the sides as unsigned 16-bit values and has no compression or
  // palette-count fields, so those keep their defaults of uncompressed and 0.
  const bool core = headerSize == kCoreHeaderSize;
  if (core) {
    if (size < kFileHeaderSize + kCoreHeaderSize) return failure(LoadError::Truncated, "info header");
    const std::uint8_t* h = d + kFileHeaderSize;
    width = u16(h + 4);
    height = u16(h + 6);
    planes = u16(h + 8);
    bpp = u16(h + 10);
  } else {
    switch (headerSize) {
      // Every accepted size other than 12 starts with the 40-byte layout read below.
      case 40: case 52: case 56: case 64: case 108: case 124: break;
      default: return failure(LoadError::BadHeader, "info header size");
    }
    if (size < kFileHeaderSize + headerSize) return failure(LoadError::Truncated, "info header");
    const std::uint8_t* h = d + kFileHeaderSize;
    width = i32(h + 4);
    height = i32(h + 8);
    planes = u16(h + 12);
    bpp = u16(h + 14);
    compression = u32(h + 16);
    colorsUsed = u32(h + 32);
  }

  // width and height are int64, so negating the smallest int32 height cannot overflow.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (planes != 1) return failure(LoadError::BadHeader, "planes");
  if (width <= 0 || height <= 0) return failure(LoadError::BadHeader, "size");
  // This runs before any buffer is sized from the header, so a tiny file cannot demand a huge
  // allocation.
  if (!sizeAllowed(width, height)) return failure(LoadError::TooLarge, "size");
  switch (bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return failure(LoadError::BadHeader, "bits per pixel");
  }
  if (compression == kRle8 || compression == kRle4)
    return failure(LoadError::UnsupportedFormat, "run-length compression");
  const bool masked = compression == kBitfields || compression == kAlphaBitfields;
  if (compression != kRgb && !masked) return failure(LoadError::UnsupportedFormat, "compression");
  if (masked && bpp != 16 && bpp != 32) return failure(LoadError::BadHeader, "bit fields depth");
  if (topDown && core) return failure(LoadError::BadHeader, "size");

  // Colour masks: inside the larger headers, or in the 12 bytes after a 40-byte one.
  std::array<Channel, 3> channels{};
  if (bpp == 16 || bpp == 32) {
    // These are the masks used without bit fields: 5-5-5 for 16 bits and 8-8-8 for 32 bits, with
    // the top bits unused.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
    }
    if (masked) {
      // With a 40-byte header the masks lie beyond the size checked so far, so their 12 bytes need
      // a check of their own.
      if (size < kFileHeaderSize + 40 + 12) return failure(LoadError::Truncated, "bit fields");
      for (int i = 0; i < 3; ++i) masks[i] = u32(d + kFileHeaderSize + 40 + 4 * i);
    }
    for (int i = 0; i < 3; ++i) {
      if (!channels[i].set(masks[i])) return failure(LoadError::BadHeader, "bit fields");
      // A 16-bit pixel is read into the low 16 bits, so a mask bit above them could never match.
      if (bpp == 16 && (masks[i] >> 16) != 0) return failure(LoadError::BadHeader, "bit fields");
    }
  }

  // Palette (1, 4 and 8 bits): entries missing from the file read as black.
  std::array<Rgb, 256> palette{};
  if (bpp <= 8) {
    const std::uint32_t maxColors = 1u << bpp;
    if (colorsUsed > maxColors) return failure(LoadError::BadHeader, "palette size");
    const std::size_t entry = core ? 3 : 4;
    const std::size_t start = kFileHeaderSize + headerSize;
    std::uint32_t count = colorsUsed;
    if (count == 0) {
      // "All colours" by the header, yet writers often store only the used ones
      // before the pixels: read what lies between the header and the pixels.
      count = maxColors;
      // Example: an 8-bit file with a 40-byte header (start 54) and offBits 118 holds (118 - 54) /
      // 4 = 16 entries, so 16 are read instead of 256.
      if (offBits >= start && (offBits - start) / entry < count)
        count = static_cast<std::uint32_t>((offBits - start) / entry);
    }
    // count is at most 256 and entry at most 4, so count * entry stays small.
    if (start + count * entry > size) return failure(LoadError::Truncated, "palette");
    if (offBits < start + count * entry) return failure(LoadError::BadHeader, "palette overlaps pixels");
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = d + start + i * entry;
      // Entries are stored blue, green, red (plus a reserved byte in the 4-byte form); this order
      // swap yields red first.
      palette[i] = {p[2], p[1], p[0]};
    }
  }

  if (offBits < kFileHeaderSize + headerSize || offBits > size)
    return failure(LoadError::BadHeader, "pixel offset");
  // rowBytes is the pixel bytes in a row; stride pads that to a multiple of four. Example: width 5
  // at 4 bits gives rowBytes 3 and stride 4; at 24 bits it gives 15 and 16.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bpp + 7) / 8;
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  // The last row's padding is often left out by writers; accept that.
  if (offBits + stride * static_cast<std::uint64_t>(height - 1) + rowBytes > size)
    return failure(LoadError::Truncated, "pixel data");

  Image24 image(static_cast<int>(width), static_cast<int>(height));
  if (image.isNull()) return failure(LoadError::TooLarge, "size");
  const int w = image.width();
  for (int fileRow = 0; fileRow < image.height(); ++fileRow) {
    const std::uint8_t* in = d + offBits + stride * fileRow;
    // Bottom-up files store the bottom picture row first, so file row 0 becomes the image's last
    // row unless the file is top-down.
    std::uint8_t* out = image.row(topDown ? fileRow : image.height() - 1 - fileRow);
    switch (bpp) {
      case 24:
        for (int x = 0; x < w; ++x, in += 3, out += 3) {
          // File pixels are blue, green, red; they are written red first.
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        }
        break;
      case 32:
      case 16:
        for (int x = 0; x < w; ++x, out += 3) {
          std::uint32_t v;
          if (bpp == 32) {
            v = u32(in);
            in += 4;
          } else {
            v = u16(in);
            in += 2;
          }
          // channels[0] came from the first mask, which is the red one.
          out[0] = channels[0].extract(v);
          out[1] = channels[1].extract(v);
          out[2] = channels[2].extract(v);
        }
        break;
      default: {  // 1, 4, 8 bits: indices packed from the high bits of each byte
        const unsigned perByte = 8 / bpp;
        const unsigned mask = (1u << bpp) - 1;
        for (int x = 0; x < w; ++x, out += 3) {
          const unsigned byte = in[x / perByte];
          // Example at 4 bits: perByte is 2. Pixel x = 3 lies in byte 1 at shift 8 - 4 * 2 = 0
          // (the low nibble), while x = 2 uses shift 4.
          const unsigned shift = 8 - bpp * (x % perByte + 1);
          // The index is masked to bpp bits and so is at most 255, inside the 256-entry palette.
          // Unfilled entries stay black.
          const Rgb c = palette[(byte >> shift) & mask];
          out[0] = c.r;
          out[1] = c.g;
          out[2] = c.b;
        }
        break;
      }
    }
  }
  return {std::move(image), LoadError::None, {}};
}

LoadResult loadBmp(const std::string& path) {
  std::string bytes;
  if (LoadError e = readFileBytes(path, bytes); e != LoadError::None) return {{}, e, path};
  // The string's bytes are viewed as unsigned without copying; the view is used only during this
  // call.
  return decodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::vector<std::uint8_t> encodeBmp(ConstImageView image) {
  if (image.empty()) return {};
  const std::size_t stride = static_cast<std::size_t>(strideFor(image.width));
  const std::size_t pixels = stride * image.height;
  // The buffer is zero-filled, so row padding and the header fields left unwritten (compression 0,
  // colours used, important colours) need no explicit writes.
  std::vector<std::uint8_t> out(kFileHeaderSize + 40 + pixels, 0);
  auto put16 = [&](std::size_t at, unsigned v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  // File size goes at offset 2 and the pixel offset at 10. The 40-byte info header starts at 14.
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, kFileHeaderSize + 40);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(image.width));
  // A positive height marks the file as bottom-up, which matches the reversed row order written
  // below.
  put32(22, static_cast<std::uint32_t>(image.height));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<std::uint32_t>(pixels));
  // 2835 pixels per metre is about 72 dots per inch, on both axes.
  put32(38, 2835);
  put32(42, 2835);
  for (int y = 0; y < image.height; ++y) {
    // The file's first row is the picture's bottom row, with bytes written blue, green, red.
    const std::uint8_t* in = image.row(image.height - 1 - y);
    std::uint8_t* o = out.data() + kFileHeaderSize + 40 + stride * y;
    for (int x = 0; x < image.width; ++x, in += 3, o += 3) {
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
    }
  }
  return out;
}

bool saveBmp(const std::string& path, ConstImageView image) {
  const std::vector<std::uint8_t> bytes = encodeBmp(image);
  // An empty view yields no bytes, and no file is written.
  if (bytes.empty()) return false;
  // Pictures are no secret: a new file is readable by others, as any picture.
  return files::writeAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ==
         files::WriteStatus::Ok;
}

}  // namespace pictures
