/*
 * Builds every name the link uses: the private per-user folder of the endpoints, the endpoint and
 * temporary socket paths inside it, and the shared-memory section names. linkFolder picks the
 * folder from the environment and trims trailing slashes. It refuses a folder whose endpoint names
 * would not fit a socket address, then creates or checks the folder. sectionPrefix hashes that
 * same folder string, so two processes that resolve the same folder also derive the same prefix.
 */
#include "shared/link/names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace boardlink::detail {

// Checked one character at a time, so "/" and any byte outside ASCII letters and digits fail, and
// a section name never gains a path separator.
bool validTopic(std::string_view topic) {
    if (topic.empty() || topic.size() > kMaxTopicLength || topic.front() == '.') return false;
    for (char c : topic) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

namespace {

// Makes sure `path` is a directory of this user that nobody else can enter.
bool usableFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    // EEXIST is accepted here, because the lstat below decides whether the existing entry can be
    // used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test
    // below.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // chmod runs only when some group or other bit is set; a folder that is already 0700 is left
    // alone.
    if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string chosenFolder() {
    // A set but empty variable counts as unset and falls through to the next choice.
    if (const char* dir = std::getenv(kFolderVariable); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/suiban-link";
    return "/tmp/suiban-link-" + std::to_string(::geteuid());
}

}  // namespace

std::string linkFolder() {
    std::string folder = chosenFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The endpoint path must fit a socket address (108 bytes with its end).
    if (endpointTempPath(folder, 2147483647).size() >= 100) return {};
    return usableFolder(folder) ? folder : std::string();
}

std::string endpointPath(const std::string& folder, pid_t pid) {
    return folder + "/" + std::to_string(pid) + ".board";
}

std::string endpointTempPath(const std::string& folder, pid_t pid) {
    return folder + "/." + std::to_string(pid) + ".new";
}

std::string sectionPrefix(const std::string& folder) {
    // Each byte is XORed in and then multiplied, in 32 bits that wrap on overflow.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 16777619u;
    }
    char hex[9];
    // %08x pads to exactly 8 hex digits; hex has 9 bytes to hold the terminating NUL.
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return "/suiban-" + std::to_string(::geteuid()) + "-" + hex + "-";
}

// For example, prefix "/suiban-1000-0000abcd-", pid 4321 and part "IGO1_21C3" give
// "/suiban-1000-0000abcd-4321-IGO1_21C3".
std::string sectionName(const std::string& prefix, pid_t boardPid, std::string_view part) {
    std::string name = prefix + std::to_string(boardPid) + "-";
    name.append(part);
    return name;
}

std::string lobbySectionPart(std::string_view topic, std::uint16_t number) {
    return std::string(topic) + std::to_string(number);
}

// The "C" keeps the two directions apart: payload 3 of topic "IGO1_21" is "IGO1_213" from the
// lobby but "IGO1_21C3" from the board.
std::string boardSectionPart(std::string_view topic, std::uint16_t number) {
    return std::string(topic) + "C" + std::to_string(number);
}

}  // namespace boardlink::detail
