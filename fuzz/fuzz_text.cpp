// Shift-JIS and UTF-8 at the edges: decoding any bytes, encoding what came out,
// measuring widths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/text/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string utf8 = sjis::toUtf8(bytes);
    std::string back = sjis::fromUtf8(utf8);
    (void)sjis::byteWidth(utf8);
    (void)sjis::isValidUtf8(bytes);
    // Bytes taken as UTF-8 the other way round.
    (void)sjis::fromUtf8(bytes);
    (void)sjis::byteWidth(bytes);
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = sjis::utf8SequenceLength(bytes, i);
        i += n ? n : 1;
    }
    return 0;
}
