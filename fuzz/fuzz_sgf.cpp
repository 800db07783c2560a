// Go record files (SGF or a plain list of points) loaded into a game, as TokiGo
// opens them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "go/engine/game.h"
#include "go/engine/recordfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    go::Game game;
    (void)go::loadRecordBytes(game, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
