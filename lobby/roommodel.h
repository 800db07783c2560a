#pragma once
// The members present in a room, as the room window lists them: name, rank label,
// status, wins and losses, self-introduction and the mute flag, with the sorting
// of the list's column headers. Plain C++; the view only mirrors it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/protocol/memberrecord.h"

namespace lobby {

// The room's game; the value is the room kind byte of the protocol.
enum class Room : std::uint8_t { Go = 8, Shogi = 9 };

// "対局拒否", "対局希望", "対局準備", "対局中", "観戦中" for codes 6 to 10; empty otherwise.
std::string statusText(std::int32_t status);
// The status a member is shown with on entering: codes 6 to 9 only.
std::string enteredStatusText(std::int32_t status);

struct RankCell {
    std::string label;   // "六段", "15級", "ﾌﾟﾛ三段"
    int rating = 0;      // the record's rating, or for a professional the rank's points
};

// The rank shown for a member in a room: a professional rank text ("2p") is shown
// as it stands with the points of that rank; any other rank is derived from the
// member's rating for the room's game.
RankCell rankCellFor(const protocol::MemberRecord& record, Room room);

struct MemberRow {
    std::int32_t number = 0;
    std::string name;
    RankCell rank;
    std::string status;        // status text
    std::int32_t statusCode = 0;
    std::string winsLosses;    // of the room's game: wins "," losses
    std::string introduction;
    bool muted = false;        // this member's room chat is hidden
};

enum class SortColumn { Name = 0, Rank = 1, Status = 2 };

// Case-insensitive (ASCII) order of names; "a" < "B" < "c".
bool nameLess(std::string_view a, std::string_view b);

class RoomMembers {
public:
    explicit RoomMembers(Room room = Room::Go) : room_(room) {}

    Room room() const { return room_; }
    void setRoom(Room room) { room_ = room; }

    const std::vector<MemberRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear() { rows_.clear(); }

    // Index of the member's row, or -1.
    int find(std::int32_t number) const;
    const MemberRow* row(std::int32_t number) const;

    // A member who entered (frame 7): shown with the status texts of codes 6 to 9
    // only. A member already listed is updated in place. Returns the row index.
    int addEntered(const protocol::MemberRecord& record);
    // A member of the full list (frame 8): every status text.
    int addListed(const protocol::MemberRecord& record);
    // A changed record (frame 10): name, rank, status, wins and losses and
    // introduction are replaced; the mute flag stays. False without a row.
    bool update(const protocol::MemberRecord& record);
    // Frame 11: false without a row.
    bool setStatus(std::int32_t number, std::int32_t status);
    bool setMuted(std::int32_t number, bool muted);
    // Removes the row; returns the removed row if there was one.
    std::optional<MemberRow> remove(std::int32_t number);

    // Sorts by the column, stable: name (case-insensitive), rank (professionals
    // strongest first, then dan, then kyu), status text.
    void sort(SortColumn column);
    // Re-applies the last sort (after a row was added or changed).
    void resort() { sort(lastSort_); }
    SortColumn lastSort() const { return lastSort_; }

private:
    MemberRow makeRow(const protocol::MemberRecord& record, bool entered) const;
    int put(MemberRow row);

    Room room_;
    std::vector<MemberRow> rows_;
    SortColumn lastSort_ = SortColumn::Rank;
};

// Sort key of a shown rank label (smaller is stronger).
int rankLabelSortKey(std::string_view label);

}  // namespace lobby
