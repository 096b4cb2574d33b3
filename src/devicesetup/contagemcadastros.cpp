/*
 * Counts what the database holds for each sector of a device, for the automatic sizing. Three
 * helpers each run one query and feed one shared error string. ContaCadastros calls them in a
 * fixed sequence and keeps going after a failed query, so every count is still tried. At the end
 * the first recorded error becomes a logged failure; otherwise the counts pass through
 * FormatLayout::limita with the device's configuration.
 */
#include "devicesetup/contagemcadastros.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"

namespace q9::devicesetup {

namespace {

// The count of a one-value query; `error` takes the first failure.
int conta(db::TdmMain &dm, const QString &sql, const QVariantList &params, QString &error)
{
    // A failed query and a query that found no row both count as 0. Only the first error is kept,
    // because later failures leave a non-empty `error` alone.
    const db::ReadResult<QVariant> r = dm.QueryValue(sql, params);
    if (!r.ok && error.isEmpty())
        error = r.error;
    return r.ok && r.found ? r.value.toInt() : 0;
}

// The largest group: the first row of a count ordered from the largest.
int maiorGrupo(db::TdmMain &dm, const QString &sql, QString &error)
{
    // The SQL must order from the largest, so that row 0, column 0 is the largest group. An empty
    // result (no groups at all) gives 0.
    const db::QueryResult q = dm.OpenQuery(sql);
    if (!q.ok && error.isEmpty())
        error = q.error;
    return q.ok && !q.isEmpty() ? q.value(0, 0).toInt() : 0;
}

// The length in days of the longest scale, both ends included, taken from each scale's earliest
// and latest day.
int diasMaiorEscala(db::TdmMain &dm, QString &error)
{
    const db::QueryResult q =
        dm.OpenQuery(QStringLiteral("SELECT MIN(KV24_DT_DIA), MAX(KV24_DT_DIA) FROM KV24 GROUP BY KV24_NR_ESCALA"));
    if (!q.ok) {
        if (error.isEmpty())
            error = q.error;
        // A failed query gives 1, the same value as when no scale has valid dates.
        return 1;
    }
    qint64 maior = 0;
    for (int row = 0; row < q.rowCount(); ++row) {
        const QDate primeiro = q.value(row, 0).toDate();
        const QDate ultimo = q.value(row, 1).toDate();
        // A row with a null or unreadable date is skipped rather than counted as zero days.
        if (primeiro.isValid() && ultimo.isValid())
            maior = std::max(maior, primeiro.daysTo(ultimo));
    }
    // Both ends count: a scale running from day 1 to day 10 has daysTo 9, so the result is 10.
    // With no scales it is 1.
    return int(maior) + 1;
}

} // namespace

db::ReadResult<ContagemSetores> ContaCadastros(db::TdmMain &dm, const device::TThreadData &device)
{
    QString error;
    ContagemSetores c;
    // With device-specific functions, the code counts the users holding them and the most
    // functions any one user holds. Otherwise it counts only this device's ordinary functions
    // (KV12_BL_ISFNCESPEC = 0).
    if (device.fncFuncoesEspecificas()) {
        c.usuariosFuncEsp = conta(dm, QStringLiteral("SELECT COUNT(DISTINCT KV26_NR_FUNC) FROM KV26"), {}, error);
        c.funcoesPorUsuario = maiorGrupo(
            dm, QStringLiteral("SELECT COUNT(KV26_NR_FNCESPEC) FROM KV26 GROUP BY KV26_NR_FUNC ORDER BY 1 DESC"), error);
    } else {
        c.funcoes = conta(dm,
                          QStringLiteral("SELECT COUNT(KV12_AT_COD) FROM KV12 WHERE KV12_BL_ISFNCESPEC = 0 AND "
                                         "KV12_NR_EQUIP = ?"),
                          {device.code}, error);
    }
    c.feriados = conta(dm, QStringLiteral("SELECT COUNT(KV05_AT_COD) FROM KV05"), {}, error);
    c.acionamentos =
        conta(dm, QStringLiteral("SELECT COUNT(KV13_AT_COD) FROM KV13 WHERE KV13_NR_EQUIP = ?"), {device.code}, error);
    c.funcionarios = conta(dm, QStringLiteral("SELECT COUNT(KV02_AT_COD) FROM KV02"), {}, error);
    c.periodos = conta(dm, QStringLiteral("SELECT COUNT(KV15_AT_COD) FROM KV15"), {}, error);
    c.horarios = conta(dm, QStringLiteral("SELECT COUNT(KV11_AT_COD) FROM KV11"), {}, error);
    c.periodosPorHorario = maiorGrupo(
        dm, QStringLiteral("SELECT COUNT(KV09_NR_HORARIO) FROM KV09 GROUP BY KV09_NR_HORARIO ORDER BY 1 DESC"), error);
    c.escalas = conta(dm, QStringLiteral("SELECT COUNT(KV08_AT_COD) FROM KV08"), {}, error);
    c.diasEscala = diasMaiorEscala(dm, error);
    c.mensagens = conta(dm, QStringLiteral("SELECT COUNT(DISTINCT KV20_NR_MSGESPEC) FROM KV20"), {}, error);
    c.usuariosPorMensagem = maiorGrupo(
        dm, QStringLiteral("SELECT COUNT(KV20_NR_FUNC) FROM KV20 GROUP BY KV20_NR_MSGESPEC ORDER BY 1 DESC"), error);
    // One failed query makes the whole count a failure, logged under the window's class name, even
    // though the other counts were read.
    if (!error.isEmpty()) {
        core::LogError(QStringLiteral("TfrmWizFormat"), error);
        return db::ReadResult<ContagemSetores>::failure(error);
    }
    return db::ReadResult<ContagemSetores>::row(FormatLayout::limita(c, device.configuration));
}

} // namespace q9::devicesetup
