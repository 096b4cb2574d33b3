/*
 * Carries out one fired biometric schedule entry on a device and decides what follows it.
 * TransferScheduled checks the device, runs ScheduledSend or ScheduledReceive, and turns the
 * ScheduledOutcome into a follow-up row two minutes after now through AgendaBiometriaStore. It
 * reports that row to the ScheduleSink and only then removes the fired follow-up row. Both
 * transfers bracket device work with IniciaOperacao and FinalizaOperacao and use a fresh
 * TemplateTransfer. Progress kProgressoArquivo means the registrations come from the entry's retry
 * file; other values are a resume point.
 */
#include "biometrics/biometriascheduledtransfer.h"

#include "biometrics/biometrictexts.h"
#include "core/clock.h"
#include "core/translate.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"

#include <QLocale>

namespace q9::biometrics {

using online::CorLog;

BiometriaScheduledTransfer::BiometriaScheduledTransfer(kernel::TKernel &kernel, TemplateRepository &repo,
                                                       AgendaBiometriaStore &store, ScheduleSink scheduler,
                                                       const core::Clock &clock, TransferReporter reporter)
    : m_kernel(kernel), m_repo(repo), m_store(store), m_scheduler(std::move(scheduler)), m_clock(clock),
      m_reporter(std::move(reporter))
{
}

void BiometriaScheduledTransfer::log(const QString &shown, CorLog cor) const
{
    // log and status are optional callbacks; an empty one silences that report.
    if (m_reporter.log)
        m_reporter.log({shown, cor});
}

TemplateTransfer BiometriaScheduledTransfer::transfer()
{
    // A new transfer each time, so the current retry delay always applies.
    TemplateTransfer t(m_kernel, m_repo, m_reporter);
    t.setRetryDelay(m_retryDelay);
    return t;
}

void BiometriaScheduledTransfer::TransferScheduled(const TEventoEnvio &entry, const device::TThreadData &device)
{
    if (m_reporter.status)
        m_reporter.status(core::Translate(kExecutandoAgendamento));
    const QString name = QLatin1Char('"') + device.description + QLatin1Char('"');
    const QString stamp = QLocale().toString(m_clock.now(), QLocale::ShortFormat);
    // Direction 1 sends templates to the device; any other value receives them from it.
    const bool send = entry.direction == 1;

    ScheduledOutcome outcome;
    const bool connected = device.connected && device.hasChannel();
    // A device that is disconnected, has no channel or is busy collecting is left untouched, and
    // the entry is rescheduled as it stands.
    if (!connected || device.flags->collecting.load()) {
        log(core::TranslateFill(connected ? kCanceladoOcupado : kCanceladoDesconectado, {stamp, name}),
            CorLog::Vermelho);
        // Tried again as it was: a retry keeps its registrations.
        if (entry.progress == kProgressoArquivo) {
            const std::optional<QStringList> pending = m_store.files().read(entry.file);
            // If the retry file can no longer be read, nothing is left to retry, so the chain
            // ends.
            outcome = pending ? ScheduledOutcome{ScheduledOutcome::Retry, kProgressoArquivo, *pending}
                              : ScheduledOutcome{ScheduledOutcome::Ended, -1, {}};
        } else {
            // A negative progress that is not a file retry restarts from 0, so -1 becomes 0.
            outcome = {ScheduledOutcome::Resume, qMax(0, entry.progress), {}};
        }
    } else {
        log(core::Translate(send ? kEnvioBiometriaAgendado : kRecebimentoBiometriaAgendado) + device.description,
            CorLog::Azul);
        outcome = send ? ScheduledSend(entry, device) : ScheduledReceive(entry, device);
    }

    // Follow-ups go 120 seconds after now and wrap past midnight. A run ending at 23:59:30 gives
    // 00:01:30, which the store cuts to 00:01.
    const QTime at = m_clock.now().time().addSecs(120);
    // Done and Ended store nothing, so they count as stored and let the fired row go.
    bool stored = true;
    switch (outcome.kind) {
    case ScheduledOutcome::Done:
        log(core::TranslateFill(send ? kEnvioFinalizado : kRecebimentoFinalizado, {device.description}),
            CorLog::Azul);
        break;
    case ScheduledOutcome::Ended:
        log(core::Translate(texts::kFalhaOperacao), CorLog::Vermelho);
        break;
    case ScheduledOutcome::Retry:
    case ScheduledOutcome::Resume: {
        const int progress = outcome.kind == ScheduledOutcome::Retry ? kProgressoArquivo : outcome.progress;
        const auto row = m_store.insertFollowUp(device.code, at, progress, entry.direction, outcome.matriculas);
        // On failure nothing new is scheduled, and the fired row stays for a later try.
        stored = row.ok;
        if (stored) {
            if (m_scheduler.added)
                m_scheduler.added(row.value);
            log(core::TranslateFill(send ? kEnvioReagendado : kRecebimentoReagendado,
                                    {device.description, at.toString(QStringLiteral("hh:mm"))}),
                CorLog::Azul);
        } else {
            log(core::Translate(texts::kFalhaOperacao), CorLog::Vermelho);
        }
        break;
    }
    }
    // The fired follow-up row (never a weekly one) and its file go last, once
    // what follows it is stored; a failed store keeps them for a later try.
    if (stored && !entry.weekly() && m_store.remove({entry.rowKey}) && m_scheduler.removed)
        m_scheduler.removed(entry.rowKey);
    if (m_reporter.status)
        m_reporter.status(QString());
}

ScheduledOutcome BiometriaScheduledTransfer::ScheduledSend(const TEventoEnvio &entry, const device::TThreadData &device)
{
    // The device's configured biometric type, passed on to the send.
    const int tipo = device.configuration.Biometria;
    log(core::Translate(texts::kCarregandoLista), CorLog::Azul);
    m_repo.removeEmptyRegistration();
    db::ReadResult<QList<StoredTemplate>> selected;
    if (entry.progress == kProgressoArquivo) {
        const std::optional<QStringList> file = m_store.files().read(entry.file);
        if (!file)
            return {ScheduledOutcome::Ended, -1, {}};
        selected = m_repo.forRegistrations(*file);
    } else {
        selected = m_repo.forDevice(device.code, qMax(0, entry.progress));
    }
    // A failed read reschedules as Resume at the current point, clamped to 0.
    if (!selected) {
        log(core::Translate(texts::kFalhaOperacao), CorLog::Vermelho);
        return {ScheduledOutcome::Resume, qMax(0, entry.progress), {}};
    }
    const QList<StoredTemplate> &list = selected.value;
    log(core::TranslateFill(texts::kCarregadas, {QString::number(list.size())}), CorLog::Azul);

    const int ti = device.threadIndex;
    // If the operation cannot start, the entry is rescheduled unchanged. A file retry rereads its
    // file and falls back to an empty list if the file is gone.
    if (!m_kernel.IniciaOperacao(ti))
        return entry.progress == kProgressoArquivo
                   ? ScheduledOutcome{ScheduledOutcome::Retry, kProgressoArquivo, m_store.files().read(entry.file).value_or(QStringList())}
                   : ScheduledOutcome{ScheduledOutcome::Resume, qMax(0, entry.progress), {}};
    const SendResult sent = transfer().send(ti, tipo, list);
    m_kernel.FinalizaOperacao(ti);

    if (sent.done()) {
        log(core::Translate(texts::kConcluido), CorLog::Azul);
        // A default-constructed outcome is Done.
        return {};
    }
    // A full device cannot come right by retrying, so the chain ends.
    if (sent.full)
        return {ScheduledOutcome::Ended, -1, {}};
    if (entry.progress == kProgressoArquivo) {
        // Registrations from the failing template to the end go into the next retry file: 10
        // templates failing at index 7 keep the last 3.
        QStringList rest;
        for (qsizetype i = sent.failedAt; i < list.size(); ++i)
            rest << list.at(i).Matricula;
        return {ScheduledOutcome::Retry, kProgressoArquivo, rest};
    }
    log(core::Translate(texts::kFalhaOperacao), CorLog::Vermelho);
    // The list is ordered by owner, so the failing template's owner is the
    // smallest key not yet sent.
    return {ScheduledOutcome::Resume, list.at(sent.failedAt).Funcionario, {}};
}

ScheduledOutcome BiometriaScheduledTransfer::ScheduledReceive(const TEventoEnvio &entry,
                                                              const device::TThreadData &device)
{
    const int ti = device.threadIndex;
    // Set only for file retries, to limit the device's user listing to those registrations.
    std::optional<QSet<QString>> only;
    if (entry.progress == kProgressoArquivo) {
        const std::optional<QStringList> file = m_store.files().read(entry.file);
        if (!file)
            return {ScheduledOutcome::Ended, -1, {}};
        only = QSet<QString>(file->cbegin(), file->cend());
    }
    if (!m_kernel.IniciaOperacao(ti))
        return {ScheduledOutcome::Resume, qMax(0, entry.progress), {}};
    TemplateTransfer t = transfer();
    const auto users = t.listUsers(ti, only ? &*only : nullptr);
    ReceiveResult received;
    // File retries (-2) and any other negative progress list from 0.
    const int from = entry.progress >= 0 ? entry.progress : 0;
    if (users)
        received = t.receive(ti, device.configuration.Biometria, *users, from, false);
    m_kernel.FinalizaOperacao(ti);

    // A failed listing reschedules unchanged. For a file retry the list is rebuilt from the set,
    // in no fixed order and without duplicates.
    if (!users) {
        if (entry.progress == kProgressoArquivo)
            return {ScheduledOutcome::Retry, kProgressoArquivo, QStringList(only->cbegin(), only->cend())};
        return {ScheduledOutcome::Resume, from, {}};
    }
    // An empty device, or none of the file's registrations on it: nothing is
    // left to receive, so the chain ends instead of coming back for ever.
    if (received.done()) {
        log(core::Translate(texts::kConcluido), CorLog::Azul);
        return {};
    }
    if (entry.progress == kProgressoArquivo) {
        QStringList rest;
        // Several listed users may share a registration, so each registration is kept once.
        for (qsizetype i = received.failedAt; i < users->size(); ++i)
            if (!rest.contains(users->at(i).Matricula))
                rest << users->at(i).Matricula;
        return {ScheduledOutcome::Retry, kProgressoArquivo, rest};
    }
    log(core::Translate(texts::kFalhaOperacao), CorLog::Vermelho);
    // The failing position reported by receive becomes the next resume point.
    return {ScheduledOutcome::Resume, received.failedAt, {}};
}

} // namespace q9::biometrics
