#pragma once

#include "db/sqlresult.h"

#include <QStringList>

namespace q9::db {

class TdmMain;

// Every keyed table takes its keys from the engine (a generator and its
// before-insert trigger on Firebird, AUTO_INCREMENT on MariaDB), so stations
// sharing a database never hand out the same key. A database made while the
// program wrote a table's keys itself (KV27 took MAX + 1) is brought over at
// start: the generator is first moved past the highest key in use.
class EngineKeys
{
public:
    // The tables brought over now; nothing to do on other engines. Stops at
    // the first statement that fails and says which.
    static ReadResult<QStringList> Ensure(TdmMain &dm);

private:
    static ReadResult<QStringList> ensureFirebird(TdmMain &dm);
    static ReadResult<QStringList> ensureMariaDb(TdmMain &dm);
};

} // namespace q9::db
