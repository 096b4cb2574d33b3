/*
 * Test helpers that reach the database through TdmMain and the network through QTcpServer: one
 * inserts a bare device row, three read counts or a single value, one finds a free loopback port.
 * Failures return values instead of stopping the test: 0 from an insert, -1 from a count, an
 * invalid QVariant from a read.
 */
#include "device/devicetesthelpers.h"

#include "db/tdmmain.h"

#include <QTcpServer>

namespace q9::test {

int insertBareDevice(db::TdmMain &dm, const QString &description, int modelo, int tipoCom, int numero,
                     const QString &ip, int tcpPort, bool ativo, bool conectado)
{
    // Mode and the four link columns are 0 and the MAC empty; the generated KV01_AT_COD comes back
    // as the key.
    const db::ReadResult<qint64> key = dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV01 (KV01_NR_NUM, KV01_ST_DESC, KV01_NR_TIPOCOM, KV01_NR_MODO, KV01_ST_IP, "
                       "KV01_ST_MAC, KV01_NR_TCPPORT, KV01_NR_MODELO, KV01_BL_ATIVO, KV01_BL_CONECTADO, "
                       "KV01_NR_CONFIG, KV01_NR_CONFIGDSP, KV01_NR_FORMATO, KV01_NR_MSGPADRAO) "
                       "VALUES (?, ?, ?, 0, ?, '', ?, ?, ?, ?, 0, 0, 0, 0)"),
        {numero, description, tipoCom, ip, tcpPort, modelo, ativo ? 1 : 0, conectado ? 1 : 0},
        QStringLiteral("KV01_AT_COD"));
    return key.ok ? int(key.value) : 0;
}

int countWhere(db::TdmMain &dm, const QString &table, const QString &column, const QVariant &value)
{
    const db::ReadResult<QVariant> v =
        dm.QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {value});
    return v.ok ? v.value.toInt() : -1;
}

int countAll(db::TdmMain &dm, const QString &table)
{
    const db::ReadResult<QVariant> v = dm.QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return v.ok ? v.value.toInt() : -1;
}

QVariant valueOf(db::TdmMain &dm, const QString &sql, const QVariantList &params)
{
    const db::ReadResult<QVariant> v = dm.QueryValue(sql, params);
    // A read that finds no row also gives an invalid QVariant, whose toInt() is 0.
    return v.ok && v.found ? v.value : QVariant();
}

quint16 unusedLocalPort()
{
    QTcpServer server;
    // Port 0 lets the system pick; if listen fails, serverPort() gives 0.
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace q9::test
