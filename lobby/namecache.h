#pragma once
// The member-name cache "gotemp.ini" (section [person], key = member number,
// value = name): names of members seen in the room, for naming a member who is
// no longer in the list. Kept in memory and written once per batch, so that a
// full member list of thousands of members costs one file write. Who was in
// the room is nobody else's business: the file is owner-only, in a folder of
// this user only, and a folder someone else made is neither read nor written.
// Plain C++.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lobby {

class NameCache {
public:
    explicit NameCache(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // Notes a name; written by flush().
    void put(std::int32_t number, std::string_view name);
    // Writes the file when anything changed since the last flush.
    bool flush();
    // The name of a member: from memory, else from the file.
    std::optional<std::string> name(std::int32_t number) const;
    // Deletes the file (the lobby ends).
    void remove();

private:
    std::filesystem::path file_;
    std::unordered_map<std::int32_t, std::string> names_;
    bool dirty_ = false;
};

}  // namespace lobby
