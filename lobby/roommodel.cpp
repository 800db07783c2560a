/*
 * Keeps the rows of a room's member list, built from protocol records, and sorts them. makeRow
 * derives the status text and the rank cell for the room's game. put inserts or replaces a row by
 * member number and keeps its mute flag. Sorting computes one key per row, either Shift-JIS bytes
 * (with ASCII case folded for names) or a rank sort key. It reorders the rows stably and remembers
 * the column so that resort can repeat it.
 */
#include "lobby/roommodel.h"

#include <algorithm>

#include "shared/records/rank.h"
#include "shared/text/sjis.h"

namespace lobby {

std::string statusText(std::int32_t status) {
    switch (status) {
        case protocol::kStatusRefusing: return "対局拒否";
        case protocol::kStatusWishing: return "対局希望";
        case protocol::kStatusPreparing: return "対局準備";
        case protocol::kStatusPlaying: return "対局中";
        case protocol::kStatusWatching: return "観戦中";
        default: return {};
    }
}

std::string enteredStatusText(std::int32_t status) {
    return status == protocol::kStatusWatching ? std::string() : statusText(status);
}

RankCell rankCellFor(const protocol::MemberRecord& record, Room room) {
    const bool go = room == Room::Go;
    const std::string& rankText = go ? record.goRank : record.shogiRank;
    RankCell cell;
    // A 'p' in the rank text marks a professional rank. Its label comes from the text itself and
    // its rating from that rank's points, not from the record's rating.
    if (rankText.find('p') != std::string::npos) {
        cell.label = records::RankCodeToLabel(rankText, records::RankVariant::Lobby);
        cell.rating = go ? records::GoRankToRating(rankText) : records::ShogiRankToRating(rankText);
        return cell;
    }
    // Otherwise the record's rating for the room's game decides the rank: the rating is turned
    // into a rank code, then into the shown label.
    cell.rating = go ? record.goRating : record.shogiRating;
    std::string code = go ? records::RatingToGoRank(cell.rating) : records::RatingToShogiRank(cell.rating);
    cell.label = records::RankCodeToLabel(code, records::RankVariant::Lobby);
    return cell;
}

int rankLabelSortKey(std::string_view label) { return records::RankSortKey(records::RankLabelToCode(label)); }

namespace {

// These are the Shift-JIS lead byte ranges, 0x81–0x9F and 0xE0–0xFC, which start a two-byte
// character.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Texts are ordered as the code page orders them (kana and kanji by their
// Shift-JIS codes), ASCII letters without regard to case.
std::string sortKey(std::string_view utf8, bool foldCase) {
    std::string key = sjis::fromUtf8(utf8);
    if (!foldCase) return key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        // A lead byte at the very end has no trail byte, so it falls through and is checked as a
        // single byte.
        if (isLeadByte(c) && i + 1 < key.size()) {
            ++i;  // the trail byte of a double-byte character is no letter
            continue;
        }
        // Only ASCII capitals in single-byte positions are folded. 'B' (0x42) becomes 'b' (0x62),
        // so byte order gives "a" < "B" < "c".
        if (c >= 'A' && c <= 'Z') key[i] = static_cast<char>(c + 32);
    }
    return key;
}

template <class KeyOf>
void sortByKey(std::vector<MemberRow>& rows, KeyOf keyOf) {
    // Keys are computed once per row, not once per comparison.
    using Key = decltype(keyOf(rows.front()));
    std::vector<std::pair<Key, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(keyOf(rows[i]), i);
    // Only the keys are compared, and stable_sort keeps rows with equal keys in their previous
    // order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MemberRow> sorted;
    sorted.reserve(rows.size());
    // Rows are moved, not copied, and rows keeps moved-from elements until it is replaced on the
    // next line.
    for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
    rows = std::move(sorted);
}

}  // namespace

bool nameLess(std::string_view a, std::string_view b) { return sortKey(a, true) < sortKey(b, true); }

int RoomMembers::find(std::int32_t number) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].number == number) return static_cast<int>(i);
    return -1;
}

const MemberRow* RoomMembers::row(std::int32_t number) const {
    int i = find(number);
    return i < 0 ? nullptr : &rows_[static_cast<std::size_t>(i)];
}

MemberRow RoomMembers::makeRow(const protocol::MemberRecord& record, bool entered) const {
    MemberRow row;
    row.number = record.number;
    row.name = record.name;
    row.rank = rankCellFor(record, room_);
    row.statusCode = record.status;
    row.status = entered ? enteredStatusText(record.status) : statusText(record.status);
    row.winsLosses = room_ == Room::Go ? record.goRecord : record.shogiRecord;
    row.introduction = record.introduction;
    return row;
}

// Keeps one row per member number. An existing row is replaced at its index and keeps its mute
// flag; a new row is appended at the end.
int RoomMembers::put(MemberRow row) {
    int i = find(row.number);
    if (i >= 0) {
        row.muted = rows_[static_cast<std::size_t>(i)].muted;
        rows_[static_cast<std::size_t>(i)] = std::move(row);
        return i;
    }
    rows_.push_back(std::move(row));
    return static_cast<int>(rows_.size() - 1);
}

int RoomMembers::addEntered(const protocol::MemberRecord& record) { return put(makeRow(record, true)); }

int RoomMembers::addListed(const protocol::MemberRecord& record) { return put(makeRow(record, false)); }

// Only a member already listed is updated, and the new row uses every status text, as for a listed
// member.
bool RoomMembers::update(const protocol::MemberRecord& record) {
    if (find(record.number) < 0) return false;
    put(makeRow(record, false));
    return true;
}

bool RoomMembers::setStatus(std::int32_t number, std::int32_t status) {
    int i = find(number);
    if (i < 0) return false;
    MemberRow& row = rows_[static_cast<std::size_t>(i)];
    row.statusCode = status;
    // The full status table is used here, so a watching member now gets the text that entering
    // left empty.
    row.status = statusText(status);
    return true;
}

bool RoomMembers::setMuted(std::int32_t number, bool muted) {
    int i = find(number);
    if (i < 0) return false;
    rows_[static_cast<std::size_t>(i)].muted = muted;
    return true;
}

std::optional<MemberRow> RoomMembers::remove(std::int32_t number) {
    int i = find(number);
    if (i < 0) return std::nullopt;
    MemberRow row = std::move(rows_[static_cast<std::size_t>(i)]);
    // Erasing shifts later rows down by one, so indices from an earlier find are stale after a
    // removal.
    rows_.erase(rows_.begin() + i);
    return row;
}

void RoomMembers::sort(SortColumn column) {
    // The column is remembered even for an empty list, so a later resort uses it.
    lastSort_ = column;
    if (rows_.empty()) return;
    switch (column) {
        case SortColumn::Name:
            sortByKey(rows_, [](const MemberRow& r) { return sortKey(r.name, true); });
            break;
        case SortColumn::Rank:
            sortByKey(rows_, [](const MemberRow& r) { return rankLabelSortKey(r.rank.label); });
            break;
        case SortColumn::Status:
            sortByKey(rows_, [](const MemberRow& r) { return sortKey(r.status, false); });
            break;
    }
}

}  // namespace lobby
