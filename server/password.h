#pragma once
// Stored passwords: PBKDF2-HMAC-SHA256 with a random salt per member. Only the
// salt, the iteration count and the derived key are ever stored.
#include <QByteArray>
#include <cstdint>
#include <string_view>

namespace club {

inline constexpr int kDefaultKdfIterations = 100000;
inline constexpr int kMinKdfIterations = 1;
inline constexpr int kMaxKdfIterations = 10000000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kKeyBytes = 32;

struct PasswordHash {
    QByteArray salt;
    QByteArray key;
    int iterations = 0;

    // A row whose password has not been set yet (a guest being registered)
    // has no key and matches no password.
    bool usable() const { return key.size() == kKeyBytes && iterations > 0 && !salt.isEmpty(); }
};

// A fresh random salt from the system's secure generator.
QByteArray makeSalt();

// Derives the key of `password` (UTF-8) with the given salt and iteration count.
PasswordHash hashPassword(std::string_view password, const QByteArray& salt, int iterations);

// Whether `password` matches; the comparison takes the same time wherever the
// keys differ. An unusable hash matches nothing.
bool verifyPassword(std::string_view password, const PasswordHash& stored);

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b);

}  // namespace club
