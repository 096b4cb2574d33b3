/*
 * Maps the turnstile dialog's four choices to and from status codes, and reads or sends the status
 * on the device's channel. StatusParaEnvio and LiberacaoDoStatus are the two directions of that
 * mapping. The two device calls select the device first and return false without a kernel call
 * when that fails.
 */
#include "devicesetup/liberacatraca.h"

#include "devicesetup/devicejob.h"

namespace q9::devicesetup {

Liberacao LiberacaoDoStatus(int status)
{
    // Codes 2 and 5 read as exit and 3 and 6 as both; 0 is blocked, and every other value, 1 and 4
    // included, reads as entry.
    switch (status) {
    case 0: return Liberacao::Bloqueada;
    case 2:
    case 5: return Liberacao::Saida;
    case 3:
    case 6: return Liberacao::Ambos;
    default: return Liberacao::Entrada;
    }
}

QString TextoLiberacao(Liberacao l)
{
    switch (l) {
    case Liberacao::Entrada: return QStringLiteral("Liberado Entrada");
    case Liberacao::Saida: return QStringLiteral("Liberado Saída");
    case Liberacao::Ambos: return QStringLiteral("Liberado Ambos os lados");
    case Liberacao::Bloqueada: break;
    }
    return QStringLiteral("Bloqueada");
}

kernel::SStatusCatraca StatusParaEnvio(Liberacao l, bool temporizado, int segundos)
{
    if (l == Liberacao::Bloqueada)
        return {0, 0};
    // Example: Saida timed for 10 s gives {2, 10}; untimed it gives {5, 0}.
    const int base = l == Liberacao::Entrada ? 1 : l == Liberacao::Saida ? 2 : 3;
    return temporizado ? kernel::SStatusCatraca{base, segundos} : kernel::SStatusCatraca{base + 3, 0};
}

bool RecebeStatusCatracaEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                    kernel::SStatusCatraca &status)
{
    // && skips the kernel call when the RS-485 selection fails.
    return SelecionaEquipamento(kernel, device) && kernel.RecebeStatusCatraca(device.threadIndex, status);
}

bool EnviaStatusCatracaEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                   const kernel::SStatusCatraca &status)
{
    return SelecionaEquipamento(kernel, device) && kernel.EnviaStatusCatraca(device.threadIndex, status);
}

} // namespace q9::devicesetup
