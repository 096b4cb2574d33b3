#include "masterdata/employeedeleter.h"

#include "biometrics/photostore.h"
#include "db/tdmmain.h"

#include <QStringList>

namespace q9::masterdata {

EmployeeDeleter::EmployeeDeleter(db::TdmMain &dm, biometrics::PhotoStore &photos) : m_dm(dm), m_photos(photos) {}

db::ExecResult EmployeeDeleter::Exclui(const QList<int> &codes, const Progress &progress)
{
    QList<db::SqlStatement> statements;
    QStringList photoFiles;
    for (int code : codes) {
        const db::QueryResult badges = m_dm.OpenQuery(
            QStringLiteral("SELECT KV02_ST_MATRICULA FROM KV02 WHERE KV02_AT_COD = ? "
                           "UNION ALL SELECT KV37_ST_MATRICULA FROM KV37 WHERE KV37_NR_USUARIO = ?"),
            {code, code});
        if (!badges)
            return db::ExecResult::failure(badges.error);
        for (const QVariantList &row : badges.rows)
            statements.append({QStringLiteral("DELETE FROM KV23 WHERE KV23_ST_MATRICULA = ?"), {row.value(0)}});
        const db::QueryResult photos = m_dm.OpenQuery(
            QStringLiteral("SELECT KV29_ST_PATHIMAGEM FROM KV29 WHERE KV29_NR_FUNCIONARIO = ?"), {code});
        if (!photos)
            return db::ExecResult::failure(photos.error);
        for (const QVariantList &row : photos.rows)
            photoFiles.append(row.value(0).toString());
        for (const char *sql : {"DELETE FROM KV29 WHERE KV29_NR_FUNCIONARIO = ?",
                                "DELETE FROM KV37 WHERE KV37_NR_USUARIO = ?",
                                "DELETE FROM KV10 WHERE KV10_NR_USER = ?",
                                "DELETE FROM KV20 WHERE KV20_NR_FUNC = ?",
                                "DELETE FROM KV26 WHERE KV26_NR_FUNC = ?",
                                "DELETE FROM KV02 WHERE KV02_AT_COD = ?"})
            statements.append({QLatin1String(sql), {code}});
    }
    if (statements.isEmpty())
        return db::ExecResult::success(0);
    const db::ExecResult w = m_dm.ExecBatch(statements, [&](int total, int index) {
        if (progress)
            progress(index + 1, total);
    });
    if (w)
        m_photos.deleteUnreferenced(photoFiles);
    return w;
}

} // namespace q9::masterdata
