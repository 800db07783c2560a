// BMP pictures from any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/pictures/bmp.h"

// The decoder gets the whole input as one span, and its result is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)pictures::decodeBmp(std::span<const std::uint8_t>(data, size));
    return 0;
}
