#include "app/instanceguard.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

using q9::app::InstanceGuard;
using namespace std::chrono_literals;

namespace {

// Another instance of the program, in its own process.
class OtherInstance
{
public:
    explicit OtherInstance(const QStringList &args)
    {
        m_process.start(QStringLiteral(INSTANCE_HOLDER_BIN), args);
    }
    ~OtherInstance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The next line it prints, or "" when none comes in time.
    QString line(int ms = 10000)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(ms))
                return {};
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

class InstanceGuardTest : public ::testing::Test
{
protected:
    QString dir() const { return m_dir.path(); }
    QTemporaryDir m_dir;
};

TEST_F(InstanceGuardTest, SecondProcessIsRefusedAndItsRaiseReachesTheHolder)
{
    InstanceGuard holder(InstanceGuard::kService, dir());
    ASSERT_EQ(holder.tryAcquire(), InstanceGuard::Acquire::Acquired);
    QSignalSpy raised(&holder, &InstanceGuard::raiseRequested);
    QSignalSpy quit(&holder, &InstanceGuard::quitRequested);

    OtherInstance second({dir(), InstanceGuard::kDesktop, InstanceGuard::kMode, InstanceGuard::kRaise});
    // The holder answers while the test's event loop runs.
    ASSERT_TRUE(raised.wait(10000));
    EXPECT_EQ(second.line(), QStringLiteral("held"));
    EXPECT_EQ(second.line(), InstanceGuard::kService);
    EXPECT_EQ(second.line(), QStringLiteral("ok"));
    ASSERT_TRUE(second.process().waitForFinished(10000));
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(holder.isHolder());
}

TEST_F(InstanceGuardTest, TakeOverWaitsForTheHolderToQuitAndNeverEndsIt)
{
    OtherInstance service({dir(), InstanceGuard::kService});
    ASSERT_EQ(service.line(), QStringLiteral("acquired"));

    InstanceGuard desktop(InstanceGuard::kDesktop, dir());
    EXPECT_EQ(desktop.tryAcquire(), InstanceGuard::Acquire::HeldByOther);
    EXPECT_EQ(desktop.runningMode(), InstanceGuard::kService);

    // While the holder works, the wait gives up after its time-out and leaves it running.
    std::chrono::milliseconds slept{0};
    desktop.setSleep([&](std::chrono::milliseconds ms) {
        slept += ms;
        std::this_thread::sleep_for(ms);
    });
    // It gives up only once its time-out has passed (measured, since the
    // lock attempts between sleeps take time of their own on a loaded
    // machine), and never sleeps past it.
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(desktop.waitUntilFree(300ms, 50ms));
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_FALSE(desktop.isHolder());
    EXPECT_GE(slept, 50ms);
    EXPECT_LE(slept, 300ms);
    EXPECT_EQ(service.process().state(), QProcess::Running);

    EXPECT_EQ(desktop.sendToRunning(InstanceGuard::kQuit), QStringLiteral("ok"));
    EXPECT_EQ(service.line(), QStringLiteral("quit"));
    ASSERT_TRUE(desktop.waitUntilFree(10s, 50ms));
    EXPECT_TRUE(desktop.isHolder());
    ASSERT_TRUE(service.process().waitForFinished(10000));
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
}

TEST_F(InstanceGuardTest, LockOfAKilledHolderIsTakenOverWithItsSocket)
{
    {
        OtherInstance killed({dir(), InstanceGuard::kService});
        ASSERT_EQ(killed.line(), QStringLiteral("acquired"));
        ::kill(pid_t(killed.process().processId()), SIGKILL);
        ASSERT_TRUE(killed.process().waitForFinished(5000));
    }
    InstanceGuard next(InstanceGuard::kDesktop, dir());
    ASSERT_EQ(next.tryAcquire(), InstanceGuard::Acquire::Acquired);

    // The dead holder's socket file is replaced: a later start reaches the new holder.
    OtherInstance later({dir(), InstanceGuard::kDesktop, InstanceGuard::kMode});
    // This process's event loop answers while the other one waits.
    QDeadlineTimer deadline(10000);
    while (later.process().state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(later.line(), QStringLiteral("held"));
    EXPECT_EQ(later.line(), InstanceGuard::kDesktop);
}

TEST_F(InstanceGuardTest, ReleasedLockIsFreeAndNobodyAnswers)
{
    InstanceGuard first(InstanceGuard::kDesktop, dir());
    ASSERT_EQ(first.tryAcquire(), InstanceGuard::Acquire::Acquired);
    first.release();
    InstanceGuard second(InstanceGuard::kDesktop, dir());
    EXPECT_EQ(second.runningMode(500), QString());
    EXPECT_FALSE(second.sendToRunning(InstanceGuard::kRaise, 500).has_value());
    EXPECT_EQ(second.tryAcquire(), InstanceGuard::Acquire::Acquired);
}

TEST_F(InstanceGuardTest, UnwritableLockIsAFailureNotAnotherInstance)
{
    // A file where the runtime folder should be: no lock can be made there, even as root.
    QFile blocker(dir() + QStringLiteral("/run"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    InstanceGuard guard(InstanceGuard::kDesktop, blocker.fileName());
    EXPECT_EQ(guard.tryAcquire(), InstanceGuard::Acquire::Failed);
    EXPECT_FALSE(guard.isHolder());
}

} // namespace
