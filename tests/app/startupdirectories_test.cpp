/*
 * Runs StartupDirectories against a shipped-files folder inside the test environment: SetUp points
 * Paths at it and fills it with every language file, each holding "shipped <name>", and TearDown
 * clears the override. One test calls Prepare directly and checks the user's directories, the
 * replaced language files and the firmware merge. The other goes through
 * ProgramCore::prepareDirectories with a scripted notifier and checks that failures are logged and
 * shown in a single box while the remaining work still happens.
 */
#include "app/programcore.h"
#include "app/startupdirectories.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace q9;

namespace {

// An unreadable or missing file yields an empty array, so it fails any comparison with non-empty
// expected content.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &content)
{
    // Creates the parent folder first: section with 0 and -2 drops the last path part, so
    // "a/b/c.xml" yields "a/b".
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// A user data directory and a shipped-files folder of its own.
class StartupDirectoriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::Paths::overrideShippedDataDir(shipped());
        for (const QString &name : app::StartupDirectories::languageFiles())
            write(shipped() + name, "shipped " + name.toUtf8());
    }
    // Cleared so later tests fall back to the real shipped-data location.
    void TearDown() override { core::Paths::overrideShippedDataDir({}); }

    // The trailing slash matters: file names are appended to it directly.
    QString shipped() const { return m_env.path(QStringLiteral("share/")); }
    QString user(const QString &name) const { return m_env.userDataDir() + name; }

    test::TestEnv m_env;
};

TEST_F(StartupDirectoriesTest, LanguageFilesReplaceTheUsersCopiesAndFirmwareIsAddedWhereMissing)
{
    // One case per merge rule: a user language file to be replaced, a firmware image the user
    // lacks (copied), one the user already has (kept) and a file that is not an image (not
    // copied).
    write(user(QStringLiteral("eng.xml")), "the user's rows");
    write(shipped() + QStringLiteral("MeusFirmwares/a.hex"), "new a");
    write(shipped() + QStringLiteral("MeusFirmwares/b.hex"), "new b");
    write(shipped() + QStringLiteral("MeusFirmwares/notes.txt"), "not an image");
    write(user(QStringLiteral("MeusFirmwares/b.hex")), "the user's b");

    // An empty result means Prepare reported no failure.
    EXPECT_TRUE(app::StartupDirectories::Prepare().isEmpty());

    for (const QString &dir : app::StartupDirectories::names())
        EXPECT_TRUE(QDir(user(dir)).exists()) << dir.toStdString();
    for (const QString &name : app::StartupDirectories::languageFiles())
        EXPECT_EQ(bytes(user(name)), "shipped " + name.toUtf8());
    EXPECT_EQ(bytes(user(QStringLiteral("MeusFirmwares/a.hex"))), "new a");
    EXPECT_EQ(bytes(user(QStringLiteral("MeusFirmwares/b.hex"))), "the user's b");
    EXPECT_FALSE(QFile::exists(user(QStringLiteral("MeusFirmwares/notes.txt"))));
}

TEST_F(StartupDirectoriesTest, AFailedCopyIsLoggedAndToldInTheWarningBoxAndTheStartGoesOn)
{
    // A file where the firmware folder belongs, and a language file the
    // installation lost.
    write(user(QStringLiteral("MeusFirmwares")), "in the way");
    // The image cannot be copied because a file blocks the folder, and espan.xml is gone from the
    // shipped side, so its copy fails too.
    write(shipped() + QStringLiteral("MeusFirmwares/a.hex"), "image");
    QFile::remove(shipped() + QStringLiteral("espan.xml"));
    write(user(QStringLiteral("espan.xml")), "the user's copy");

    core::ScriptedNotifier notifier;
    core::Notifier::install(&notifier);
    app::ProgramCore core;
    // Two separate failures happen here, yet only one box is expected.
    core.prepareDirectories();
    core::Notifier::install(nullptr);

    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, app::StartupDirectories::kFailedText);
    EXPECT_EQ(notifier.boxes()[0].kind, core::BoxKind::WarningOk);
    const QString log = QString::fromUtf8(bytes(user(QStringLiteral("Log_erros.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Erro ao criar arquivos"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("espan.xml"))) << log.toStdString();
    // A failed copy leaves the user's existing file untouched.
    EXPECT_EQ(bytes(user(QStringLiteral("espan.xml"))), "the user's copy");
    // What could be done was done.
    EXPECT_EQ(bytes(user(QStringLiteral("eng.xml"))), "shipped eng.xml");
    EXPECT_TRUE(QDir(user(QStringLiteral("MeusLayouts"))).exists());
}

} // namespace
