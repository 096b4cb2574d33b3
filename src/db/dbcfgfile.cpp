/*
 * Reads and writes the installer's connection preset and fingerprints its file. parse refuses the
 * bytes as a whole unless the size and every text slot of the first record check out, and only
 * then returns a Record; encode lays a Record out in the same slots, and fingerprint lets a caller
 * tell one file's content and age from another's.
 */
#include "db/dbcfgfile.h"

#include "core/cp1252codec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace q9::db {

namespace {

// Each slot takes 101 bytes, one length byte and 100 text bytes: 2 + 101 = 103, and the last slot
// ends at 305 + 101 = 406.
constexpr int kTextOffsets[4] = {2, 103, 204, 305};

bool readText(const QByteArray &bytes, int offset, QString *out, QString *error)
{
    // Read unsigned, the length byte gives 0 to 255; anything above 100 would reach into the next
    // slot.
    const int length = static_cast<unsigned char>(bytes.at(offset));
    if (length > DbcfgFile::kTextSize) {
        *error = QStringLiteral("length byte %1 at offset %2 exceeds %3")
                     .arg(length).arg(offset).arg(DbcfgFile::kTextSize);
        return false;
    }
    const QByteArray raw = bytes.mid(offset + 1, length);
    // Paths, host names, user names and passwords never hold control
    // characters; finding one means the file is not what it claims to be.
    for (char c : raw) {
        if (static_cast<unsigned char>(c) < 0x20) {
            *error = QStringLiteral("control character in text at offset %1").arg(offset);
            return false;
        }
    }
    *out = core::Cp1252Codec::decode(raw);
    return true;
}

} // namespace

std::optional<DbcfgFile::Record> DbcfgFile::parse(const QByteArray &bytes, QString *error)
{
    QString why;
    auto fail = [&](const QString &text) -> std::optional<Record> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (bytes.size() < kRecordSize)
        return fail(QStringLiteral("file holds %1 bytes, a record needs %2")
                        .arg(bytes.size()).arg(kRecordSize));
    // Any records after the first must also be whole, even though only the first is decoded.
    if (bytes.size() % kRecordSize != 0)
        return fail(QStringLiteral("file size %1 is not a whole number of %2-byte records")
                        .arg(bytes.size()).arg(kRecordSize));

    Record record;
    // Any nonzero flag byte reads as true.
    record.embedded = bytes.at(0) != 0;
    record.local = bytes.at(1) != 0;
    QString *fields[4] = {&record.dataBaseName, &record.ipServidor, &record.userName,
                          &record.password};
    for (int i = 0; i < 4; ++i) {
        if (!readText(bytes, kTextOffsets[i], fields[i], &why))
            return fail(why);
    }
    // A name of blanks only is refused as well.
    if (record.dataBaseName.trimmed().isEmpty())
        return fail(QStringLiteral("empty database name"));
    return record;
}

std::optional<QByteArray> DbcfgFile::encode(const Record &record)
{
    // Zero-filled, so the unused bytes after each text stay zero.
    QByteArray bytes(kRecordSize, '\0');
    bytes[0] = record.embedded ? 1 : 0;
    bytes[1] = record.local ? 1 : 0;
    const QString *fields[4] = {&record.dataBaseName, &record.ipServidor, &record.userName,
                                &record.password};
    for (int i = 0; i < 4; ++i) {
        const QByteArray text = core::Cp1252Codec::encode(*fields[i]);
        if (text.size() > kTextSize)
            return std::nullopt;
        bytes[kTextOffsets[i]] = static_cast<char>(text.size());
        bytes.replace(kTextOffsets[i] + 1, text.size(), text);
    }
    return bytes;
}

// Size, modification time in milliseconds since the epoch and the SHA-256 of the content, joined
// by colons; empty when the file cannot be opened.
QString DbcfgFile::fingerprint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    const QFileInfo info(path);
    return QStringLiteral("%1:%2:%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(hash.result().toHex()));
}

} // namespace q9::db
