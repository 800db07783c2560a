/*
 * Replaces files through a temporary sibling, so a reader sees either the old contents or the new
 * ones. writeAtomically checks isReadOnly, picks a mode, writes and syncs the temporary file
 * through writeAll, renames it over the target and syncs the folder. privateFolder separately
 * makes or checks a folder that only the current user can use.
 */
#include "shared/files/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace files {

namespace fs = std::filesystem;

bool isReadOnly(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // A cleared owner write bit counts as read-only even for a process that access() would let
    // write.
    if ((st.st_mode & S_IWUSR) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

mode_t modeForNewFile() {
    // The umask can only be read by setting it, so it is restored at once. With 022 the result is
    // 0644; with 077 it is 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644 & ~mask;
}

}  // namespace

WriteStatus writeAtomically(const fs::path& path, std::string_view bytes, FileAccess access) {
    if (isReadOnly(path)) return WriteStatus::ReadOnly;

    mode_t mode;
    struct stat st {};
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode = modeForNewFile();
    }

    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = ".";
    name += path.filename().string();
    // Keeping the temporary file in the target's folder lets rename replace the target in one
    // step.
    name += ".XXXXXX";
    std::string temporary = (folder / name).string();
    // mkstemp makes a new file of a unique name, 0600: nobody reads it before
    // its mode is set, and two writers never share one.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return WriteStatus::WriteError;

    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close runs even after a failed step, and its own failure also fails the write.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return WriteStatus::WriteError;
    }
    // The rename itself lives in the folder.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return WriteStatus::Ok;
}

std::optional<fs::path> privateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    // O_NOFOLLOW makes a planted link fail to open, and fstat and fchmod act on the opened folder
    // itself rather than on its name.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    return folder;
}

}  // namespace files
