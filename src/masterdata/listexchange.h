#pragma once

#include "db/sqlresult.h"
#include "operations/transferframe.h"

#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

// What the master-data lists share when they travel to and from a device.

// The transfer frame's request for a list kept in sector `setor` (-1: none).
operations::TransferRequest PedidoLista(const device::TThreadData &device, int setor, bool pedeFormatacao = true);

// Runs `work` in the transfer frame, after selecting the device's number on
// an RS-485 line. A device failure gives `falha` with the device's reason.
operations::TransferResult TransfereLista(kernel::TKernel &kernel, const device::TThreadData &device, int setor,
                                          operations::TransferWindowControl *window, const QString &falha,
                                          const operations::TransferWork &work, bool pedeFormatacao = true);

// `falha` with the reason of the channel's last error.
operations::TransferResult FalhaDispositivo(kernel::TKernel &kernel, int threadIndex, const QString &falha);

// What the window shows for a result: its text, then the device's reason.
QString TextoResultado(const operations::TransferResult &r);

// The employee holding a received badge: by KV02, else by an auxiliary badge
// (KV37), else a new KV02 row with just the badge. Badges are unique across
// both tables, so a reference never becomes a second person.
db::ReadResult<int> ChaveDaMatricula(db::TdmMain &dm, const QString &matricula);

} // namespace q9::masterdata
