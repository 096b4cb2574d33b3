#pragma once

#include <QStringList>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// What the record store needs once the database is open, before any
// collection or online punch: its state tables (a database made before they
// or their columns existed gets them), output files cut back to their committed size (lines
// of a packet that was never committed), and the default layout in place.
class RecordStartup
{
public:
    // Names what failed; empty when everything is ready. Failures are logged.
    static QStringList Prepare(db::TdmMain &dm);
    // The state tables that were missing and are created now.
    static QStringList CreateStateTables(db::TdmMain &dm, bool *ok);
    // "TABLE.COLUMN" of the state tables' columns that were missing (a table
    // made by an earlier release) and are added now.
    static QStringList AddStateColumns(db::TdmMain &dm, bool *ok);
    static QStringList stateTables() { return {QStringLiteral("KV41"), QStringLiteral("KV42")}; }
};

} // namespace q9::records
