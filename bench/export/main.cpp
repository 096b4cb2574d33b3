// Export of 1,000,000 KV22 rows from embedded Firebird through a layout into
// one output file, as the export wizard runs it: read in chunks by key,
// lines appended under the file's lock and fsync'ed, each chunk committed
// with the file's size and the marks of its rows.
// Baseline, same run: the same rows streamed by one forward-only query and
// written through the same layout to a plain buffered file.
//   export_s        seconds of the export
//   baseline_s      seconds of the stream
//   export_ratio    export_s / baseline_s
//   peak_rss_mb     peak memory of the process
#include "core/cp1252codec.h"
#include "db/tdmmain.h"
#include "records/recordexport.h"
#include "records/tvq9layout.h"
#include "support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <sys/resource.h>

using namespace q9;

namespace {

// BENCH_EXPORT_ROWS runs a smaller table, for a quick look.
const int kRows = qEnvironmentVariableIsSet("BENCH_EXPORT_ROWS") ? qEnvironmentVariableIntValue("BENCH_EXPORT_ROWS") : 1000000;
constexpr int kPerTransaction = 10000;

int fail(const QString &what)
{
    std::fprintf(stderr, "bench_export: %s\n", qPrintable(what));
    return 1;
}

bool fillRows(QSqlDatabase db)
{
    const QDateTime start(QDate(2026, 1, 5), QTime(7, 0));
    for (int first = 0; first < kRows; first += kPerTransaction) {
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_DT_REGISTRO, "
            "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, "
            "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR, "
            "KV22_BL_EXPORTADO) VALUES (?, 0, ?, ?, ?, 0, 1, 0, 1, 0, 4, 255, 4, 0, 0)"));
        for (int i = first; i < first + kPerTransaction; ++i) {
            q.bindValue(0, 1 + i % 8);
            q.bindValue(1, QStringLiteral("%1").arg(1000 + i % 5000, 20, 10, QLatin1Char('0')));
            q.bindValue(2, start.addSecs(i));
            q.bindValue(3, (i / 50) % 2);
            if (!q.exec()) {
                fail(q.lastError().text());
                return false;
            }
        }
        q.finish();
        if (!db.commit())
            return false;
    }
    return true;
}

// The floor: the same rows, columns and lines, one query, one buffered file.
bool streamRows(db::TdmMain &dm, const records::LayoutRecord &layout, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const db::ReadResult<int> rows = dm.ForEachRow(
        QStringLiteral("SELECT KV22_AT_COD, KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_NR_FUNCAO, "
                       "KV22_NR_FLAG, KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_FL_FONTEENT, KV22_BL_LIBFUNCAO, "
                       "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_DT_REGISTRO, KV22_NR_CONTROLADOR FROM KV22 "
                       "ORDER BY KV22_AT_COD"),
        {}, [&](const QSqlRecord &row) {
            records::TMarcacao p;
            p.NumeroEquipamento = row.value(1).toInt();
            p.Registro.Matricula = row.value(3).toString();
            p.Registro.Funcao = row.value(4).toInt();
            p.Registro.Flag = row.value(5).toUInt();
            p.Registro.Saida = row.value(6).toInt() != 0;
            p.Registro.DataHora = row.value(12).toDateTime();
            out.write(core::Cp1252Codec::encode(records::TVQ9Layout::FormatLine(layout, p).text));
            out.write("\r\n");
            return true;
        });
    return rows.ok && rows.value == kRows && out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A fresh embedded database with the whole schema, in a folder of its own.
    test::TestDatabase database(test::TestEngine::Embedded);
    if (!database.ready())
        return fail(database.error());
    db::TdmMain &dm = database.dm();
    const QString root = database.env().root();
    if (!fillRows(dm.database()))
        return fail(QStringLiteral("cannot store the rows"));

    const records::LayoutRecord layout = records::TVQ9Layout::DefaultLayout();
    const QString layoutPath = root + QStringLiteral("padrao.layQ9");
    records::TVQ9Layout::SaveLayout(layoutPath, layout);

    QElapsedTimer timer;
    timer.start();
    if (!streamRows(dm, layout, root + QStringLiteral("stream.txt")))
        return fail(QStringLiteral("the stream failed"));
    const double baselineS = timer.nsecsElapsed() / 1e9;

    records::ExportRequest request;
    request.config.Codigo = 1;
    request.config.Layout = layoutPath;
    request.config.Local = root + QStringLiteral("saida/export.txt");
    request.config.Tipos = records::TConfigSaida::TipoTodos;
    request.config.NaoGirou = true;
    request.onlyNotExported = true;
    if (qEnvironmentVariableIsSet("BENCH_EXPORT_CHUNK"))
        request.chunkRows = qEnvironmentVariableIntValue("BENCH_EXPORT_CHUNK");
    timer.start();
    const records::ExportResult result = records::RecordExport(dm).Run(request);
    const double exportS = timer.nsecsElapsed() / 1e9;
    if (!result.ok || result.written != kRows)
        return fail(QStringLiteral("export: %1 rows written %2").arg(result.written).arg(result.error));
    if (QFileInfo(request.config.Local).size() != QFileInfo(root + QStringLiteral("stream.txt")).size())
        return fail(QStringLiteral("the export and the stream wrote different files"));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("export_s %.2f\n", exportS);
    std::printf("baseline_s %.2f\n", baselineS);
    std::printf("export_ratio %.2f\n", exportS / baselineS);
    std::printf("peak_rss_mb %.1f\n", usage.ru_maxrss / 1024.0);
    return 0;
}
