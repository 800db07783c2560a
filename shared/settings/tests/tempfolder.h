/*
 * TempFolder claims a new directory when constructed and deletes it, contents included, when
 * destroyed, so each test works in a folder no other run shares. readRaw and writeRaw move whole
 * files as raw bytes, and dataFile joins a name onto the SUIBAN_TEST_DATA path, which the build
 * must define.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in
// it when the test ends.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace settings::testing {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            // The name joins the process id with a counter shared by every instance, such as
            // suiban-settings-4242-0 and then -1.
            path_ = base / ("suiban-settings-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter++));
            // create_directory answers false when the name already exists, so the loop tries the
            // next number.
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempFolder() {
        // Passing ec makes failures land here instead of throwing out of the destructor.
        std::error_code ec;
        // Read-only files left by a test must not stop the clean-up.
        for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    // Copies are forbidden so that two objects never remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string readRaw(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeRaw(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path dataFile(std::string_view name) {
    return std::filesystem::path(SUIBAN_TEST_DATA) / name;
}

}  // namespace settings::testing
