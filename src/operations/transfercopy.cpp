/*
 * Copies one kind of data from a source device to a target device, on the device and in the
 * database. CopiaDadosEquipamento screens the kind and claims the target through its collecting
 * flag. It then opens the target's operation, selecting the RS-485 address when needed, and
 * refuses configuration and format copies while the device holds records. Finally it runs the
 * per-kind step in copy, or the caller's CopyWork instead. Every path after the claim ends the
 * operation and releases the flag.
 */
#include "operations/transfercopy.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "operations/transfererror.h"
#include "operations/transferwindowmodel.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"

#include <exception>

namespace q9::operations {

namespace {

constexpr int kInterfaceFacility = 95;

CopyOutcome deviceFailure(kernel::TKernel &kernel, int threadIndex)
{
    CopyOutcome r;
    r.erro = kernel.UltimoErro(threadIndex);
    r.texto = kernel::TKernel::DescricaoErro(r.erro);
    return r;
}

// The device side already succeeded; only the database failed, so the error is logged and the
// sent-but-not-stored text is returned with erro 0.
CopyOutcome storeFailure(const QString &error)
{
    core::LogError(QStringLiteral("CopiaDadosEquipamento"), error);
    CopyOutcome r;
    r.texto = config::kEnviadoNaoGravado;
    return r;
}

CopyOutcome copy(kernel::TKernel &kernel, db::TdmMain &dm, TipoCopia kind, const device::TThreadData &source,
                 device::TThreadData &target, const CopyWork &work)
{
    if (work)
        return work(kernel, dm, source, target);
    const int ti = target.threadIndex;
    switch (kind) {
    case TipoCopia::Configuracao: {
        kernel::SConfiguracao cfg = source.configuration;
        // The turnstile flag describes the target's hardware, not a setting.
        cfg.Catraca = target.configuration.Catraca;
        kernel::SConfiguracao stored;
        const config::ConfigOutcome out = config::EnviaConfiguracao(kernel, dm, target.code, ti, cfg, &stored);
        if (!out.ok) {
            CopyOutcome r;
            r.erro = out.erro;
            r.texto = out.texto;
            return r;
        }
        // Sent but not stored: ok stays false and erro 0, so only the text reports it.
        if (!out.stored) {
            CopyOutcome r;
            r.texto = out.texto;
            return r;
        }
        target.configuration = stored;
        return {true, 0, {}};
    }
    case TipoCopia::Formatacao: {
        // The device is formatted first; if the database write or commit then fails, the device
        // keeps the new format while the snapshot keeps the old one.
        if (!kernel.FormataEquipamento(ti, source.format))
            return deviceFailure(kernel, ti);
        db::TransactionGuard tx(dm);
        const db::ExecResult w = target.GravaFormato(dm, source.format);
        if (!w)
            return storeFailure(w.error);
        if (const db::ExecResult c = tx.commit(); !c)
            return storeFailure(c.error);
        target.format = source.format;
        return {true, 0, {}};
    }
    case TipoCopia::MensagensPadrao: {
        if (!kernel.EnviaMsgPadrao(ti, source.msgPadrao))
            return deviceFailure(kernel, ti);
        db::TransactionGuard tx(dm);
        const db::ExecResult w = target.GravaMsgPadrao(dm, source.msgPadrao);
        if (!w)
            return storeFailure(w.error);
        if (const db::ExecResult c = tx.commit(); !c)
            return storeFailure(c.error);
        target.msgPadrao = source.msgPadrao;
        return {true, 0, {}};
    }
    case TipoCopia::ListaUsuarios: {
        // Only the database: the target gets the source's user and access
        // lists, sent later from their own windows.
        const db::ExecResult w = CopiaListasUsuarios(dm, source.code, target.code);
        if (!w)
            return storeFailure(w.error);
        return {true, 0, {}};
    }
    case TipoCopia::CodigosFacility: {
        // Reads the code block from the source's channel and writes it to the target's under the
        // same interface number; a failure reports the channel that failed.
        kernel::SCodigosSeguranca codigos;
        if (!kernel.RecebeInterface(source.threadIndex, kInterfaceFacility, codigos))
            return deviceFailure(kernel, source.threadIndex);
        if (!kernel.EnviaInterface(ti, kInterfaceFacility, codigos))
            return deviceFailure(kernel, ti);
        return {true, 0, {}};
    }
    default:
        break;
    }
    // Reached only for a kind without a built-in step when no work was given; ok false, erro 0.
    return {false, 0, kCopiaIndisponivel};
}

} // namespace

// Replaces the target's rows in KV10 and KV36 with copies of the source's. Each table is first
// emptied for the target, then filled from the source's rows with the equipment number swapped.
// DISTINCT keeps a user listed twice under the source from appearing twice under the target.
db::ExecResult CopiaListasUsuarios(db::TdmMain &dm, int sourceCode, int targetCode)
{
    const QList<db::SqlStatement> statements{
        {QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_EQUIP = ?"), {targetCode}},
        {QStringLiteral("INSERT INTO KV10 (KV10_NR_EQUIP, KV10_NR_USER) SELECT DISTINCT ?, KV10_NR_USER FROM KV10 "
                        "WHERE KV10_NR_EQUIP = ?"),
         {targetCode, sourceCode}},
        {QStringLiteral("DELETE FROM KV36 WHERE KV36_NR_EQUIP = ?"), {targetCode}},
        {QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, "
                        "KV36_FL_TPUSER, KV36_NR_HORARIO, KV36_ST_DESCHOR, KV36_BL_VERDIG, KV36_BL_BLOQUEIO, "
                        "KV36_DT_BLOQINI, KV36_DT_BLOQEND, KV36_ST_RELES, KV36_ST_CONTROLADORES, KV36_BL_LISTADO) "
                        "SELECT ?, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, KV36_FL_TPUSER, "
                        "KV36_NR_HORARIO, KV36_ST_DESCHOR, KV36_BL_VERDIG, KV36_BL_BLOQUEIO, KV36_DT_BLOQINI, "
                        "KV36_DT_BLOQEND, KV36_ST_RELES, KV36_ST_CONTROLADORES, KV36_BL_LISTADO FROM KV36 "
                        "WHERE KV36_NR_EQUIP = ?"),
         {targetCode, sourceCode}},
    };
    return dm.ExecBatch(statements);
}

CopyOutcome CopiaDadosEquipamento(kernel::TKernel &kernel, db::TdmMain &dm, TipoCopia kind,
                                  const device::TThreadData &source, device::TThreadData &target,
                                  TransferWindowControl *window, const CopyWork &work)
{
    // Kinds with a built-in step pass. Funcoes, Acionamentos and ListaAcesso pass only with a
    // work; otherwise the call returns before the device is claimed or opened.
    switch (kind) {
    case TipoCopia::Configuracao:
    case TipoCopia::Formatacao:
    case TipoCopia::MensagensPadrao:
    case TipoCopia::CodigosFacility:
    case TipoCopia::ListaUsuarios:
        break;
    default:
        if (work)
            break;
        // Functions, activations and the lists need their master data first;
        // nothing is touched on either device.
        return {false, 0, kCopiaIndisponivel};
    }
    const int ti = target.threadIndex;
    // A device without a channel fails at once with what the library reports for that index,
    // before the flag is claimed.
    if (ti < 0)
        return deviceFailure(kernel, ti);

    // Another copy or a collection holds the device.
    bool expected = false;
    // The flag is set only if it was false, so one target cannot be held by two copies, or by a
    // copy and a collection; on refusal nothing has been opened.
    if (!target.flags->collecting.compare_exchange_strong(expected, true))
        return {false, 0, kEquipamentoOcupado};

    CopyOutcome result;
    // On a shared RS-485 line the record check must already ask the target.
    if (!kernel.IniciaOperacao(ti)
        || (target.commType == kernel::ComSerial485 && !kernel.SelecionaNumero485(ti, target.number))) {
        result = deviceFailure(kernel, ti);
        // The operation is ended even though opening or selecting failed, and the flag is released
        // before returning.
        kernel.FinalizaOperacao(ti);
        target.flags->collecting = false;
        return result;
    }

    if (kind == TipoCopia::Configuracao || kind == TipoCopia::Formatacao) {
        // A failed check keeps the library's error code but replaces its text with the
        // cannot-verify warning. A count above zero refuses with erro 0; for example, a count of
        // 12 gives kExistemRegistros.
        int count = 0;
        QString aviso;
        if (!kernel.VerificaRegistros(ti, count)) {
            result = deviceFailure(kernel, ti);
            aviso = kNaoVerificouRegistros;
        } else if (count != 0) {
            aviso = kExistemRegistros;
        }
        if (!aviso.isEmpty()) {
            result.texto = aviso;
            kernel.FinalizaOperacao(ti);
            target.flags->collecting = false;
            core::fncMensagem(aviso, core::BoxKind::WarningOk);
            return result;
        }
    }

    // The window opens only now, so none of the refusals above ever show it.
    if (window)
        window->openFor(target.code);
    try {
        result = copy(kernel, dm, kind, source, target, work);
    } catch (const std::exception &e) {
        core::LogError(QStringLiteral("CopiaDadosEquipamento"), QString::fromUtf8(e.what()));
        result = deviceFailure(kernel, ti);
    } catch (...) {
        core::LogError(QStringLiteral("CopiaDadosEquipamento"), QStringLiteral("unknown exception"));
        result = deviceFailure(kernel, ti);
    }
    // Recorded for the GUI thread, which cannot read this worker's UltimoErro; a zero erro falls
    // back to the library's current code for the channel.
    GuardaUltimoErro(target.code, result.erro != 0 ? result.erro : kernel.UltimoErro(ti));
    if (window)
        window->closeFor(target.code);
    kernel.FinalizaOperacao(ti);
    target.flags->collecting = false;
    return result;
}

} // namespace q9::operations
