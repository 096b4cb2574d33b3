#pragma once

#include "biometrics/agendabiometriastore.h"
#include "biometrics/templatetransfer.h"

#include <chrono>
#include <functional>

namespace q9::core {
class Clock;
}
namespace q9::device {
class TThreadData;
}

namespace q9::biometrics {

inline const QString kExecutandoAgendamento = QStringLiteral("Executando agendamento de Biometria...");
// Filled with the moment and the device's description between double quotes.
inline const QString kCanceladoOcupado = QStringLiteral(
    "%s - O envio de biometria Agendado para %s foi cancelada pois o equipamento está ocupado.");
inline const QString kCanceladoDesconectado = QStringLiteral(
    "%s - O envio de biometria Agendado para %s foi cancelada pois o equipamento está desconectado.");
inline const QString kEnvioBiometriaAgendado = QStringLiteral("Envio Biometria Agendado: ");
inline const QString kRecebimentoBiometriaAgendado = QStringLiteral("Recebimento Biometria Agendado: ");
inline const QString kEnvioFinalizado = QStringLiteral("Envio Biometria Agendado: %s finalizado");
inline const QString kRecebimentoFinalizado = QStringLiteral("Recebimento Biometria Agendado: %s finalizado");
inline const QString kEnvioReagendado = QStringLiteral("Envio Biometria: %s reagendado para %s");
inline const QString kRecebimentoReagendado = QStringLiteral("Recebimento Biometria: %s reagendado para %s");

// What a transfer changes in the scheduler: the owner applies it on the
// scheduler's thread.
struct ScheduleSink
{
    std::function<void(const AgendaBiometriaRow &row)> added;
    std::function<void(int rowKey)> removed;
};

// How a scheduled transfer ended and what follows it.
struct ScheduledOutcome
{
    enum Kind { Done, Retry, Resume, Ended } kind = Done;
    int progress = -1;           // Resume: where the next attempt starts
    QStringList matriculas;      // Retry: the registrations still to move
};

// Runs the transfers the biometric scheduler finds due, and writes what
// follows each one: a follow-up row (progress or retry file) two minutes on,
// or nothing when it is done or cannot come right by retrying (a full
// device, a missing retry file). The fired follow-up row and its retry file
// go only after the outcome is stored.
class BiometriaScheduledTransfer
{
public:
    BiometriaScheduledTransfer(kernel::TKernel &kernel, TemplateRepository &repo, AgendaBiometriaStore &store,
                               ScheduleSink scheduler, const core::Clock &clock, TransferReporter reporter);

    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }

    // The scheduler's handler, for the device's current record.
    void TransferScheduled(const TEventoEnvio &entry, const device::TThreadData &device);
    ScheduledOutcome ScheduledSend(const TEventoEnvio &entry, const device::TThreadData &device);
    ScheduledOutcome ScheduledReceive(const TEventoEnvio &entry, const device::TThreadData &device);

private:
    void log(const QString &shown, online::CorLog cor) const;
    TemplateTransfer transfer();

    kernel::TKernel &m_kernel;
    TemplateRepository &m_repo;
    AgendaBiometriaStore &m_store;
    ScheduleSink m_scheduler;
    const core::Clock &m_clock;
    TransferReporter m_reporter;
    std::chrono::milliseconds m_retryDelay{1000};
};

} // namespace q9::biometrics
