#pragma once
// Whole-file reads with a size bound and atomic whole-file writes, used for the
// settings files, the name cache and the canned-phrase files.
#include <cstdint>
#include <filesystem>
#include <string>

#include "shared/files/atomicfile.h"

namespace settings {

// Files larger than this are refused as unreasonable for settings or phrases.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

enum class ReadStatus {
    Ok,
    Missing,    // no such file (or not a regular file)
    TooLarge,   // larger than kMaxFileBytes: treated as empty
    ReadError,  // exists but could not be read
};

struct FileBytes {
    std::string bytes;  // empty unless status is Ok
    ReadStatus status = ReadStatus::Missing;
};

// Reads a whole file as raw bytes, refusing anything larger than kMaxFileBytes.
FileBytes readFileBytes(const std::filesystem::path& path);

// Writes go through the one atomic writer of shared/files.
using WriteStatus = files::WriteStatus;
using FileAccess = files::FileAccess;

// Replaces the file with `bytes` so that a reader sees either the old or the new
// content (files::writeAtomically). A read-only target is refused.
WriteStatus writeFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                                FileAccess access = FileAccess::Keep);

// Whether the file exists and may not be written (files::isReadOnly).
bool isReadOnly(const std::filesystem::path& path);

}  // namespace settings
