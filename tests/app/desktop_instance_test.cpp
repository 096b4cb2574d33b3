// The desktop program as a separate process on the offscreen platform: one
// working instance per machine, a clean end on SIGTERM, and a lock that a
// killed holder leaves free.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class DesktopInstances : public ::testing::Test
{
protected:
    // The command socket lives here; SetUp creates the directory before any launch.
    QString runDir() const { return m_dir.path() + QStringLiteral("/run"); }

    // Each child gets its own home, startup ini and runtime directory inside the temporary
    // directory, so instances started by one test share a lock only with each other.
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/home"));
        e.insert(QStringLiteral("VELMARQ9_STARTUP_INI"), m_dir.path() + QStringLiteral("/startup.ini"));
        e.insert(QStringLiteral("VELMARQ9_RUNTIME_DIR"), runDir());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removed so that a value set in the runner's environment does not reach the child.
        e.remove(QStringLiteral("VELMARQ9_CONFIG_DIR"));
        return e;
    }

    void SetUp() override
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/home/Documents"));
        QDir().mkpath(runDir());
    }

    void start(QProcess &p)
    {
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VELMARQ9_BIN), {});
        // This only waits for the process to start; readiness is checked separately with
        // answering().
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Up: the holder answers on its command socket.
    bool answering(int ms)
    {
        // Polls until the deadline: a connect wait of up to 200 ms, then a 200 ms pause. Only a
        // reply that starts with "desktop" counts, so a socket that accepts but answers otherwise
        // keeps the loop going.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QLocalSocket s;
            s.connectToServer(runDir() + QStringLiteral("/velmarq9.sock"));
            if (s.waitForConnected(200)) {
                s.write("MODE\n");
                if (s.waitForReadyRead(2000) && s.readAll().startsWith("desktop"))
                    return true;
            }
            QThread::msleep(200);
        }
        return false;
    }

    static void stop(QProcess &p)
    {
        // Final cleanup: a process that has already ended is left alone, and a running one is
        // killed.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(DesktopInstances, SecondLaunchExitsZeroAndTheFirstEndsCleanlyOnSigterm)
{
    QProcess first;
    start(first);
    // On failure the child's output is printed to explain why it never answered.
    ASSERT_TRUE(answering(60000)) << first.readAll().toStdString();

    QProcess second;
    start(second);
    // The second launch must end on its own while the first is still running.
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second launch hands over and ends";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the running instance stays";

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000)) << "SIGTERM ends the desktop through its shutdown";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    // The saved event log is the evidence that SIGTERM ran the shutdown sequence rather than a
    // bare exit.
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/home/Documents/Velmar/log.rtf")))
        << "the shutdown sequence saved the event log";
    stop(first);
    stop(second);
}

TEST_F(DesktopInstances, KillingTheHolderFreesTheLock)
{
    QProcess holder;
    start(holder);
    ASSERT_TRUE(answering(60000)) << holder.readAll().toStdString();
    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));

    QProcess next;
    start(next);
    // The next start must become the answering holder, not hand over to the dead process.
    ASSERT_TRUE(answering(60000)) << "the next start takes the lock over: " << next.readAll().toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(20000));
    stop(next);
}

} // namespace
