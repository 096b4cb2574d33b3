#pragma once

#include "db/schema/dbresult.h"
#include "db/sqlresult.h"

#include <QStringList>

namespace q9::db {

class TdmMain;

// Our own step after 7076, on every engine: a database of the current version
// made by an earlier release (or by the chain) gets what this program relies
// on and the descriptor names: missing tables and columns, text columns
// widened to their length here, primary keys, search indexes, keys from the
// engine, and the access password and secret answer stored as hashes. The
// version number stays 7076, which other programs read.
class SchemaCompletion
{
public:
    struct Report
    {
        QStringList tables;    // created
        QStringList columns;   // "TABLE.COLUMN" added
        QStringList widened;   // "TABLE.COLUMN"
        QStringList keys;      // primary keys, indexes and engine keys made
        bool hashedSecrets = false;
    };

    static ReadResult<Report> Complete(TdmMain &dm);
    // True when Complete would change the database's data or columns (what a
    // backup must come before); keys and indexes do not count.
    static ReadResult<bool> Pending(TdmMain &dm);

    // The pieces, for the record store's start-up.
    static ReadResult<QStringList> createTables(TdmMain &dm, const QStringList &tables);
    static ReadResult<QStringList> addColumns(TdmMain &dm, const QStringList &tables);

private:
    static ReadResult<QStringList> widenTexts(TdmMain &dm, bool dryRun);
    static ReadResult<QStringList> addPrimaryKeys(TdmMain &dm);
    static ReadResult<QStringList> addIndexes(TdmMain &dm);
    static ReadResult<bool> hashSecrets(TdmMain &dm, bool dryRun);
};

} // namespace q9::db
