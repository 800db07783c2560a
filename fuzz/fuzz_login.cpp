// The login exchange from both ends and the lobby's stored credentials: the
// server's reading of a request (and of a guest registration), the 12-byte
// reply collected across reads, and the 78-byte credential record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lobby/credentials.h"
#include "shared/protocol/login.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto credentials = protocol::decodeLoginRequest(bytes)) {
        (void)protocol::parseGuestRegistration(*credentials);
        (void)protocol::encodeLoginRequest(credentials->id, credentials->password);
    }
    (void)protocol::splitServerAddress(bytes);
    protocol::LoginReplyCollector collector;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = static_cast<unsigned char>(bytes[i]) % 13 + 1;
        collector.feed(bytes.substr(i, n));
        i += n;
    }
    lobby::CredentialRead read = lobby::decodeCredentialRecord(bytes.substr(0, lobby::kCredentialRecordSize));
    if (read.status == lobby::CredentialStatus::Ok) (void)lobby::encodeCredentialRecord(read.record);
    (void)lobby::decodeMemberPassword(bytes);
    return 0;
}
