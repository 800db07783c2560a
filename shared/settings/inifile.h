#pragma once
// INI settings files with the Windows private-profile semantics the programs were
// written against:
// - a "[name]" line opens a section; "key=value" lines belong to the section above;
// - section and key names are compared without regard to ASCII case, and the
//   first matching section, then the first matching key in it, wins;
// - key names and values are trimmed of surrounding spaces and tabs; a value
//   wrapped in a matching pair of double or single quotes loses them on reading;
// - lines starting with ";" are comments; lines without "=" are kept but never match;
// - on disk the text is Shift-JIS with CR LF line ends (LF alone is accepted on
//   reading); the API speaks UTF-8.
// Writing updates the line in place, keeping the order, comments and unknown
// lines of the file; missing keys go to the end of their section, missing
// sections to the end of the file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings/filestore.h"

namespace settings {

// How a byte-string value read back.
enum class BytesStatus { Ok, Missing, Malformed };

struct BytesValue {
    std::string bytes;  // raw bytes; empty unless Ok
    BytesStatus status = BytesStatus::Missing;
};

class IniFile {
public:
    IniFile() = default;

    // Parses file content (Shift-JIS bytes). Never fails: unreadable lines are
    // kept as they are and simply never match a lookup.
    static IniFile fromBytes(std::string_view sjisBytes);

    // Reads a file; a missing, unreadable or oversized file gives an empty
    // IniFile and says why in `status` (when given).
    static IniFile load(const std::filesystem::path& path, ReadStatus* status = nullptr);

    // The file content as written to disk: Shift-JIS, CR LF after every line.
    std::string toBytes() const;

    // Writes the content atomically; a read-only file is left alone.
    WriteStatus save(const std::filesystem::path& path,
                     FileAccess access = FileAccess::Keep) const;

    // The value of the first matching key of the first matching section, trimmed
    // and unquoted; nothing when the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;

    // Leading optional sign and decimal digits of the value ("12abc" gives 12);
    // `fallback` when the key is absent or the value does not start with a
    // number. Values beyond the int range are clamped.
    int readInt(std::string_view section, std::string_view key, int fallback) const;

    // readInt(...) != 0.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // A byte string stored as two hexadecimal digits per byte (either case read).
    BytesValue readBytes(std::string_view section, std::string_view key) const;

    bool hasSection(std::string_view section) const;

    // Names of the keys of the first matching section, in file order.
    std::vector<std::string> keys(std::string_view section) const;

    // Sets a value, written as given: like the Windows functions, surrounding
    // spaces of a value do not survive a read. CR and LF in names or values become spaces so that a value
    // can never start a new line or section. Returns false (and changes
    // nothing) for an empty key, or a key that contains "=" or starts with "["
    // or ";", or a section name that contains "]".
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeInt(std::string_view section, std::string_view key, int value);
    bool writeBool(std::string_view section, std::string_view key, bool value);
    // Two upper-case hexadecimal digits per byte.
    bool writeBytes(std::string_view section, std::string_view key, std::string_view bytes);

    // Removes the first matching key of the first matching section; false when absent.
    bool deleteKey(std::string_view section, std::string_view key);
    // Removes the first matching section with all its lines; false when absent.
    bool deleteSection(std::string_view section);

    // The lines of the file as UTF-8, without line ends.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    struct Found {
        std::size_t sectionLine = npos;  // line of the "[section]" header
        std::size_t sectionEnd = npos;   // one past the section's last line
        std::size_t keyLine = npos;      // line of the key, or npos
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    Found find(std::string_view section, std::string_view key) const;
    std::size_t findSection(std::string_view section, std::size_t* end) const;

    std::vector<std::string> lines_;
};

}  // namespace settings
