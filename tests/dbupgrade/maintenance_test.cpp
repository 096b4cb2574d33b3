/*
 * Runs TDBIndexer and TUtilitarioDataBase against a test database from q9::test::DatabaseTest. The
 * Indexer fixture inserts KV22 rows and reads back their KV22_FL_ORDEM. The Maintenance fixture
 * writes KV23 template blobs, writes a gbak script that refuses one action, and reads the raw
 * bytes of the database file. The indexer tests expect orders renumbered per badge and day, a
 * second run that writes nothing, and a period that bounds the days touched. The maintenance tests
 * check the template report and the version page. They also expect a failed optimisation to leave
 * the file and folder as they were, and a successful one to keep every row.
 */
#include "db/tdbindexer.h"
#include "db/tdmmain.h"
#include "db/tutilitariodatabase.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <thread>

using namespace q9::db;

namespace {

class Indexer : public q9::test::DatabaseTest
{
protected:
    // Inserts one KV22 row and returns its generated KV22_AT_COD. The moment is parsed as ISO 8601
    // and both flags are stored as 0 or 1. A failed insert only records a non-fatal expectation,
    // so the test goes on with whatever value the result holds.
    qint64 record(const QString &badge, const QString &moment, bool denied = false, int order = 0, bool turned = true)
    {
        const ReadResult<qint64> key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_ACESSONEG, KV22_BL_GIROU, "
                           "KV22_FL_ORDEM) VALUES (?, ?, ?, ?, ?)"),
            {badge, QDateTime::fromString(moment, Qt::ISODate), int(denied), int(turned), order},
            QStringLiteral("KV22_AT_COD"));
        EXPECT_TRUE(key) << key.error.toStdString();
        return key.value;
    }
    // Reads back KV22_FL_ORDEM for one key; every order assertion below compares this value.
    int order(qint64 key)
    {
        return dm().QueryValue(QStringLiteral("SELECT KV22_FL_ORDEM FROM KV22 WHERE KV22_AT_COD = ?"), {key}).value.toInt();
    }
};

TEST_F(Indexer, OrdersEachBadgeAndDayByTimeThenKeyAndASecondRunWritesNothing)
{
    // On the 14th, badge 7 has four rows, but the denied row and the unturned row keep their
    // orders 9 and 8. Only early and late are renumbered by time, to 0 and 1, and nextDay is alone
    // on its day, so it gets 0.
    const qint64 late = record(QStringLiteral("7"), QStringLiteral("2024-03-14T17:00:00"), false, 5);
    const qint64 early = record(QStringLiteral("7"), QStringLiteral("2024-03-14T08:00:00"), false, 3);
    const qint64 nextDay = record(QStringLiteral("7"), QStringLiteral("2024-03-15T08:00:00"), false, 2);
    const qint64 denied = record(QStringLiteral("7"), QStringLiteral("2024-03-14T12:00:00"), true, 9);
    const qint64 notTurned = record(QStringLiteral("7"), QStringLiteral("2024-03-14T12:30:00"), false, 8, false);
    // Two records of one moment: the lower key first, at every run.
    const qint64 tieA = record(QStringLiteral("8"), QStringLiteral("2024-03-14T09:00:00"), false, 1);
    // The tie rows start with orders opposite to the expected ones (tieA 1, tieB 0), so passing
    // shows that the lower key decides the tie.
    const qint64 tieB = record(QStringLiteral("8"), QStringLiteral("2024-03-14T09:00:00"), false, 0);

    // progress and written are filled inside the worker and read only after join, so no lock is
    // needed.
    std::vector<std::pair<int, int>> progress;
    ReadResult<int> written;
    // On a worker with its own data module, as the report runs it.
    std::thread worker([&] {
        // The indexer gets a module created on the worker thread rather than dm(), so it never
        // uses the test thread's connection.
        auto own = database().newDataModule();
        TDBIndexer indexer;
        indexer.setProgress([&](int total, int done) { progress.emplace_back(total, done); });
        written = indexer.Execute(*own);
    });
    worker.join();
    ASSERT_TRUE(written) << written.error.toStdString();
    // Five rows change: early 3→0, late 5→1, nextDay 2→0, tieA 1→0 and tieB 0→1. The unchanged
    // denied and unturned rows are not counted.
    EXPECT_EQ(written.value, 5);
    EXPECT_EQ(order(early), 0);
    EXPECT_EQ(order(late), 1);
    EXPECT_EQ(order(nextDay), 0);
    EXPECT_EQ(order(denied), 9);
    EXPECT_EQ(order(notTurned), 8);
    EXPECT_EQ(order(tieA), 0);
    EXPECT_EQ(order(tieB), 1);
    ASSERT_FALSE(progress.empty());
    // The callback first reports the total with zero done and last reports done equal to total,
    // here 5 both times.
    EXPECT_EQ(progress.front(), std::make_pair(5, 0));
    EXPECT_EQ(progress.back(), std::make_pair(5, 5));

    // Runs again on the fixture's module; with every order already in place, the count of writes
    // must be 0.
    const ReadResult<int> again = TDBIndexer().Execute(dm());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value, 0);
}

TEST_F(Indexer, APeriodLimitsTheDaysItTouches)
{
    const qint64 inside = record(QStringLiteral("7"), QStringLiteral("2024-03-14T08:00:00"), false, 4);
    const qint64 outside = record(QStringLiteral("7"), QStringLiteral("2024-03-20T08:00:00"), false, 4);
    // The period runs from midnight on the 14th to midnight on the 15th. The row on the 20th keeps
    // its order 4, while the row inside is renumbered to 0.
    const ReadResult<int> written =
        TDBIndexer(QDateTime(QDate(2024, 3, 14), QTime(0, 0)), QDateTime(QDate(2024, 3, 15), QTime(0, 0))).Execute(dm());
    ASSERT_TRUE(written);
    EXPECT_EQ(order(inside), 0);
    EXPECT_EQ(order(outside), 4);
}

} // namespace

namespace {

class Maintenance : public q9::test::DatabaseTest
{
protected:
    // Inserts one KV23 row whose template is length bytes of 'x', passed through WriteBlob's named
    // blob parameter. finger and master fill KV23_BL_ALFAA and KV23_BL_MASTER.
    void templateRow(const QString &badge, int type, int length, int finger = 0, int master = 0)
    {
        ASSERT_TRUE(dm().WriteBlob(QStringLiteral("INSERT INTO KV23 (KV23_ST_MATRICULA, KV23_FL_BIOMETRIA, KV23_BL_ALFAA, "
                                                  "KV23_BL_MASTER, KV23_BN_TEMPLATE, KV23_DT_LASTEDIT) VALUES (:badge, :type, "
                                                  ":finger, :master, :_MYBLOBFIELD, CURRENT_TIMESTAMP)"),
                                   QStringLiteral(":_MYBLOBFIELD"), QByteArray(length, 'x'),
                                   {{QStringLiteral(":badge"), badge}, {QStringLiteral(":type"), type},
                                    {QStringLiteral(":finger"), finger}, {QStringLiteral(":master"), master}}));
    }
    // A stand-in for gbak that runs the real one except for the named action.
    QString failingGbak(const QString &action)
    {
        // The file name drops the action's leading dash, so -b and -c each get their own script in
        // the test environment.
        const QString path = database().env().path(QStringLiteral("gbak-") + action.mid(1));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The script exits 1 with a message on stderr when its first argument equals the action.
        // Otherwise it execs the gbak found on PATH with every argument unchanged.
        script.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = \"%1\" ] && { echo refused >&2; exit 1; }\nexec gbak \"$@\"\n")
                         .arg(action).toUtf8());
        script.close();
        // Execute permission for the owner lets the tool launch the script directly.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QByteArray fileBytes()
    {
        // Reads the file the connection names; a file that cannot be opened yields an empty array.
        QFile file(dm().database().databaseName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(Maintenance, TemplateCheckNamesTheCorruptedOnesByTheirLength)
{
    // The first two templates (type 1 at 998 bytes, type 3 at 379) are expected in the report. The
    // other two (type 3 at 380, type 2 at 999) are not. Finger 1 prints as B and finger 4 as E,
    // and master 1 as Master.
    templateRow(QStringLiteral("00000000000000000001"), 1, 998, 1, 1);
    templateRow(QStringLiteral("00000000000000000002"), 3, 379, 4);
    templateRow(QStringLiteral("00000000000000000003"), 3, 380);
    templateRow(QStringLiteral("00000000000000000004"), 2, 999);
    const TUtilitarioDataBase::CheckResult result = TUtilitarioDataBase(dm()).VerificaDigitais();
    ASSERT_TRUE(result.ok);
    // Six lines: a start stamp, the count of all four templates, a header, one line per corrupted
    // template, then the success line.
    ASSERT_EQ(result.lines.size(), 6);
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("Verificação iniciada em ")));
    EXPECT_EQ(result.lines[1], QStringLiteral("4 digitais verificadas."));
    EXPECT_EQ(result.lines[2], QStringLiteral("Foram encontradas digitais corrompidas no banco de dados:"));
    EXPECT_EQ(result.lines[3], QStringLiteral("Matrícula: 00000000000000000001 Tipo: Master Dedo: B"));
    EXPECT_EQ(result.lines[4], QStringLiteral("Matrícula: 00000000000000000002 Tipo: Normal Dedo: E"));
    EXPECT_EQ(result.lines[5], QStringLiteral("Processo concluído com sucesso."));
}

TEST_F(Maintenance, AFailedTemplateCheckNeverEndsInSuccess)
{
    // Without KV23 the check's query fails, so the result must be not ok and end on the error
    // line.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DROP TABLE KV23")));
    const TUtilitarioDataBase::CheckResult result = TUtilitarioDataBase(dm()).VerificaDigitais();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.lines.contains(QStringLiteral("Processo concluído com sucesso.")));
    EXPECT_EQ(result.lines.last(), QStringLiteral("Erro ao executar rotina."));
}

TEST_F(Maintenance, VersionPageSaysWhetherTheDatabaseIsCurrent)
{
    // Version 7076 is reported as current; after the update to 7075 the last line warns that the
    // database is out of date.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (7076)")));
    EXPECT_EQ(TUtilitarioDataBase(dm()).VersaoBanco(),
              QStringList({QStringLiteral("A versão do seu banco de dados é 7076"), QStringLiteral("Banco de dados está atualizado.")}));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_NR_VERSAO = 7075")));
    EXPECT_EQ(TUtilitarioDataBase(dm()).VersaoBanco().last(), QStringLiteral("Atenção, seu banco de dados está desatualizado."));
}

TEST_F(Maintenance, OptimisationThatFailsLeavesTheOriginalUntouched)
{
    // Optimisation is offered only on the embedded engine; on any other engine the test checks
    // that it is refused and stops.
    if (database().engine() != q9::test::TestEngine::Embedded) {
        EXPECT_FALSE(TUtilitarioDataBase(dm()).OtimizacaoDisponivel());
        return;
    }
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA) VALUES ('1')")));
    const QString folder = QFileInfo(dm().database().databaseName()).absolutePath();
    auto files = [&] {
        QStringList names = QDir(folder).entryList(QDir::Files);
        // Log_erros.log is excluded from the comparison of the folder before and after.
        names.removeAll(QStringLiteral("Log_erros.log"));
        return names;
    };
    const QStringList before = files();
    struct Case { const char *name; QString gbak; const char *text; };
    // Three failures in turn: a gbak path with no file at it, a refused backup (-b) and a refused
    // restore (-c). The first reports a missing file; the other two report the general
    // optimisation error.
    const Case cases[] = {
        {"tool missing", database().env().path(QStringLiteral("no-gbak")), "Arquivo não encontrado."},
        {"backup fails", failingGbak(QStringLiteral("-b")), "Erro durante execução da otimização do Banco de Dados"},
        {"restore fails", failingGbak(QStringLiteral("-c")), "Erro durante execução da otimização do Banco de Dados"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TUtilitarioDataBase tool(dm());
        QString error;
        // Each case calls prepareOptimisation before rebuild and reopen after it, so every case
        // starts and ends with the database connected.
        ASSERT_TRUE(tool.prepareOptimisation(&error)) << error.toStdString();
        const QByteArray original = fileBytes();
        const TUtilitarioDataBase::Optimisation result = tool.rebuild(c.gbak);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.text, QString::fromUtf8(c.text));
        // Comparing the whole file byte for byte shows that a failed rebuild does not write over
        // it.
        EXPECT_EQ(fileBytes(), original);
        // No temporary file is left beside the database.
        EXPECT_EQ(files(), before);
        ASSERT_TRUE(tool.reopen(&error));
        EXPECT_TRUE(dm().IsConnected());
        // The whole of it reports the same.
        EXPECT_EQ(TUtilitarioDataBase(dm()).Otimiza(c.gbak).text, QString::fromUtf8(c.text));
    }
}

TEST_F(Maintenance, OptimisationRebuildsTheFileKeepingTheRecordsAndTheOriginal)
{
    if (database().engine() != q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "embedded only";
    // Fifty rows give the rebuild data to carry over, and the count after it must still be 50.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA) VALUES (?)"), {QString::number(i)}));
    const TUtilitarioDataBase::Optimisation result = TUtilitarioDataBase(dm()).Otimiza();
    ASSERT_TRUE(result.ok) << result.detail.toStdString();
    EXPECT_EQ(result.text, QStringLiteral("Otimização do Banco de Dados executada com sucesso"));
    // result.original names the file as it was before the rebuild, which must still be on disk.
    EXPECT_TRUE(QFileInfo::exists(result.original));
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT * FROM KV22")).value, 50);
    // Work goes on in the new file.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA) VALUES ('x')")));
}

} // namespace
