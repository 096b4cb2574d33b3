#include "online/gravaregistroonline.h"

#include "core/translate.h"
#include "device/tthreaddata.h"
#include "records/outputappender.h"
#include "records/persistcache.h"
#include "records/tpersistregs.h"

namespace q9::online {

namespace {

records::PersistResult persist(db::TdmMain &dm, int deviceCode, const db::Q9OptionsData &options,
                               const core::Clock &clock, const records::TMarcacao &marcacao,
                               records::DeferredOutput &held, records::PersistCache &cache)
{
    records::TPersistRegs regs(deviceCode);
    regs.AddPunch(marcacao);
    regs.SetServerTime(true);
    regs.SetOptions(options);
    regs.SetClock(clock);
    regs.SetDeferredOutput(&held);
    regs.SetCache(&cache);
    regs.SetReplacementsKnown(true); // the decision read the badge's row
    return regs.Persist(dm);
}

} // namespace

PersistOnlineStore::PersistOnlineStore(const core::Clock &clock, Balao balao)
    : m_clock(clock), m_balao(std::move(balao))
{
}

GravacaoOnline PersistOnlineStore::GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                                       const db::Q9OptionsData &options,
                                                       const records::TMarcacao &marcacao,
                                                       records::DeferredOutput &held,
                                                       records::PersistCache &cache)
{
    records::PersistResult r = persist(dm, device.code, options, m_clock, marcacao, held, cache);
    if (r.failure == records::PersistFailure::Busy)
        return {false, {}, true};
    for (const QString &message : r.messages)
        m_balao(message, core::BalloonKind::Error, 30);

    if (!r.ok && r.failure == records::PersistFailure::NoOutputConfig) {
        QString text = records::PersistResult::noOutputConfigText(device.description);
        if (!options.GravaBanco)
            text += QLatin1Char(' ') + core::Translate(QStringLiteral("Registro gravado em banco por segurança."));
        m_balao(text, core::BalloonKind::Warning, 10);
    } else if (!r.ok && r.failure != records::PersistFailure::Database) {
        m_balao(r.error, core::BalloonKind::Error, 30);
    }

    // Whatever kept the text output from being written, the punch is kept in the database.
    if (!r.ok && r.failure != records::PersistFailure::Database) {
        db::Q9OptionsData soBanco = options;
        soBanco.GravaTxt = false;
        soBanco.GravaBanco = true;
        r = persist(dm, device.code, soBanco, m_clock, marcacao, held, cache);
    }
    return {r.ok, r.error};
}

bool PersistOnlineStore::PreparaEquipamento(db::TdmMain &dm, const device::TThreadData &device,
                                            const db::Q9OptionsData &options)
{
    return !options.GravaTxt || records::OutputAppender::RegisterFiles(dm, device.code);
}

} // namespace q9::online
