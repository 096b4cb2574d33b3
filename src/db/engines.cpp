/*
 * Holds the seven engine entries of the connection dialog and maps between combo indexes, stored
 * protocol texts, dialects, Qt driver names and captions. Every lookup by protocol goes through
 * the server entry indexFor picks, so an unknown protocol resolves like the Firebird server entry.
 */
#include "db/engines.h"

#include <QSqlDatabase>

namespace q9::db::Engines {

const std::vector<EngineInfo> &all()
{
    // Built once on first use; each entry's comboIndex equals its position, which byIndex relies
    // on.
    static const std::vector<EngineInfo> entries = {
        {0, QStringLiteral("Firebird 2.0 Embarcado (Padrão)"), kFirebird, EngineKind::dbFirebird,
         QStringLiteral("QIBASE"), true},
        {1, QStringLiteral("Firebird 2.0 Server Local ou Remoto"), kFirebird,
         EngineKind::dbFirebird, QStringLiteral("QIBASE"), false},
        {2, QStringLiteral("Microsoft SQL Server 2000"), kMsSql, EngineKind::dbMSSQL,
         QStringLiteral("QODBC"), false},
        {3, QStringLiteral("MySQL Server 4.1"), kMySql41, EngineKind::dbMySQL,
         QStringLiteral("QMYSQL"), false},
        {4, QStringLiteral("MySQL Server 5"), kMySql5, EngineKind::dbMySQL,
         QStringLiteral("QMYSQL"), false},
        {5, QStringLiteral("Oracle 8i / 9i / 10g"), kOracle, EngineKind::dbOracle,
         QStringLiteral("QOCI"), false},
        {6, QStringLiteral("ODBC Connection"), kAdo, EngineKind::dbMSSQL, QStringLiteral("QODBC"),
         false},
    };
    return entries;
}

const EngineInfo *byIndex(int index)
{
    const auto &entries = all();
    if (index < 0 || index >= int(entries.size()))
        return nullptr;
    return &entries[size_t(index)];
}

QString protocolForIndex(int index)
{
    const EngineInfo *info = byIndex(index);
    return info ? info->protocol : kFirebird;
}

int indexFor(bool embedded, const QString &protocol)
{
    if (embedded)
        return 0;
    // The embedded entry is skipped, so "firebird-2.0" finds entry 1, and "mssql" finds entry 2
    // before the ODBC entry 6, which only "ado" reaches.
    for (const EngineInfo &info : all()) {
        if (!info.embedded && info.protocol == protocol)
            return info.comboIndex;
    }
    return 1;
}

static const EngineInfo &serverEntry(const QString &protocol)
{
    // indexFor with embedded false returns 1 or the index of an entry that is not embedded, always
    // within 1..6, so the dereference always finds an entry.
    return *byIndex(indexFor(false, protocol));
}

EngineKind kindForProtocol(const QString &protocol)
{
    return serverEntry(protocol).kind;
}

QString driverForProtocol(const QString &protocol)
{
    return serverEntry(protocol).driver;
}

QString captionForProtocol(const QString &protocol)
{
    return serverEntry(protocol).caption;
}

bool driverInstalled(const QString &protocol)
{
    return QSqlDatabase::isDriverAvailable(driverForProtocol(protocol));
}

QString driverMissingText(const QString &protocol)
{
    return QStringLiteral("O driver de acesso ao banco \"%1\" não está instalado neste computador.")
        .arg(captionForProtocol(protocol));
}

} // namespace q9::db::Engines
