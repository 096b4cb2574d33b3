#pragma once

#include "core/notifier.h"
#include "db/tq9options.h"
#include "records/tmarcacao.h"

#include <QString>
#include <functional>

namespace q9::core {
class Clock;
}
namespace q9::db {
class TdmMain;
}
namespace q9::records {
class DeferredOutput;
struct PersistCache;
}

namespace q9::device {
class TThreadData;
}

namespace q9::online {


// The outcome of storing one online punch.
struct GravacaoOnline
{
    bool ok = false;
    QString erro;          // why the database write failed (error log and event log)
    bool ocupado = false;  // nothing stored: an output file is held by another writer
};

// Stores the punch of one online request in the output files and the
// database as the options say. Runs inside the transaction of a burst of
// requests on the decision thread; the output files go to `held` until that
// transaction ends. `cache` is the device's, kept by the caller for that
// transaction only: what it holds was read in the transaction's snapshot.
class OnlineStore
{
public:
    // Texts arrive translated and filled.
    using Balao = std::function<void(const QString &text, core::BalloonKind kind, int seconds)>;
    virtual ~OnlineStore() = default;
    virtual GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                               const db::Q9OptionsData &options,
                                               const records::TMarcacao &marcacao,
                                               records::DeferredOutput &held, records::PersistCache &cache) = 0;
    // Before the device's first punch is stored inside a burst: what must be
    // committed first. False when that cannot be done inside the open
    // transaction (or failed): it is asked again outside.
    virtual bool PreparaEquipamento(db::TdmMain &, const device::TThreadData &, const db::Q9OptionsData &) { return true; }
};

// Stores through the record persistence. A device without output files, or
// output files that cannot be written, never lose the punch: it goes to the
// database instead, with the notice the user needs.
class PersistOnlineStore : public OnlineStore
{
public:
    PersistOnlineStore(const core::Clock &clock, Balao balao);

    GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                       const db::Q9OptionsData &options,
                                       const records::TMarcacao &marcacao,
                                       records::DeferredOutput &held, records::PersistCache &cache) override;
    // The device's output files get their committed state first.
    bool PreparaEquipamento(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options) override;

private:
    const core::Clock &m_clock;
    Balao m_balao;
};

} // namespace q9::online
