#pragma once

#include <QString>

namespace q9::sim {

class DeviceMemory;

// A device writing its records onto a USB cartridge: the folder the library
// reads for communication type 2 (file "registros.q9", the payload of a
// record list, as docs/protocol.md describes).
class SimCartridge
{
public:
    // Creates the folder when needed; false (and `error`) when it cannot be written.
    static bool write(const QString &folder, const DeviceMemory &memory, QString *error);
};

} // namespace q9::sim
