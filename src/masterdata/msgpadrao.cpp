/*
 * Sends a device its three standard messages or receives them from it, then stores them in the
 * device's database row and in the in-memory device record. Both directions normalize the messages
 * and run the device step inside TransfereLista. After the device step succeeds they call the
 * local grava, so what is stored is always the normalized form exchanged with the device. A
 * storage failure after the device step succeeds returns a text saying that only the device half
 * worked.
 */
#include "masterdata/msgpadrao.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/displaymessage.h"
#include "masterdata/listexchange.h"

namespace q9::masterdata {

namespace {

// Duration goes through DisplayMessage::duracao; each line is cut to kLinhaDisplay but not padded.
void normalizaUma(kernel::SMensagem &m)
{
    m.Duracao = DisplayMessage::duracao(m.Duracao);
    m.Linha1 = m.Linha1.left(kLinhaDisplay);
    m.Linha2 = m.Linha2.left(kLinhaDisplay);
}

// Stores the messages in the device's row; `naoGravado` names the half that worked.
operations::TransferResult grava(db::TdmMain &dm, device::TThreadData &device, const kernel::SMsgPadrao &m,
                                 const QString &sucesso, const QString &naoGravado)
{
    operations::TransferResult r;
    const db::ExecResult w = device.GravaMsgPadrao(dm, m);
    if (!w) {
        core::LogError(QStringLiteral("TfrmMsgPadrao"), QStringLiteral("GravaMsgPadrao"), w.error);
        r.texto = naoGravado;
        return r;
    }
    // The in-memory record changes only after the database write succeeds, so it never holds
    // messages that were not stored.
    device.msgPadrao = m;
    r.ok = true;
    r.texto = sucesso;
    return r;
}

} // namespace

kernel::SMsgPadrao MsgPadrao::normaliza(kernel::SMsgPadrao m)
{
    normalizaUma(m.Padrao);
    normalizaUma(m.Entrada);
    normalizaUma(m.Saida);
    return m;
}

operations::TransferResult MsgPadrao::envia(kernel::TKernel &kernel, db::TdmMain &dm, device::TThreadData &device,
                                            const kernel::SMsgPadrao &m, operations::TransferWindowControl *window)
{
    // Normalized before sending, so the device and the stored row get identical text and
    // durations.
    const kernel::SMsgPadrao msgs = normaliza(m);
    const int ti = device.threadIndex;
    return TransfereLista(kernel, device, -1, window, kFalhaAoEnviar, [&](const kernel::SFormato &) {
        if (!kernel.EnviaMsgPadrao(ti, msgs))
            return FalhaDispositivo(kernel, ti, kFalhaAoEnviar);
        return grava(dm, device, msgs, kEnviadoComSucesso, config::kEnviadoNaoGravado);
    });
}

operations::TransferResult MsgPadrao::recebe(kernel::TKernel &kernel, db::TdmMain &dm, device::TThreadData &device,
                                             operations::TransferWindowControl *window, kernel::SMsgPadrao *recebidas)
{
    const int ti = device.threadIndex;
    return TransfereLista(kernel, device, -1, window, kFalhaReceberMsgPadrao, [&](const kernel::SFormato &) {
        kernel::SMsgPadrao msgs;
        if (!kernel.RecebeMsgPadrao(ti, msgs))
            return FalhaDispositivo(kernel, ti, kFalhaReceberMsgPadrao);
        msgs = normaliza(msgs);
        // The out parameter is filled before storing, so the caller sees the received messages
        // even when storing fails; a null pointer skips it.
        if (recebidas)
            *recebidas = msgs;
        return grava(dm, device, msgs, kMsgPadraoRecebidas, config::kRecebidoNaoGravado);
    });
}

} // namespace q9::masterdata
