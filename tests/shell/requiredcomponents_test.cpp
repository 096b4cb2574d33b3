#include "app/requiredcomponents.h"
#include "core/notifier.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using q9::app::RequiredComponents;

namespace {

class RequiredComponentsTest : public ::testing::Test
{
protected:
    // Three components, each looked for in "own/" (beside the program) then "system/".
    QList<RequiredComponents::Component> table() const
    {
        const QStringList dirs{m_env.path(QStringLiteral("own/")), m_env.path(QStringLiteral("system/"))};
        return {{QStringLiteral("libvlgvelmar.so"), dirs},
                {QStringLiteral("libqsqlibase.so"), dirs},
                {QStringLiteral("libEngine12.so"), dirs}};
    }
    void place(const QString &relative)
    {
        const QString path = m_env.path(relative);
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    q9::test::TestEnv m_env;
};

TEST_F(RequiredComponentsTest, FirstMissingFileInTableOrder)
{
    struct Case { QStringList present; QString missing; };
    const Case cases[] = {
        {{}, QStringLiteral("libvlgvelmar.so")},
        // A later file does not stand in for an earlier one.
        {{QStringLiteral("own/libEngine12.so")}, QStringLiteral("libvlgvelmar.so")},
        {{QStringLiteral("own/libvlgvelmar.so")}, QStringLiteral("libqsqlibase.so")},
        // A file present only in the system folder is accepted.
        {{QStringLiteral("system/libqsqlibase.so")}, QString()},
    };
    // Each case adds to the files of the cases before it.
    for (const Case &c : cases) {
        for (const QString &file : c.present)
            place(file);
        EXPECT_EQ(RequiredComponents::firstMissing(table()), c.missing) << c.present.join(',').toStdString();
    }
}

TEST_F(RequiredComponentsTest, AFolderWithTheNameIsNotTheFile)
{
    QDir().mkpath(m_env.path(QStringLiteral("own/libvlgvelmar.so")));
    place(QStringLiteral("own/libqsqlibase.so"));
    place(QStringLiteral("own/libEngine12.so"));
    EXPECT_EQ(RequiredComponents::firstMissing(table()), QStringLiteral("libvlgvelmar.so"));
}

TEST_F(RequiredComponentsTest, MissingFileIsNamedInTheInformationBox)
{
    q9::core::ScriptedNotifier notifier;
    q9::core::Notifier::install(&notifier);
    place(QStringLiteral("own/libvlgvelmar.so"));
    place(QStringLiteral("own/libqsqlibase.so"));
    EXPECT_FALSE(RequiredComponents::Verifica(table()));
    place(QStringLiteral("system/libEngine12.so"));
    EXPECT_TRUE(RequiredComponents::Verifica(table()));
    q9::core::Notifier::install(nullptr);

    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Biblioteca requerida não encontrada: \rlibEngine12.so"));
    EXPECT_EQ(notifier.boxes()[0].kind, q9::core::BoxKind::InfoOk);
}

// The database tests need these packages installed, so a miss here is a wrong search path.
TEST(RequiredComponentsTable, SystemPartsAreFoundWhereThePackagesInstallThem)
{
    QList<RequiredComponents::Component> system;
    for (const auto &c : RequiredComponents::table()) {
        if (c.fileName != QStringLiteral("libvlgvelmar.so"))
            system << c;
    }
    ASSERT_EQ(system.size(), 3);
    EXPECT_EQ(RequiredComponents::firstMissing(system), QString());
}

} // namespace
