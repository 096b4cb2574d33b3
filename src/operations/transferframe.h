#pragma once

#include "kernel/records.h"

#include <QString>
#include <functional>

namespace q9::kernel {
class TKernel;
}

namespace q9::operations {

class TransferWindowControl;

inline const QString kFormatacaoInvalida = QStringLiteral("Formatação inválida no equipamento.");
inline const QString kFormatacaoInvalidaRealize =
    QStringLiteral("Formatação inválida no equipamento. Realize a formatação.");

// The outcome of a transfer: `texto` is the status text and `detalhe` the
// device's reason that follows it, both untranslated.
struct TransferResult
{
    bool ok = false;
    int erro = 0;
    QString texto;
    QString detalhe;

    // What the status bar shows.
    QString mostrado() const;
};

struct TransferRequest
{
    int deviceCode = 0;
    int threadIndex = -1;
    int setor = -1;                 // kernel::Setor the data need; -1: none
    bool pedeFormatacao = false;    // the invalid-format text asks to format
    bool leFormato = true;          // false: the work needs no format (settings, employer)
};

// The work of a transfer, given the format the device reported.
using TransferWork = std::function<TransferResult(const kernel::SFormato &formato)>;

// The frame every user-started transfer runs in, on an operation worker:
// shows the transfer window, opens the operation, checks the device's format
// (and the sector the data need), runs the work, and always - after a
// failure or an exception too - ends the operation and closes the window.
// `window` may be null (service mode).
TransferResult ExecutaTransferencia(kernel::TKernel &kernel, const TransferRequest &request,
                                    TransferWindowControl *window, const TransferWork &work);

} // namespace q9::operations
