#pragma once

#include "db/enginekind.h"
#include "db/schema/dbresult.h"

#include <QString>

namespace q9::db {

class TConnectionQ9;

// What a Qt connection needs for one set of settings.
struct ConnectionTarget
{
    QString protocol;
    EngineKind kind = EngineKind::dbFirebird;
    QString driver;
    bool embedded = false;
    QString databaseName;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;
};

// Builds the connection of a settings object under a fixed name, reopening
// the same connection object in place on every rebuild so that lost
// connections never leave stale ones behind.
class ConnectionBuilder
{
public:
    static ConnectionTarget target(const TConnectionQ9 &settings);
    // Opens (or closes and reopens) the connection called name and, unless
    // told otherwise (a trial connection), makes its dialect the process's
    // current one. error is the user's text; it never holds the password.
    static DbResult open(const QString &name, const TConnectionQ9 &settings,
                         bool makeCurrent = true);
    // Closes and forgets the connection called name.
    static void remove(const QString &name);
    // "host", "host:port" or "host/port" (Firebird's own form).
    static void splitHost(const QString &text, QString *host, int *port);
    static inline const QString kMissingFileText =
        QStringLiteral("Arquivo de Banco de Dados não encontrado em: ");
};

} // namespace q9::db
