#pragma once
// What the picture readers return, and reading a picture file of either kind.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "shared/pictures/image.h"

namespace pictures {

enum class LoadError {
  None,
  FileUnreadable,     // missing, a folder, or not readable
  FileTooLarge,       // larger than kMaxFileBytes
  UnknownFormat,      // neither a BMP nor a JPEG signature
  BadHeader,          // a header field is out of range or inconsistent
  TooLarge,           // the picture's size is over the limits of sizeAllowed
  Truncated,          // the data ends before the picture does
  Corrupt,            // the compressed data is damaged
  UnsupportedFormat,  // a valid file of a kind we do not read (compression, colour space, depth)
};

// A file larger than this is refused before it is read (a 16384 x 6103 BMP).
inline constexpr std::size_t kMaxFileBytes = 300u * 1024 * 1024;

struct LoadResult {
  Image24 image;                      // null unless error == None
  LoadError error = LoadError::None;
  std::string detail;                 // a short English note for logs and tests

  bool ok() const { return error == LoadError::None; }
};

// A short name for the error ("truncated", "bad header", ...).
const char* errorName(LoadError error);

// Reads the whole file into bytes; FileUnreadable or FileTooLarge when it cannot.
LoadError readFileBytes(const std::string& path, std::string& bytes);

// Reads a BMP or a JPEG file, chosen by its first bytes, not by its name.
LoadResult loadPicture(const std::string& path);
LoadResult decodePicture(std::span<const std::uint8_t> bytes);

}  // namespace pictures
