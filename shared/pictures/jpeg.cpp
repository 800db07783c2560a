#include "shared/pictures/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace pictures {
namespace {

// A progressive file may hold any number of scans, each of which makes libjpeg
// walk the whole picture again; real files have a dozen, hostile ones millions.
constexpr int kMaxScans = 1000;
// Bounds libjpeg's own buffers (whole-picture coefficients of progressive files).
constexpr long kMaxDecoderMemory = 128L * 1024 * 1024;

enum class Phase { Header, Decode };

struct ErrorManager {
  jpeg_error_mgr base;  // first, so libjpeg's pointer converts back
  std::jmp_buf jump;
  Phase phase = Phase::Header;
  LoadError error = LoadError::None;
  char message[JMSG_LENGTH_MAX] = {};
};

ErrorManager& errorsOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void fail(j_common_ptr cinfo, LoadError error) {
  ErrorManager& em = errorsOf(cinfo);
  em.error = error;
  (*cinfo->err->format_message)(cinfo, em.message);
  std::longjmp(em.jump, 1);
}

// libjpeg's default would print and exit the process.
[[noreturn]] void onError(j_common_ptr cinfo) {
  ErrorManager& em = errorsOf(cinfo);
  LoadError e = em.phase == Phase::Header ? LoadError::BadHeader : LoadError::Corrupt;
  switch (cinfo->err->msg_code) {
    case JERR_IMAGE_TOO_BIG:
    case JERR_OUT_OF_MEMORY:
      e = LoadError::TooLarge;
      break;
    case JERR_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_IN_COLORSPACE:
    case JERR_BAD_J_COLORSPACE:
      e = LoadError::UnsupportedFormat;
      break;
    case JERR_NO_SOI:
      e = LoadError::UnknownFormat;
      break;
    default:
      break;
  }
  fail(cinfo, e);
}

// Warnings (level -1) mean the data is damaged or ends early; libjpeg would go
// on and paint grey blocks, we refuse the picture instead. Trace messages and
// harmless warnings (unknown JFIF revision, odd Adobe transform, stray bytes
// before a marker) are ignored.
void onMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
      fail(cinfo, LoadError::Truncated);
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_ICC:
      return;
    default:
      fail(cinfo, LoadError::Corrupt);
  }
}

void onProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    ErrorManager& em = errorsOf(cinfo);
    em.error = LoadError::Corrupt;
    std::snprintf(em.message, sizeof em.message, "more than %d scans", kMaxScans);
    std::longjmp(em.jump, 1);
  }
}

std::uint8_t mul255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Everything that must survive a longjmp lives here, outside the jumping frame.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors;
  jpeg_progress_mgr progress{};
  Image24 image;
  std::vector<std::uint8_t> cmykRow;
  bool created = false;

  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }

  // Returns the error; on None the picture is in image.
  LoadError run(std::span<const std::uint8_t> bytes) {
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump) != 0) {
      image = Image24();
      return errors.error == LoadError::None ? LoadError::Corrupt : errors.error;
    }
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));

    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return LoadError::BadHeader;
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) return LoadError::TooLarge;

    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
      case JCS_GRAYSCALE:
      case JCS_YCbCr:
      case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        break;
      case JCS_CMYK:
      case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
      default:
        return LoadError::UnsupportedFormat;
    }

    errors.phase = Phase::Decode;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    if (!sizeAllowed(width, height) || cinfo.output_components != (cmyk ? 4 : 3))
      return LoadError::UnsupportedFormat;
    image = Image24(width, height);
    if (image.isNull()) return LoadError::TooLarge;
    if (cmyk) cmykRow.resize(static_cast<std::size_t>(width) * 4);

    while (cinfo.output_scanline < cinfo.output_height) {
      const int y = static_cast<int>(cinfo.output_scanline);
      JSAMPROW row = cmyk ? cmykRow.data() : image.row(y);
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return LoadError::Truncated;
      if (cmyk) convertCmykRow(image.row(y), width);
    }
    jpeg_finish_decompress(&cinfo);
    return LoadError::None;
  }

  // Adobe writes CMYK inverted (0 = full ink); other writers store ink directly.
  void convertCmykRow(std::uint8_t* out, int width) const {
    const bool inverted = cinfo.saw_Adobe_marker;
    const std::uint8_t* in = cmykRow.data();
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      unsigned c = in[0], m = in[1], y = in[2], k = in[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      out[0] = mul255(c, k);
      out[1] = mul255(m, k);
      out[2] = mul255(y, k);
    }
  }
};

}  // namespace

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

LoadResult decodeJpeg(std::span<const std::uint8_t> bytes) {
  LoadResult result;
  if (!looksLikeJpeg(bytes)) {
    result.error = LoadError::UnknownFormat;
    result.detail = "no JPEG signature";
    return result;
  }
  auto decoder = std::make_unique<Decoder>();
  result.error = decoder->run(bytes);
  if (result.ok()) {
    result.image = std::move(decoder->image);
  } else {
    result.detail = decoder->errors.message[0] != '\0' ? decoder->errors.message
                                                        : errorName(result.error);
  }
  return result;
}

LoadResult loadJpeg(const std::string& path) {
  std::string bytes;
  if (LoadError e = readFileBytes(path, bytes); e != LoadError::None) return {{}, e, path};
  return decodeJpeg({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

namespace {

bool isFrameMarker(std::uint8_t m) {
  // SOF0..SOF15, without DHT (C4), JPG (C8) and DAC (CC).
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

std::optional<PictureSize> jpegFrameSize(std::span<const std::uint8_t> head) {
  if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < head.size()) {
    if (head[at] != 0xFF) return std::nullopt;
    // Any number of fill bytes may come before a marker.
    while (at < head.size() && head[at] == 0xFF) ++at;
    if (at >= head.size()) return std::nullopt;
    const std::uint8_t marker = head[at++];
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    // The scan starts or the image ends before any frame header.
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) return std::nullopt;
    if (at + 2 > head.size()) return std::nullopt;
    const std::size_t length = (std::size_t{head[at]} << 8) | head[at + 1];
    if (length < 2) return std::nullopt;
    if (isFrameMarker(marker)) {
      if (length < 7 || at + 7 > head.size()) return std::nullopt;
      const int height = (head[at + 3] << 8) | head[at + 4];
      const int width = (head[at + 5] << 8) | head[at + 6];
      // A height of zero is given later in the data (DNL): not read here.
      if (width < 1 || height < 1) return std::nullopt;
      return PictureSize{width, height};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace pictures
