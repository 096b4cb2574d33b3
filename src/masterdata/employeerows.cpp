/*
 * Builds the statements that remove one employee and the rows that name him. DeleteEmployeeRows
 * runs them as one batch, and EmployeeDeleter appends the lists of many employees into a single
 * batch.
 */
#include "masterdata/employeerows.h"

#include "db/tdmmain.h"

namespace q9::masterdata {

// The employee number is bound twice in the first statement, once for each subquery. The KV02 row
// goes last, after every row keyed by his number.
QList<db::SqlStatement> EmployeeRowDeletes(int employee)
{
    // Templates are keyed by badge, so the badges go first, while the rows
    // that name them still exist.
    return {
        {QStringLiteral("DELETE FROM KV23 WHERE KV23_ST_MATRICULA IN (SELECT KV02_ST_MATRICULA FROM KV02 "
                        "WHERE KV02_AT_COD = ?) OR KV23_ST_MATRICULA IN (SELECT KV37_ST_MATRICULA FROM KV37 "
                        "WHERE KV37_NR_USUARIO = ?)"),
         {employee, employee}},
        {QStringLiteral("DELETE FROM KV29 WHERE KV29_NR_FUNCIONARIO = ?"), {employee}},
        {QStringLiteral("DELETE FROM KV37 WHERE KV37_NR_USUARIO = ?"), {employee}},
        {QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_USER = ?"), {employee}},
        {QStringLiteral("DELETE FROM KV20 WHERE KV20_NR_FUNC = ?"), {employee}},
        {QStringLiteral("DELETE FROM KV26 WHERE KV26_NR_FUNC = ?"), {employee}},
        {QStringLiteral("DELETE FROM KV02 WHERE KV02_AT_COD = ?"), {employee}},
    };
}

db::ExecResult DeleteEmployeeRows(db::TdmMain &dm, int employee)
{
    return dm.ExecBatch(EmployeeRowDeletes(employee));
}

} // namespace q9::masterdata
