/*
 * Turns the raw bytes of a Go record into UTF-8 text and reports how it did so. decodeRecordBytes
 * is the single entry point: it tries byte-order marks, then UTF-16 without a mark, then the UTF-8
 * mark, then the CA property. Each helper decodes one encoding into a DecodedText and sets its
 * outcome: Other, Utf8, ShiftJis, or InvalidText when any byte became U+FFFD. Charset names are
 * folded first, so spelling variants meet the same key.
 */
#include "go/engine/charset.h"

#include <array>
#include <optional>
#include <string>

#include "shared/text/sjis.h"
#include "shared/text/utf8.h"

namespace go {

namespace {

using records::CharsetOutcome;
using records::DecodedText;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// UTF-16 without its mark; unpaired surrogates and an odd last byte become U+FFFD.
DecodedText fromUtf16(std::string_view s, bool bigEndian) {
    DecodedText d;
    d.outcome = CharsetOutcome::Other;
    d.text.reserve(s.size());
    // Joins the bytes at i and i+1 into one 16-bit unit in the chosen byte order; i+1 must lie
    // inside the text.
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(s[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    std::size_t i = 0;
    for (; i + 1 < s.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate is paired only when a whole second unit follows. Worked: units D83D
        // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                sjis::appendUtf8(d.text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Any surrogate still here is unpaired (a low one, or a high one without its partner) and
        // becomes one U+FFFD.
        if (u >= 0xD800 && u <= 0xDFFF) {
            d.text += kReplacement;
            d.outcome = CharsetOutcome::InvalidText;
            continue;
        }
        sjis::appendUtf8(d.text, u);
    }
    // An odd byte count leaves one byte that the loop could not use.
    if (i < s.size()) {
        d.text += kReplacement;
        d.outcome = CharsetOutcome::InvalidText;
    }
    return d;
}

// Windows-1252: Latin-1 with printable characters in 0x80..0x9F; the five
// codes it leaves open keep their Latin-1 meaning.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

DecodedText fromWindows1252(std::string_view s) {
    DecodedText d;
    d.outcome = CharsetOutcome::Other;
    d.text.reserve(s.size() + s.size() / 4);
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80..0x9F go through the table; every other byte is its own code point.
        sjis::appendUtf8(d.text, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
    }
    return d;
}

DecodedText fromUtf8(std::string_view s) {
    DecodedText d;
    if (sjis::isValidUtf8(s)) {
        d.text.assign(s);
        d.outcome = CharsetOutcome::Utf8;
        return d;
    }
    d.outcome = CharsetOutcome::InvalidText;
    // Each byte that starts no valid sequence becomes one U+FFFD, and decoding resumes at the next
    // byte, so good sequences after a bad byte survive.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sjis::utf8SequenceLength(s, i);
        if (n == 0) {
            d.text += kReplacement;
            ++i;
        } else {
            d.text.append(s.substr(i, n));
            i += n;
        }
    }
    return d;
}

// The charset name folded for comparison: upper case, letters and digits only.
std::string foldedName(std::string_view name) {
    std::string key;
    for (char c : name) {
        // Worked: "ISO-8859-1" folds to ISO88591 and "Latin-1" to LATIN1; every other character,
        // non-ASCII bytes included, is dropped.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key += c;
        // Stops once the key holds 41 characters, so a long value cannot build an unbounded key.
        if (key.size() > 40) break;
    }
    return key;
}

bool isLatin1Name(const std::string& key) {
    constexpr std::string_view kNames[] = {"ISO88591", "ISO885911987", "ISOIR100", "LATIN1",  "L1",
                                           "IBM819",   "CP819",        "CSISOLATIN1", "CP1252", "WINDOWS1252",
                                           "XCP1252",  "ASCII",        "USASCII", "ANSIX341968"};
    for (std::string_view n : kNames)
        if (key == n) return true;
    return false;
}

// "ISO8859_15", "ISO-8859-15", "LATIN9": the iconv name of another ISO-8859 part.
std::optional<std::string> isoPartName(const std::string& key) {
    if (key == "LATIN9" || key == "L9") return std::string("ISO-8859-15");
    constexpr std::string_view kPrefix = "ISO8859";
    if (key.size() <= kPrefix.size() || key.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const std::string part = key.substr(kPrefix.size());
    // One or two digits only: ISO885915 yields ISO-8859-15. ISO88591 never gets here from
    // decodeRecordBytes, because the Latin-1 check runs first.
    if (part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return "ISO-8859-" + part;
}

// UTF-16 text without a mark still opens with "(" next to a zero byte.
std::optional<bool> utf16WithoutMark(std::string_view s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && (s[i] == ' ' || s[i] == '\r' || s[i] == '\n' || s[i] == '\t') && s[i + 1] == 0) i += 2;
    if (i + 1 >= s.size()) return std::nullopt;
    // The result is fromUtf16's bigEndian flag: '(' before its zero byte means little-endian, and
    // after it means big-endian. Anything else, or fewer than two bytes left, is not UTF-16.
    if (s[i] == '(' && s[i + 1] == 0) return false;
    if (s[i] == 0 && s[i + 1] == '(') return true;
    return std::nullopt;
}

}  // namespace

DecodedText decodeRecordBytes(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return fromUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return fromUtf16(bytes.substr(2), true);
    if (const auto bigEndian = utf16WithoutMark(bytes)) return fromUtf16(bytes, *bigEndian);
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return fromUtf8(bytes.substr(kUtf8Mark.size()));

    // The first CA[ anywhere in the bytes is used; the charset name runs from there to the next ].
    const std::size_t at = bytes.find("CA[");
    if (at == std::string_view::npos) {
        DecodedText d;
        d.text = sjis::toUtf8(bytes);
        // CP932 maps nothing to U+FFFD: one in the text marks a byte that is
        // not Shift-JIS. Such a file is often UTF-8 written without CA.
        if (d.text.find(kReplacement) == std::string::npos) {
            d.outcome = CharsetOutcome::ShiftJis;
            return d;
        }
        // Bytes that fail as Shift-JIS but pass as UTF-8 are read as UTF-8. If they fail both, the
        // Shift-JIS text is kept with its U+FFFD marks and reported as InvalidText.
        if (sjis::isValidUtf8(bytes)) return fromUtf8(bytes);
        d.outcome = CharsetOutcome::InvalidText;
        return d;
    }
    const std::size_t close = bytes.find(']', at + 3);
    if (close != std::string_view::npos) {
        const std::string key = foldedName(bytes.substr(at + 3, close - at - 3));
        if (isLatin1Name(key)) return fromWindows1252(bytes);
        if (const auto part = isoPartName(key)) {
            // A failed conversion falls through to the shared reader below, as do an unclosed CA[
            // and any unrecognised name.
            if (auto text = sjis::convert(bytes, part->c_str(), "UTF-8")) {
                DecodedText d;
                d.text = std::move(*text);
                d.outcome = CharsetOutcome::Other;
                return d;
            }
        }
    }
    return records::DecodeRecordCharset(bytes);
}

}  // namespace go
