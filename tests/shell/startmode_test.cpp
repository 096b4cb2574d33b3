/*
 * Tests the start-mode settings through TStartQ9, StartMode and the proGrava/proReinicia
 * functions: reading and recording ServiceStart and LocalApp in the startup file, quoting Exec
 * lines for desktop entries, and writing the autostart entry and systemd unit state for each mode.
 * The fixture points XDG_CONFIG_HOME at a folder inside the test environment, so autostart entries
 * land where the tests can read them, and restores it afterwards. Every systemctl call goes
 * through an injected CommandRunner from recorder, which logs the command line and returns a
 * chosen exit code, so no real unit is touched.
 */
#include "app/tstartq9.h"
#include "core/settingsstore.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace q9::app;

namespace {

class StartModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // qgetenv gives a null array when the variable is unset, which TearDown uses to tell
        // "unset" from "set but empty".
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_env.path(QStringLiteral("xdg")).toUtf8());
    }
    void TearDown() override
    {
        // Unsetting, rather than setting an empty value, keeps an originally absent variable
        // absent for later tests.
        if (m_oldXdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldXdg);
    }

    q9::core::SettingsStore startup() const { return q9::core::SettingsStore(m_env.startupIni()); }
    QString autostart() const { return m_env.path(QStringLiteral("xdg/autostart/velmarq9.desktop")); }
    QString readAutostart() const
    {
        QFile f(autostart());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Records the command lines; `enabled` is what "is-enabled" reports.
    CommandRunner recorder(bool enabled, int failing = -1)
    {
        return [this, enabled, failing](const QString &program, const QStringList &args) {
            m_commands << (program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            if (args.contains(QStringLiteral("is-enabled")))
                return enabled ? 0 : 1;
            // The failing index counts every command recorded since m_commands was last cleared,
            // and is-enabled queries return before this check. In
            // ServiceRestartDoesNotWaitForTheUnit the first call leaves one entry, so
            // recorder(true, 1) fails the second call's restart at index 1.
            return m_commands.size() - 1 == failing ? 1 : 0;
        };
    }

    q9::test::TestEnv m_env;
    QByteArray m_oldXdg;
    QStringList m_commands;
};

TEST_F(StartModeTest, StoredStartModeOutsideZeroToTwoReadsAsManual)
{
    struct Case { QVariant stored; int expected; };
    // Values 3 and -1, a non-number and a missing key all read back as 0.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {QStringLiteral("x"), 0}, {QVariant(), 0}};
    for (const Case &c : cases) {
        auto s = startup();
        // An invalid QVariant stands for "no key", so the key is removed rather than written.
        if (c.stored.isValid())
            s.setValue(QStringLiteral("ServiceStart"), c.stored);
        else
            s.remove(QStringLiteral("ServiceStart"));
        s.setValue(QStringLiteral("LocalApp"), QStringLiteral("/opt/q9/velmarq9"));
        ASSERT_TRUE(s.sync());
        const TStartQ9 read = TStartQ9::Le();
        EXPECT_EQ(read.ServiceStart, c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(read.LocalApp, QStringLiteral("/opt/q9/velmarq9"));
    }
}

TEST_F(StartModeTest, CurrentModeIsRecordedOnlyWhereTheStartupFileExists)
{
    // With no startup file the call reports success and creates nothing.
    EXPECT_TRUE(TStartQ9::GravaModoAtual(true));
    EXPECT_FALSE(QFileInfo::exists(m_env.startupIni()));

    auto s = startup();
    s.setValue(QStringLiteral("ServiceStart"), 2);
    ASSERT_TRUE(s.sync());
    EXPECT_TRUE(TStartQ9::GravaModoAtual(true));
    EXPECT_TRUE(TStartQ9::ServicoGravado());
    EXPECT_TRUE(TStartQ9::GravaModoAtual(false));
    EXPECT_FALSE(TStartQ9::ServicoGravado());
    // Recording the current mode leaves the stored start mode at 2.
    EXPECT_EQ(startup().integer(QStringLiteral("ServiceStart")), 2);
}

TEST(StartModeExecLine, ArgumentsAreQuotedAndEscapedForDesktopEntries)
{
    struct Case { QString program; QStringList args; QString expected; };
    const Case cases[] = {
        {QStringLiteral("/usr/bin/velmarq9"), {QStringLiteral("STARTUP")}, QStringLiteral("\"/usr/bin/velmarq9\" STARTUP")},
        {QStringLiteral("/opt/Velmar Q9/velmarq9"), {QStringLiteral("STARTUP")},
         QStringLiteral("\"/opt/Velmar Q9/velmarq9\" STARTUP")},
        // Inside quotes ", `, $ and \ take a backslash; the file format then doubles every backslash.
        {QStringLiteral("/opt/a$b\"c`d/q9"), {}, QStringLiteral("\"/opt/a\\\\$b\\\\\"c\\\\`d/q9\"")},
        {QStringLiteral("/opt/a\\b/q9"), {}, QStringLiteral("\"/opt/a\\\\\\\\b/q9\"")},
        // "%" would start a field code.
        {QStringLiteral("/opt/100%/q9"), {QStringLiteral("50%")}, QStringLiteral("\"/opt/100%%/q9\" 50%%")},
        {QStringLiteral("/q9"), {QStringLiteral("a b"), QString()}, QStringLiteral("\"/q9\" \"a b\" \"\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StartMode::execLine(c.program, c.args), c.expected) << c.program.toStdString();
}

TEST_F(StartModeTest, EachModeWritesTheFileTheAutostartEntryAndTheUnit)
{
    const QString app = QStringLiteral("/opt/Velmar Q9/velmarq9");
    struct Case { int mode; bool unitEnabled; bool autostart; QStringList commands; };
    // Only mode 1 keeps an autostart entry. Mode 2 enables the unit without asking first, while
    // modes 1 and 0 ask is-enabled, and only mode 0 with an enabled unit goes on to disable it.
    const Case cases[] = {
        {1, false, true, {QStringLiteral("systemctl is-enabled --quiet velmarq9.service")}},
        {2, false, false, {QStringLiteral("systemctl enable velmarq9.service")}},
        {0, true, false, {QStringLiteral("systemctl is-enabled --quiet velmarq9.service"),
                          QStringLiteral("systemctl disable velmarq9.service")}},
        {0, false, false, {QStringLiteral("systemctl is-enabled --quiet velmarq9.service")}},
    };
    // The cases run in order on the same files, so each one also proves that the entry left by the
    // mode before is removed or kept.
    for (const Case &c : cases) {
        m_commands.clear();
        EXPECT_TRUE(proGravaInicializacao(c.mode, app, recorder(c.unitEnabled))) << c.mode;
        EXPECT_EQ(m_commands, c.commands) << c.mode;
        EXPECT_EQ(startup().integer(QStringLiteral("ServiceStart"), -1), c.mode);
        EXPECT_EQ(startup().text(QStringLiteral("LocalApp")), app);
        EXPECT_EQ(QFileInfo::exists(autostart()), c.autostart) << c.mode;
        if (c.autostart) {
            const QString entry = readAutostart();
            EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
            EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
            EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/Velmar Q9/velmarq9\" STARTUP\n")));
        }
    }
}

TEST_F(StartModeTest, FailedSystemctlIsReportedAndTheOtherStepsStillRun)
{
    ASSERT_TRUE(proGravaInicializacao(1, QStringLiteral("/usr/bin/velmarq9"), recorder(false)));
    ASSERT_TRUE(QFileInfo::exists(autostart()));

    m_commands.clear();
    // recorder(false, 0) fails the enable, which is mode 2's first command. The call returns
    // false, yet the mode is still stored, the autostart entry from mode 1 is removed and the
    // failed command is written to the error log.
    EXPECT_FALSE(proGravaInicializacao(2, QStringLiteral("/usr/bin/velmarq9"), recorder(false, 0)));
    EXPECT_EQ(startup().integer(QStringLiteral("ServiceStart")), 2);
    EXPECT_FALSE(QFileInfo::exists(autostart()));
    QFile log(m_env.userDataDir() + QStringLiteral("Log_erros.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("enable velmarq9.service"));
}

TEST_F(StartModeTest, ServiceRestartDoesNotWaitForTheUnit)
{
    EXPECT_TRUE(proReiniciaServico(recorder(true)));
    // --no-block makes systemctl return once the restart is queued.
    EXPECT_EQ(m_commands, QStringList{QStringLiteral("systemctl --no-block restart velmarq9.service")});
    EXPECT_FALSE(proReiniciaServico(recorder(true, 1)));
}

} // namespace
