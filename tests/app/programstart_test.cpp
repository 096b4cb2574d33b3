#include "app/programcore.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "support/testenv.h"

#include <QFile>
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

} // namespace
