#pragma once

#include <QIcon>

namespace q9::app::ui {

// The status image set of the device list, drawn rather than shipped: the
// index keeps its meaning (kind of device in the low bits; unconfirmed,
// offline, disconnected, online alive, online silent in bands of 16) and the
// picture shows it with a shape and a colour.
class StatusImages
{
public:
    static QIcon icon(int index, int size = 48);
    // The communication type's picture of the details panel (25 serial and
    // RS-485, 24 TCP/IP, 26 USB, 66 GPRS, 27 modem).
    static QIcon commTypeIcon(int imageIndex, int size = 32);
    // The tray's picture while collections run minimised.
    static QIcon collectingIcon(int size = 32);
};

} // namespace q9::app::ui
