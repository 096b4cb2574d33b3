/*
 * Reads the device table (KV01) for the module dialog: a device's stored IP with its blanks
 * removed, the description of another connected TCP/IP device that uses a given address, and the
 * translated warning that names that device. Each is a static query with no shared state.
 */
#include "device/dsmdevicelookup.h"

#include "core/translate.h"
#include "db/tdmmain.h"

#include <QHostAddress>

namespace q9::device {

db::ReadResult<QString> DsmDeviceLookup::deviceIp(db::TdmMain &dm, int deviceCode)
{
    // A missing row or a failed query comes back in `r` unchanged, apart from removing blanks from
    // whatever text it holds.
    auto r = dm.QueryText(QStringLiteral("SELECT KV01_ST_IP FROM KV01 WHERE KV01_AT_COD = ?"), {deviceCode});
    r.value.remove(u' ');
    return r;
}

db::ReadResult<QString> DsmDeviceLookup::deviceUsingIp(db::TdmMain &dm, int deviceCode, const QString &ip)
{
    // Only an address can match, and a longer text would overflow the column's parameter.
    const QHostAddress address(ip.trimmed());
    // Text that does not parse as IPv4, empty text included, never reaches the query and is
    // reported as "no row".
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return db::ReadResult<QString>::noRow();
    // Only connected devices with communication type 1 are counted, and `deviceCode` excludes the
    // device itself. The address goes in as QHostAddress renders it, not as typed.
    return dm.QueryText(QStringLiteral("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_AT_COD <> ? AND KV01_ST_IP = ?"
                                       " AND KV01_NR_TIPOCOM = 1 AND KV01_BL_CONECTADO = 1"),
                        {deviceCode, address.toString()});
}

QString DsmDeviceLookup::ipInUseText(const QString &description)
{
    return core::TranslateFill(QStringLiteral("O IP informado já esta uso em pelo equipamento: \"%s\"!\rVocê pode "
                                              "desconectar o equipamento com o botão direito."),
                               {description});
}

} // namespace q9::device
