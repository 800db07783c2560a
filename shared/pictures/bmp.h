#pragma once
// Windows bitmap files (stone pictures, masks, piece sheets): reading of
// uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit pictures, bottom-up or top-down,
// and writing of 24-bit ones. Every header field is checked against the file
// before a byte of pixels is read.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared/pictures/load.h"

namespace pictures {

// Whether the bytes begin like a BMP file ("BM").
bool looksLikeBmp(std::span<const std::uint8_t> bytes);

// Decodes a whole BMP file held in memory. Run-length compressed files and
// other compressions are refused as UnsupportedFormat; pixel data that ends
// early is Truncated. Alpha in 32-bit files is ignored.
LoadResult decodeBmp(std::span<const std::uint8_t> bytes);

// Reads and decodes a BMP file.
LoadResult loadBmp(const std::string& path);

// A 24-bit bottom-up BMP file (BITMAPINFOHEADER, 2835 pixels per metre) of the
// pixels the view shows; empty for an empty view.
std::vector<std::uint8_t> encodeBmp(ConstImageView image);

// Writes encodeBmp(image) to path through a temporary file and a rename, so a
// failed write never leaves half a file. False when the file cannot be written.
bool saveBmp(const std::string& path, ConstImageView image);

}  // namespace pictures
