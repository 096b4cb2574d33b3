/*
 * Writes a device's stored records into a cartridge folder as one packed record list, in the file
 * the library reads from that folder.
 */
#include "simcartridge.h"

#include "devicememory.h"
#include "kernel/protocol/payload.h"
#include "kernel/transport/cartridgefolder.h"

#include <QDir>
#include <QSaveFile>

namespace q9::sim {

bool SimCartridge::write(const QString &folder, const DeviceMemory &memory, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier cartridge
    // file as it was.
    QSaveFile file(QDir(folder).filePath(QString::fromLatin1(q9::kernel::transport::CartridgeFolder::kRegistros)));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(q9::kernel::protocol::pack(memory.registros()));
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace q9::sim
