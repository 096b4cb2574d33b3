#pragma once

#include "db/sqlresult.h"

#include <QString>
#include <functional>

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

// What a device is dropped onto another with (the drop kinds of the main window).
enum class TipoCopia : int {
    Configuracao = 0,
    Formatacao = 1,
    MensagensPadrao = 2,
    Funcoes = 3,
    Acionamentos = 4,
    ListaAcesso = 5,
    CodigosFacility = 6,
    ListaUsuarios = 7,
};

inline const QString kNaoVerificouRegistros = QStringLiteral("Não foi possível verificar registros");
inline const QString kExistemRegistros = QStringLiteral("Existem registros no equipamento\rOperação cancelada");
inline const QString kCopiaIndisponivel =
    QStringLiteral("Este tipo de dado ainda não pode ser copiado entre equipamentos.");
inline const QString kEquipamentoOcupado =
    QStringLiteral("O equipamento está ocupado com outra operação.");

struct CopyOutcome
{
    bool ok = false;
    int erro = 0;
    QString texto; // untranslated; empty on success
};

// Copies one kind of data from `source` to `target` (a snapshot the caller
// reloads from the database after success). Runs on an operation worker. The
// target's operation is always ended and the transfer window closed; the
// target is marked collecting while the copy runs. Refusals before the
// transfer (records on the device) are shown with fncMensagem.
// The database half of copying a device's lists: the target's user list
// (KV10) and access list (KV36) become the source's, in one transaction.
db::ExecResult CopiaListasUsuarios(db::TdmMain &dm, int sourceCode, int targetCode);

// The copy of a kind whose rows belong to a later subsystem (functions),
// run in place of the built-in step with the target's operation open.
using CopyWork = std::function<CopyOutcome(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &source,
                                           device::TThreadData &target)>;

CopyOutcome CopiaDadosEquipamento(kernel::TKernel &kernel, db::TdmMain &dm, TipoCopia kind,
                                  const device::TThreadData &source, device::TThreadData &target,
                                  TransferWindowControl *window, const CopyWork &work = {});

} // namespace q9::operations
