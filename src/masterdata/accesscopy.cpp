/*
 * Supplies the two copy jobs that TrabalhoDeCopia hands out. One copies the source device's
 * activation rows to the target in the database and sends them. The other copies user lists and
 * ranges, then builds the target's access list and sends it. Each job runs in a TransactionGuard
 * and commits only after the device has accepted everything, and every earlier return skips the
 * commit. Failures come in three shapes: a database error is logged and reported as
 * kCopiaIndisponivel with code 0, a device error carries the kernel's last error and its
 * description, and a failed transfer passes on its own code and text.
 */
#include "masterdata/accesscopy.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/accesslistexchange.h"
#include "masterdata/acionamentos.h"

namespace q9::masterdata {

namespace {

using operations::CopyOutcome;

// Reads the last error recorded for this thread index and turns it into the description the kernel
// gives for that code.
CopyOutcome deviceFailure(kernel::TKernel &kernel, int ti)
{
    CopyOutcome r;
    r.erro = kernel.UltimoErro(ti);
    r.texto = kernel::TKernel::DescricaoErro(r.erro);
    return r;
}

CopyOutcome storeFailure(const QString &where, const QString &error)
{
    core::LogError(QStringLiteral("CopiaDadosEquipamento"), where, error);
    // The caller sees only the generic unavailable text with code 0; the database message itself
    // goes only to the error log.
    return {false, 0, operations::kCopiaIndisponivel};
}

CopyOutcome fromTransfer(const operations::TransferResult &t)
{
    // The text is kept only on failure, so a successful transfer yields an empty text.
    return {t.ok, t.erro, t.ok ? QString() : t.texto};
}

CopyOutcome copiaAcionamentos(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &source,
                              device::TThreadData &target)
{
    db::TransactionGuard tx(dm);
    AcionamentosStore store(dm);
    // The copy is written first and the target's rows are then read back inside the same
    // transaction, so what is sent is exactly what was written.
    if (const db::ExecResult w = store.Copia(source.code, target.code); !w)
        return storeFailure(QStringLiteral("Acionamentos"), w.error);
    const db::ReadResult<QList<TItemAciona>> items = store.Carrega(target.code);
    if (!items)
        return storeFailure(QStringLiteral("Acionamentos"), items.error);
    const operations::TransferResult sent = EnviaAcionamentosAbertos(kernel, target.threadIndex, items.value);
    if (!sent.ok)
        return fromTransfer(sent);
    // The commit comes last: a failed send returns above it, so the database copy is never
    // committed for a device that refused the rows.
    if (const db::ExecResult c = tx.commit(); !c)
        return storeFailure(QStringLiteral("Acionamentos"), c.error);
    return {true, 0, {}};
}

CopyOutcome copiaListaAcesso(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &source,
                             device::TThreadData &target)
{
    const int ti = target.threadIndex;
    db::TransactionGuard tx(dm);
    if (const db::ExecResult w = operations::CopiaListasUsuarios(dm, source.code, target.code); !w)
        return storeFailure(QStringLiteral("ListaAcesso"), w.error);
    // The IP access devices keep no list of their own to send.
    const int modelo = source.configuration.Modelo;
    if (modelo != kernel::ModeloSenvia && modelo != kernel::ModeloPravo) {
        kernel::SFormato formato;
        // A call that returns true but leaves a nonzero last error still counts as a device
        // failure.
        if (!kernel.RecebeFormato(ti, formato) || kernel.UltimoErro(ti) != 0)
            return deviceFailure(kernel, ti);
        const db::ReadResult<ListasEnvio> listas = MontaListas(dm, target, formato);
        if (!listas)
            return storeFailure(QStringLiteral("ListaAcesso"), listas.error);
        const operations::TransferResult sent =
            EnviaListasMontadas(kernel, ti, target.configuration, formato, listas.value);
        if (!sent.ok)
            return fromTransfer(sent);
    }
    // The IP models reach this commit with only the database copy done.
    if (const db::ExecResult c = tx.commit(); !c)
        return storeFailure(QStringLiteral("ListaAcesso"), c.error);
    return {true, 0, {}};
}

} // namespace

// Each of the two kinds gets its job function; every other kind gets a default-constructed
// CopyWork.
operations::CopyWork TrabalhoDeCopia(operations::TipoCopia kind)
{
    switch (kind) {
    case operations::TipoCopia::Acionamentos: return copiaAcionamentos;
    case operations::TipoCopia::ListaAcesso: return copiaListaAcesso;
    default: return {};
    }
}

} // namespace q9::masterdata
