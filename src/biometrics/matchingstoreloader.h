#pragma once

#include "online/onlinelog.h"

#include <QList>
#include <QString>
#include <functional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::biometrics {

// One line for the event log: the shown text and its colour.
struct BioLogLine
{
    QString text;
    online::CorLog cor = online::CorLog::Preto;
    bool operator==(const BioLogLine &) const = default;
};

// What loading the matching store did.
struct MatchingStoreOutcome
{
    int rows = 0;           // type-3 rows read
    int loaded = 0;
    int limitAt = 0;        // ordinal (from 1) of the row the store refused as full, 0 if none
    QStringList corrupt;    // the corrupt rows, each named by its message
    bool failed = false;    // stopped on another error, or the database failed
    QList<BioLogLine> lines;
};

// Fills the device library's matching store with the templates of
// biometric type 3, for online verification on the server.
class MatchingStoreLoader
{
public:
    using Progress = std::function<void(int done, int total)>;

    MatchingStoreLoader(db::TdmMain &dm, kernel::TKernel &kernel);

    // The lines are always returned; the caller shows them when verbose.
    MatchingStoreOutcome LoadMatchingStore(const Progress &progress = {});
    // KV23 holds no template at all; a failed read is not taken as empty.
    bool SemDigitais();

private:
    db::TdmMain &m_dm;
    kernel::TKernel &m_kernel;
};

} // namespace q9::biometrics
