/*
 * Reads a picture file whole into memory and hands its bytes to the BMP or JPEG decoder picked by
 * their first bytes. loadPicture calls readFileBytes, which checks the file with stat before
 * opening it, and decodes only when that read succeeds. errorName turns a LoadError into the short
 * text used in logs.
 */
#include "shared/pictures/load.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "shared/pictures/bmp.h"
#include "shared/pictures/jpeg.h"

namespace pictures {

const char* errorName(LoadError error) {
  switch (error) {
    case LoadError::None: return "none";
    case LoadError::FileUnreadable: return "file unreadable";
    case LoadError::FileTooLarge: return "file too large";
    case LoadError::UnknownFormat: return "unknown format";
    case LoadError::BadHeader: return "bad header";
    case LoadError::TooLarge: return "picture too large";
    case LoadError::Truncated: return "truncated";
    case LoadError::Corrupt: return "corrupt";
    case LoadError::UnsupportedFormat: return "unsupported format";
  }
  // Reached only for a value outside the named enumerators.
  return "unknown error";
}

LoadError readFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return LoadError::FileUnreadable;
  // The size check comes before the resize below, so an oversized file never gets a buffer.
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) return LoadError::FileTooLarge;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return LoadError::FileUnreadable;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  // The file may change under us: read what is there, never more than the bound.
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // If the file shrank after stat, bytes keeps only what was read; a short read without a stream
  // error still returns None.
  bytes.resize(got);
  if (std::ferror(file.get())) return LoadError::FileUnreadable;
  return LoadError::None;
}

LoadResult decodePicture(std::span<const std::uint8_t> bytes) {
  if (looksLikeBmp(bytes)) return decodeBmp(bytes);
  if (looksLikeJpeg(bytes)) return decodeJpeg(bytes);
  return {{}, LoadError::UnknownFormat, "neither BMP nor JPEG"};
}

LoadResult loadPicture(const std::string& path) {
  std::string bytes;
  // A read failure carries the path as its detail.
  if (LoadError e = readFileBytes(path, bytes); e != LoadError::None) return {{}, e, path};
  return decodePicture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace pictures
