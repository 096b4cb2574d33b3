/*
 * Runs a user-started transfer inside a fixed frame. ExecutaTransferencia opens the window, and
 * runSteps opens the channel's operation and optionally reads the device's format. It refuses when
 * the requested sector has no address, then calls the work with that format. Whatever runSteps
 * returns or throws, the last error is recorded, the operation is ended and the window closed, in
 * that order.
 */
#include "operations/transferframe.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "operations/transfererror.h"
#include "operations/transferwindowmodel.h"
#include "kernel/tkernel.h"

#include <exception>

namespace q9::operations {

QString TransferResult::mostrado() const
{
    // The detail follows the text directly, each translated on its own.
    return detalhe.isEmpty() ? core::Translate(texto) : core::Translate(texto) + core::Translate(detalhe);
}

namespace {

TransferResult deviceFailure(kernel::TKernel &kernel, int threadIndex)
{
    TransferResult r;
    r.erro = kernel.UltimoErro(threadIndex);
    r.texto = kernel::TKernel::DescricaoErro(r.erro);
    return r;
}

TransferResult runSteps(kernel::TKernel &kernel, const TransferRequest &request, const TransferWork &work)
{
    const int ti = request.threadIndex;
    // A channel another worker holds refuses the operation; working on
    // regardless would interleave with that transfer.
    if (!kernel.IniciaOperacao(ti))
        return deviceFailure(kernel, ti);

    kernel::SFormato formato;
    if (request.leFormato) {
        const bool received = kernel.RecebeFormato(ti, formato);
        // A read that reports success but leaves a nonzero last error still counts as a failure.
        if (!received || kernel.UltimoErro(ti) != 0)
            return deviceFailure(kernel, ti);
    }

    // The sector indexes the format's address table; negative or out-of-range sectors skip the
    // check. Without leFormato the check sees a default-constructed format.
    if (request.setor >= 0 && request.setor < int(formato.Enderecos.size())
        && formato.Enderecos[size_t(request.setor)] == 0) {
        TransferResult r;
        r.texto = request.pedeFormatacao ? kFormatacaoInvalidaRealize : kFormatacaoInvalida;
        return r;
    }
    // With no work, the checks alone decide, and passing them is success.
    if (!work) {
        TransferResult r;
        r.ok = true;
        return r;
    }
    return work(formato);
}

} // namespace

TransferResult ExecutaTransferencia(kernel::TKernel &kernel, const TransferRequest &request,
                                    TransferWindowControl *window, const TransferWork &work)
{
    if (window)
        window->openFor(request.deviceCode);
    TransferResult result;
    try {
        result = runSteps(kernel, request, work);
    } catch (const std::exception &e) {
        core::LogError(QStringLiteral("ExecutaTransferencia"), QString::fromUtf8(e.what()));
        result = deviceFailure(kernel, request.threadIndex);
        result.ok = false;
    } catch (...) {
        core::LogError(QStringLiteral("ExecutaTransferencia"), QStringLiteral("unknown exception"));
        result = deviceFailure(kernel, request.threadIndex);
        result.ok = false;
    }
    GuardaUltimoErro(request.deviceCode, result.erro != 0 ? result.erro : kernel.UltimoErro(request.threadIndex));
    kernel.FinalizaOperacao(request.threadIndex);
    if (window)
        window->closeFor(request.deviceCode);
    return result;
}

} // namespace q9::operations
