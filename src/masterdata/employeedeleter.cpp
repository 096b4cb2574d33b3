/*
 * Deletes employees. For each code it reads the photo paths from KV29 and gathers the row deletes
 * of EmployeeRowDeletes; a failed read returns before anything is deleted. All the deletes then
 * run as one batch.
 */
#include "masterdata/employeedeleter.h"

#include "biometrics/photostore.h"
#include "db/tdmmain.h"
#include "masterdata/employeerows.h"

#include <QStringList>

namespace q9::masterdata {

EmployeeDeleter::EmployeeDeleter(db::TdmMain &dm, biometrics::PhotoStore &photos) : m_dm(dm), m_photos(photos) {}

db::ExecResult EmployeeDeleter::Exclui(const QList<int> &codes, const Progress &progress)
{
    QList<db::SqlStatement> statements;
    QStringList photoFiles;
    for (int code : codes) {
        const db::QueryResult photos = m_dm.OpenQuery(
            QStringLiteral("SELECT KV29_ST_PATHIMAGEM FROM KV29 WHERE KV29_NR_FUNCIONARIO = ?"), {code});
        if (!photos)
            return db::ExecResult::failure(photos.error);
        for (const QVariantList &row : photos.rows)
            photoFiles.append(row.value(0).toString());
        statements += EmployeeRowDeletes(code);
    }
    if (statements.isEmpty())
        return db::ExecResult::success(0);
    // Progress counts from 1, so the first statement reports 1 of total.
    const db::ExecResult w = m_dm.ExecBatch(statements, [&](int total, int index) {
        if (progress)
            progress(index + 1, total);
    });
    // The paths were read before the batch removed KV29. Files are handed on only after the batch
    // succeeded.
    if (w)
        m_photos.deleteUnreferenced(photoFiles);
    return w;
}

} // namespace q9::masterdata
