/*
 * Builds and checks the daylight-saving period and the date-time record. It also sends the device
 * clock, or reads it back, through ExecutaComando.
 */
#include "devicesetup/datahora.h"

#include "device/tthreaddata.h"
#include "devicesetup/devicejob.h"
#include "kernel/tkernel.h"

namespace q9::devicesetup {

PeriodoVerao AjustaVerao(const QDate &data, PeriodoVerao periodo)
{
    // Example: with the date on day 10, a period from day 5 to day 8 first becomes day 10 to day
    // 8. Its end is then raised, giving day 10 to day 10.
    if (periodo.inicio < data)
        periodo.inicio = data;
    if (periodo.fim < periodo.inicio)
        periodo.fim = periodo.inicio;
    return periodo;
}

bool VeraoValido(bool ativo, const PeriodoVerao &periodo)
{
    // When daylight saving is off, any period passes, even one with null dates.
    return !ativo || (periodo.inicio.isValid() && periodo.fim.isValid() && periodo.inicio <= periodo.fim);
}

kernel::SDataHora MontaDataHora(const QDate &data, const QTime &hora, bool verao, const PeriodoVerao &periodo)
{
    kernel::SDataHora dh;
    // The time is rebuilt from its hour, minute and second, so milliseconds are dropped.
    dh.DataHora = QDateTime(data, QTime(hora.hour(), hora.minute(), hora.second()));
    dh.Verao = verao;
    // When daylight saving is off, the period dates keep their default-constructed null values.
    if (verao) {
        dh.InicioVerao = periodo.inicio;
        dh.FimVerao = periodo.fim;
    }
    return dh;
}

operations::TransferResult EnviaDataHoraEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                                    const kernel::SDataHora &dataHora,
                                                    operations::TransferWindowControl *window)
{
    // This check comes before ExecutaComando, so neither the selection nor the transfer takes
    // place, and `erro` stays empty.
    if (!VeraoValido(dataHora.Verao, {dataHora.InicioVerao, dataHora.FimVerao})) {
        operations::TransferResult r;
        r.texto = kVeraoInvalido;
        return r;
    }
    return ExecutaComando(
        kernel, device, window, [&] { return kernel.EnviaDataHoraVerao(device.threadIndex, dataHora); },
        kDataHoraEnviada, kErroEnviarDataHora);
}

operations::TransferResult RecebeDataHoraEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                                     kernel::SDataHora &recebida,
                                                     operations::TransferWindowControl *window)
{
    return ExecutaComando(
        kernel, device, window, [&] { return kernel.RecebeDataHora(device.threadIndex, recebida); },
        kDataHoraRecebida, kErroReceberDataHora);
}

} // namespace q9::devicesetup
