// The service stopped with SIGTERM at random moments while emulated devices
// keep asking: every stop is clean, and every punch the devices had answered
// or kept offline is in KV22 exactly once after the restarts.
//
// VQ9_SIGTERM_STOPS sets how many stops (20) and VQ9_SIGTERM_SEED the seed of
// their moments (printed on every run).

#include "core/clock.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "devicememory.h"
#include "serviceprocess.h"
#include "simserver.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

using q9::test::ServiceProcess;
namespace sim = q9::sim;
namespace kernel = q9::kernel;

constexpr int kInFlight = 4; // requests waiting for an answer at once

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// What the devices were asked and what became of it, from the emulator's
// thread; the test waits on it for what the devices saw.
class Ledger
{
public:
    void asked(int sim, quint32 id, const QString &badge)
    {
        std::lock_guard lock(m_mutex);
        m_badges.insert(key(sim, id), badge);
    }
    void answered()
    {
        std::lock_guard lock(m_mutex);
        ++m_answered;
        touchLocked();
    }
    void timedOut(int sim, quint32 id)
    {
        std::lock_guard lock(m_mutex);
        m_timedOut.insert(key(sim, id));
        touchLocked();
    }
    // Anything else the devices saw (a collection's request).
    void touch()
    {
        std::lock_guard lock(m_mutex);
        touchLocked();
    }
    // Requests answered or timed out so far.
    int resolved() const
    {
        std::lock_guard lock(m_mutex);
        return m_answered + int(m_timedOut.size());
    }
    // Waits until `done` holds, checking it again whenever the devices saw
    // something; `done` runs without the lock (it may ask the emulator).
    bool waitUntil(const std::function<bool()> &done, int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            quint64 seen = 0;
            {
                std::lock_guard lock(m_mutex);
                seen = m_generation;
            }
            if (done())
                return true;
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_until(lock, deadline, [&] { return m_generation != seen; }))
                return done();
        }
    }
    int count() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_badges.size());
    }
    QString badge(int sim, quint32 id) const
    {
        std::lock_guard lock(m_mutex);
        return m_badges.value(key(sim, id));
    }
    QList<QString> timedOutBadges() const
    {
        std::lock_guard lock(m_mutex);
        QList<QString> out;
        for (const qint64 k : m_timedOut)
            out << m_badges.value(k);
        return out;
    }
    int timeouts() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_timedOut.size());
    }

private:
    static qint64 key(int sim, quint32 id) { return (qint64(sim) << 32) | id; }
    void touchLocked()
    {
        ++m_generation;
        m_changed.notify_all();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_generation = 0;
    QHash<qint64, QString> m_badges;
    QSet<qint64> m_timedOut;
    int m_answered = 0;
};

class SigtermUnderLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int modelo : {kernel::ModeloVornV, kernel::ModeloVornV, kernel::ModeloConcentrador}) {
            sim::SimDeviceConfig c;
            c.modelo = modelo;
            c.modo = 2; // on/off: a request nobody answers in time is kept offline
            m_server.addDevice(c);
        }
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        for (int d = 0; d < m_server.deviceCount(); ++d)
            m_server.withMemory(d, [](sim::DeviceMemory &m) {
                kernel::SConfiguracao c = m.configuracao();
                c.ProcOnlineTimeout = 1;
                m.EnviaConfiguracao(c);
            });
        QObject::connect(&m_server, &sim::SimServer::onlineTimedOut, &m_server,
                         [this](int d, quint32 id) { m_ledger.timedOut(d, id); }, Qt::DirectConnection);
        QObject::connect(&m_server, &sim::SimServer::onlineAnswered, &m_server,
                         [this](int, quint32) { m_ledger.answered(); }, Qt::DirectConnection);
        QObject::connect(&m_server, &sim::SimServer::requestServed, &m_server,
                         [this](int, quint16) { m_ledger.touch(); }, Qt::DirectConnection);
    }

    // The first start creates the database; the devices are registered in it
    // while the service is down, as the wizard would.
    void registerDevices()
    {
        m_service.start();
        ASSERT_TRUE(waitForStarts(1)) << m_service.log().toStdString();
        m_service.terminateAndExpectCleanExit();

        q9::db::TConnectionCfg cfg;
        cfg.Local = true;
        cfg.Embedded = true;
        cfg.Protocol = q9::db::TConnectionQ9::kDefaultProtocol;
        cfg.DataBaseName = databasePath();
        cfg.UserName = QStringLiteral("SYSDBA");
        ASSERT_TRUE(q9::db::TConnectionQ9::WriteSettings(cfg));
        q9::db::TConnectionMonitor monitor;
        q9::db::TdmMain dm(monitor); // closed at the end: the service opens the file alone
        ASSERT_TRUE(dm.Connect());
        for (int d = 0; d < m_server.deviceCount(); ++d) {
            q9::device::NovoEquipamento n;
            n.nome = QStringLiteral("Equipamento %1").arg(d + 1);
            n.tipoCom = kernel::ComTcpIp;
            n.modo = 2;
            n.modelo = m_server.config(d).modelo;
            n.numeros = {1};
            n.ip = QStringLiteral("127.0.0.1");
            n.portaTcp = m_server.port(d);
            const auto created = q9::device::CriaEquipamento(dm, n);
            ASSERT_TRUE(created.ok) << created.error.toStdString();
        }
        // Records waiting are collected at once; punches go to the database.
        ASSERT_TRUE(dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_FL_ONDETECTOFF = 2, KV00_BL_GRAVABANCO = 1")).ok);
    }

    QString databasePath() const { return m_service.dataDir() + QStringLiteral("velmar.fdb"); }

    // What the service logged since it last started, without the time stamps
    // (kept short: a long log is cut where it matters); the whole log goes to a file.
    QString lastStartLog() const
    {
        const QString log = m_service.log();
        QFile dump(QDir::temp().filePath(QStringLiteral("sigterm-service-%1.log").arg(QCoreApplication::applicationPid())));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(log.toUtf8());
        QStringList lines;
        for (const QString &line : log.mid(log.lastIndexOf(QStringLiteral("Serviço iniciado"))).split(u'\n'))
            if (line.startsWith(QStringLiteral("Info=")) || line.startsWith(QStringLiteral("Exception=")))
                lines << line;
        return lines.join(u'\n').right(2500) + QStringLiteral("\nthe whole log: ") + dump.fileName();
    }

    bool waitForStarts(int n, int ms = 60000)
    {
        return m_service.waitForLog(
            [n](const QString &log) { return log.count(QStringLiteral("Serviço iniciado")) >= n; }, ms);
    }

    int recordsOnDevices()
    {
        int total = 0;
        for (int d = 0; d < m_server.deviceCount(); ++d)
            m_server.withMemory(d, [&total](sim::DeviceMemory &m) { total += m.QuantidadeRegistros(); });
        return total;
    }

    q9::test::TestEnv m_env;
    sim::SimServer m_server{q9::core::Clock::system()};
    ServiceProcess m_service;
    Ledger m_ledger;
};

TEST_F(SigtermUnderLoad, EveryStopIsCleanAndEveryPunchIsStoredOnce)
{
    registerDevices();
    ASSERT_FALSE(HasFatalFailure());

    const int stops = envInt("VQ9_SIGTERM_STOPS", 20);
    const quint32 seed = quint32(envInt("VQ9_SIGTERM_SEED", int(QRandomGenerator::global()->bounded(1u << 30))));
    std::cout << "VQ9_SIGTERM_SEED=" << seed << '\n';
    QRandomGenerator moments(seed);

    // Requests keep coming, up or down, a few at a time over the devices and
    // the concentrator's eight controllers, each with a badge of its own: the
    // next one goes once an earlier one was answered or timed out.
    std::atomic<bool> asking{true};
    std::thread driver;
    const auto stopAsking = [&] {
        asking = false;
        m_ledger.touch(); // wakes the driver
        if (driver.joinable())
            driver.join();
    };
    const auto stopDriver = qScopeGuard(stopAsking);
    driver = std::thread([&] {
        int n = 0;
        while (asking) {
            const int d = n % m_server.deviceCount();
            kernel::SRegistro r;
            r.Matricula = QStringLiteral("%1").arg(++n, 20, 10, QLatin1Char('0'));
            r.Controlador = m_server.config(d).modelo == kernel::ModeloConcentrador ? 1 + n % 8 : 0;
            m_ledger.asked(d, m_server.requestOnline(d, r), r.Matricula);
            m_ledger.waitUntil([&] { return !asking || n - m_ledger.resolved() < kInFlight; }, 30000);
        }
    });

    for (int i = 0; i < stops; ++i) {
        SCOPED_TRACE(i);
        m_service.start();
        ASSERT_TRUE(waitForStarts(i + 2)) << m_service.log().toStdString();
        // A random moment of the service's life: after a random number of answers.
        const int until = m_ledger.resolved() + int(moments.bounded(1, 60));
        ASSERT_TRUE(m_ledger.waitUntil([&] { return m_ledger.resolved() >= until; }, 60000));
        m_service.terminateAndExpectCleanExit();
        ASSERT_FALSE(HasFatalFailure());
    }

    // Up once more: what the devices kept offline is collected.
    m_service.start();
    ASSERT_TRUE(waitForStarts(stops + 2)) << m_service.log().toStdString();
    stopAsking();
    ASSERT_TRUE(m_ledger.waitUntil([&] { return m_ledger.resolved() >= m_ledger.count(); }, 30000))
        << "every request was answered or timed out";
    for (int d = 0; d < m_server.deviceCount(); ++d)
        m_server.sendRecordsWaiting(d);
    m_ledger.waitUntil([&] { return recordsOnDevices() == 0; }, 120000);
    ASSERT_EQ(recordsOnDevices(), 0) << "the offline punches were collected; the last start's log:\n"
                                     << lastStartLog().toStdString();
    m_service.terminateAndExpectCleanExit();

    // What must be stored: every answered punch and every punch kept offline.
    QList<QString> expected = m_ledger.timedOutBadges();
    int refused = 0;
    QStringList refusals;
    for (int d = 0; d < m_server.deviceCount(); ++d)
        for (const sim::SimAnswer &a : m_server.answerLog(d)) {
            if (a.resposta.Decisao == kernel::RespostaMensagem) {
                ++refused; // the program said it could not store it
                refusals << m_ledger.badge(d, a.eventId) + QStringLiteral(": ") + a.resposta.Mensagem;
            }
            else {
                expected << m_ledger.badge(d, a.eventId);
            }
        }
    EXPECT_EQ(refused, 0) << [&] {
        QFile dump(QStringLiteral("/tmp/sigterm-service.log"));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(m_service.log().toUtf8());
        return refusals.join(u'\n').toStdString() + "\nthe service's error log is in /tmp/sigterm-service.log";
    }();
    QHash<QString, int> stored;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("sigterm-check"));
        db.setDatabaseName(databasePath());
        db.setUserName(QStringLiteral("SYSDBA"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT KV22_ST_MATRICULA FROM KV22")));
        while (q.next())
            ++stored[q.value(0).toString()];
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sigterm-check"));
    std::cout << "requests " << m_ledger.count() << ", offline " << m_ledger.timeouts() << ", stored rows "
              << stored.size() << '\n';
    QStringList missing, twice;
    for (const QString &badge : std::as_const(expected)) {
        const int n = stored.value(badge);
        if (n == 0)
            missing << badge;
        else if (n > 1)
            twice << badge;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " lost, e.g. " << missing.mid(0, 5).join(u' ').toStdString();
    EXPECT_TRUE(twice.isEmpty()) << twice.size() << " stored twice, e.g. " << twice.mid(0, 5).join(u' ').toStdString();
}

} // namespace
