#pragma once

#include "biometrics/agendabiometriastore.h"
#include "biometrics/templatetransfer.h"

#include <chrono>

namespace q9::core {
class Clock;
}
namespace q9::device {
class TThreadData;
}

namespace q9::biometrics {

inline const QString kExecutandoAgendamento = QStringLiteral("Executando agendamento de Biometria...");
inline const QString kCanceladoOcupado =
    QStringLiteral(" foi cancelada pois o equipamento está ocupado.");
inline const QString kCanceladoDesconectado =
    QStringLiteral(" foi cancelada pois o equipamento está desconectado.");
inline const QString kEnvioAgendadoPara = QStringLiteral(" - O envio de biometria Agendado para ");
inline const QString kEnvioBiometriaAgendado = QStringLiteral("Envio Biometria Agendado: ");
inline const QString kRecebimentoBiometriaAgendado = QStringLiteral("Recebimento Biometria Agendado: ");
inline const QString kEnvioBiometria = QStringLiteral("Envio Biometria");
inline const QString kRecebimentoBiometria = QStringLiteral("Recebimento Biometria");
inline const QString kReagendado = QStringLiteral(" reagendado");
inline const QString kReagendadoPara = QStringLiteral(" reagendado para ");
inline const QString kAgendado = QStringLiteral(" Agendado: ");
inline const QString kFinalizado = QStringLiteral(" finalizado");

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
                               TBiometriaAgendaEvents &scheduler, const core::Clock &clock,
                               TransferReporter reporter);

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
    TBiometriaAgendaEvents &m_scheduler;
    const core::Clock &m_clock;
    TransferReporter m_reporter;
    std::chrono::milliseconds m_retryDelay{1000};
};

} // namespace q9::biometrics
