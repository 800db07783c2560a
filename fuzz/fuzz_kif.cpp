// Shogi record files (KIF, Shift-JIS or UTF-8) as darido reads them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shogi/engine/kif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (shogi::KifEncoding e : {shogi::KifEncoding::kAuto, shogi::KifEncoding::kShiftJis, shogi::KifEncoding::kUtf8})
        (void)shogi::readKif(bytes, e);
    return 0;
}
