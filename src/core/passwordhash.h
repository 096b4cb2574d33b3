#pragma once

#include <QString>

namespace q9::core {

// Salted PBKDF2-SHA256 for the program's access password and secret answer:
// the stored text is "pbkdf2$<iterations>$<salt b64>$<key b64>", never the secret.
class PasswordHash
{
public:
    static constexpr int kIterations = 100000;
    // The stored count is read back from the database: a larger one is
    // refused, so a crafted value cannot keep the login busy for hours.
    static constexpr int kMaxIterations = 10 * kIterations;

    static QString make(const QString &secret);
    // False for a wrong secret and for a hash whose count is out of bounds.
    static bool verify(const QString &secret, const QString &stored);
    // True when the stored text has the form of our hashes (and is not a
    // clear text left by an older database), whether or not it verifies.
    static bool isHash(const QString &stored);
};

} // namespace q9::core
