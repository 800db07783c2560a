#pragma once
// One way to write a file for every program: records, the chat log, pictures,
// settings and phrases. A reader (or a crash) sees the old file or the new one,
// never half of either, and a file that holds member data is never readable by
// others, not even for a moment.
#include <filesystem>
#include <optional>
#include <string_view>

namespace files {

enum class WriteStatus {
    Ok,
    ReadOnly,    // the existing file is read-only: nothing was written
    WriteError,  // creating, writing, syncing or renaming failed: the old file is untouched
};

// Who may read the file written.
enum class FileAccess {
    Keep,       // an existing file keeps its mode; a new one gets 0644 less the umask
    OwnerOnly,  // 0600, for files with passwords or member data
};

// Replaces `path` with `bytes`: a temporary file with a unique name in the same
// folder (created 0600) is written, synced, given its mode and renamed over
// the target, and then the folder is synced so that the rename survives a
// crash too. A read-only target is refused.
WriteStatus writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access = FileAccess::Keep);

// Whether the file exists and may not be written: its owner write bit is clear
// (the read-only attribute) or this process has no write permission.
bool isReadOnly(const std::filesystem::path& path);

// A folder that only this user can enter: created 0700 when missing (its parent
// must exist); an existing one must be a real folder (not a link) owned by this
// user, and is tightened to 0700. Nothing when that cannot be had, for example
// when someone else made the folder first in a shared parent.
std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& folder);

}  // namespace files
