#pragma once
// JPEG pictures (the board pictures) decoded into 24-bit rows with libjpeg.
// Colour, grayscale and CMYK/YCCK sources are read; a damaged, truncated or
// oversized file is refused with a LoadResult error and never stops the program.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shared/pictures/load.h"

namespace pictures {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size the frame header of a JPEG file gives, read from the file's first
// bytes; nothing when they do not begin a JPEG or hold no usable frame header
// (64 KiB hold the header of any ordinary file).
std::optional<PictureSize> jpegFrameSize(std::span<const std::uint8_t> head);

// Whether the bytes begin like a JPEG file (FF D8 FF).
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);

// Decodes a whole JPEG file held in memory. A file that ends early is Truncated
// and one whose data libjpeg flags as damaged is Corrupt, even where libjpeg
// itself would carry on with grey blocks.
LoadResult decodeJpeg(std::span<const std::uint8_t> bytes);

// Reads and decodes a JPEG file.
LoadResult loadJpeg(const std::string& path);

}  // namespace pictures
