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
    // Nothing stored: a row was changed by a transaction that committed
    // meanwhile (the burst before, on the decision thread's other connection).
    bool conflito = false;
};

// Stores the punch of one online request as the options say, in two steps
// inside the transaction of a burst of requests: its rows when it is decided
// (the next request of the burst sees them), its text lines when the burst
// ends (the burst before has committed by then, so the files' committed sizes
// are its own to move). `cache` is the device's, kept by the caller for that
// transaction only: what it holds was read in the transaction.
class OnlineStore
{
public:
    // Texts arrive translated and filled.
    using Balao = std::function<void(const QString &text, core::BalloonKind kind, int seconds)>;
    virtual ~OnlineStore() = default;
    // The punch's database rows ("Gravar em Banco de Dados"), on the decision thread.
    virtual GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                               const db::Q9OptionsData &options,
                                               const records::TMarcacao &marcacao,
                                               records::PersistCache &cache) = 0;
    // The punch's text lines ("Gravar em Arquivo Texto"), held in `held`
    // until the burst's transaction ends.
    virtual GravacaoOnline GravaTextoOnline(db::TdmMain &, const device::TThreadData &, const db::Q9OptionsData &,
                                            const records::TMarcacao &, records::DeferredOutput &,
                                            records::PersistCache &)
    {
        return {true, {}};
    }
    // The device's output files, which the burst locks before its lines are written.
    virtual QStringList ArquivosSaida(db::TdmMain &, const device::TThreadData &, const db::Q9OptionsData &,
                                      records::PersistCache &)
    {
        return {};
    }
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
                                       records::PersistCache &cache) override;
    GravacaoOnline GravaTextoOnline(db::TdmMain &dm, const device::TThreadData &device,
                                    const db::Q9OptionsData &options, const records::TMarcacao &marcacao,
                                    records::DeferredOutput &held, records::PersistCache &cache) override;
    QStringList ArquivosSaida(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options,
                              records::PersistCache &cache) override;
    // The device's output files get their committed state first.
    bool PreparaEquipamento(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options) override;

private:
    const core::Clock &m_clock;
    Balao m_balao;
};

} // namespace q9::online
