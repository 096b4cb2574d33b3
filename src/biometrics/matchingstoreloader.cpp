/*
 * Loads the biometric-type-3 templates of KV23 into the kernel's matching store and reports counts
 * plus coloured log lines. LoadMatchingStore empties the store, needs at least one device with
 * server match, communication type 1 or 5 and mode 1 or more, then streams the rows into the
 * kernel until a full store or an unknown error stops it, and composes the summary. SemDigitais
 * separately asks whether KV23 is empty.
 */
#include "biometrics/matchingstoreloader.h"

#include "biometrics/biometrictexts.h"
#include "biometrics/templaterepository.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <QSqlRecord>

namespace q9::biometrics {

namespace {

// Bound with 1 it finds the devices that match on the server; bound with 0, those that do not.
const QString kDevicesWithMatch = QStringLiteral(
    "SELECT KV01_AT_COD FROM KV01, KV21 WHERE KV21_AT_COD = KV01_NR_CONFIG AND KV21_BL_CTRL_SERVER_MATCH = ? "
    "AND (KV01_NR_TIPOCOM = 1 OR KV01_NR_TIPOCOM = 5) AND KV01_NR_MODO >= 1");

} // namespace

MatchingStoreLoader::MatchingStoreLoader(db::TdmMain &dm, kernel::TKernel &kernel) : m_dm(dm), m_kernel(kernel) {}

bool MatchingStoreLoader::SemDigitais()
{
    const db::ReadResult<bool> none = m_dm.IsEmptyResult(QStringLiteral("SELECT KV23_AT_COD FROM KV23"));
    return none && none.value;
}

MatchingStoreOutcome MatchingStoreLoader::LoadMatchingStore(const Progress &progress)
{
    using online::CorLog;
    MatchingStoreOutcome out;
    auto line = [&out](const QString &shown, CorLog cor) { out.lines.append({shown, cor}); };

    // Cleared first, so an early return still leaves no templates from a previous load.
    m_kernel.LimpaTemplates();
    const db::ReadResult<bool> none = m_dm.IsEmptyResult(kDevicesWithMatch, {1});
    // A failed read sets failed and shows the load failure; a successful read that finds no such
    // device shows the no-online-device line instead.
    if (!none || none.value) {
        out.failed = !none;
        line(core::Translate(none ? texts::kSemEquipamentoOnline : texts::kFalhaCarga), CorLog::Vermelho);
        return out;
    }

    const db::ReadResult<int> total =
        m_dm.RecordCount(QStringLiteral("SELECT KV23_AT_COD FROM KV23 WHERE KV23_FL_BIOMETRIA = 3"));
    // The count only scales the progress; if it fails, the total becomes the rows read so far.
    const int rows = total.ok ? total.value : 0;
    bool stop = false;
    const db::ReadResult<int> read = m_dm.ForEachRow(
        QStringLiteral("SELECT KV23_BN_TEMPLATE, KV23_ST_MATRICULA, KV23_BL_MASTER, KV23_BL_ALFAA FROM KV23 "
                       "WHERE KV23_FL_BIOMETRIA = 3"),
        {}, [&](const QSqlRecord &row) {
            ++out.rows;
            if (m_kernel.CarregaTemplate(templateText(row.value(0)))) {
                ++out.loaded;
            } else {
                const int code = m_kernel.UltimoErroGeral();
                if (code == kernel::ErroLimiteTemplates) {
                    // Keeps the ordinal of the refused row, e.g. 1200 when the 1200th row hits the
                    // limit; returning false then ends the loop.
                    out.limitAt = out.rows;
                    stop = true;
                } else if (code == kernel::ErroTemplateCorrompido) {
                    // Named, so that the user can enrol that finger again.
                    out.corrupt.append(texts::templateCorrompida(row.value(1).toString(),
                                                                 texts::letraDedo(row.value(3).toInt()),
                                                                 row.value(2).toInt() != 0));
                } else {
                    out.failed = stop = true;
                }
            }
            // qMax keeps total at least done, so rows added after the count never make done exceed
            // it.
            if (progress)
                progress(out.rows, qMax(rows, out.rows));
            return !stop;
        });
    if (!read)
        out.failed = true;

    if (out.limitAt > 0)
        line(core::TranslateFill(texts::kLimiteTemplates, {QString::number(out.limitAt)}), CorLog::Vermelho);
    if (out.failed)
        line(core::Translate(texts::kFalhaCarga), CorLog::Vermelho);
    // Exactly one summary appears: the loaded count, no type-3 rows at all, or none loaded, which
    // also covers any failure.
    if (!out.failed && out.loaded > 0)
        line(core::TranslateFill(texts::kCarregadasTemplates, {QString::number(out.loaded)}), CorLog::Verde);
    else if (read && out.rows == 0)
        line(core::Translate(texts::kSemDigitais), CorLog::Preto);
    else
        line(core::Translate(texts::kNenhumaTemplate), CorLog::Vermelho);
    for (const QString &c : out.corrupt)
        line(c, CorLog::Vermelho);
    if (!out.corrupt.isEmpty())
        line(core::Translate(texts::kDigitaisCorrompidas), CorLog::Vermelho);

    // Devices without server match are warned about only when this query succeeds and finds one.
    const db::ReadResult<bool> allMatch = m_dm.IsEmptyResult(kDevicesWithMatch, {0});
    if (allMatch && !allMatch.value)
        line(core::Translate(texts::kAlgunsSemVerificacao), CorLog::Vermelho);
    return out;
}

} // namespace q9::biometrics
