#pragma once

#include "db/tdmmain.h"

#include <gtest/gtest.h>

namespace q9::test {

// A KV17 row as the program would have saved it; its key.
inline int insertOutputConfig(db::TdmMain &dm, const QString &description, const QString &output,
                              const QString &layout, int tipos)
{
    const db::ReadResult<qint64> key = dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, "
                       "KV17_FL_TIPOS) VALUES (?, ?, ?, '', ?)"),
        {description, output, layout, tipos}, QStringLiteral("KV17_AT_COD"));
    EXPECT_TRUE(key) << qPrintable(key.error);
    return int(key.value);
}

} // namespace q9::test
