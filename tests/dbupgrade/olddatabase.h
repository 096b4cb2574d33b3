#pragma once

#include <QStringList>

namespace q9::db {
class TdmMain;
}

namespace q9::test {

// A Firebird database as the release of schema 7000 left it, written by hand
// from the table definitions and the upgrade steps (never by the code under
// test), with rows in accented text.
class OldDatabase
{
public:
    // The statements of the 7000 schema: tables, keys, generators, triggers.
    static QStringList schema7000();
    // Rows: employees, employers, devices, relay times, configurations, messages, records.
    static QStringList rows7000();
    // Builds both on an empty database; empty when it worked, else the failing statement.
    static QString build7000(db::TdmMain &dm);

    // Every table of the current schema as sorted text lines: columns and rows.
    static QString dump(db::TdmMain &dm);
};

} // namespace q9::test
