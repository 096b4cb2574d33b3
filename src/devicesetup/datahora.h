#pragma once

#include "kernel/records.h"
#include "operations/transferframe.h"

#include <QDate>
#include <QTime>

namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::devicesetup {

inline const QString kVeraoInvalido = QStringLiteral("A configuração de horário de verão atual é inválida");
inline const QString kDataHoraEnviada = QStringLiteral("Data e hora enviada com sucesso");
inline const QString kErroEnviarDataHora = QStringLiteral("Erro ao enviar data e hora");
inline const QString kDataHoraRecebida = QStringLiteral("Data e Hora recebida com sucesso");
inline const QString kErroReceberDataHora = QStringLiteral("Erro ao receber data e hora");

struct PeriodoVerao
{
    QDate inicio;
    QDate fim;
    bool operator==(const PeriodoVerao &) const = default;
};

// The period follows the date: a start before the date becomes the date, an
// end before the start becomes the start.
PeriodoVerao AjustaVerao(const QDate &data, PeriodoVerao periodo);
// Off, or a start not after its end.
bool VeraoValido(bool ativo, const PeriodoVerao &periodo);
// The record sent: both dates 0 (null) when daylight saving is off. The time
// keeps hours, minutes and seconds only.
kernel::SDataHora MontaDataHora(const QDate &data, const QTime &hora, bool verao, const PeriodoVerao &periodo);

// Each inside the transfer frame, after the RS-485 selection. An invalid
// period is refused before anything reaches the device (texto = kVeraoInvalido).
operations::TransferResult EnviaDataHoraEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                                    const kernel::SDataHora &dataHora,
                                                    operations::TransferWindowControl *window);
operations::TransferResult RecebeDataHoraEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                                     kernel::SDataHora &recebida,
                                                     operations::TransferWindowControl *window);

} // namespace q9::devicesetup
