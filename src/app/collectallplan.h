#pragma once

#include <QList>
#include <QString>

namespace q9::device {
class DeviceRegistry;
}

namespace q9::app {

class DeviceMenuPolicy;

// "Coletar todos agora": every device of the list that may be collected now
// goes to the collection window, each judged on its own; the others are
// named with the reason, so the command never ends in silence.
struct CollectAllPlan
{
    QList<int> codes;  // to collect, in list order
    QString skipped;   // translated; empty when every device is collected

    static CollectAllPlan make(const device::DeviceRegistry &registry, const DeviceMenuPolicy &policy,
                               const QList<int> &listCodes);
};

} // namespace q9::app
