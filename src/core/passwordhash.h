#pragma once

#include <QString>

namespace q9::core {

// Salted PBKDF2-SHA256 for the program's access password and secret answer:
// the stored text is "pbkdf2$<iterations>$<salt b64>$<key b64>", never the secret.
class PasswordHash
{
public:
    static QString make(const QString &secret);
    static bool verify(const QString &secret, const QString &stored);
    // True when the stored text is one of our hashes (and not a clear text
    // left by an older database).
    static bool isHash(const QString &stored);
};

} // namespace q9::core
