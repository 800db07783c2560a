#pragma once
// The one text codec of the system. Inside the programs text is UTF-8; files and
// peers speak Shift-JIS (Windows code page 932). Every edge converts here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sjis {

// Shift-JIS bytes to UTF-8. A byte sequence that is not Shift-JIS becomes U+FFFD
// (one per offending byte); decoding never fails.
std::string toUtf8(std::string_view sjisBytes);

// UTF-8 to Shift-JIS bytes. A character without a Shift-JIS form, or a byte that
// is not valid UTF-8, becomes "?"; encoding never fails.
std::string fromUtf8(std::string_view utf8);

// Number of Shift-JIS bytes that fromUtf8(utf8) produces. Rules stated in bytes
// (field widths, str8 lengths) are measured with this, never with size().
std::size_t byteWidth(std::string_view utf8);

// Length of the valid UTF-8 sequence that starts at bytes[i], or 0 when the byte
// there starts none (invalid, overlong, surrogate, beyond U+10FFFF, truncated).
// Requires i < bytes.size().
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i);

// Whether the bytes form valid UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Converts between any two character sets iconv knows. Returns nothing when
// either name is unknown to iconv or the input is not valid in `from`.
std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to);

}  // namespace sjis
