#pragma once

#include "devicesetup/codigosseguranca.h"
#include "operations/transferframe.h"

#include <optional>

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

inline const QString kFalhaEnviarCodigosLeitora = QStringLiteral(
    "Falha ao enviar códigos de segurança. Certifique-se de que a leitora de proximidade está funcionando "
    "corretamente.");

// The one interface of an IP access device (models 6 and 8).
constexpr int kInterfaceIp = 95;
constexpr int kTentativasLeitura = 4;

// "Códigos de acesso do Senvia" for model 6, "... do Pravo" otherwise (untranslated name).
QString NomeModeloAcesso(int modelo);

// The codes of an IP access device, stored as index 0 of the device record.
// Opening reads them without an operation, up to four times; the first
// answer is stored. std::nullopt when every attempt failed.
std::optional<ListaCodigos> LeCodigosAcesso(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device);
operations::TransferResult EnviaCodigosAcesso(kernel::TKernel &kernel, db::TdmMain &dm,
                                              const device::TThreadData &device, const ListaCodigos &codigos,
                                              operations::TransferWindowControl *window);
operations::TransferResult RecebeCodigosAcesso(kernel::TKernel &kernel, db::TdmMain &dm,
                                               const device::TThreadData &device, ListaCodigos &codigos,
                                               operations::TransferWindowControl *window);

} // namespace q9::devicesetup
