#pragma once
// Whether the bytes of a file are a Shogi record the board can take. A file
// that is not one (random bytes, a text, a Go record, a record cut off in the
// middle of a line) never replaces the game on the board; the window says why.
// A record whose reading stops at a bad move line is still a record: the moves
// before that line are loaded and the line is shown.
#include <optional>
#include <string>
#include <string_view>

#include "shogi/engine/kif.h"

namespace darido {

// The reason (Japanese, for the message) why `bytes`, read as `kif` in
// `encoding`, is no record to put on the board; nothing when it is one.
std::optional<std::string> unreadableRecord(std::string_view bytes, const shogi::KifRecord& kif,
                                            shogi::KifEncoding encoding);

}  // namespace darido
