#include "shared/text/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace sjis {
namespace {

// An iconv descriptor owned for the life of the thread; opening one costs far
// more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible. Returns the number of input bytes consumed;
    // stops at the first invalid or unmappable sequence (errno tells which).
    std::size_t run(const char* in, std::size_t inLen, std::string& out, int& error) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        std::size_t srcLeft = inLen;
        char buf[4096];
        error = 0;
        while (srcLeft > 0) {
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                error = errno;
                break;
            }
        }
        return inLen - srcLeft;
    }

private:
    iconv_t cd_;
};

Converter& utf8ToSjis() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

bool allAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return n;
}

namespace {

// Decoding table of code page 932, filled once from iconv: the code point of
// each single byte (index 0..255) and of each lead/trail pair (index 256 +
// (lead << 8 | trail)), 0 where the bytes map to nothing. Every character of
// the code page lies in the Basic Multilingual Plane. A table lookup is several
// times faster than iconv on record files, which are read often and whole.
class DecodeTable {
public:
    DecodeTable() : codes_(256 + 65536, 0) {
        Converter c("UTF-16LE", "CP932");
        if (!c.ok()) return;
        auto decode = [&c](const char* bytes, std::size_t n) -> char16_t {
            std::string out;
            int error = 0;
            if (c.run(bytes, n, out, error) != n || out.size() != 2) return 0;
            return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                         static_cast<unsigned char>(out[1]) << 8);
        };
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            codes_[b] = decode(&byte, 1);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (codes_[lead] != 0) continue;  // a single-byte character, not a lead byte
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                codes_[256 + (lead << 8 | trail)] = decode(pair, 2);
            }
        }
    }

    char16_t single(unsigned char b) const { return codes_[b]; }
    char16_t pair(unsigned char lead, unsigned char trail) const { return codes_[256 + (lead << 8 | trail)]; }

private:
    std::vector<char16_t> codes_;
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string toUtf8(std::string_view in) {
    if (allAscii(in)) return std::string(in);
    const DecodeTable& table = decodeTable();
    std::string out;
    out.reserve(in.size() * 3 / 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (const char16_t cp = table.single(b)) {
            appendUtf8(out, cp);
            ++i;
            continue;
        }
        if (i + 1 < n) {
            if (const char16_t cp = table.pair(b, bytes[i + 1])) {
                appendUtf8(out, cp);
                i += 2;
                continue;
            }
        }
        out += "\xEF\xBF\xBD";  // U+FFFD for the byte that is not Shift-JIS
        ++i;
    }
    return out;
}

std::string fromUtf8(std::string_view in) {
    if (allAscii(in)) return std::string(in);
    std::string out;
    out.reserve(in.size());
    Converter& c = utf8ToSjis();
    std::size_t pos = 0;
    while (pos < in.size()) {
        int error = 0;
        pos += c.run(in.data() + pos, in.size() - pos, out, error);
        if (pos < in.size()) {
            out += '?';
            std::size_t n = utf8SequenceLength(in, pos);
            pos += n == 0 ? 1 : n;
        }
    }
    return out;
}

std::size_t byteWidth(std::string_view utf8) {
    if (allAscii(utf8)) return utf8.size();
    return fromUtf8(utf8).size();
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to) {
    Converter c(to, from);
    if (!c.ok()) return std::nullopt;
    std::string out;
    int error = 0;
    std::size_t used = c.run(bytes.data(), bytes.size(), out, error);
    if (used != bytes.size()) return std::nullopt;
    return out;
}

}  // namespace sjis
