#pragma once
// The rows of the watch list: one text of seven comma-separated fields per game
// in progress (topic, Black's name and rank, White's name and rank, elapsed time,
// move count), made from the server's games list. Plain C++.
#include <string>
#include <vector>

#include "shared/protocol/frames.h"

namespace lobby {

// One row text: topic, PB, label of BR, PW, label of WR, the elapsed time (BL of
// the header minus BL of the state, never below 0) + "s", NM of the state.
std::string gameListRow(const protocol::GameListEntry& game);

// The cells of a row as the list shows them: the row split at every ",".
std::vector<std::string> gameListCells(const std::string& row);

}  // namespace lobby
