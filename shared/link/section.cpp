/*
 * Carries one payload through a POSIX shared-memory object holding a 4-byte little-endian length
 * and then the bytes. writeSection creates the object exclusively and fills it in one gathered
 * write. takeSection checks the owner and unlinks the name before looking at the contents. It then
 * checks the length against the limit, the announced value and the object's size before copying
 * the bytes out. Fd closes each descriptor on every return path, and writeAll and readAll repeat
 * short transfers and those interrupted by EINTR.
 */
#include "shared/link/section.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "shared/link/names.h"

namespace boardlink::detail {
namespace {

// Owns one descriptor and closes it when it goes out of scope; copying is deleted so the
// descriptor is never closed twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes the header and payload with writev and, after a partial write, rebuilds the vector from
// the first unwritten byte. With a 4-byte header and 10-byte payload, a first writev of 6 leaves
// skip 2 past the header, so the retry sends payload+2 for 8 bytes.
bool writeAll(int fd, const char* header, std::size_t headerSize, std::string_view payload) {
    iovec parts[2] = {{const_cast<char*>(header), headerSize},
                      {const_cast<char*>(payload.data()), payload.size()}};
    std::size_t total = headerSize + payload.size();
    std::size_t done = 0;
    while (done < total) {
        iovec rest[2];
        int count = 0;
        std::size_t skip = done;
        for (const iovec& p : parts) {
            if (skip >= p.iov_len) {
                skip -= p.iov_len;
                continue;
            }
            rest[count++] = {static_cast<char*>(p.iov_base) + skip, p.iov_len - skip};
            skip = 0;
        }
        const ssize_t n = ::writev(fd, rest, count);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// pread reads at an explicit offset, so the header read and the body read do not depend on the
// descriptor's position; running out of data before `size` bytes returns false.
bool readAll(int fd, char* out, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool writeSection(const std::string& name, std::string_view payload) {
    if (payload.size() > kMaxPayload) return false;
    // O_EXCL means a payload is never written into an object that already exists.
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // On EEXIST the old name is unlinked and creation is tried exactly once more; if that also
    // fails, the function returns false.
    if (fd < 0 && errno == EEXIST) {
        ::shm_unlink(name.c_str());
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) return false;
    Fd section(fd);
    // The size check above keeps the length within 16 MiB, so it fits the 32-bit field.
    const auto length = static_cast<std::uint32_t>(payload.size());
    const char header[4] = {static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
                            static_cast<char>((length >> 16) & 0xff), static_cast<char>((length >> 24) & 0xff)};
    // A failed write unlinks the name so no partly written section stays behind.
    if (!writeAll(section.get(), header, sizeof header, payload)) {
        ::shm_unlink(name.c_str());
        return false;
    }
    return true;
}

SectionRead takeSection(const std::string& name, std::optional<std::uint32_t> announced) {
    SectionRead result;
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        result.problem = SectionProblem::Missing;
        return result;
    }
    Fd section(fd);
    struct stat st {};
    // A failed fstat is reported the same way as a foreign owner.
    if (::fstat(section.get(), &st) != 0 || st.st_uid != ::geteuid()) {
        // Not ours: leave the name alone (we could not remove it anyway).
        result.problem = SectionProblem::NotOurs;
        return result;
    }
    ::shm_unlink(name.c_str());
    unsigned char header[4];
    if (st.st_size < 4 || !readAll(section.get(), reinterpret_cast<char*>(header), 4, 0)) {
        result.problem = SectionProblem::TooShort;
        return result;
    }
    // header[3] is widened to 32 bits before the 24-bit shift, because a value of 128 or more
    // shifted in int would overflow.
    const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                                 (static_cast<std::uint32_t>(header[3]) << 24);
    if (length > kMaxPayload) {
        result.problem = SectionProblem::TooLong;
        return result;
    }
    if (announced && *announced != length) {
        result.problem = SectionProblem::LengthMismatch;
        return result;
    }
    // Compared in 64 bits; an object shorter than header plus announced body is refused before
    // anything is allocated.
    if (static_cast<std::uint64_t>(st.st_size) < std::uint64_t{4} + length) {
        result.problem = SectionProblem::TooShort;
        return result;
    }
    // Left uninitialized because readAll fills every byte or the data is cleared.
    result.data = QByteArray(static_cast<qsizetype>(length), Qt::Uninitialized);
    // A zero length skips the read and returns an empty array with no problem.
    if (length > 0 && !readAll(section.get(), result.data.data(), length, 4)) {
        result.data.clear();
        result.problem = SectionProblem::TooShort;
    }
    return result;
}

// False both when no object of that name exists and when unlink fails for another reason.
bool removeSection(const std::string& name) { return ::shm_unlink(name.c_str()) == 0; }

std::vector<std::string> listSections(const std::string& prefix) {
    std::vector<std::string> names;
    // Shared-memory objects are the files of /dev/shm.
    DIR* dir = ::opendir("/dev/shm");
    if (!dir) return names;
    // Entries in /dev/shm carry no leading "/", so it is stripped for matching: "/suiban-1000-" is
    // matched as "suiban-1000-". An empty prefix matches every entry.
    const std::string_view want = std::string_view(prefix).substr(prefix.empty() ? 0 : 1);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view file = entry->d_name;
        if (file.substr(0, want.size()) != want) continue;
        // The "/" is put back so the results can be passed straight to shm_open or removeSection.
        std::string name(1, '/');
        name.append(file);
        names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

}  // namespace boardlink::detail
