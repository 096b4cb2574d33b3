#pragma once

#include "db/sqlresult.h"

#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::test {

// A bare KV01 row, as an older program or a hand-made import leaves it: no
// dependent rows, links 0. Returns the new code (0 on failure).
int insertBareDevice(db::TdmMain &dm, const QString &description, int modelo = 1, int tipoCom = 1,
                     int numero = 1, const QString &ip = QStringLiteral("127.0.0.1"), int tcpPort = 3000,
                     bool ativo = true, bool conectado = true);

// Rows counted with a bound device value: "SELECT COUNT(*) FROM table WHERE column = ?".
int countWhere(db::TdmMain &dm, const QString &table, const QString &column, const QVariant &value);
int countAll(db::TdmMain &dm, const QString &table);
QVariant valueOf(db::TdmMain &dm, const QString &sql, const QVariantList &params = {});

// A 127.0.0.1 port nobody listens on (bound, then released).
quint16 unusedLocalPort();

} // namespace q9::test
