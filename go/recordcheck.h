#pragma once
// Whether the bytes of a file are a Go record the board can take. A file that
// is not one (random bytes, a text, a Shogi record, a record cut off in the
// middle) never replaces the game on the board; the window says why.
#include <optional>
#include <string>
#include <string_view>

#include "go/engine/recordfile.h"

namespace goui {

// The reason (Japanese, for the message) why `bytes`, loaded with `report`, is
// no record to put on the board; nothing when it is one. A record with a few
// bad moves is still a record: the window reports those and keeps the rest.
std::optional<std::string> unreadableRecord(std::string_view bytes, const go::FileLoadReport& report);

}  // namespace goui
