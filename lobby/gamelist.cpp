/*
 * Turns one entry of the server's games list into the comma-joined row text the watch list stores,
 * and splits such a row back into its cells. The header and state property lists are parsed
 * separately. Names come straight from the header, ranks through the lobby's rank labels, and the
 * elapsed time from the two BL values.
 */
#include "lobby/gamelist.h"

#include <algorithm>

#include "shared/protocol/wire.h"
#include "shared/records/proplist.h"
#include "shared/records/rank.h"

namespace lobby {

namespace {

std::int64_t seconds(const records::PropertyList& list, std::string_view name) {
    // A missing or non-numeric value counts as 0.
    return protocol::parseInt32(protocol::trimmed(records::PropertyValueView(list, name))).value_or(0);
}

}  // namespace

std::string gameListRow(const protocol::GameListEntry& game) {
    records::PropertyList header, state;
    records::TokenizePropertyList(game.header, header);
    records::TokenizePropertyList(game.state, state);
    // Header BL 1800 and state BL 1650 give "150s"; a state value above the header's gives "0s".
    const std::int64_t elapsed = std::max<std::int64_t>(0, seconds(header, "BL") - seconds(state, "BL"));
    std::string row = game.topic;
    row += ",";
    row += records::PropertyValueView(header, "PB");
    row += ",";
    row += records::RankCodeToLabel(records::PropertyValueView(header, "BR"), records::RankVariant::Lobby);
    row += ",";
    row += records::PropertyValueView(header, "PW");
    row += ",";
    row += records::RankCodeToLabel(records::PropertyValueView(header, "WR"), records::RankVariant::Lobby);
    row += ",";
    row += std::to_string(elapsed) + "s";
    row += ",";
    row += records::PropertyValueView(state, "NM");
    return row;
}

std::vector<std::string> gameListCells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = row.find(',', start);
        // "a,,b" gives three cells with an empty middle one. A row with no comma is a single cell,
        // and an empty row is one empty cell.
        cells.push_back(row.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return cells;
}

}  // namespace lobby
