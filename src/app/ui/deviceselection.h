#pragma once

#include <QList>

namespace q9::app::ui {

// The device list's selection, as the menus and the drag and drop see it:
// codes in list order, the focused device, and selecting by code.
class DeviceSelection
{
public:
    virtual ~DeviceSelection() = default;

    virtual QList<int> selectedCodes() const = 0;
    // The current device when it is selected, else the first selected; 0 for none.
    virtual int focusedCode() const = 0;
    virtual void selectCodes(const QList<int> &codes) = 0;
};

} // namespace q9::app::ui
