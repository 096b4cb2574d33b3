// A device's access list with 5,000 listed employees in embedded Firebird,
// a range of badges 100-200, 30 schedules of two periods and 5 scales: building
// the entries to send (MontaListas) against one joined SELECT of the same
// rows (build_ratio).
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "masterdata/accessentries.h"
#include "support/plainselect.h"
#include "support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <limits>

using namespace q9::db;

namespace {

// Both checks depend on this count: the plain select must read exactly 5000 rows, and MontaListas
// must return 5000 − 99 items.
constexpr int kEmployees = 5000;
constexpr int kDevice = 1;
constexpr int kRounds = 5;

// Always returns false, so a bool function can end with `return fail(...)`. main pairs it with the
// comma operator to return 1.
bool fail(const QString &what)
{
    std::fprintf(stderr, "bench_access: %s\n", qPrintable(what));
    return false;
}

// Pads to 20 digits, e.g. badge(7) gives 19 zeros then "7". With equal lengths, string order
// matches numeric order, so the KV36 range badge(100)..badge(200) and ORDER BY KV02_ST_MATRICULA
// both follow the numbers.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Every row is queued into one list and written by a single ExecBatch call; on failure the batch's
// error is printed.
bool seed(TdmMain &dm)
{
    QList<SqlStatement> rows;
    for (int s = 1; s <= 30; ++s) {
        rows.append({QStringLiteral("INSERT INTO KV11 (KV11_AT_COD, KV11_ST_DESCHOR) VALUES (?, ?)"),
                     {s, QStringLiteral("H%1").arg(s)}});
        for (int p = 0; p < 2; ++p) {
            // Period keys are unique across schedules: s=1 gives 2 and 3, s=30 gives 60 and 61.
            // The minute of both times is s.
            const int key = s * 2 + p;
            rows.append({QStringLiteral("INSERT INTO KV15 (KV15_AT_COD, KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) "
                                        "VALUES (?, ?, ?, ?)"),
                         {key, QTime(p ? 13 : 8, s), QTime(p ? 17 : 12, s), QStringLiteral("12345")}});
            rows.append({QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"), {s, key}});
        }
    }
    for (int e = 1; e <= 5; ++e) {
        rows.append({QStringLiteral("INSERT INTO KV08 (KV08_AT_COD, KV08_ST_DESCRICAO) VALUES (?, ?)"),
                     {e, QStringLiteral("S%1").arg(e)}});
        // The step is 1 from an even d and 2 from an odd d, so d runs 0, 1, 3, 5, 7, 9, 11, 13.
        // That is eight days per scale, each naming a KV11 code in 1..30.
        for (int d = 0; d < 14; d += 1 + d % 2)
            rows.append({QStringLiteral("INSERT INTO KV24 (KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO) VALUES (?, ?, ?)"),
                         {e, QDate(2026, 1, 1).addDays(d), 1 + (e * 3 + d) % 30}});
    }
    const int acessos[] = {126, 127, 2, 128};
    for (int i = 1; i <= kEmployees; ++i) {
        // Cycles by i % 4: i=1 → 127, i=2 → 2, i=3 → 128, i=4 → 126.
        const int acesso = acessos[i % 4];
        // The fourth value is a KV11 code 1..30 for access 2, a KV08 code 1..5 for access 128, and
        // 0 otherwise.
        rows.append({QStringLiteral("INSERT INTO KV02 (KV02_AT_COD, KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO, "
                                    "KV02_ST_ACIONARELES, KV02_BL_VERIFDIG) VALUES (?, ?, ?, ?, ?, ?)"),
                     {i, badge(i), acesso, acesso == 2 ? 1 + i % 30 : acesso == 128 ? 1 + i % 5 : 0,
                      QStringLiteral("13"), i % 2}});
        // Every employee is tied to the device here, which is the join the plain select counts on.
        rows.append({QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"), {i, kDevice}});
    }
    // A single range row for the device, spanning badges 100 to 200 inclusive (101 employees).
    rows.append({QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, "
                                "KV36_NR_HORARIO) VALUES (?, ?, ?, 2, 3)"),
                 {kDevice, badge(100), badge(200)}});
    const ExecResult r = dm.ExecBatch(rows);
    return r ? true : fail(r.error);
}

// The same employees with the columns an entry is made of, read the plain way.
qint64 plainSelect(TdmMain &dm)
{
    // timedPlainSelect fills n with the number of rows it read.
    int n = 0;
    const qint64 ns = q9::bench::timedPlainSelect(
        dm.database(),
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO, KV02_BL_VERIFDIG, "
                       "KV02_FL_TPUSER, KV02_ST_ACIONARELES, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND, "
                       "KV02_ST_CTRLS FROM KV02, KV10 WHERE KV02_AT_COD = KV10_NR_USER AND KV10_NR_EQUIP = 1 "
                       "ORDER BY KV02_ST_MATRICULA"), &n);
    // A wrong count is only reported; the timing is still returned and used.
    if (n != kEmployees)
        fail(QStringLiteral("plain select read %1 rows").arg(n));
    return ns;
}

qint64 build(TdmMain &dm, const q9::device::TThreadData &device, const q9::kernel::SFormato &formato)
{
    QElapsedTimer t;
    t.start();
    const ReadResult<q9::masterdata::ListasEnvio> l = q9::masterdata::MontaListas(dm, device, formato);
    // The time is taken before the checks, so they stay out of the measurement. The checks expect
    // 5000 − 101 + 2 = 4901 items and all 5 scales.
    const qint64 ns = t.nsecsElapsed();
    // 101 employees of the range travel as its two entries.
    if (!l || l.value.itens.size() != kEmployees - 99 || l.value.horarios.isEmpty() || l.value.escalas.size() != 5) {
        // Returning 0 marks failure; main stops on it.
        fail(QStringLiteral("built %1 entries").arg(l ? l.value.itens.size() : -1));
        return 0;
    }
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    q9::test::TestDatabase database(q9::test::TestEngine::Embedded);
    if (!database.ready())
        return fail(database.error()), 1;
    TdmMain &dm = database.dm();
    if (!seed(dm))
        return 1;
    q9::device::TThreadData device(kDevice);
    device.configuration.Modelo = 4;
    device.configuration.Faixa = true;
    const q9::kernel::SFormato formato{{512, 2512, 2712, 3112, 39112, 40136, 48328, 56520}};

    // Each side takes its best of a few turns, taken alternately.
    qint64 plainNs = std::numeric_limits<qint64>::max();
    qint64 buildNs = std::numeric_limits<qint64>::max();
    // Plain select and build alternate within each round, and each keeps its minimum over 5
    // rounds.
    for (int round = 0; round < kRounds; ++round) {
        plainNs = std::min(plainNs, plainSelect(dm));
        const qint64 b = build(dm, device, formato);
        if (b == 0)
            return 1;
        buildNs = std::min(buildNs, b);
    }
    std::printf("build_ms %.1f\n", buildNs / 1e6);
    std::printf("plain_select_ms %.1f\n", plainNs / 1e6);
    // A ratio above 1 means building is slower, e.g. 30 ms against 12 ms gives 2.50.
    std::printf("build_ratio %.2f\n", double(buildNs) / double(plainNs));
    return 0;
}
