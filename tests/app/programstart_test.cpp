#include "app/programcore.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "db/tutilitariodatabase.h"
#include "operations/operationpool.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <future>
#include <gtest/gtest.h>

using namespace q9;

namespace {

TEST(ProgramStart, AFailedStepEndsTheStartWithTheUnexpectedErrorBoxNamingTheError)
{
    test::TestEnv env;
    core::ScriptedNotifier notifier;
    core::Notifier::install(&notifier);
    {
        app::ProgramCore core;
        ASSERT_TRUE(core.openDatabase(false)) << "the embedded database is created on first start";
        // The options cannot be read without their table.
        ASSERT_TRUE(core.dm()->ExecSQL(QStringLiteral("DROP TABLE KV00")));

        EXPECT_FALSE(core.startServices());
    }
    core::Notifier::install(nullptr);

    ASSERT_EQ(notifier.boxes().size(), 1u);
    const QString text = notifier.boxes()[0].text;
    EXPECT_EQ(notifier.boxes()[0].kind, core::BoxKind::ErrorOk);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ocorreu um erro inesperado com a mensagem: \r"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KV00"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QChar(13) + app::ProgramCore::kReportRequest)) << text.toStdString();
}

// The optimisation swaps the database file under a running program: the
// workers let go of the old file and afterwards work in the new one.
TEST(ProgramStart, DatabaseUsersLetGoOfTheFileForItsOptimisationAndWorkInTheNewOne)
{
    test::TestEnv env;
    core::ScriptedNotifier notifier;
    core::Notifier::install(&notifier);
    {
        app::ProgramCore core;
        ASSERT_TRUE(core.openDatabase(false));
        db::TQ9Options first; // the options row of a new database
        ASSERT_TRUE(first.LoadOptions(*core.dm()));
        ASSERT_TRUE(core.startServices());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(core.dm()->ExecSQL(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA) VALUES (?)"),
                                           {QString::number(i)}));
        // Rows counted by every worker, so that each holds an open connection.
        auto countOnWorkers = [&core] {
            const int workers = core.pool()->workerCount();
            std::vector<std::promise<int>> counts(size_t(workers * 4));
            for (size_t i = 0; i < counts.size(); ++i) {
                core.pool()->enqueue(int(i), [&counts, i](db::TdmMain &dm) {
                    counts[i].set_value(dm.RecordCount(QStringLiteral("SELECT * FROM KV22")).value);
                });
            }
            QList<int> out;
            for (auto &c : counts)
                out << c.get_future().get();
            return out;
        };
        EXPECT_EQ(countOnWorkers(), QList<int>(8, 20));

        ASSERT_TRUE(core.suspendDatabaseUsers(10000));
        const db::TUtilitarioDataBase::Optimisation result = db::TUtilitarioDataBase(*core.dm()).Otimiza();
        ASSERT_TRUE(result.ok) << result.detail.toStdString();
        core.resumeDatabaseUsers();

        // A row only the new file holds: a worker still on the old one would miss it.
        ASSERT_TRUE(core.dm()->ExecSQL(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA) VALUES ('novo')")));
        EXPECT_EQ(countOnWorkers(), QList<int>(8, 21));
        EXPECT_TRUE(QFileInfo::exists(result.original));
    }
    core::Notifier::install(nullptr);
}

} // namespace
