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
    if (!fs::is_regular_file(path, ec)) {
        out.status = ReadStatus::Missing;
        return out;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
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

bool isReadOnly(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IWUSR) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0;
}

namespace {

bool writeAll(int fd, const std::string& bytes) {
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
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644 & ~mask;
}

}  // namespace

WriteStatus writeFileAtomically(const fs::path& path, const std::string& bytes, FileAccess access) {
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
    name += ".XXXXXX";
    std::string tmpl = (folder / name).string();
    int fd = ::mkstemp(tmpl.data());  // created 0600: nobody sees a secret before fchmod
    if (fd < 0) return WriteStatus::WriteError;

    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return WriteStatus::WriteError;
    }
    // Make the rename itself durable.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return WriteStatus::Ok;
}

}  // namespace settings
