#pragma once

#include "kernel/records.h"

#include <QString>

namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::devicesetup {

inline const QString kStatusCatracaNaoRecebido = QStringLiteral("Não foi possível receber o status da catraca");
inline const QString kAlterandoCatraca = QStringLiteral("Alterando status da catraca...");
inline const QString kLiberacaoEnviada = QStringLiteral("Liberação de catraca enviado");
inline const QString kFalhaLiberacao = QStringLiteral("Falha ao enviar liberação para a catraca");

// The four choices of the turnstile dialog, in its order.
enum class Liberacao { Entrada, Saida, Ambos, Bloqueada };

// The choice a received status code shows.
Liberacao LiberacaoDoStatus(int status);
// "Liberado Entrada", "Liberado Saída", "Liberado Ambos os lados", "Bloqueada" (untranslated).
QString TextoLiberacao(Liberacao l);
// The status sent: timed releases 1-3 with the seconds, untimed 4-6 with 0,
// blocked 0 with 0.
kernel::SStatusCatraca StatusParaEnvio(Liberacao l, bool temporizado, int segundos);

// Direct calls on the device's channel (after the RS-485 selection); this
// dialog opens no operation.
bool RecebeStatusCatracaEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                    kernel::SStatusCatraca &status);
bool EnviaStatusCatracaEquipamento(kernel::TKernel &kernel, const device::TThreadData &device,
                                   const kernel::SStatusCatraca &status);

} // namespace q9::devicesetup
