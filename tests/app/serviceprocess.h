#pragma once

#include "core/settingsstore.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace q9::test {

// A service started the way a packager would start it: its own HOME and a
// start-up file naming the data directory D.
class ServiceProcess
{
public:
    ServiceProcess()
    {
        QDir().mkpath(home());
        q9::core::SettingsStore startup(startupIni());
        startup.setValue(QStringLiteral("UserDocsDir"), dataDir());
        startup.sync();
    }

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/D/"); }
    QString startupIni() const { return m_dir.path() + QStringLiteral("/startup.ini"); }
    QString userSettings() const { return home() + QStringLiteral("/.config/Velmar/Q9.conf"); }

    // A copy of the program elsewhere finds none of the files that were
    // beside it: the required-library check has something missing.
    void useRelocatedProgram()
    {
        const QString bin = m_dir.path() + QStringLiteral("/bin/");
        QDir().mkpath(bin);
        m_program = bin + QStringLiteral("velmarq9");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMARQ9_BIN), m_program));
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("VELMARQ9_STARTUP_INI"), startupIni());
        env.insert(QStringLiteral("VELMARQ9_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
        env.remove(QStringLiteral("VELMARQ9_CONFIG_DIR"));
        // A service has no display at all.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(m_program, {QStringLiteral("service")});
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    QString logPath() const { return dataDir() + QStringLiteral("Log_erros.log"); }

    QString log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    bool waitForLog(const QString &text, int ms)
    {
        return waitForLog([&text](const QString &log) { return log.contains(text); }, ms);
    }

    // Waits until `seen` holds for the error log, woken by the log's changes
    // (or the process's end), at most ms.
    bool waitForLog(const std::function<bool(const QString &)> &seen, int ms)
    {
        QDir().mkpath(dataDir());
        QFileSystemWatcher watcher({dataDir()}); // the log is created there
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        const QDeadlineTimer deadline(ms);
        for (;;) {
            // Watched before it is read: a change after the read wakes the loop.
            if (QFile::exists(logPath()) && !watcher.files().contains(logPath()))
                watcher.addPath(logPath());
            if (seen(log()))
                return true;
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            limit.start(int(qMax<qint64>(1, deadline.remainingTime())));
            loop.exec();
        }
    }

    // The exit code once the process ended by itself within ms.
    int waitForExit(int ms)
    {
        if (!m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // SIGTERM, then the process must end by itself, cleanly, within 10 s.
    void terminateAndExpectCleanExit()
    {
        m_process.terminate();
        ASSERT_TRUE(m_process.waitForFinished(10000)) << "no exit within 10 s of SIGTERM";
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAll().toStdString();
    }

    ~ServiceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_program = QStringLiteral(VELMARQ9_BIN);
};

} // namespace q9::test
