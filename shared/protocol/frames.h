#pragma once
// The frames of the room connection: the 8-byte header and every frame that the
// lobby sends or receives, as plain structs with an encoder and a decoder each.
// Both directions are encoded and decoded here, so the club server uses the same
// code as the lobby. Plain C++ without Qt.
//
// A frame is: byte type, 3 padding bytes (zero), int32 payload length, payload.
// Encoders return (or append) the whole frame; decoders take the frame's type
// and payload, never read past the payload and say what was wrong.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/protocol/memberrecord.h"
#include "shared/protocol/wire.h"

namespace protocol {

inline constexpr std::size_t kFrameHeaderSize = 8;

struct FrameHeader {
    std::uint8_t type = 0;
    std::int32_t length = 0;  // payload bytes; -1 means the connection is lost
};

// The header at the front of 8 bytes (the padding is not read).
FrameHeader readFrameHeader(const char* bytes);
void appendFrameHeader(std::string& out, std::uint8_t type, std::int32_t length);

// One received frame: its type and payload.
struct FrameView {
    std::uint8_t type = 0;
    std::string_view payload;
};

// A whole frame of `type` around `payload`.
std::string encodeFrame(std::uint8_t type, std::string_view payload);
void appendFrame(std::string& out, std::uint8_t type, std::string_view payload);

// A frame whose whole payload is `utf8` as Shift-JIS. An empty text is a frame
// with an empty payload for types 1 to 5; for other types nothing is to be sent.
std::optional<std::string> encodeTextFrame(std::uint8_t type, std::string_view utf8);

// Frame types sent by the lobby.
namespace to_server {
inline constexpr std::uint8_t kAdminProcesses = 1;
inline constexpr std::uint8_t kAdminFiles = 2;
inline constexpr std::uint8_t kAdminStart = 3;
inline constexpr std::uint8_t kAdminStop = 4;
inline constexpr std::uint8_t kAdminPutFile = 5;
inline constexpr std::uint8_t kAdminDelete = 6;
inline constexpr std::uint8_t kEnterRoom = 7;
inline constexpr std::uint8_t kOwnStatus = 10;
inline constexpr std::uint8_t kOwnProfile = 11;
inline constexpr std::uint8_t kToMember = 12;
inline constexpr std::uint8_t kOwnRecord = 13;
inline constexpr std::uint8_t kTestAnswer = 19;
inline constexpr std::uint8_t kGameListRequest = 20;
inline constexpr std::uint8_t kRegisterGame = 21;
inline constexpr std::uint8_t kGameTraffic = 22;
inline constexpr std::uint8_t kLeaveRoom = 254;
inline constexpr std::uint8_t kRoomChat = 255;
}  // namespace to_server

// Frame types received by the lobby.
namespace from_server {
inline constexpr std::uint8_t kAdminReply1 = 1;
inline constexpr std::uint8_t kAdminReply2 = 2;
inline constexpr std::uint8_t kFile = 5;
inline constexpr std::uint8_t kMemberEntered = 7;
inline constexpr std::uint8_t kMemberList = 8;
inline constexpr std::uint8_t kMemberLeft = 9;
inline constexpr std::uint8_t kMemberChanged = 10;
inline constexpr std::uint8_t kStatusChanged = 11;
inline constexpr std::uint8_t kFromMember = 12;
inline constexpr std::uint8_t kWatchStart = 16;
inline constexpr std::uint8_t kGameStart = 17;
inline constexpr std::uint8_t kKeepAlive = 18;
inline constexpr std::uint8_t kTest = 19;
inline constexpr std::uint8_t kGameList = 20;
inline constexpr std::uint8_t kGameMove = 22;
inline constexpr std::uint8_t kGameCommand = 23;
inline constexpr std::uint8_t kPlayerChat = 24;
inline constexpr std::uint8_t kSpectatorChat = 25;
inline constexpr std::uint8_t kGameOver = 26;
inline constexpr std::uint8_t kGameRecord = 27;
inline constexpr std::uint8_t kAnnouncement = 254;
inline constexpr std::uint8_t kRoomChat = 255;
}  // namespace from_server

// Subtypes of the member message (type 12, both directions).
namespace member_subtype {
inline constexpr std::uint8_t kFile = 5;
inline constexpr std::uint8_t kChallenge = 100;
inline constexpr std::uint8_t kConditions = 101;
inline constexpr std::uint8_t kDecline = 104;
inline constexpr std::uint8_t kAccept = 105;
inline constexpr std::uint8_t kNotice = 254;  // from the server only
inline constexpr std::uint8_t kWhisper = 255;
}  // namespace member_subtype

// Subtypes of game traffic (type 22 to the server).
namespace game_subtype {
inline constexpr std::uint8_t kGameLast = 1;
inline constexpr std::uint8_t kMove = 7;
inline constexpr std::uint8_t kChat = 8;
inline constexpr std::uint8_t kCommand = 9;
inline constexpr std::uint8_t kRetryGame = 10;
inline constexpr std::uint8_t kMove2 = 11;
inline constexpr std::uint8_t kCancelled = 14;
inline constexpr std::uint8_t kBoardClosed = 15;
inline constexpr std::uint8_t kWatch = 16;
inline constexpr std::uint8_t kReady = 20;
}  // namespace game_subtype

// The largest file a member may send to another (frame 12, subtype 5); the
// club server refuses longer member messages.
inline constexpr std::size_t kMaxMemberFileBytes = 1 << 20;

// Room kinds.
inline constexpr std::uint8_t kRoomGo = 8;
inline constexpr std::uint8_t kRoomShogi = 9;

// ===== Lobby to server ================================================================

// Types 1, 2, 3, 4, 6: an administrator request whose payload is a text (a path;
// empty for type 1).
struct AdminRequest {
    std::uint8_t type = to_server::kAdminProcesses;
    std::string text;
    bool operator==(const AdminRequest&) const = default;
};

// Type 5: folder path and file name, one NUL byte, the file's bytes.
struct AdminPutFile {
    std::string path;
    std::string content;  // raw bytes
    bool operator==(const AdminPutFile&) const = default;
};

// Type 7: "ID:password:number". The password is only ever encoded, never shown.
struct EnterRoom {
    std::string id;
    std::string password;
    std::int32_t member = 0;
    bool operator==(const EnterRoom&) const = default;
};

// Type 10: the own status as decimal text.
struct OwnStatus {
    std::int32_t status = 0;
    bool operator==(const OwnStatus&) const = default;
};

// Type 11: the own self-introduction.
struct OwnProfile {
    std::string text;
    bool operator==(const OwnProfile&) const = default;
};

// The body of a member message (type 12) after its subtype byte. Which fields
// travel depends on the subtype:
//   5 file: fileName, content   100, 101: topic, text (game header)
//   104: topic, text (message)  105: topic   254: text (rest)   255: text (str32)
struct MemberMessage {
    std::uint8_t subtype = member_subtype::kWhisper;
    std::string topic;
    std::string text;
    std::string fileName;
    std::string content;  // raw bytes of a file
    bool operator==(const MemberMessage&) const = default;
};

// Type 12 to the server: a message for one member.
struct ToMember {
    std::int32_t target = 0;
    MemberMessage message;
    bool operator==(const ToMember&) const = default;
};

// Type 13: the own record after a finished game.
struct OwnRecord {
    MemberRecord record;
    bool operator==(const OwnRecord&) const = default;
};

// Type 19 to the server: the (empty) answer to the server's test.
struct TestAnswer {
    bool operator==(const TestAnswer&) const = default;
};

// Type 20 to the server: ask for the games in progress.
struct GameListRequest {
    std::string filter = "BW";
    bool operator==(const GameListRequest&) const = default;
};

// Type 21: register an agreed game.
struct RegisterGame {
    std::string topic;
    std::uint8_t roomKind = kRoomGo;
    std::string header;
    std::int32_t black = 0;
    std::int32_t white = 0;
    bool operator==(const RegisterGame&) const = default;
};

// Type 22 to the server: traffic of one game. Without a subtype the payload ends
// after the topic. Fields by subtype: 1 value; 7, 8, 9, 10, 11 text (rest);
// 16 member; 14, 15, 20 nothing.
struct GameTraffic {
    std::string topic;
    std::optional<std::uint8_t> subtype;
    std::uint8_t value = 0;
    std::int32_t member = 0;
    std::string text;
    bool operator==(const GameTraffic&) const = default;
};

// Type 254 to the server: leave the room.
struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};

// Type 255 to the server: the room chat line, own name + " >" + text.
struct RoomChatLine {
    std::string line;
    bool operator==(const RoomChatLine&) const = default;
};

// ===== Server to lobby ================================================================

// Types 1, 2: administrator reply text (up to its first NUL).
struct AdminReply {
    std::uint8_t type = from_server::kAdminReply1;
    std::string text;
    bool operator==(const AdminReply&) const = default;
};

// Type 5 from the server: file bytes.
struct ServerFile {
    std::string content;
    bool operator==(const ServerFile&) const = default;
};

// Type 7.
struct MemberEntered {
    MemberRecord record;
    bool operator==(const MemberEntered&) const = default;
};

// Type 8: every member of the room, the receiver's own record last, and the own
// member number.
struct MemberList {
    std::vector<MemberRecord> members;
    std::int32_t ownNumber = 0;
    bool operator==(const MemberList&) const = default;
};

// Type 9.
struct MemberLeft {
    std::int32_t member = 0;
    bool operator==(const MemberLeft&) const = default;
};

// Type 10.
struct MemberChanged {
    MemberRecord record;
    bool operator==(const MemberChanged&) const = default;
};

// Type 11.
struct StatusChanged {
    std::int32_t member = 0;
    std::int32_t status = 0;
    bool operator==(const StatusChanged&) const = default;
};

// Type 12 from the server: a message from one member, stamped by the server.
// A subtype the lobby does not know decodes with its fields left empty.
struct FromMember {
    std::int32_t sender = 0;
    double time = 0;
    MemberMessage message;
    bool operator==(const FromMember&) const = default;
};

// Type 16: watching may start.
struct WatchStart {
    std::string topic;
    std::string header;
    std::int32_t value = 0;
    bool operator==(const WatchStart&) const = default;
};

// Type 17: the game starts.
struct GameStart {
    std::string topic;
    std::string header;
    std::int32_t colour = 0;  // 0 Black, else White
    std::vector<std::int32_t> players;
    bool operator==(const GameStart&) const = default;
};

// Type 18.
struct KeepAlive {
    bool operator==(const KeepAlive&) const = default;
};

// Type 19 from the server: the test text (up to its first NUL).
struct TestRequest {
    std::string text;
    bool operator==(const TestRequest&) const = default;
};

// Type 20 from the server: the games in progress.
struct GameListEntry {
    std::string topic;
    std::string header;
    std::string state;
    bool operator==(const GameListEntry&) const = default;
};
struct GameList {
    std::vector<GameListEntry> games;
    bool operator==(const GameList&) const = default;
};

// Type 22 from the server: a move, relayed to the board as "MOVE".
struct GameMove {
    std::string topic;
    std::string text;
    bool operator==(const GameMove&) const = default;
};

// Type 23: a command text passed to the board unchanged.
struct GameCommand {
    std::string topic;
    std::string text;
    bool operator==(const GameCommand&) const = default;
};

// Types 24 (from a player) and 25 (from a spectator).
struct GameChat {
    bool fromSpectator = false;
    std::string topic;
    std::int32_t sender = 0;
    double time = 0;
    std::string text;
    bool operator==(const GameChat&) const = default;
};

// Type 26.
struct GameOver {
    std::string topic;
    bool operator==(const GameOver&) const = default;
};

// Type 27: the game record again.
struct GameRecord {
    std::string topic;
    std::string text;
    bool operator==(const GameRecord&) const = default;
};

// Type 254 from the server (text up to its first NUL).
struct Announcement {
    std::string text;
    bool operator==(const Announcement&) const = default;
};

// Type 255 from the server: sender's name + " >" + text.
struct RoomChat {
    std::int32_t sender = 0;
    double time = 0;
    std::string line;
    bool operator==(const RoomChat&) const = default;
};

// ===== Encoding and decoding ============================================================
// append() appends the whole frame to `out`; encode() returns it. decode() checks
// the frame's type first (WrongType) and fills `out` only as far as it got.

// Lobby to server.
void append(std::string& out, const AdminRequest& frame);
DecodeResult decode(const FrameView& frame, AdminRequest& out);
void append(std::string& out, const AdminPutFile& frame);
DecodeResult decode(const FrameView& frame, AdminPutFile& out);
void append(std::string& out, const EnterRoom& frame);
DecodeResult decode(const FrameView& frame, EnterRoom& out);
void append(std::string& out, const OwnStatus& frame);
DecodeResult decode(const FrameView& frame, OwnStatus& out);
void append(std::string& out, const OwnProfile& frame);
DecodeResult decode(const FrameView& frame, OwnProfile& out);
void append(std::string& out, const ToMember& frame);
DecodeResult decode(const FrameView& frame, ToMember& out);
void append(std::string& out, const OwnRecord& frame);
DecodeResult decode(const FrameView& frame, OwnRecord& out);
void append(std::string& out, const TestAnswer& frame);
DecodeResult decode(const FrameView& frame, TestAnswer& out);
void append(std::string& out, const GameListRequest& frame);
DecodeResult decode(const FrameView& frame, GameListRequest& out);
void append(std::string& out, const RegisterGame& frame);
DecodeResult decode(const FrameView& frame, RegisterGame& out);
void append(std::string& out, const GameTraffic& frame);
DecodeResult decode(const FrameView& frame, GameTraffic& out);
void append(std::string& out, const LeaveRoom& frame);
DecodeResult decode(const FrameView& frame, LeaveRoom& out);
void append(std::string& out, const RoomChatLine& frame);
DecodeResult decode(const FrameView& frame, RoomChatLine& out);

// Server to lobby.
void append(std::string& out, const AdminReply& frame);
DecodeResult decode(const FrameView& frame, AdminReply& out);
void append(std::string& out, const ServerFile& frame);
DecodeResult decode(const FrameView& frame, ServerFile& out);
void append(std::string& out, const MemberEntered& frame);
DecodeResult decode(const FrameView& frame, MemberEntered& out);
void append(std::string& out, const MemberList& frame);
DecodeResult decode(const FrameView& frame, MemberList& out);
void append(std::string& out, const MemberLeft& frame);
DecodeResult decode(const FrameView& frame, MemberLeft& out);
void append(std::string& out, const MemberChanged& frame);
DecodeResult decode(const FrameView& frame, MemberChanged& out);
void append(std::string& out, const StatusChanged& frame);
DecodeResult decode(const FrameView& frame, StatusChanged& out);
void append(std::string& out, const FromMember& frame);
DecodeResult decode(const FrameView& frame, FromMember& out);
void append(std::string& out, const WatchStart& frame);
DecodeResult decode(const FrameView& frame, WatchStart& out);
void append(std::string& out, const GameStart& frame);
DecodeResult decode(const FrameView& frame, GameStart& out);
void append(std::string& out, const KeepAlive& frame);
DecodeResult decode(const FrameView& frame, KeepAlive& out);
void append(std::string& out, const TestRequest& frame);
DecodeResult decode(const FrameView& frame, TestRequest& out);
void append(std::string& out, const GameList& frame);
DecodeResult decode(const FrameView& frame, GameList& out);
void append(std::string& out, const GameMove& frame);
DecodeResult decode(const FrameView& frame, GameMove& out);
void append(std::string& out, const GameCommand& frame);
DecodeResult decode(const FrameView& frame, GameCommand& out);
void append(std::string& out, const GameChat& frame);
DecodeResult decode(const FrameView& frame, GameChat& out);
void append(std::string& out, const GameOver& frame);
DecodeResult decode(const FrameView& frame, GameOver& out);
void append(std::string& out, const GameRecord& frame);
DecodeResult decode(const FrameView& frame, GameRecord& out);
void append(std::string& out, const Announcement& frame);
DecodeResult decode(const FrameView& frame, Announcement& out);
void append(std::string& out, const RoomChat& frame);
DecodeResult decode(const FrameView& frame, RoomChat& out);

template <class Frame>
std::string encode(const Frame& frame) {
    std::string out;
    append(out, frame);
    return out;
}

}  // namespace protocol
