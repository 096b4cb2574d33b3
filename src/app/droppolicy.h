#pragma once

#include "operations/transfercopy.h"

#include <QString>

namespace q9::device {
class TThreadData;
}

namespace q9::app {

// Dropping a data kind of one device onto another: why a drop is refused
// while hovering, and the status text of the copy's outcome.
class DropPolicy
{
public:
    // The refusal shown while hovering (translated), or empty when the drop
    // is accepted. `target` is null when no device is under the cursor.
    static QString recusa(operations::TipoCopia kind, const device::TThreadData &source,
                          const device::TThreadData *target);

    // Configuration and format drops select the target before copying.
    static bool selecionaDestino(operations::TipoCopia kind)
    {
        return kind == operations::TipoCopia::Configuracao || kind == operations::TipoCopia::Formatacao;
    }

    // The status text of a finished copy (translated).
    static QString resultado(operations::TipoCopia kind, const operations::CopyOutcome &outcome);

    // Devices 6 and 8 take each other's data; others need the same model name.
    static bool modelosCompativeis(const device::TThreadData &a, const device::TThreadData &b);
};

} // namespace q9::app
