#pragma once

#include "operations/transfercopy.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace q9::device {
class TThreadData;
}

namespace q9::app {

// A data kind offered for dragging onto another device.
struct DragSource
{
    operations::TipoCopia kind;
    QString caption; // translated
    int image;       // index in the popup image set

    bool operator==(const DragSource &) const = default;
};

// The texts and images of the "Equipamento selecionado" panel and the
// grouping of the device list. All texts are translated.
class DeviceDetails
{
public:
    static QString host(const device::TThreadData &rec);      // lbHost
    static QString modo(const device::TThreadData &rec);      // lbModo
    static QString registros(const device::TThreadData &rec); // lbRegistros
    // "Última Coleta": only when the device's running total is above 0.
    static std::optional<QString> ultimaColeta(const device::TThreadData &rec);
    // An active device without a channel: the device library refused its
    // settings, so nothing reaches it. Shown in the list and the details.
    static std::optional<QString> semCanal(const device::TThreadData &rec);
    // Image of the communication type in the "resource\other" set.
    static int imagemTipoComunicacao(int commType);

    // The drag sources for the device, in kind order.
    static QList<DragSource> fontesArraste(const device::TThreadData &rec, bool advancedMode);
    // The drag sources are shown only for one selected, connected device.
    static bool mostraFontes(int selectedCount, bool connected) { return selectedCount == 1 && connected; }

    // Group names of the device list, indexed by communication type.
    static QStringList grupos();
    static QString grupo(int commType);
};

} // namespace q9::app
