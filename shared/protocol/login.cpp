/*
 * Builds and reads both halves of the login exchange: the request text "ID:password" converted
 * with sjis, guest registrations packed into the password part, guest passwords as Base64 of
 * decimal text, and the 12-byte reply of three 32-bit fields. The request encoders join with ":",
 * and the decoders split at the first ":" for the ID and at the last two for guest rank codes.
 * LoginReplyCollector gathers reply bytes across reads and decodes them once the twelfth byte
 * arrives; reset() is needed before it accepts a second reply.
 */
#include "shared/protocol/login.h"

#include <cstring>

#include "shared/text/sjis.h"

namespace protocol {

// Splits at the first colon, so "a:b:c" gives host "a" and port "b:c".
std::optional<ServerAddress> splitServerAddress(std::string_view setting) {
    std::size_t colon = setting.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return ServerAddress{std::string(setting.substr(0, colon)), std::string(setting.substr(colon + 1))};
}

std::string encodeLoginRequest(std::string_view id, std::string_view password) {
    std::string text;
    text.reserve(id.size() + password.size() + 1);
    text.append(trimmed(id));
    text.push_back(':');
    text.append(trimmed(password));
    return sjis::fromUtf8(text);
}

std::string encodeGuestRequest(std::string_view name, std::string_view goRankCode,
                               std::string_view shogiRankCode) {
    // The whole password is trimmed again inside encodeLoginRequest, so whitespace at the end of
    // the Shogi rank code is dropped too.
    std::string password(trimmed(name));
    password.push_back(':');
    password.append(goRankCode);
    password.push_back(':');
    password.append(shogiRankCode);
    return encodeLoginRequest(kGuestId, password);
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // One or two leftover bytes are padded with "=": "AB" gives v = 0x414200 and so "QUI=", while
    // "A" gives "QQ==".
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string guestPassword(std::int32_t memberNumber, std::uint32_t secret) {
    std::string text = std::to_string(memberNumber);
    // Member 42 with secret 7 encodes "42-7"; secret 0 encodes just "42".
    if (secret != 0) {
        text += '-';
        text += std::to_string(secret);
    }
    return base64(text);
}

std::optional<LoginCredentials> decodeLoginRequest(std::string_view bytes) {
    std::string text = sjis::toUtf8(bytes);
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return LoginCredentials{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<GuestRegistration> parseGuestRegistration(const LoginCredentials& c) {
    if (c.id != kGuestId) return std::nullopt;
    std::string_view p = c.password;
    std::size_t last = p.rfind(':');
    // When last is 0, the second rfind would start at last - 1, which wraps to npos and searches
    // the whole string. That search would find the same colon again, so this case is refused here.
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    std::size_t middle = p.rfind(':', last - 1);
    if (middle == std::string_view::npos) return std::nullopt;
    // "Taro:3d:5k" gives last 7 and middle 4, so name "Taro", Go "3d" and Shogi "5k". A name
    // containing ":" stays whole, because the split is made from the right.
    return GuestRegistration{std::string(p.substr(0, middle)),
                             std::string(p.substr(middle + 1, last - middle - 1)),
                             std::string(p.substr(last + 1))};
}

std::string encodeLoginReply(const LoginReply& reply) {
    std::string out;
    ByteWriter w(out);
    w.i32(reply.member);
    w.u32(reply.reserved);
    w.u32(reply.minimumVersion);
    return out;
}

DecodeResult decodeLoginReply(std::string_view bytes, LoginReply& out) {
    PayloadReader r(bytes);
    // The size is checked before any field is read, so a short buffer reports BadSize and leaves
    // out untouched.
    if (bytes.size() != kLoginReplySize) {
        r.fail(DecodeStatus::BadSize, "login reply");
        return r.result();
    }
    r.i32(out.member, "member");
    r.u32(out.reserved, "reserved");
    r.u32(out.minimumVersion, "minimum version");
    return r.finish();
}

bool LoginReplyCollector::feed(std::string_view chunk) {
    // A chunk that would overshoot is refused whole and its bytes are not kept. An empty chunk, or
    // any chunk after completion, also returns false.
    if (complete() || chunk.empty() || size_ + chunk.size() > kLoginReplySize) return false;
    std::memcpy(bytes_ + size_, chunk.data(), chunk.size());
    size_ += chunk.size();
    if (!complete()) return false;
    // Exactly 12 bytes are passed, so the decoder's size check always passes here.
    decodeLoginReply(std::string_view(bytes_, kLoginReplySize), reply_);
    return true;
}

}  // namespace protocol
