#pragma once
// Checks a login ID and password against the store, for the login server and
// the room servers alike. The key derivation runs on the KdfWorker; a login
// that the login server has just checked is recognised again by the room
// server from a keyed digest kept in memory only, so entering a room right
// after logging in does not cost a second derivation.
#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/kdfworker.h"
#include "server/store.h"

namespace club {

enum class AuthStatus : std::uint8_t {
    Ok,
    UnknownId,
    WrongPassword,
    Disabled,
    Busy,  // too many derivations are waiting
};
const char* describe(AuthStatus status);

class Authenticator {
public:
    // Unknown IDs cost a derivation of `iterations` too.
    Authenticator(MemberStore& store, KdfWorker& kdf, int iterations);

    // Checks the credentials; `done` runs later on the event loop (never inside
    // this call) unless `context` is destroyed first. On Ok the member is given.
    void check(QObject* context, std::string loginId, std::string password,
               std::function<void(AuthStatus, std::optional<Member>)> done);

    // Remembers credentials that were just checked or set.
    void remember(std::int32_t number, std::string_view password, const PasswordHash& stored);

private:
    QByteArray digest(std::int32_t number, std::string_view password) const;
    bool recognised(const Member& member, std::string_view password) const;

    struct Entry {
        QByteArray digest;
        QByteArray storedKey;  // the entry is void once the stored hash changes
    };
    MemberStore& store_;
    KdfWorker& kdf_;
    QByteArray cacheKey_;
    std::unordered_map<std::int32_t, Entry> cache_;
    PasswordHash dummy_;
};

}  // namespace club
