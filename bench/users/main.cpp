// Employee lists with 20,000 employees in embedded Firebird: opening the
// group of every employee in the employees window, against one plain SELECT
// of the same rows (tree_open_ratio), and the longest stall of the GUI thread
// while the group fills (tree_open_stall_max_ms), seen by a 1 ms timer;
// reading "Todas as Matrículas" of a device's user list against one plain
// SELECT of the columns it shows (open_ratio).
#include "db/tdmmain.h"
#include "db/tpreference.h"
#include "masterdata/tfuncionario.h"
#include "masterdata/usersexchange.h"
#include "masterdata/ui/tfrmfuncionarios.h"
#include "support/plainselect.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>

using namespace q9::db;

namespace {

constexpr int kEmployees = 20000;
constexpr int kRounds = 5;

bool fail(const QString &what)
{
    std::fprintf(stderr, "bench_users: %s\n", qPrintable(what));
    return false;
}

bool seed(TdmMain &dm)
{
    QList<SqlStatement> rows;
    rows.reserve(kEmployees);
    for (int i = 1; i <= kEmployees; ++i)
        rows.append({QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA, KV02_FL_TPUSER, "
                                    "KV02_DT_DENTRO, KV02_ST_PIS) VALUES (?, ?, ?, ?, ?, ?)"),
                     {QStringLiteral("%1").arg(i, 20, 10, QLatin1Char('0')),
                      QStringLiteral("Funcionário D'Ávila %1").arg(i * 7919 % kEmployees), i % 5, i % 3,
                      QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i),
                      QStringLiteral("%1").arg(10000000000LL + i, 12, 10, QLatin1Char('0'))}});
    const ExecResult r = dm.ExecBatch(rows);
    return r ? true : fail(r.error);
}

// The same rows the window shows, read the plain way.
qint64 plainSelect(TdmMain &dm)
{
    int n = 0;
    const qint64 ns = q9::bench::timedPlainSelect(
        dm.database(),
        QStringLiteral("SELECT KV02_AT_COD, KV02_NR_EMPRESA, KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_TPUSER, "
                       "KV02_DT_DENTRO FROM KV02 ORDER BY KV02_ST_NOME"), &n);
    if (n != kEmployees)
        fail(QStringLiteral("plain select read %1 rows").arg(n));
    return ns;
}

// The rows "Todas as Matrículas" shows, read the plain way.
qint64 plainListSelect(TdmMain &dm)
{
    int n = 0;
    const qint64 ns = q9::bench::timedPlainSelect(
        dm.database(),
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS, KV02_BL_VERIFDIG FROM KV02 "
                       "ORDER BY KV02_ST_MATRICULA"), &n);
    if (n != kEmployees)
        fail(QStringLiteral("plain list select read %1 rows").arg(n));
    return ns;
}

// "Todas as Matrículas" of device 1's user list: employees, membership and references.
qint64 openTodasMatriculas(TdmMain &dm)
{
    QElapsedTimer t;
    t.start();
    const auto group = q9::masterdata::CarregaUsuarios(dm, 1, -1, false);
    const qint64 ns = t.nsecsElapsed();
    if (!group || group.value.usuarios.size() != kEmployees) {
        fail(QStringLiteral("the user list read %1 rows").arg(group ? group.value.usuarios.size() : -1));
        return 0;
    }
    return ns;
}

struct Open
{
    qint64 ns = 0;
    qint64 maxStallNs = 0;
};

// Opens "Todos" from the event loop and waits until its nodes are in.
Open openTodos(TdmMain &dm)
{
    // Opened by the last turn, the group would open again with the window.
    q9::db::TPreference::SetExpanded(QStringLiteral("Todos"), false);
    q9::masterdata::ui::TfrmFuncionarios window(dm, {}, false);
    window.show();
    Open result;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    bool loaded = false;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.maxStallNs = std::max(result.maxStallNs, now - lastTick);
        lastTick = now;
    });
    QObject::connect(&window, &q9::masterdata::ui::TfrmFuncionarios::groupLoaded, [&](int code) {
        if (code != q9::masterdata::TItemGrupo::kTodos)
            return;
        result.ns = clock.nsecsElapsed();
        loaded = true;
    });
    clock.start();
    ticker.start();
    QTimer::singleShot(0, &window, [&] { window.groupItem(q9::masterdata::TItemGrupo::kTodos)->setExpanded(true); });
    const QDeadlineTimer deadline(120000);
    while (!loaded && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!loaded) {
        fail(QStringLiteral("the group never loaded"));
        return {};
    }
    // One more tick closes the last stall.
    const qint64 end = clock.nsecsElapsed();
    while (clock.nsecsElapsed() - end < 5'000'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (window.groupItem(q9::masterdata::TItemGrupo::kTodos)->childCount() != kEmployees)
        fail(QStringLiteral("the group holds %1 nodes").arg(window.groupItem(-1)->childCount()));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A new embedded database with the whole schema, in a temporary folder.
    q9::test::TestDatabase database(q9::test::TestEngine::Embedded);
    if (!database.ready())
        return fail(database.error()), 1;
    TdmMain &dm = database.dm();
    if (!seed(dm))
        return 1;

    // Each side takes its best of a few turns, taken alternately.
    qint64 plainNs = std::numeric_limits<qint64>::max();
    qint64 openNs = std::numeric_limits<qint64>::max();
    qint64 worstStall = 0;
    qint64 plainListNs = std::numeric_limits<qint64>::max();
    qint64 listNs = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; ++round) {
        plainListNs = std::min(plainListNs, plainListSelect(dm));
        const qint64 l = openTodasMatriculas(dm);
        if (l == 0)
            return 1;
        listNs = std::min(listNs, l);
        plainNs = std::min(plainNs, plainSelect(dm));
        const Open o = openTodos(dm);
        if (o.ns == 0)
            return 1;
        openNs = std::min(openNs, o.ns);
        worstStall = std::max(worstStall, o.maxStallNs);
    }
    std::printf("tree_open_ms %.1f\n", openNs / 1e6);
    std::printf("tree_plain_select_ms %.1f\n", plainNs / 1e6);
    std::printf("tree_open_ratio %.2f\n", double(openNs) / double(plainNs));
    std::printf("tree_open_stall_max_ms %.1f\n", worstStall / 1e6);
    std::printf("open_ms %.1f\n", listNs / 1e6);
    std::printf("plain_select_ms %.1f\n", plainListNs / 1e6);
    std::printf("open_ratio %.2f\n", double(listNs) / double(plainListNs));
    return 0;
}
