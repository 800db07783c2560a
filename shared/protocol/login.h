#pragma once
// The login exchange with the login server: one unframed request and one 12-byte
// reply. Plain C++; both sides of the exchange are here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/protocol/wire.h"

namespace protocol {

inline constexpr std::size_t kLoginReplySize = 12;

// A server address setting: host, ":", port. Split at the first ":"; nothing when
// there is no ":" (no host and no port to connect to).
struct ServerAddress {
    std::string host;
    std::string port;
};
std::optional<ServerAddress> splitServerAddress(std::string_view setting);

// The request bytes: trimmed ID, ":", trimmed password, as Shift-JIS, without
// header or terminator.
std::string encodeLoginRequest(std::string_view id, std::string_view password);

// A guest registration: "guest:" + trimmed name + ":" + Go rank code + ":" +
// Shogi rank code.
std::string encodeGuestRequest(std::string_view name, std::string_view goRankCode,
                               std::string_view shogiRankCode);

inline constexpr std::string_view kGuestId = "guest";

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);

// A guest's password. With a secret from the registration reply: Base64 of the
// member number's decimal text, "-" and the secret in decimal. Without one
// (zero, a server that issues none): Base64 of the number's decimal text.
std::string guestPassword(std::int32_t memberNumber, std::uint32_t secret);

struct LoginCredentials {
    std::string id;
    std::string password;
};

// The server's reading of a request: ID up to the first ":", the rest is the
// password. Nothing when there is no ":".
std::optional<LoginCredentials> decodeLoginRequest(std::string_view bytes);

struct GuestRegistration {
    std::string name;
    std::string goRankCode;
    std::string shogiRankCode;
};

// A guest registration read from credentials whose ID is "guest": the last two
// ":"-separated parts are the rank codes, everything before them the name.
std::optional<GuestRegistration> parseGuestRegistration(const LoginCredentials& credentials);

// Program versions are major * 65536 + minor.
constexpr std::uint32_t makeVersion(std::uint16_t major, std::uint16_t minor) {
    return static_cast<std::uint32_t>(major) << 16 | minor;
}

struct LoginReply {
    std::int32_t member = -1;  // -1: the login was refused
    // The guest secret: at a guest registration our server puts a random
    // non-zero number here; a server that does not sends zero.
    std::uint32_t reserved = 0;
    std::uint32_t minimumVersion = 0;

    bool refused() const { return member == -1; }
    // Whether a program of `programVersion` may connect (unsigned comparison).
    bool accepts(std::uint32_t programVersion) const { return programVersion >= minimumVersion; }
    bool operator==(const LoginReply&) const = default;
};

std::string encodeLoginReply(const LoginReply& reply);
// Reads a reply from exactly 12 bytes.
DecodeResult decodeLoginReply(std::string_view bytes, LoginReply& out);

// Collects the reply across reads. A chunk that would take the total past 12
// bytes is ignored whole; the reply is decoded once, when the twelfth byte is in.
class LoginReplyCollector {
public:
    // True exactly once: for the chunk that completes the reply.
    bool feed(std::string_view chunk);
    std::size_t received() const { return size_; }
    bool complete() const { return size_ == kLoginReplySize; }
    const LoginReply& reply() const { return reply_; }
    void reset() { size_ = 0; }

private:
    char bytes_[kLoginReplySize] = {};
    std::size_t size_ = 0;
    LoginReply reply_;
};

}  // namespace protocol
