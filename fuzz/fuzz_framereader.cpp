// The frame reader cutting a byte stream into frames, fed in chunks whose sizes
// come from the input itself (down to one byte, headers split anywhere).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/protocol/framereader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = data[0] % 17 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    protocol::FrameReader reader(64 * 1024);
    std::uint8_t type = 0;
    std::string payload;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        reader.append(bytes.substr(i, chunk));
        while (reader.next(type, payload) == protocol::FrameReader::Status::Frame) {
        }
        if (reader.hasPendingHeader()) (void)reader.pendingHeader();
    }
    return 0;
}
