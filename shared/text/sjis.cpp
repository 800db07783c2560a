#include "shared/text/sjis.h"
#include "shared/text/utf8.h"

#include <iconv.h>

#include <cerrno>

#include "shared/text/sjis_tables.h"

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

std::string toUtf8(std::string_view in) {
    if (allAscii(in)) return std::string(in);
    // The tables were written from iconv's CP932 at build time: a lookup is
    // several times faster than iconv on record files, which are read often
    // and whole, and nothing is filled at start-up. No byte becomes more than
    // three bytes of UTF-8.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::string out(n * 3, '\0');
    char* const begin = out.data();
    char* o = begin;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
            ++i;
            continue;
        }
        if (const char16_t cp = tables::decodeSingle(b)) {
            o = putUtf8(o, cp);
            ++i;
            continue;
        }
        if (i + 1 < n) {
            if (const char16_t cp = tables::decodePair(b, bytes[i + 1])) {
                o = putUtf8(o, cp);
                i += 2;
                continue;
            }
        }
        o = putUtf8(o, 0xFFFD);  // for the byte that is not Shift-JIS
        ++i;
    }
    out.resize(static_cast<std::size_t>(o - begin));
    return out;
}

namespace {

// The code point of the valid UTF-8 sequence of `n` bytes at in[i].
char32_t codePointAt(std::string_view in, std::size_t i, std::size_t n) {
    static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(in[i]) & kLeadBits[n];
    for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    return cp;
}

}  // namespace

std::string fromUtf8(std::string_view in) {
    if (allAscii(in)) return std::string(in);
    std::string out;
    out.reserve(in.size());
    for (std::size_t pos = 0; pos < in.size();) {
        const unsigned char b = static_cast<unsigned char>(in[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const std::size_t n = utf8SequenceLength(in, pos);
        if (n == 0) {
            out += '?';  // a byte that starts no UTF-8 sequence
            ++pos;
            continue;
        }
        const std::uint16_t code = tables::encode(codePointAt(in, pos, n));
        if (code == 0)
            out += '?';  // no Shift-JIS form
        else if (code < 0x100)
            out += static_cast<char>(code);
        else {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
        pos += n;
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
