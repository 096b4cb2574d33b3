/*
 * Reads the summary of the AFD file at path and returns its last event time, first showing any
 * conversion error in an information box.
 */
#include "records/ttrataafd.h"

#include "core/notifier.h"
#include "records/afdsummary.h"

namespace q9::records::afd {

QDateTime TTrataAFD::LastEventDate(const QString &path)
{
    const AfdSummary summary = AfdSummary::read(path);
    if (!summary.conversionError().isEmpty())
        q9::core::showMessage(summary.conversionError(), q9::core::BoxKind::InfoOk);
    return summary.lastEvent();
}

} // namespace q9::records::afd
