#pragma once
// The code page 932 tables of the codec, written at build time from the C
// library's CP932 converter (sjis_tablegen) and compiled in.
#include <cstdint>

namespace sjis::tables {

// Lead bytes 0x81..0xFC, trail bytes 0x40..0xFC.
constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFC;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFC;
constexpr int kLeadCount = kLastLead - kFirstLead + 1;
constexpr int kTrailCount = kLastTrail - kFirstTrail + 1;

// The UTF-16 unit of each single byte, 0 where the byte alone is no character.
extern const char16_t kSingle[256];
// The UTF-16 unit of each lead/trail pair, 0 where the pair maps to nothing or
// the lead byte is a character of its own. Every character of the code page
// lies in the Basic Multilingual Plane.
extern const char16_t kPairs[kLeadCount * kTrailCount];

// Encoding, by block of 256 code points: kEncodeBlockOf[cp >> 8] names the block
// in kEncodeBlocks (block 0 holds nothing). An entry is the Shift-JIS code, the
// byte itself below 0x100 and lead << 8 | trail above; 0 for no code.
extern const std::uint8_t kEncodeBlockOf[256];
extern const int kEncodeBlockCount;
extern const std::uint16_t kEncodeBlocks[];

inline char16_t decodeSingle(unsigned char b) { return kSingle[b]; }

inline char16_t decodePair(unsigned char lead, unsigned char trail) {
    if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail || trail > kLastTrail) return 0;
    return kPairs[(lead - kFirstLead) * kTrailCount + (trail - kFirstTrail)];
}

// The Shift-JIS code of code point `cp` (see above), 0 for none.
inline std::uint16_t encode(char32_t cp) {
    if (cp > 0xFFFF) return 0;
    return kEncodeBlocks[kEncodeBlockOf[cp >> 8] * 256 + (cp & 0xFF)];
}

}  // namespace sjis::tables
