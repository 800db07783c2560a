#include "shared/protocol/login.h"

#include <cstring>

#include "shared/text/sjis.h"

namespace protocol {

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
    std::string password(trimmed(name));
    password.push_back(':');
    password.append(goRankCode);
    password.push_back(':');
    password.append(shogiRankCode);
    return encodeLoginRequest(kGuestId, password);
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
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    std::size_t middle = p.rfind(':', last - 1);
    if (middle == std::string_view::npos) return std::nullopt;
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
    if (complete() || chunk.empty() || size_ + chunk.size() > kLoginReplySize) return false;
    std::memcpy(bytes_ + size_, chunk.data(), chunk.size());
    size_ += chunk.size();
    if (!complete()) return false;
    decodeLoginReply(std::string_view(bytes_, kLoginReplySize), reply_);
    return true;
}

}  // namespace protocol
