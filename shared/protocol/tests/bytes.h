#pragma once
// Builds wire bytes by hand, apart from the codec under test, so that tests
// compare the codec with the layout rather than with itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace protocol::testing {

inline std::string le32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

inline std::string f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return s;
}

inline std::string byte(std::uint8_t b) { return std::string(1, static_cast<char>(b)); }

inline std::string str8(std::string_view bytes) { return byte(static_cast<std::uint8_t>(bytes.size())) + std::string(bytes); }

inline std::string str32(std::string_view bytes) {
    return le32(static_cast<std::int32_t>(bytes.size())) + std::string(bytes);
}

// Header with padding bytes that the receiver must not read.
inline std::string header(std::uint8_t type, std::int32_t length) {
    return byte(type) + "\xAA\xBB\xCC" + le32(length);
}

inline std::string frame(std::uint8_t type, std::string_view payload) {
    return header(type, static_cast<std::int32_t>(payload.size())) + std::string(payload);
}

// Shift-JIS bytes of a few texts used by the tests (written out, not converted).
inline constexpr std::string_view kTaroSjis = "\x91\xBE\x98\x59";                        // 太郎
inline constexpr std::string_view kKonnichiwaSjis = "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD";  // こんにちは

}  // namespace protocol::testing
