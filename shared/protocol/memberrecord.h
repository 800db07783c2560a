#pragma once
// The server's 652-byte description of one member of a room.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/protocol/wire.h"

namespace protocol {

inline constexpr std::size_t kMemberRecordSize = 652;

// Offsets and widths of the record's fields. Text fields are NUL-terminated, so
// they hold at most width - 1 Shift-JIS bytes.
namespace member_layout {
inline constexpr std::size_t kNumber = 0;
inline constexpr std::size_t kName = 4, kNameWidth = 33;
inline constexpr std::size_t kSpare = 37, kSpareWidth = 33;
inline constexpr std::size_t kGoRank = 70, kRankWidth = 9;
inline constexpr std::size_t kGoRecord = 79, kRecordWidth = 16;
inline constexpr std::size_t kGoRating = 96;
inline constexpr std::size_t kShogiRank = 100;
inline constexpr std::size_t kShogiRecord = 109;
inline constexpr std::size_t kShogiRating = 128;
inline constexpr std::size_t kIntroduction = 132, kIntroductionWidth = 513;
inline constexpr std::size_t kStatus = 648;
}  // namespace member_layout

// The display name of the club's administrator. It only decides what a lobby
// shows; the server grants rights by its own member flag, never by this name.
inline constexpr std::string_view kAdministratorName = "管理人";

// Member status codes.
inline constexpr std::int32_t kStatusRefusing = 6;
inline constexpr std::int32_t kStatusWishing = 7;
inline constexpr std::int32_t kStatusPreparing = 8;
inline constexpr std::int32_t kStatusPlaying = 9;
inline constexpr std::int32_t kStatusWatching = 10;

// One member record. Texts are UTF-8; on encoding each is cut on a character
// boundary to fit its field. `spare` is the field the lobby does not use: kept
// as raw bytes so that it goes back to the server exactly as it came.
struct MemberRecord {
    std::int32_t number = 0;
    std::string name;
    std::array<char, member_layout::kSpareWidth> spare{};
    std::string goRank;        // "3d", "10k", "2p"
    std::string goRecord;      // wins "," losses
    std::int32_t goRating = 0;
    std::string shogiRank;
    std::string shogiRecord;
    std::int32_t shogiRating = 0;
    std::string introduction;
    std::int32_t status = 0;

    bool operator==(const MemberRecord&) const = default;
};

// Appends the 652 bytes of the record; padding bytes are zero.
void appendMemberRecord(std::string& out, const MemberRecord& record);
std::string encodeMemberRecord(const MemberRecord& record);

// Reads one record from exactly 652 bytes (BadSize otherwise).
DecodeResult decodeMemberRecord(std::string_view bytes, MemberRecord& out);

// Reads the next record off a payload.
bool readMemberRecord(PayloadReader& reader, MemberRecord& out);

// Wins and losses as the record holds them: "12,3".
struct WinsLosses {
    std::int32_t wins = 0;
    std::int32_t losses = 0;
    bool operator==(const WinsLosses&) const = default;
};
std::optional<WinsLosses> parseWinsLosses(std::string_view text);
std::string formatWinsLosses(WinsLosses wl);

}  // namespace protocol
