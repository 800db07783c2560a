#pragma once
// The stored credentials of the login window, the guest registration's rank
// lists, and what a login reply means. Plain C++.
//
// The credential record is 78 bytes: save flag (1 byte), ID (33 bytes,
// NUL-terminated), password (33 bytes, NUL-terminated), member number in
// decimal (11 bytes, NUL-terminated). Texts are Shift-JIS in the record and
// UTF-8 here. A password held here is never shown, logged or put in a message.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/protocol/login.h"

namespace lobby {

inline constexpr std::size_t kCredentialRecordSize = 78;
inline constexpr std::size_t kCredentialIdOffset = 1, kCredentialIdWidth = 33;
inline constexpr std::size_t kCredentialPasswordOffset = 34, kCredentialPasswordWidth = 33;
inline constexpr std::size_t kCredentialNumberOffset = 67, kCredentialNumberWidth = 11;

struct CredentialRecord {
    bool save = true;
    std::string id;
    std::string password;
    std::string number;  // member number in decimal, as stored
    bool operator==(const CredentialRecord&) const = default;
};

// The 78 bytes. Texts longer than their field are cut on a character boundary to
// leave room for the NUL.
std::string encodeCredentialRecord(const CredentialRecord& record);

enum class CredentialStatus { Ok, BadSize };

struct CredentialRead {
    CredentialRecord record;
    CredentialStatus status = CredentialStatus::BadSize;
};

// Reads exactly 78 bytes; a field without a NUL is read to its full width.
CredentialRead decodeCredentialRecord(std::string_view bytes);

// The value kept in a member settings file: the password's bytes and one NUL.
std::string encodeMemberPassword(std::string_view password);
// The password of that value: its bytes up to the first NUL.
std::string decodeMemberPassword(std::string_view bytes);

// A guest's password, from its member number and the secret of the
// registration reply (zero when the server issued none): see
// protocol::guestPassword.
std::string guestPassword(std::int32_t memberNumber, std::uint32_t secret);
using protocol::base64;

// The ID a guest gets: "guest" + the member number.
std::string guestId(std::int32_t memberNumber);

// --- Guest registration rank lists ---

inline constexpr int kGoRankCount = 23;     // 八段 .. 初段, １級 .. １５級
inline constexpr int kShogiRankCount = 20;  // 五段 .. 初段, １級 .. １５級
inline constexpr int kGoRankUnselected = 17;     // １０級
inline constexpr int kShogiRankUnselected = 14;  // １０級

// The item texts of the lists, index 0 first.
std::string goRankItem(int index);
std::string shogiRankItem(int index);
// The code of an item; an index outside the list counts as unselected ("10k").
std::string goRankCode(int index);
std::string shogiRankCode(int index);

// The confirmation text of the guest window.
std::string guestConfirmation(std::string_view name, std::string_view goItem, std::string_view shogiItem);

// --- Login reply ---

enum class LoginOutcome { Refused, TooOld, Accepted };

LoginOutcome classifyLoginReply(const protocol::LoginReply& reply, std::uint32_t programVersion);

}  // namespace lobby
