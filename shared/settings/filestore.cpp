/*
 * Reads a whole file into memory under a size bound and reports any failure as a ReadStatus.
 * Writes and the read-only check are passed straight on to the shared files helpers. A read checks
 * that the path is a regular file, opens it, and refuses it by its reported size. It then reads in
 * 64 KiB chunks, checking the bound again, and closes the descriptor on every return path.
 */
#include "shared/settings/filestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace settings {

namespace fs = std::filesystem;

FileBytes readFileBytes(const fs::path& path) {
    FileBytes out;
    std::error_code ec;
    // The error_code overload does not throw, so a failed stat and a directory both end up as
    // Missing.
    if (!fs::is_regular_file(path, ec)) {
        out.status = ReadStatus::Missing;
        return out;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file removed between the check and the open still counts as Missing.
        out.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::ReadError;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        out.status = ReadStatus::ReadError;
        return out;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        out.status = ReadStatus::TooLarge;
        return out;
    }
    // The size may change while reading; the bound holds whatever it does.
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.status = ReadStatus::ReadError;
            return out;
        }
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
            ::close(fd);
            out.status = ReadStatus::TooLarge;
            return out;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    out.bytes = std::move(data);
    out.status = ReadStatus::Ok;
    return out;
}

bool isReadOnly(const fs::path& path) { return files::isReadOnly(path); }

WriteStatus writeFileAtomically(const fs::path& path, const std::string& bytes, FileAccess access) {
    return files::writeAtomically(path, bytes, access);
}

}  // namespace settings
