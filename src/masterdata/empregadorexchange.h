#pragma once

#include "db/sqlresult.h"
#include "operations/transferframe.h"
#include "kernel/records.h"
#include "masterdata/tempresa.h"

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
namespace q9::operations {
class TransferWindowControl;
}

namespace q9::masterdata {

inline const QString kSelecioneEmpresa = QStringLiteral("Selecione uma empresa na lista");
inline const QString kDadosInconsistentes = QStringLiteral("Dados do empregador são inconsistentes.");
inline const QString kLocalInvalido = QStringLiteral("Local inválido.");
inline const QString kEmpregadorEnviado = QStringLiteral("Informações do empregador enviadas com sucesso.");
inline const QString kFalhaEnviarEmpregador = QStringLiteral("Falha ao enviar informações do empregador: - ");
inline const QString kFalhaReceberEmpregador = QStringLiteral("Falha ao receber dados do empregador");
inline const QString kDadosInconsistentesReceber =
    QStringLiteral("Dados do empregador são inconsistentes. \rRealize o envio de dados antes de receber.");
inline const QString kEmpregadorRecebido = QStringLiteral("Dados do empregador recebidos com sucesso");

// Fills the device record of an employer: document type '1'/'2', the place
// trimmed and cut to 100 characters.
kernel::SEmpregador MontaEmpregador(const TEmpresa &empresa, const QString &local);

// Writes an employer a device holds: the KV04 row (found by document, or by
// `empresaCode` when the caller knows it; a new one gets the next number),
// the device's place in KV21 and its KV07 link, in one transaction. Returns
// the employer's key.
db::ReadResult<int> StoreEmpregador(db::TdmMain &dm, const device::TThreadData &device,
                                    const kernel::SEmpregador &empregador, int empresaCode = 0);

// The device's place (KV21_ST_LOCAL), trimmed.
db::ReadResult<QString> LocalDoEquipamento(db::TdmMain &dm, const device::TThreadData &device);

// Send and receive of the employer page, each inside the transfer frame.
// Validation refusals are shown with fncMensagem and return without touching
// the device; the status text (untranslated) is in the result. Device
// failures change nothing in the database.
operations::TransferResult EnviaEmpregador(kernel::TKernel &kernel, db::TdmMain &dm,
                                       const device::TThreadData &device, const TEmpresa *empresa,
                                       const QString &local, operations::TransferWindowControl *window);
operations::TransferResult RecebeEmpregador(kernel::TKernel &kernel, db::TdmMain &dm,
                                        const device::TThreadData &device,
                                        operations::TransferWindowControl *window,
                                        kernel::SEmpregador *recebido = nullptr);

} // namespace q9::masterdata
