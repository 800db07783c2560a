/*
 * Authenticates login ID and password pairs for the login and room servers, refusing at once any
 * address or ID that has failed too often and otherwise handing the key derivation to the
 * KdfWorker. check() is the entry point: it consults the strike tables, looks the member up, tries
 * the in-memory cache of keyed digests, and only then queues a derivation whose callback counts a
 * failure or records a success. The strike tables, the per-ID trusted addresses and the digest
 * cache are shared state, updated by check(), its callbacks and remember(), which fills the cache
 * so that a later check with the same password skips the derivation.
 */
#include "server/auth.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace club {

namespace {
// Caps on the maps held in memory: when one is reached, remember() clears the whole cache,
// failed() drops strikes that hold nobody back, and succeeded() clears the trusted table.
constexpr std::size_t kMaxCacheEntries = 200000;
constexpr std::size_t kMaxStrikeEntries = 100000;
// At most this many trusted addresses per login ID; the oldest is dropped to make room for a new
// one.
constexpr std::size_t kMaxTrustedPerId = 8;
}

const char* describe(AuthStatus status) {
    switch (status) {
    case AuthStatus::Ok: return "ok";
    case AuthStatus::UnknownId: return "unknown login ID";
    case AuthStatus::WrongPassword: return "wrong password";
    case AuthStatus::Disabled: return "member disabled";
    case AuthStatus::Busy: return "too many logins waiting";
    case AuthStatus::TooManyAttempts: return "too many failed logins: waiting";
    }
    return "?";
}

Authenticator::Authenticator(MemberStore& store, KdfWorker& kdf, const ServerOptions& options)
    : store_(store), kdf_(kdf), cacheKey_(makeSalt() + makeSalt()), options_(options) {
    const int iterations = options.kdfIterations;
    // Unknown IDs are checked against this hash, so that they take as long as
    // known ones and do not reveal which IDs exist.
    dummy_.salt = makeSalt();
    dummy_.iterations = iterations;
    dummy_.key = QByteArray(kKeyBytes, '\0');
}

// HMAC-SHA256 over "number:password" with the object's key; because the member number is part of
// the text, two members with the same password get different digests.
QByteArray Authenticator::digest(std::int32_t number, std::string_view password) const {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, cacheKey_);
    mac.addData(QByteArray::number(number));
    mac.addData(":");
    mac.addData(password.data(), static_cast<qsizetype>(password.size()));
    return mac.result();
}

bool Authenticator::recognised(const Member& member, std::string_view password) const {
    auto it = cache_.find(member.number);
    // An entry counts only while the stored key it was made from is still the member's current
    // key, so a changed password voids it without touching cache_.
    if (it == cache_.end() || it->second.storedKey != member.password.key) return false;
    return constantTimeEqual(it->second.digest, digest(member.number, password));
}

void Authenticator::remember(std::int32_t number, std::string_view password, const PasswordHash& stored) {
    // Clearing everything avoids choosing an entry to evict; the only cost is extra derivations
    // for the members dropped.
    if (cache_.size() >= kMaxCacheEntries) cache_.clear();
    cache_[number] = Entry{digest(number, password), stored.key};
}

qint64 Authenticator::now() const {
    // options_.clock, when set, supplies the time in milliseconds instead of the steady clock.
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Authenticator::heldBack(std::unordered_map<std::string, Strikes>& table, const std::string& key, qint64 t) {
    auto it = table.find(key);
    if (it == table.end()) return false;
    // A strike older than failureMemory is erased entirely, so the failure count also starts again
    // from zero.
    if (t - it->second.last > options_.limits.failureMemory.count()) {
        table.erase(it);
        return false;
    }
    return t < it->second.until;
}

void Authenticator::failed(std::unordered_map<std::string, Strikes>& table, const std::string& key, qint64 t) {
    // Only a new key can grow a full table; a key already present is always updated.
    if (table.size() >= kMaxStrikeEntries && !table.count(key)) {
        // Bounded: entries that hold nobody back go first.
        for (auto it = table.begin(); it != table.end();) it = t >= it->second.until ? table.erase(it) : std::next(it);
        // If every entry is still holding someone back, this failure is not recorded at all.
        if (table.size() >= kMaxStrikeEntries) return;
    }
    Strikes& s = table[key];
    if (t - s.last > options_.limits.failureMemory.count()) s = Strikes{};
    ++s.failures;
    s.last = t;
    const Limits& l = options_.limits;
    // With failuresBeforeBackoff 3, backoffStart 1000 ms and backoffMax 60000 ms: the 3rd failure
    // gives over 0 and a 1000 ms wait, the 5th doubles twice to 4000 ms, and from the 9th on the
    // wait is capped at 60000 ms.
    int over = s.failures - l.failuresBeforeBackoff;
    if (over >= 0) {
        qint64 wait = l.backoffStart.count();
        for (int i = 0; i < over && wait < l.backoffMax.count(); ++i) wait *= 2;
        s.until = t + std::min<qint64>(wait, l.backoffMax.count());
    }
}

void Authenticator::succeeded(const std::string& address, const std::string& loginId) {
    byAddress_.erase(address);
    byId_.erase(loginId);
    // Also marks the address as trusted for this ID, so later failures on the ID do not hold it
    // back.
    if (trusted_.size() >= kMaxStrikeEntries && !trusted_.count(loginId)) trusted_.clear();
    auto& addresses = trusted_[loginId];
    if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) return;
    if (addresses.size() >= kMaxTrustedPerId) addresses.erase(addresses.begin());
    addresses.push_back(address);
}

void Authenticator::check(QObject* context, const std::string& address, std::string loginId, std::string password,
                          std::function<void(AuthStatus, std::optional<Member>)> done) {
    // Every outcome decided in this call is delivered through a zero-delay timer on context, so
    // done never runs inside check() and is dropped if context is destroyed first.
    auto later = [context, done](AuthStatus status, std::optional<Member> member) {
        QTimer::singleShot(0, context, [done, status, member = std::move(member)]() { done(status, member); });
    };
    const qint64 t = now();
    // Held back: refused at once, before the ID is even looked up, so that the
    // answer is the same for known and unknown IDs.
    auto trusted = trusted_.find(loginId);
    // Trust only skips the per-ID table; the per-address table is always consulted.
    bool trustedHere = trusted != trusted_.end() &&
                       std::find(trusted->second.begin(), trusted->second.end(), address) != trusted->second.end();
    if (heldBack(byAddress_, address, t) || (!trustedHere && heldBack(byId_, loginId, t))) {
        later(AuthStatus::TooManyAttempts, std::nullopt);
        return;
    }
    std::optional<Member> member = store_.findByLoginId(loginId);
    if (member && member->disabled) {
        later(AuthStatus::Disabled, std::nullopt);
        return;
    }
    // A cache hit succeeds without any derivation.
    if (member && recognised(*member, password)) {
        succeeded(address, loginId);
        later(AuthStatus::Ok, std::move(member));
        return;
    }
    // Unknown IDs, and known members whose stored hash is not usable, are verified against dummy_
    // so that the reply still waits for a full derivation.
    PasswordHash stored = member ? member->password : dummy_;
    if (member && !stored.usable()) stored = dummy_;
    bool known = member.has_value();
    bool queued = kdf_.verify(context, address, password, stored,
                              [this, known, member, password, address, loginId, done](bool ok) {
                                  if (!known || !ok) {
                                      const qint64 when = now();
                                      failed(byAddress_, address, when);
                                      failed(byId_, loginId, when);
                                      return done(known ? AuthStatus::WrongPassword : AuthStatus::UnknownId, std::nullopt);
                                  }
                                  succeeded(address, loginId);
                                  remember(member->number, password, member->password);
                                  done(AuthStatus::Ok, member);
                              });
    // A derivation that could not be queued is reported as Busy, and no failure is counted for it.
    if (!queued) later(AuthStatus::Busy, std::nullopt);
}

}  // namespace club
