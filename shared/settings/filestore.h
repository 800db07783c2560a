#pragma once
// Whole-file reads with a size bound and atomic whole-file writes, used for the
// settings files, the name cache and the canned-phrase files.
#include <cstdint>
#include <filesystem>
#include <string>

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

enum class WriteStatus {
    Ok,
    ReadOnly,    // the existing file is read-only: nothing was written
    WriteError,  // creating, writing or renaming failed: the old file is untouched
};

// Who may read a file written by writeFileAtomically.
enum class FileAccess {
    Keep,       // an existing file keeps its mode; a new file gets 0644 less the umask
    OwnerOnly,  // 0600, for files that hold a password
};

// Replaces the file with `bytes` so that a reader sees either the old or the new
// content: a temporary file in the same folder is written, flushed to disk and
// renamed over the target. A read-only target is refused.
WriteStatus writeFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                                FileAccess access = FileAccess::Keep);

// Whether the file exists and may not be written: its owner write bit is clear
// (the read-only attribute) or this process has no write permission.
bool isReadOnly(const std::filesystem::path& path);

}  // namespace settings
