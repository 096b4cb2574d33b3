#pragma once

#include "db/enginekind.h"

#include <QString>
#include <optional>
#include <vector>

namespace q9::db {

// One entry of the connection dialog's engine list: the protocol stored in the
// settings, the dialect it selects and the Qt driver that reaches it.
struct EngineInfo
{
    int comboIndex;
    QString caption;   // the dialog's text for the entry
    QString protocol;  // "firebird-2.0", "mssql", "mysql-4.1", ...
    EngineKind kind;
    QString driver;    // Qt SQL driver name
    bool embedded;     // index 0: the embedded Firebird file, no server
};

namespace Engines {

inline const QString kFirebird = QStringLiteral("firebird-2.0");
inline const QString kMsSql = QStringLiteral("mssql");
inline const QString kMySql41 = QStringLiteral("mysql-4.1");
inline const QString kMySql5 = QStringLiteral("mysql-5");
inline const QString kOracle = QStringLiteral("oracle-9i");
inline const QString kAdo = QStringLiteral("ado");

// The seven dialog entries, in combo order.
const std::vector<EngineInfo> &all();
// The entry for a combo index; nullptr outside 0..6.
const EngineInfo *byIndex(int index);
// Protocol of a combo index; "firebird-2.0" for any other index.
QString protocolForIndex(int index);
// Combo index for stored settings: 0 when embedded, else the entry of the
// protocol ("firebird-2.0" gives the server entry, 1); unknown protocols give 1.
int indexFor(bool embedded, const QString &protocol);
// Unknown protocols are Firebird.
EngineKind kindForProtocol(const QString &protocol);
QString driverForProtocol(const QString &protocol);
// The dialog caption naming the engine of a protocol (server Firebird for "firebird-2.0").
QString captionForProtocol(const QString &protocol);
// True when the Qt driver for the protocol can be loaded on this machine.
bool driverInstalled(const QString &protocol);
// The user's text when it cannot: names the engine, untranslated.
QString driverMissingText(const QString &protocol);

} // namespace Engines
} // namespace q9::db
