/*
 * Stores one online punch through the record persistence in two passes, each run on a copy of the
 * options narrowed to one output. The rows pass runs while the request is decided, and the text
 * pass writes its lines into a deferred holder. The helpers build the persistence object for one
 * device and punch, and outcome turns its result into the caller's record, setting conflito apart
 * from other database failures. A text pass that cannot write its files reports why through the
 * balloon callback and, when the database option is off, stores the punch as rows instead.
 */
#include "online/gravaregistroonline.h"

#include "core/translate.h"
#include "db/sqlresult.h"
#include "device/tthreaddata.h"
#include "records/outputappender.h"
#include "records/persistcache.h"
#include "records/tpersistregs.h"

namespace q9::online {

namespace {

records::TPersistRegs regsFor(int deviceCode, const db::Q9OptionsData &options, const core::Clock &clock,
                              records::PersistCache &cache)
{
    records::TPersistRegs regs(deviceCode);
    regs.SetServerTime(true);
    regs.SetOptions(options);
    regs.SetClock(clock);
    regs.SetCache(&cache);
    regs.SetReplacementsKnown(true); // the decision read the badge's row
    return regs;
}

records::PersistResult persist(db::TdmMain &dm, int deviceCode, const db::Q9OptionsData &options,
                               const core::Clock &clock, const records::TMarcacao &marcacao,
                               records::DeferredOutput *held, records::PersistCache &cache)
{
    records::TPersistRegs regs = regsFor(deviceCode, options, clock, cache);
    regs.AddPunch(marcacao);
    regs.SetDeferredOutput(held);
    return regs.Persist(dm);
}

GravacaoOnline outcome(const records::PersistResult &r)
{
    GravacaoOnline g{r.ok, r.error};
    // Only a database failure whose detail the database layer recognises as a write conflict sets
    // conflito; busy, output and other failures leave it false.
    g.conflito = !r.ok && r.failure == records::PersistFailure::Database && db::IsWriteConflict(r.detail);
    return g;
}

} // namespace

PersistOnlineStore::PersistOnlineStore(const core::Clock &clock, Balao balao)
    : m_clock(clock), m_balao(std::move(balao))
{
}

GravacaoOnline PersistOnlineStore::GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                                       const db::Q9OptionsData &options,
                                                       const records::TMarcacao &marcacao,
                                                       records::PersistCache &cache)
{
    if (!options.GravaBanco)
        return {true, {}}; // the text step stores it, or falls back to the database
    // GravaTxt is cleared on a copy so this pass writes rows only, and the caller's options stay
    // whole for the text pass.
    db::Q9OptionsData rows = options;
    rows.GravaTxt = false;
    return outcome(persist(dm, device.code, rows, m_clock, marcacao, nullptr, cache));
}

GravacaoOnline PersistOnlineStore::GravaTextoOnline(db::TdmMain &dm, const device::TThreadData &device,
                                                    const db::Q9OptionsData &options,
                                                    const records::TMarcacao &marcacao,
                                                    records::DeferredOutput &held, records::PersistCache &cache)
{
    if (!options.GravaTxt)
        return {true, {}};
    db::Q9OptionsData text = options;
    text.GravaBanco = false;
    records::PersistResult r = persist(dm, device.code, text, m_clock, marcacao, &held, cache);
    // A busy output file returns ocupado with ok false before any balloon or fallback, so nothing
    // is shown or stored and the caller may try again.
    if (r.failure == records::PersistFailure::Busy)
        return {false, {}, true};
    for (const QString &message : r.messages)
        m_balao(message, core::BalloonKind::Error, 30);

    if (!r.ok && r.failure == records::PersistFailure::NoOutputConfig) {
        QString warning = records::PersistResult::noOutputConfigText(device.description);
        // The extra sentence is added only when the fallback below is about to store the rows,
        // since with GravaBanco on they were written already.
        if (!options.GravaBanco)
            warning += QLatin1Char(' ') + core::Translate(QStringLiteral("Registro gravado em banco por segurança."));
        m_balao(warning, core::BalloonKind::Warning, 10);
    } else if (!r.ok && r.failure != records::PersistFailure::Database) {
        m_balao(r.error, core::BalloonKind::Error, 30);
    }

    // Whatever kept the text output from being written, the punch is kept in
    // the database: its rows are there already when the options store them.
    if (!r.ok && r.failure != records::PersistFailure::Database) {
        // GravaRegistroOnline already wrote the rows under this option, so a failed text output
        // alone still counts as success.
        if (options.GravaBanco)
            return {true, {}};
        // Database-only copy with no holder: the punch becomes rows now, and outcome reports this
        // second result, not the text failure.
        db::Q9OptionsData soBanco = options;
        soBanco.GravaTxt = false;
        soBanco.GravaBanco = true;
        r = persist(dm, device.code, soBanco, m_clock, marcacao, nullptr, cache);
    }
    return outcome(r);
}

QStringList PersistOnlineStore::ArquivosSaida(db::TdmMain &dm, const device::TThreadData &device,
                                              const db::Q9OptionsData &options, records::PersistCache &cache)
{
    // Built with the caller's options unchanged, unlike the two store passes.
    return regsFor(device.code, options, m_clock, cache).OutputFiles(dm);
}

bool PersistOnlineStore::PreparaEquipamento(db::TdmMain &dm, const device::TThreadData &device,
                                            const db::Q9OptionsData &options)
{
    // Nothing to prepare when text output is off; otherwise the file registration's result is
    // returned as is.
    return !options.GravaTxt || records::OutputAppender::RegisterFiles(dm, device.code);
}

} // namespace q9::online
