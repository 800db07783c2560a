#include "shared/records/proplist.h"

#include "shared/text/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace records {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxCharsetName = 40;

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// ---------------------------------------------------------------- UTF-8

using sjis::utf8SequenceLength;

// Index of the first byte that is not part of valid UTF-8, or s.size().
std::size_t firstInvalidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Records are mostly ASCII: pass eight such bytes at a time.
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) return i;
        i += n;
    }
    return i;
}

// Copies s to out, each byte that starts no valid sequence becoming U+FFFD.
void repairUtf8(std::string_view s, std::size_t firstBad, std::string& out) {
    out.reserve(s.size() + 16);
    out.append(s.substr(0, firstBad));
    std::size_t i = firstBad;
    while (i < s.size()) {
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
}

// ---------------------------------------------------------------- charsets

enum class Route { Utf8, ShiftJis, Iconv, Unknown };

struct CharsetChoice {
    Route route = Route::Unknown;
    std::string iconvName;  // for Route::Iconv
};

struct Alias {
    std::string_view key;  // the name upper-cased, with only letters and digits kept
    Route route;
    std::string_view iconvName;
};

// Names records carry in practice, mapped to the converter that reads them best.
// Shift-JIS names go to CP932 (its Windows superset, which the writers of such
// records used); GB2312 names go to GBK, its superset, as browsers do.
constexpr std::array kAliases = {
    Alias{"UTF8", Route::Utf8, ""},
    Alias{"SHIFTJIS", Route::ShiftJis, ""},
    Alias{"SJIS", Route::ShiftJis, ""},
    Alias{"XSJIS", Route::ShiftJis, ""},
    Alias{"CSSHIFTJIS", Route::ShiftJis, ""},
    Alias{"MSKANJI", Route::ShiftJis, ""},
    Alias{"CP932", Route::ShiftJis, ""},
    Alias{"MS932", Route::ShiftJis, ""},
    Alias{"WINDOWS31J", Route::ShiftJis, ""},
    Alias{"WINDOWS932", Route::ShiftJis, ""},
    Alias{"EUCJP", Route::Iconv, "EUC-JP"},
    Alias{"XEUCJP", Route::Iconv, "EUC-JP"},
    Alias{"GB2312", Route::Iconv, "GBK"},
    Alias{"EUCCN", Route::Iconv, "GBK"},
    Alias{"XGBK", Route::Iconv, "GBK"},
    Alias{"GBK", Route::Iconv, "GBK"},
    Alias{"CP936", Route::Iconv, "GBK"},
    Alias{"GB18030", Route::Iconv, "GB18030"},
    Alias{"EUCKR", Route::Iconv, "CP949"},
    Alias{"KSC5601", Route::Iconv, "CP949"},
    Alias{"BIG5", Route::Iconv, "BIG5"},
};

bool isCharsetNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':' || c == ' ';
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

CharsetChoice chooseCharset(std::string_view name) {
    if (name == "UTF-8") return {Route::Utf8, {}};
    name = trimSpaces(name);
    // Only plain names reach iconv: no "/" (which would add iconv options or name
    // a module path), no control or non-ASCII bytes, nothing long.
    if (name.empty() || name.size() > kMaxCharsetName ||
        !std::all_of(name.begin(), name.end(), isCharsetNameChar))
        return {Route::Unknown, {}};
    std::string key;
    for (char c : name)
        if (c != '-' && c != '_' && c != '.' && c != ':' && c != ' ') key += upperAscii(c);
    for (const Alias& a : kAliases)
        if (a.key == key) return {a.route, std::string(a.iconvName)};
    return {Route::Iconv, std::string(name)};
}

// A converter from one charset to UTF-8, kept per thread for the last charset
// asked for: records of one source tend to share theirs, and opening costs more
// than converting a record.
class IconvDecoder {
public:
    IconvDecoder() = default;
    ~IconvDecoder() { close(); }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    // Whether `charset` can read records: iconv knows it and it keeps ASCII as
    // ASCII (a record that names UTF-16 in ASCII letters is not UTF-16).
    bool select(const std::string& charset) {
        if (charset == name_) return usable_;
        close();
        name_ = charset;
        cd_ = iconv_open("UTF-8", charset.c_str());
        if (cd_ == invalid()) return usable_ = false;
        constexpr std::string_view kProbe = "(;CA[x]PB['\"y\"'])\r\n=,.:-_ AZaz09";
        std::string out;
        usable_ = decode(kProbe, out) && out == kProbe;
        return usable_;
    }

    // Converts `in`, appending UTF-8 to `out`; each byte that is not valid in
    // the charset becomes U+FFFD. Returns false when there was such a byte.
    bool decode(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        bool clean = true;
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off by the end of the text.
            clean = false;
            out.append(kReplacement);
            ++src;
            --srcLeft;
        }
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);  // ends a shifted state
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return clean;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    void close() {
        if (cd_ != invalid()) iconv_close(cd_);
        cd_ = invalid();
    }

    std::string name_;
    iconv_t cd_ = invalid();
    bool usable_ = false;
};

IconvDecoder& decoderCache() {
    thread_local IconvDecoder decoder;
    return decoder;
}

bool containsReplacement(std::string_view s) { return s.find(kReplacement) != std::string_view::npos; }

// The charset step. The decoded text is left in `text`, which views either
// `bytes` itself (valid UTF-8 needs no copy) or `storage`.
CharsetOutcome decode(std::string_view bytes, std::string& storage, std::string_view& text) {
    const std::size_t at = bytes.find("CA[");
    if (at == std::string_view::npos) {
        storage = sjis::toUtf8(bytes);
        text = storage;
        return CharsetOutcome::ShiftJis;
    }
    const std::size_t nameStart = at + 3;
    const std::size_t close = bytes.find(']', nameStart);
    CharsetChoice choice;
    if (close != std::string_view::npos) choice = chooseCharset(bytes.substr(nameStart, close - nameStart));
    if (choice.route == Route::Iconv && !decoderCache().select(choice.iconvName)) choice.route = Route::Unknown;

    switch (choice.route) {
        case Route::Utf8: {
            std::string_view body = bytes;
            if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) body.remove_prefix(kByteOrderMark.size());
            const std::size_t bad = firstInvalidUtf8(body);
            if (bad == body.size()) {
                text = body;
                return CharsetOutcome::Utf8;
            }
            repairUtf8(body, bad, storage);
            text = storage;
            return CharsetOutcome::InvalidText;
        }
        case Route::ShiftJis:
            storage = sjis::toUtf8(bytes);
            text = storage;
            // CP932 maps nothing to U+FFFD, so one in the result marks a bad byte.
            return containsReplacement(storage) ? CharsetOutcome::InvalidText : CharsetOutcome::Other;
        case Route::Iconv: {
            storage.reserve(bytes.size() * 3 / 2 + 16);
            const bool clean = decoderCache().decode(bytes, storage);
            text = storage;
            return clean ? CharsetOutcome::Other : CharsetOutcome::InvalidText;
        }
        case Route::Unknown:
            break;
    }
    storage = sjis::toUtf8(bytes);
    text = storage;
    return CharsetOutcome::UnknownCharset;
}

// ---------------------------------------------------------------- tokeniser

// Character classes of the tokeniser, one table lookup per byte.
enum : unsigned char {
    kItemSeparator = 1,  // ends an item: "]", ")", CR, LF
    kSkipped = 2,        // skipped at the start of an item: "(", ";", CR, LF
    kPartSeparator = 4,  // splits an item into name and value: "["
    kQuote = 8,          // opens a quoted run: apostrophe, double quote
};

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> t{};
    t[']'] = kItemSeparator;
    t[')'] = kItemSeparator;
    t['\r'] = kItemSeparator | kSkipped;
    t['\n'] = kItemSeparator | kSkipped;
    t['('] = kSkipped;
    t[';'] = kSkipped;
    t['['] = kPartSeparator;
    t['\''] = kQuote;
    t['"'] = kQuote;
    return t;
}
constexpr std::array<unsigned char, 256> kClasses = makeClasses();

unsigned char classOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// End of the run that starts at `pos`: the first separator of class `separator`
// outside a quoted run, or the end of `s`. A quote opens a run in which
// separators and the other quote are plain characters; the same quote, or the
// end of `s`, closes it.
std::size_t runEnd(std::string_view s, std::size_t pos, unsigned char separator) {
    const std::size_t n = s.size();
    const unsigned char stop = separator | kQuote;
    while (pos < n) {
        const unsigned char k = classOf(s[pos]);
        if ((k & stop) == 0) {
            ++pos;
        } else if (k & kQuote) {
            const std::size_t closing = s.find(s[pos], pos + 1);
            if (closing == std::string_view::npos) return n;
            pos = closing + 1;
        } else {
            return pos;
        }
    }
    return n;
}

// Stage 2: one item into one line. Exactly two non-empty parts make NAME=value;
// any other count makes NAME=NULL from the first part; no part, no line.
void appendItem(std::string_view item, PropertyList& list, ReaderVariant variant) {
    std::string_view parts[2];
    int count = 0;
    std::size_t pos = 0;
    while (pos < item.size() && count <= 2) {
        const std::size_t end = runEnd(item, pos, kPartSeparator);
        if (end > pos) {
            if (count < 2) parts[count] = item.substr(pos, end - pos);
            ++count;
        }
        pos = end + 1;
    }
    if (count == 0) return;

    constexpr std::string_view kNull = "NULL";
    const std::string_view value = count == 2 ? parts[1] : kNull;
    std::string& line = list.emplace_back();
    line.reserve(parts[0].size() + 1 + value.size());
    line.append(parts[0]);
    line.push_back('=');
    const std::size_t valueStart = line.size();
    line.append(value);
    if (variant == ReaderVariant::GoUpperCase)
        for (std::size_t i = valueStart; i < line.size(); ++i) line[i] = upperAscii(line[i]);
}

}  // namespace

DecodedText DecodeRecordCharset(std::string_view bytes) {
    DecodedText result;
    std::string_view text;
    result.outcome = decode(bytes, result.text, text);
    if (text.data() != result.text.data()) result.text.assign(text);
    return result;
}

CharsetOutcome ParsePropertyList(std::string_view bytes, PropertyList& list, ReaderVariant variant) {
    std::string storage;
    std::string_view text;
    const CharsetOutcome outcome = decode(bytes, storage, text);
    TokenizePropertyList(text, list, variant);
    return outcome;
}

void TokenizePropertyList(std::string_view s, PropertyList& list, ReaderVariant variant) {
    // Every property of a well-formed text ends in "]": a close upper bound.
    list.reserve(list.size() + static_cast<std::size_t>(std::count(s.begin(), s.end(), ']')) + 1);
    const std::size_t n = s.size();
    std::size_t pos = 0;
    while (pos < n) {
        while (pos < n && (classOf(s[pos]) & kSkipped)) ++pos;
        if (pos >= n) break;
        const std::size_t end = runEnd(s, pos, kItemSeparator);
        if (end > pos) appendItem(s.substr(pos, end - pos), list, variant);
        pos = end + 1;
    }
}

namespace {

// Whether `line` is named `name`: its text before the first "=" equals `name`
// ignoring ASCII case. A name holding "=" can name no line.
bool lineNamed(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == '=' &&
           equalsIgnoringAsciiCase(line.substr(0, name.size()), name) &&
           name.find('=') == std::string_view::npos;
}

}  // namespace

std::string_view PropertyValueView(const PropertyList& list, std::string_view name) {
    for (const std::string& line : list)
        if (lineNamed(line, name)) return std::string_view(line).substr(name.size() + 1);
    return {};
}

std::string PropertyValue(const PropertyList& list, std::string_view name) {
    return std::string(PropertyValueView(list, name));
}

bool HasProperty(const PropertyList& list, std::string_view name) {
    for (const std::string& line : list)
        if (lineNamed(line, name)) return true;
    return false;
}

namespace {

std::string capitals(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = upperAscii(c);
    return key;
}

}  // namespace

PropertyIndex PropertyIndex::of(const PropertyList& list) {
    PropertyIndex index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t eq = list[i].find('=');
        if (eq != std::string::npos) index.note(std::string_view(list[i]).substr(0, eq), i);
    }
    return index;
}

int PropertyIndex::slotOf(std::string_view name) {
    auto letter = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' : -1; };
    if (name.size() == 1 && letter(name[0]) >= 0) return letter(name[0]);
    if (name.size() == 2 && letter(name[0]) >= 0 && letter(name[1]) >= 0)
        return kLetters + letter(name[0]) * kLetters + letter(name[1]);
    return -1;
}

void PropertyIndex::note(std::string_view name, std::size_t index) {
    if (const int slot = slotOf(name); slot >= 0) {
        if (short_.empty()) short_.assign(kShortSlots, npos);
        if (short_[static_cast<std::size_t>(slot)] == npos) short_[static_cast<std::size_t>(slot)] = index;
        return;
    }
    firsts_.try_emplace(capitals(name), index);
}

std::size_t PropertyIndex::first(std::string_view name) const {
    if (const int slot = slotOf(name); slot >= 0)
        return short_.empty() ? npos : short_[static_cast<std::size_t>(slot)];
    const auto it = firsts_.find(capitals(name));
    return it == firsts_.end() ? npos : it->second;
}

std::string_view PropertyIndex::value(const PropertyList& list, std::string_view name) const {
    const std::size_t i = first(name);
    if (i == npos || i >= list.size()) return {};
    return std::string_view(list[i]).substr(name.size() + 1);
}

std::string SafePropertyValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendSafePropertyValue(out, value);
    return out;
}

void AppendSafePropertyValue(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '[': out += "［"; break;
            case ']': out += "］"; break;
            case ')': out += "）"; break;
            case '\'': out += "’"; break;
            case '"': out += "”"; break;
            default:
                out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
        }
    }
}

std::string WriteProperty(std::string_view name, std::string_view value) {
    std::string out;
    out.reserve(name.size() + value.size() + 2);
    out.append(name);
    out.push_back('[');
    AppendSafePropertyValue(out, value);
    out.push_back(']');
    return out;
}

std::string WriteProperty(std::string_view name, long long value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return WriteProperty(name, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string FormatDecimal(double value) {
    if (!std::isfinite(value) || value == 0.0) return "0";
    char buf[400];  // the longest fixed form of a double is about 330 characters
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

std::string FormatFlag(bool value) { return value ? "-1" : "0"; }

bool ParseFlag(std::string_view text, bool fallback) {
    text = trimSpaces(text);
    if (equalsIgnoringAsciiCase(text, "true")) return true;
    if (equalsIgnoringAsciiCase(text, "false")) return false;
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::string_view digits = number;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    // Only numbers in the ordinary written forms ("nan" and "inf" are not).
    if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.'))
        return fallback;
    double value = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return fallback;
    return value != 0.0;
}

}  // namespace records
