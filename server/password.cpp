/*
 * Stores and checks passwords as PBKDF2-HMAC-SHA256 keys: hashPassword derives a key from a salt
 * made by makeSalt, and verifyPassword derives again with the stored salt and count and compares
 * with constantTimeEqual.
 */
#include "server/password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace club {

QByteArray makeSalt() {
    QByteArray salt(kSaltBytes, '\0');
    // The 16 salt bytes are filled as 16 / 4 = 4 random 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / static_cast<int>(sizeof(quint32)));
    return salt;
}

PasswordHash hashPassword(std::string_view password, const QByteArray& salt, int iterations) {
    QByteArray pw(password.data(), static_cast<qsizetype>(password.size()));
    PasswordHash out;
    out.salt = salt;
    out.iterations = iterations;
    out.key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pw, salt, iterations, kKeyBytes);
    // The temporary copy of the password is zeroed before it is released.
    pw.fill('\0');
    return out;
}

bool verifyPassword(std::string_view password, const PasswordHash& stored) {
    if (!stored.usable()) return false;
    PasswordHash candidate = hashPassword(password, stored.salt, stored.iterations);
    return constantTimeEqual(candidate.key, stored.key);
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    // Differences are ORed together instead of returning at the first mismatch, so every byte is
    // always visited.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace club
