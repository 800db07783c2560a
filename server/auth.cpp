#include "server/auth.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTimer>

namespace club {

namespace {
constexpr std::size_t kMaxCacheEntries = 200000;
}

const char* describe(AuthStatus status) {
    switch (status) {
    case AuthStatus::Ok: return "ok";
    case AuthStatus::UnknownId: return "unknown login ID";
    case AuthStatus::WrongPassword: return "wrong password";
    case AuthStatus::Disabled: return "member disabled";
    case AuthStatus::Busy: return "too many logins waiting";
    }
    return "?";
}

Authenticator::Authenticator(MemberStore& store, KdfWorker& kdf, int iterations)
    : store_(store), kdf_(kdf), cacheKey_(makeSalt() + makeSalt()) {
    // Unknown IDs are checked against this hash, so that they take as long as
    // known ones and do not reveal which IDs exist.
    dummy_.salt = makeSalt();
    dummy_.iterations = iterations;
    dummy_.key = QByteArray(kKeyBytes, '\0');
}

QByteArray Authenticator::digest(std::int32_t number, std::string_view password) const {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, cacheKey_);
    mac.addData(QByteArray::number(number));
    mac.addData(":");
    mac.addData(password.data(), static_cast<qsizetype>(password.size()));
    return mac.result();
}

bool Authenticator::recognised(const Member& member, std::string_view password) const {
    auto it = cache_.find(member.number);
    if (it == cache_.end() || it->second.storedKey != member.password.key) return false;
    return constantTimeEqual(it->second.digest, digest(member.number, password));
}

void Authenticator::remember(std::int32_t number, std::string_view password, const PasswordHash& stored) {
    if (cache_.size() >= kMaxCacheEntries) cache_.clear();
    cache_[number] = Entry{digest(number, password), stored.key};
}

void Authenticator::check(QObject* context, std::string loginId, std::string password,
                          std::function<void(AuthStatus, std::optional<Member>)> done) {
    auto later = [context, done](AuthStatus status, std::optional<Member> member) {
        QTimer::singleShot(0, context, [done, status, member = std::move(member)]() { done(status, member); });
    };
    std::optional<Member> member = store_.findByLoginId(loginId);
    if (member && member->disabled) {
        later(AuthStatus::Disabled, std::nullopt);
        return;
    }
    if (member && recognised(*member, password)) {
        later(AuthStatus::Ok, std::move(member));
        return;
    }
    PasswordHash stored = member ? member->password : dummy_;
    if (member && !stored.usable()) stored = dummy_;
    bool known = member.has_value();
    bool queued = kdf_.verify(context, password, stored,
                              [this, known, member, password, done](bool ok) {
                                  if (!known) return done(AuthStatus::UnknownId, std::nullopt);
                                  if (!ok) return done(AuthStatus::WrongPassword, std::nullopt);
                                  remember(member->number, password, member->password);
                                  done(AuthStatus::Ok, member);
                              });
    if (!queued) later(AuthStatus::Busy, std::nullopt);
}

}  // namespace club
