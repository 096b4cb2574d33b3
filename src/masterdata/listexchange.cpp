/*
 * Helpers shared by the master-data lists for moving them to and from a device. TransfereLista
 * selects the RS-485 address when the link needs it, then hands the frame a request built by
 * PedidoLista along with the caller's work. A failed selection returns the FalhaDispositivo result
 * instead. TextoResultado turns either kind of result into shown text, and ChaveDaMatricula maps a
 * received badge to an employee key, creating one when none exists.
 */
#include "masterdata/listexchange.h"

#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"

namespace q9::masterdata {

operations::TransferRequest PedidoLista(const device::TThreadData &device, int setor, bool pedeFormatacao)
{
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    request.setor = setor;
    request.pedeFormatacao = pedeFormatacao;
    return request;
}

operations::TransferResult FalhaDispositivo(kernel::TKernel &kernel, int threadIndex, const QString &falha)
{
    operations::TransferResult r;
    // The channel's last error gives the code here and, through DescricaoErro, the detail text.
    r.erro = kernel.UltimoErro(threadIndex);
    r.texto = falha;
    r.detalhe = kernel::TKernel::DescricaoErro(r.erro);
    return r;
}

operations::TransferResult TransfereLista(kernel::TKernel &kernel, const device::TThreadData &device, int setor,
                                          operations::TransferWindowControl *window, const QString &falha,
                                          const operations::TransferWork &work, bool pedeFormatacao)
{
    const int ti = device.threadIndex;
    // Only serial 485 devices need their number selected; other links go straight to the transfer.
    if (device.commType == kernel::ComSerial485 && !kernel.SelecionaNumero485(ti, device.number))
        return FalhaDispositivo(kernel, ti, falha);
    return operations::ExecutaTransferencia(kernel, PedidoLista(device, setor, pedeFormatacao), window, work);
}

QString TextoResultado(const operations::TransferResult &r)
{
    const QString texto = core::Translate(r.texto);
    // With no detail the translated text stands alone; otherwise " - " and the translated detail
    // follow it.
    return r.detalhe.isEmpty() ? texto : texto + QStringLiteral(" - ") + core::Translate(r.detalhe);
}

db::ReadResult<int> ChaveDaMatricula(db::TdmMain &dm, const QString &matricula)
{
    const db::ReadResult<QVariant> own =
        dm.QueryValue(QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {matricula});
    // A query error stops the lookup at once, so no insert follows a failed read.
    if (!own)
        return db::ReadResult<int>::failure(own.error);
    if (own.found)
        return db::ReadResult<int>::row(own.value.toInt());
    const db::ReadResult<QVariant> ref =
        dm.QueryValue(QStringLiteral("SELECT KV37_NR_USUARIO FROM KV37 WHERE KV37_ST_MATRICULA = ?"), {matricula});
    if (!ref)
        return db::ReadResult<int>::failure(ref.error);
    if (ref.found)
        return db::ReadResult<int>::row(ref.value.toInt());
    const db::ReadResult<qint64> created = dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA) VALUES (?)"), {matricula}, QStringLiteral("KV02_AT_COD"));
    // An insert that reports success without a positive key also fails, with "no key" when no
    // error text came back.
    if (!created || created.value <= 0)
        return db::ReadResult<int>::failure(created.error.isEmpty() ? QStringLiteral("no key") : created.error);
    return db::ReadResult<int>::row(int(created.value));
}

} // namespace q9::masterdata
