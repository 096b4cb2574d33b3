/*
 * Derives and checks PBKDF2-SHA256 keys for stored secrets. make draws a 16-byte salt from the
 * system generator and joins prefix, iteration count, salt and key with "$". verify splits that
 * text and refuses counts outside the bounds. It then derives again with the stored salt and count
 * and compares the two keys without an early exit.
 */
#include "core/passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace q9::core {

namespace {
// 32 bytes, the SHA-256 output size.
constexpr int kKeyLength = 32;
const QString kPrefix = QStringLiteral("pbkdf2");

QByteArray derive(const QString &secret, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                              iterations, kKeyLength);
}

// Compares without an early exit, so timing says nothing about the key.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QString PasswordHash::make(const QString &secret)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = derive(secret, salt, kIterations);
    return QStringList{kPrefix, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool PasswordHash::isHash(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Base64 has no "$", so a well-formed text splits into exactly four parts; any extra "$" makes
    // more parts and is refused.
    return parts.size() == 4 && parts[0] == kPrefix;
}

bool PasswordHash::verify(const QString &secret, const QString &stored)
{
    if (!isHash(stored))
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool number = false;
    const int iterations = parts[1].toInt(&number);
    // The count comes from stored text and is refused outside 1..kMaxIterations before any
    // derivation runs.
    if (!number || iterations < 1 || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The derived key is always 32 bytes, so a stored key of any other length fails the size check
    // in sameBytes.
    return sameBytes(derive(secret, salt, iterations), expected);
}

} // namespace q9::core
