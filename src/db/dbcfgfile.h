#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace q9::db {

// The installer's connection preset "VelmarQ9DB.dbcfg": records of 406 bytes
// (two flag bytes, then four length-prefixed Windows-1252 texts of 100 bytes).
// Only the first record counts, but the whole file is checked first so that a
// corrupt, truncated or foreign file is refused as a whole.
class DbcfgFile
{
public:
    static constexpr int kRecordSize = 406;
    static constexpr int kTextSize = 100;
    static inline const QString kFileName = QStringLiteral("VelmarQ9DB.dbcfg");

    struct Record
    {
        bool embedded = false;
        bool local = false;
        QString dataBaseName;
        QString ipServidor;
        QString userName;
        QString password;
    };

    // std::nullopt when the bytes are not a valid file; error says why.
    static std::optional<Record> parse(const QByteArray &bytes, QString *error = nullptr);
    // The inverse, for installers and tests; texts longer than 100 bytes are refused.
    static std::optional<QByteArray> encode(const Record &record);
    // Identifies one file's content and age so that a file that cannot be
    // deleted is imported once, not at every start.
    static QString fingerprint(const QString &path);
};

} // namespace q9::db
