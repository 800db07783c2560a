/*
 * Keeps an INI file as a vector of UTF-8 lines and rescans those lines on each lookup. fromBytes
 * and load split the Shift-JIS bytes at LF and convert each line. The read functions go through
 * find, which takes the first matching section header and then the first matching key before the
 * next header. Writes edit, insert or erase entries of lines_, and toBytes and save turn the lines
 * back into Shift-JIS with CR LF.
 */
#include "shared/settings/inifile.h"

#include <climits>

#include "shared/text/sjis.h"

namespace settings {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blank; other whitespace stays part of names and values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    // A header without "]" still names a section, so "[abc" gives "abc"; text after "]" is
    // ignored, so "[a] x" gives "a".
    if (close == std::string_view::npos) return trim(t.substr(1));
    return trim(t.substr(1, close - 1));
}

bool isComment(std::string_view line) {
    std::string_view t = trim(line);
    return !t.empty() && t.front() == ';';
}

// Splits a "key=value" line; nothing for comments and lines without "=".
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
    // Checked first so that a commented-out ";a=1" is never read as the key ";a".
    if (isComment(line)) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // Split at the first "=" only, so "a = b=c" gives the key "a" and the value "b=c".
    return std::make_pair(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
}

std::string unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// A final LF ends the loop without adding an empty line, and empty input gives no lines at all;
// "a\r\nb" gives the lines "a" and "b".
IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile ini;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        std::string_view raw = bytes.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // Lines are split on raw bytes first: CR and LF never occur inside a
        // Shift-JIS character, while "[" "]" and "\" can be its second byte.
        ini.lines_.push_back(sjis::toUtf8(raw));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& path, ReadStatus* status) {
    FileBytes f = readFileBytes(path);
    if (status) *status = f.status;
    // A failed read leaves an empty IniFile, so later writes and a save build the file from
    // scratch.
    if (f.status != ReadStatus::Ok) return IniFile();
    return fromBytes(f.bytes);
}

std::string IniFile::toBytes() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += sjis::fromUtf8(line);
        // Every line, the last included, gets CR LF, so a file read without a final line end gains
        // one on saving.
        out += "\r\n";
    }
    return out;
}

WriteStatus IniFile::save(const std::filesystem::path& path, FileAccess access) const {
    return writeFileAtomically(path, toBytes(), access);
}

std::size_t IniFile::findSection(std::string_view section, std::size_t* end) const {
    std::string_view want = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = sectionName(lines_[i]);
        if (!name || !equalsNoCase(*name, want)) continue;
        // The section runs up to the next header line or the end of the file, with comments and
        // blank lines counted in it; later sections with the same name are never reached.
        std::size_t j = i + 1;
        while (j < lines_.size() && !sectionName(lines_[j])) ++j;
        if (end) *end = j;
        return i;
    }
    return npos;
}

IniFile::Found IniFile::find(std::string_view section, std::string_view key) const {
    Found f;
    f.sectionLine = findSection(section, &f.sectionEnd);
    if (f.sectionLine == npos) return f;
    std::string_view want = trim(key);
    for (std::size_t i = f.sectionLine + 1; i < f.sectionEnd; ++i) {
        auto kv = keyValue(lines_[i]);
        if (kv && equalsNoCase(kv->first, want)) {
            f.keyLine = i;
            break;
        }
    }
    return f;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    Found f = find(section, key);
    if (f.keyLine == npos) return std::nullopt;
    return unquote(keyValue(lines_[f.keyLine])->second);
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto v = value(section, key);
    return v ? *v : std::string(fallback);
}

int IniFile::readInt(std::string_view section, std::string_view key, int fallback) const {
    auto v = value(section, key);
    if (!v) return fallback;
    // Trimmed again because unquoting can expose spaces that were inside the quotes, as in a
    // quoted " 5".
    std::string_view s = trim(*v);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return fallback;
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Digits stop adding once n passes INT_MAX + 1, which keeps the long long from overflowing
        // while still letting "-2147483648" reach INT_MIN exactly; "99999999999" stops at
        // 9999999999 and clamps to INT_MAX.
        if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (c - '0');
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    // The fallback passes through readInt as 1 or 0, so any non-zero number such as "2" reads as
    // true and a non-numeric value keeps the fallback.
    return readInt(section, key, fallback ? 1 : 0) != 0;
}

BytesValue IniFile::readBytes(std::string_view section, std::string_view key) const {
    BytesValue out;
    auto v = value(section, key);
    if (!v) return out;
    // An empty value has even length and decodes to Ok with no bytes.
    if (v->size() % 2 != 0) {
        out.status = BytesStatus::Malformed;
        return out;
    }
    std::string bytes;
    bytes.reserve(v->size() / 2);
    for (std::size_t i = 0; i < v->size(); i += 2) {
        int hi = hexDigit((*v)[i]);
        int lo = hexDigit((*v)[i + 1]);
        if (hi < 0 || lo < 0) {
            out.status = BytesStatus::Malformed;
            return out;
        }
        // High digit first: "4a" gives 4 * 16 + 10 = 74.
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    out.bytes = std::move(bytes);
    out.status = BytesStatus::Ok;
    return out;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section, nullptr) != npos;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    std::size_t end = 0;
    std::size_t start = findSection(section, &end);
    if (start == npos) return out;
    for (std::size_t i = start + 1; i < end; ++i) {
        if (auto kv = keyValue(lines_[i])) out.emplace_back(kv->first);
    }
    return out;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string sec = oneLine(trim(section));
    std::string k = oneLine(trim(key));
    // These refusals keep the written line reading back as this key: "=" would move the split, a
    // leading "[" or ";" would make a header or a comment, and "]" would cut the section name
    // short.
    if (k.empty() || k.find('=') != std::string::npos || k.front() == '[' || k.front() == ';' ||
        sec.find(']') != std::string::npos) {
        return false;
    }
    std::string line = k + "=" + oneLine(value);
    Found f = find(sec, k);
    if (f.keyLine != npos) {
        // Keep the key's spelling as the file has it.
        std::string_view existing = keyValue(lines_[f.keyLine])->first;
        // Only the value part is rebuilt: writing "width" over an existing "Width" keeps "Width".
        lines_[f.keyLine] = std::string(existing) + "=" + oneLine(value);
        return true;
    }
    if (f.sectionLine != npos) {
        // After the section's last non-empty line, so that a blank line that
        // separates it from the next section stays where it is.
        std::size_t at = f.sectionEnd;
        while (at > f.sectionLine + 1 && trim(lines_[at - 1]).empty()) --at;
        // For the lines "[S]", "a=1", "", "[T]" the section ends at 3, at steps back to 2, and
        // "b=2" lands before the blank line.
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
        return true;
    }
    // A blank separator line goes before the new header unless the file is empty or already ends
    // with a blank line.
    if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + sec + "]");
    lines_.push_back(std::move(line));
    return true;
}

bool IniFile::writeInt(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}

bool IniFile::writeBytes(std::string_view section, std::string_view key, std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        // The byte is taken as unsigned so that both nibbles index 0 to 15; byte 200 becomes "C8".
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0F]);
    }
    return writeString(section, key, text);
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
    Found f = find(section, key);
    if (f.keyLine == npos) return false;
    // Only the first match goes; a duplicate key later in the section stays and becomes the one
    // that is read.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(f.keyLine));
    return true;
}

bool IniFile::deleteSection(std::string_view section) {
    std::size_t end = 0;
    std::size_t start = findSection(section, &end);
    if (start == npos) return false;
    // Erases from the header through the line before the next header, comments and blank lines
    // included.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(start),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

}  // namespace settings
