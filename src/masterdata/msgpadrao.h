#pragma once

#include "kernel/records.h"
#include "operations/transferframe.h"

#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

inline const QString kEnviandoMsgPadrao = QStringLiteral("Enviando Mensagens Padrão...");
inline const QString kRecebendoMsgPadrao = QStringLiteral("Recebendo Mensagens Padrão...");
inline const QString kEnviadoComSucesso = QStringLiteral("Enviado com sucesso");
inline const QString kFalhaAoEnviar = QStringLiteral("Falha ao enviar");
inline const QString kMsgPadraoRecebidas = QStringLiteral("Mensagens Padrão Recebidas");
inline const QString kFalhaReceberMsgPadrao = QStringLiteral("Falha ao receber Mensagens Padrão");

// The three standard messages of a device (standard, entry, exit): sent and
// then stored in its KV16 row, or received and stored. The caller reloads the
// device record after success.
class MsgPadrao
{
public:
    // Durations the device accepts (0 is 1) and lines of at most 16 characters.
    static kernel::SMsgPadrao normaliza(kernel::SMsgPadrao m);

    static operations::TransferResult envia(kernel::TKernel &kernel, db::TdmMain &dm, device::TThreadData &device,
                                            const kernel::SMsgPadrao &m, operations::TransferWindowControl *window);
    static operations::TransferResult recebe(kernel::TKernel &kernel, db::TdmMain &dm, device::TThreadData &device,
                                             operations::TransferWindowControl *window, kernel::SMsgPadrao *recebidas);
};

} // namespace q9::masterdata
