#pragma once

#include "db/sqlresult.h"
#include "device/tthreaddata.h"
#include "collection/recordcollection.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <optional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::collection {

// What an event collection writes and from when.
struct TColetaEventosParams
{
    QString Arquivo;
    bool NomeDinamico = true;
    bool FiltraData = false;
    QDateTime Inicio;
    bool SobrescreveCaminho = false;   // store Arquivo as the device's path

    bool operator==(const TColetaEventosParams &) const = default;
};

// The event collection of devices that keep an AFD: the device library writes
// the file on its own worker and reports the end (OnColetaEventos); this class
// starts it, waits for its end on the operation worker that started it (so
// the line's queue holds no other job meanwhile), keeps the device's
// last-collection row (KV38) and reads the last event date from the file.
class EventCollection
{
public:
    struct Stored
    {
        bool exists = false;
        QString path;
        bool dynamic = true;
    };

    // The stored path and dynamic-name flag (the last row wins).
    static db::ReadResult<Stored> loadStored(db::TdmMain &dm, int deviceCode);
    // A scheduled collection: the stored path and flag, filtered from the
    // last collected event when one is known.
    static db::ReadResult<TColetaEventosParams> scheduledParameters(db::TdmMain &dm, int deviceCode);

    // The whole collection, start to end, on the calling worker: the outcome
    // of its end, or none when it did not start. `abort` (may be null) set
    // before or while it runs cancels it.
    static std::optional<CollectionOutcome> collect(kernel::TKernel &kernel, db::TdmMain &dm,
                                                    const device::TThreadData &device,
                                                    const TColetaEventosParams &params, const QDateTime &now,
                                                    const std::atomic<bool> *abort = nullptr);

    // Starts the collection; on success the KV38 row is written and
    // *arquivo names the file being written. False when it did not start.
    static bool start(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                       const TColetaEventosParams &params, const QDateTime &now, QString *arquivo);

    // The end reported by the library: the event-log line and, when the file
    // holds events, the last event date stored for the next filtered collection.
    static CollectionOutcome finish(db::TdmMain &dm, const device::TThreadData &device, bool resultado,
                                     int eventos, const QString &arquivo, int erro);

    // KV38_DT_ULTIMA_COLETA of a device never collected.
    static QDateTime zeroTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }
};

} // namespace q9::collection
