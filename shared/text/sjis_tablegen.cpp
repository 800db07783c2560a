// Writes the code page 932 tables of the codec as a C++ source file, from the
// C library's own CP932 converter on the build machine, so that the programs
// need no converter calls to fill them at start-up.
//
//   sjis_tablegen OUTPUT.cpp
//
// Fails (exit 1, nothing written) when the converter is missing or does not
// keep ASCII as it is, which the codec relies on.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shared/text/sjis_tables.h"
#include "shared/text/utf8.h"

namespace {

using namespace sjis::tables;

// Converts one whole input; false when the converter stops before its end.
bool convertAll(iconv_t cd, const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[16];
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0) return false;
    // Flush any shift state (none for these two charsets).
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    out.assign(buf, static_cast<std::size_t>(dst - buf));
    return true;
}

// The one UTF-16 unit that `bytes` decode to, or 0.
char16_t decode(iconv_t cd, const std::string& bytes) {
    std::string out;
    if (!convertAll(cd, bytes, out) || out.size() != 2) return 0;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

std::string utf8Of(char32_t cp) {
    std::string s;
    sjis::appendUtf8(s, cp);
    return s;
}

// The Shift-JIS code of `cp` (see kEncodeBlocks), or 0.
std::uint16_t encode(iconv_t cd, char32_t cp) {
    std::string out;
    if (!convertAll(cd, utf8Of(cp), out)) return 0;
    if (out.size() == 1) return static_cast<unsigned char>(out[0]);
    if (out.size() == 2)
        return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
    return 0;
}

void writeArray(std::ofstream& out, const char* declaration, const std::vector<unsigned>& values) {
    out << declaration << " = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << values[i] << std::dec << ',';
    }
    out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sjis_tablegen OUTPUT.cpp\n");
        return 2;
    }
    iconv_t toUtf16 = iconv_open("UTF-16LE", "CP932");
    iconv_t toSjis = iconv_open("CP932", "UTF-8");
    if (toUtf16 == reinterpret_cast<iconv_t>(-1) || toSjis == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "sjis_tablegen: the C library has no CP932 converter\n");
        return 1;
    }

    // Decoding: each single byte, then each lead/trail pair whose lead byte is
    // no character of its own.
    std::vector<unsigned> single(256);
    for (int b = 0; b < 256; ++b) single[b] = decode(toUtf16, std::string(1, static_cast<char>(b)));
    std::vector<unsigned> pairs(kLeadCount * kTrailCount);
    for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
        if (single[lead] != 0) continue;
        for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            pairs[(lead - kFirstLead) * kTrailCount + (trail - kFirstTrail)] = decode(toUtf16, bytes);
        }
    }

    // Encoding: every code point of the Basic Multilingual Plane but the
    // surrogates, in blocks of 256; blocks without a character share block 0.
    std::vector<unsigned> blockOf(256, 0);
    std::vector<unsigned> blocks(256, 0);  // block 0: nothing maps
    for (int high = 0; high < 256; ++high) {
        std::vector<unsigned> block(256, 0);
        bool any = false;
        for (int low = 0; low < 256; ++low) {
            const char32_t cp = static_cast<char32_t>(high << 8 | low);
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
            block[low] = encode(toSjis, cp);
            any = any || block[low] != 0;
        }
        if (!any) continue;
        blockOf[high] = static_cast<unsigned>(blocks.size() / 256);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    // The codec passes ASCII through unchanged.
    for (char32_t cp = 1; cp < 0x80; ++cp) {
        if (encode(toSjis, cp) != cp || single[cp] != cp) {
            std::fprintf(stderr, "sjis_tablegen: CP932 does not keep ASCII U+%04X as it is\n", unsigned(cp));
            return 1;
        }
    }
    iconv_close(toUtf16);
    iconv_close(toSjis);

    const std::string path = argv[1];
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "// Generated at build time by sjis_tablegen from the C library's CP932\n"
               "// converter. Do not edit.\n"
               "#include \"shared/text/sjis_tables.h\"\n\n"
               "namespace sjis::tables {\n\n";
        writeArray(out, "const char16_t kSingle[256]", single);
        writeArray(out, "const char16_t kPairs[kLeadCount * kTrailCount]", pairs);
        writeArray(out, "const std::uint8_t kEncodeBlockOf[256]", blockOf);
        out << "const int kEncodeBlockCount = " << blocks.size() / 256 << ";\n\n";
        writeArray(out, ("const std::uint16_t kEncodeBlocks[" + std::to_string(blocks.size()) + "]").c_str(), blocks);
        out << "}  // namespace sjis::tables\n";
        if (!out) {
            std::fprintf(stderr, "sjis_tablegen: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "sjis_tablegen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
