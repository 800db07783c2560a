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
#include <vector>

#include "server/kdfworker.h"
#include "server/options.h"
#include "server/store.h"

namespace club {

enum class AuthStatus : std::uint8_t {
    Ok,
    UnknownId,
    WrongPassword,
    Disabled,
    Busy,  // too many derivations are waiting (from this address)
    TooManyAttempts,  // too many failures from this address or for this ID: wait
};
const char* describe(AuthStatus status);

class Authenticator {
public:
    // Unknown IDs cost a derivation of `options.kdfIterations` too.
    Authenticator(MemberStore& store, KdfWorker& kdf, const ServerOptions& options);

    // Checks the credentials of a client at `address`; `done` runs later on the
    // event loop (never inside this call) unless `context` is destroyed first.
    // On Ok the member is given.
    //
    // Failures are counted per address and per login ID (known or not: an
    // unknown ID is treated exactly like a known one). After a few, further
    // attempts are refused at once for a while that doubles with each new
    // failure. An address that has logged in as an ID before is not held back
    // by that ID's failures, so that nobody can lock a member out by failing
    // on purpose.
    void check(QObject* context, const std::string& address, std::string loginId, std::string password,
               std::function<void(AuthStatus, std::optional<Member>)> done);

    // Remembers credentials that were just checked or set.
    void remember(std::int32_t number, std::string_view password, const PasswordHash& stored);

private:
    struct Strikes {
        int failures = 0;
        qint64 until = 0;  // refused before this time
        qint64 last = 0;   // time of the last failure
    };
    qint64 now() const;
    bool heldBack(std::unordered_map<std::string, Strikes>& table, const std::string& key, qint64 now);
    void failed(std::unordered_map<std::string, Strikes>& table, const std::string& key, qint64 now);
    void succeeded(const std::string& address, const std::string& loginId);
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
    const ServerOptions& options_;
    std::unordered_map<std::string, Strikes> byAddress_;
    std::unordered_map<std::string, Strikes> byId_;
    std::unordered_map<std::string, std::vector<std::string>> trusted_;  // ID -> addresses that logged in
};

}  // namespace club
