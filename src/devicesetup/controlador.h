#pragma once

#include "db/sqlresult.h"
#include "devicesetup/codigosseguranca.h"
#include "kernel/records.h"
#include "operations/transferframe.h"

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::devicesetup {

inline const QString kFalhaEnviarConfiguracoes = QStringLiteral("Falha ao enviar configurações");
inline const QString kFalhaEnviarCodigos = QStringLiteral("Falha ao enviar códigos de segurança");
inline const QString kInformacoesEnviadas = QStringLiteral("Informações enviadas com sucesso");
inline const QString kFalhaReceberConfiguracoes = QStringLiteral("Falha ao receber configurações");
inline const QString kFalhaReceberCodigos = QStringLiteral("Falha ao receber códigos de segurança");
inline const QString kInformacoesRecebidas = QStringLiteral("Informações recebidas com sucesso");

constexpr int kDescricaoControlador = 20;

// One controller (index 0-7) of a concentrator: its settings and its security
// codes travel as two calls. A send stores each half as soon as the device
// took it, so a failed second half leaves the database as the device is, and
// the text names the half that failed. A receive stores both only when both
// arrived. Runs on an operation worker with that worker's data module.
operations::TransferResult EnviaControladorEquipamento(kernel::TKernel &kernel, db::TdmMain &dm,
                                                       const device::TThreadData &device, int index,
                                                       const kernel::SControlador &controlador,
                                                       const ListaCodigos &codigos,
                                                       operations::TransferWindowControl *window);
operations::TransferResult RecebeControladorEquipamento(kernel::TKernel &kernel, db::TdmMain &dm,
                                                        const device::TThreadData &device, int index,
                                                        kernel::SControlador &controlador, ListaCodigos &codigos,
                                                        operations::TransferWindowControl *window);

// "Salvar": the controller's description, at most 20 characters.
db::ExecResult GravaDescricaoControlador(db::TdmMain &dm, int deviceCode, int index, const QString &descricao);

} // namespace q9::devicesetup
