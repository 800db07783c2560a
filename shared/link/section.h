#pragma once
// One payload in a named shared-memory section: a 32-bit little-endian length
// followed by that many bytes. The sender creates the section (mode 0600, never
// over an existing one) and keeps its name until the receiver acknowledges it;
// the receiver copies the bytes out and removes the name at once, so that a
// section never outlives a conversation whose sender has died. Internal to the
// link.
#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardlink::detail {

// Creates the section and writes the payload. False when it cannot be created
// (a stale section of the same name, left by a process that died, is replaced).
bool writeSection(const std::string& name, std::string_view payload);

enum class SectionProblem : std::uint8_t {
    None,
    Missing,         // no section of that name
    NotOurs,         // owned by another user
    TooShort,        // smaller than its length field says, or than the field itself
    TooLong,         // the length is beyond the payload limit
    LengthMismatch,  // the length differs from the one the notice announced
};

struct SectionRead {
    SectionProblem problem = SectionProblem::None;
    QByteArray data;
};

// Copies the payload out of the section and removes its name, whether the
// section could be read or not (a section that cannot be read is dropped).
// `announced` is the length the notice gave, when it gave one.
SectionRead takeSection(const std::string& name, std::optional<std::uint32_t> announced);

// Removes the name (nothing when there is none). True when a section was there.
bool removeSection(const std::string& name);

// The names of the existing sections that start with `prefix` (which begins
// with "/"), for tests and for clean-up checks.
std::vector<std::string> listSections(const std::string& prefix);

}  // namespace boardlink::detail
