// Collection killed, cut off or left without its database at random moments:
// every punch of the emulated devices must end up exactly once in KV22 and
// exactly once in the shared output file, with a continuous line counter.
//
// VQ9_CRASH_RECORDS sets the number of punches (both devices together, 20000),
// VQ9_CRASH_KILLS how many times the collector is killed (20), VQ9_CRASH_SEED
// the seed of the kill moments and faults (printed on every run).

#include "core/clock.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "devicememory.h"
#include "kernel/protocol/opcodes.h"
#include "collection/recordcollection.h"
#include "records/tvq9layout.h"
#include "simserver.h"
#include "support/testdatabase.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

using q9::kernel::protocol::Opcode;

namespace {

constexpr int kDevices = 2;
constexpr int kIncrementColumn = 51;   // after the default line's last field

// Embedded Firebird keeps its lock tables in FIREBIRD_LOCK; a folder of this
// process's own keeps a stuck engine elsewhere out, and the collectors inherit it.
void usePrivateFirebirdLock()
{
    static QTemporaryDir lockDir;
    static const bool set = qputenv("FIREBIRD_LOCK", lockDir.path().toUtf8());
    (void)set;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// What a run of the collector showed.
struct CollectorRun
{
    int exitCode = -1;
    bool killed = false;
    QStringList lines;
};

class CrashCollection : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        usePrivateFirebirdLock();
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_total = envInt("VQ9_CRASH_RECORDS", 20000);
        m_seed = quint32(envInt("VQ9_CRASH_SEED", int(QRandomGenerator::system()->bounded(1 << 30))));
        m_rng.seed(m_seed);
        std::printf("crash seed %u, %d records (VQ9_CRASH_SEED, VQ9_CRASH_RECORDS to repeat)\n",
                    m_seed, m_total);
        std::fflush(stdout);
        RecordProperty("seed", int(m_seed));

        for (int numero = 1; numero <= kDevices; ++numero) {
            q9::sim::SimDeviceConfig c;
            c.modelo = q9::kernel::ModeloVornII;
            c.modo = 0;
            c.numero = numero;
            m_server.addDevice(c);
        }
        ASSERT_TRUE(m_server.start());

        m_layout = database().env().path(QStringLiteral("layouts/contador.layQ9"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_layout).path()));
        q9::records::LayoutRecord layout = q9::records::TVQ9Layout::DefaultLayout();
        layout.I.Ativo = true;
        layout.I.Posicao = kIncrementColumn;
        ASSERT_TRUE(q9::records::TVQ9Layout::SaveLayout(m_layout, layout));
        m_output = database().env().path(QStringLiteral("saida/Registros.txt"));
        const q9::db::ReadResult<qint64> config = dm().InsertReturningKey(
            // The emulator's punches carry no turn: the file takes them "Sem giro".
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, "
                           "KV17_ST_FUNCOES, KV17_FL_TIPOS, KV17_BL_NAOGIROU) VALUES ('t', ?, ?, '', 255, 1)"),
            {m_output, m_layout}, QStringLiteral("KV17_AT_COD"));
        ASSERT_TRUE(config);
        m_config = int(config.value);

        for (int sim = 0; sim < kDevices; ++sim) {
            q9::device::NovoEquipamento n;
            n.nome = QStringLiteral("Relogio %1").arg(sim + 1);
            n.tipoCom = q9::kernel::ComTcpIp;
            n.modelo = q9::kernel::ModeloVornII;
            n.numeros = {m_server.config(sim).numero};
            n.ip = QStringLiteral("127.0.0.1");
            n.portaTcp = m_server.port(sim);
            n.configuracoesSaida = {int(config.value)};   // one file shared by both devices
            const auto created = q9::device::CriaEquipamento(dm(), n);
            ASSERT_TRUE(created.ok) << qPrintable(created.error);
            ASSERT_EQ(created.value.size(), 1);
            m_codes << created.value.first();
        }
        ASSERT_EQ(dm().RecordCount(QStringLiteral("SELECT KV14_AT_COD FROM KV14")).value, kDevices);

        topUp();
        ASSERT_GT(onDevices(), 0);
        releaseDatabase();
    }

    // Embedded Firebird lets one process at a time have the file: the
    // collectors get it while the test holds no connection.
    void releaseDatabase() { dm().database().close(); }

    static QString key(int sim, const QString &badge, const QDateTime &when)
    {
        return QStringLiteral("%1|%2|%3").arg(sim).arg(badge.toLongLong())
            .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // Starts a collector and waits for its end. With an interruption, that is
    // called once the collector has begun `afterPackets` packets (or has
    // ended); it returns true when it killed the collector.
    using Interruption = std::function<bool(QProcess &)>;
    CollectorRun runCollector(int afterPackets = -1, const Interruption &interrupt = {})
    {
        CollectorRun run;
        QProcess p;
        p.setProgram(QStringLiteral(CRASH_COLLECTOR));
        p.setArguments({database().env().userDataDir()});
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << "collector did not start";
            return run;
        }
        auto readLines = [&] {
            while (p.canReadLine())
                run.lines << QString::fromUtf8(p.readLine()).trimmed();
        };
        if (interrupt) {
            int seen = 0;
            QElapsedTimer t;
            t.start();
            while (seen < afterPackets && p.state() == QProcess::Running && t.elapsed() < 60000) {
                p.waitForReadyRead(200);
                const qsizetype before = run.lines.size();
                readLines();
                for (qsizetype i = before; i < run.lines.size(); ++i)
                    seen += run.lines.at(i).startsWith(QLatin1String("packet ")) ? 1 : 0;
            }
            run.killed = interrupt(p);
        }
        if (!p.waitForFinished(180000)) {
            ADD_FAILURE() << "collector did not end";
            p.kill();
            p.waitForFinished();
        }
        readLines();
        run.lines << QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!run.killed && p.exitStatus() == QProcess::NormalExit)
            run.exitCode = p.exitCode();
        return run;
    }

    static bool killAfter(QProcess &p, int delayUs)
    {
        QThread::usleep(ulong(delayUs));
        if (p.state() != QProcess::Running)
            return false;
        p.kill();   // SIGKILL: no clean-up of any kind
        return true;
    }

    // Points the shared output configuration elsewhere.
    void configure(const QString &output, const QString &layout)
    {
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV17 SET KV17_ST_LOCAL = ?, KV17_ST_LAYOUT = ? WHERE KV17_AT_COD = ?"),
                                 {output, layout, m_config}));
        releaseDatabase();
    }

    // The states of the collections a run reported, by device code.
    static QMap<int, int> states(const CollectorRun &run)
    {
        QMap<int, int> out;
        for (const QString &line : run.lines) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() >= 3 && f.first() == QLatin1String("done"))
                out.insert(f.at(1).toInt(), f.at(2).toInt());
        }
        return out;
    }

    // Punches keep coming while the devices are collected: each device is
    // filled to its capacity until it has had its share of the total.
    void topUp()
    {
        for (int sim = 0; sim < kDevices; ++sim) {
            m_server.withMemory(sim, [&](q9::sim::DeviceMemory &m) {
                while (m_generated[sim] < m_total / kDevices) {
                    const int n = m_generated[sim];
                    q9::kernel::SRegistro r;
                    r.Matricula = QString::number(1000 + n % 50);
                    r.DataHora = m_clock.now().addSecs(60LL * n);
                    r.Saida = (n / 50) % 2 == 1;
                    if (!m.addPunch(r))
                        break;
                    m_expected.insert(key(sim, r.Matricula, r.DataHora), 0);
                    ++m_generated[sim];
                }
            });
        }
    }

    bool allGenerated() const { return m_expected.size() == kDevices * (m_total / kDevices); }

    int onDevice(int sim)
    {
        int n = 0;
        m_server.withMemory(sim, [&n](q9::sim::DeviceMemory &m) { n = m.QuantidadeRegistros(); });
        return n;
    }

    int onDevices()
    {
        int n = 0;
        for (int sim = 0; sim < kDevices; ++sim)
            n += onDevice(sim);
        return n;
    }

    // Where a kill left the store: lines written but not committed (cut
    // back on the next start), or a committed packet still on a device
    // (skipped when it comes again).
    struct KillMoment
    {
        bool uncommittedLines = false;
        bool committedNotDeleted = false;
    };
    KillMoment whereTheKillLanded()
    {
        KillMoment k;
        const q9::db::QueryResult file = dm().OpenQuery(
            QStringLiteral("SELECT KV42_ST_TAMANHO FROM KV42 WHERE KV42_ST_ARQUIVO = ?"), {m_output});
        const qint64 committed = file.ok && file.rowCount() == 1 ? file.text(0, QStringLiteral("KV42_ST_TAMANHO")).toLongLong() : 0;
        k.uncommittedLines = QFileInfo(m_output).size() > committed;
        for (int sim = 0; sim < kDevices; ++sim) {
            const q9::db::QueryResult range = dm().OpenQuery(
                QStringLiteral("SELECT KV41_ST_SEQ_FIM FROM KV41 WHERE KV41_NR_EQUIP = ?"), {m_codes.at(sim)});
            if (!range.ok || range.rowCount() != 1)
                continue;
            const quint64 last = range.text(0, QStringLiteral("KV41_ST_SEQ_FIM")).toULongLong();
            m_server.withMemory(sim, [&](q9::sim::DeviceMemory &m) {
                const QList<q9::kernel::SRegistro> held = m.registros();
                k.committedNotDeleted = k.committedNotDeleted || (!held.isEmpty() && held.first().Sequencia <= last);
            });
        }
        releaseDatabase();
        return k;
    }

    // Runs collectors, each killed at a random moment.
    void killRepeatedly(int kills)
    {
        int uncommitted = 0, undeleted = 0;
        for (int i = 0; i < kills && !HasFailure(); ++i) {
            const int packets = int(m_rng.bounded(4));
            const int delayUs = int(m_rng.bounded(40000));
            topUp();
            // Every fourth run a delete goes unanswered (the collector waits
            // with the packet committed but still on the device), and after it
            // every fourth one is answered late (deleted, not yet known).
            const int sim = int(m_rng.bounded(kDevices));
            if (i % 4 >= 2) {
                q9::sim::SimFault fault;
                fault.kind = i % 4 == 2 ? q9::sim::SimFault::Drop : q9::sim::SimFault::Delay;
                fault.opcode = quint16(Opcode::ApagaPacote);
                fault.delayMs = 100;
                fault.count = i % 4 == 2 ? 1 : -1;
                m_server.addFault(sim, fault);
            }
            const CollectorRun run = runCollector(packets, [delayUs](QProcess &p) { return killAfter(p, delayUs); });
            m_server.clearFaults(sim);
            const KillMoment at = run.killed ? whereTheKillLanded() : KillMoment{};
            uncommitted += at.uncommittedLines ? 1 : 0;
            undeleted += at.committedNotDeleted ? 1 : 0;
            std::printf("kill %d after %d packet starts + %d us: %s%s%s, %d punches left on the devices\n",
                        i + 1, packets, delayUs, run.killed ? "killed" : "had ended",
                        at.uncommittedLines ? ", lines not committed" : "",
                        at.committedNotDeleted ? ", committed packet not deleted" : "", onDevices());
        }
        std::printf("%d of %d kills left lines not committed, %d a committed packet on a device\n",
                    uncommitted, kills, undeleted);
        std::fflush(stdout);
    }

    // Collectors without a kill until the devices are empty.
    void collectTheRest()
    {
        // A run empties the devices' memories, which hold a few thousand punches each.
        for (int attempt = 0; attempt < 12 + m_total / 2000; ++attempt) {
            topUp();
            if (onDevices() == 0)
                break;
            const CollectorRun run = runCollector();
            if (run.exitCode != 0)
                std::printf("collector ended %d:\n  %s\n", run.exitCode,
                            qPrintable(run.lines.filter(QRegularExpression(QStringLiteral("^(done|error|note|startup|refused)")))
                                           .join(QStringLiteral("\n  "))));
        }
        EXPECT_TRUE(allGenerated());
        EXPECT_EQ(onDevices(), 0);
    }

    // Each punch of the devices once in KV22 and once in the file, counter continuous.
    void expectEachPunchStoredOnce()
    {
        QMap<QString, int> rows = m_expected;
        QStringList unexpected;
        const q9::db::QueryResult kv22 = dm().OpenQuery(
            QStringLiteral("SELECT KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_DT_REGISTRO FROM KV22"));
        ASSERT_TRUE(kv22.ok) << qPrintable(kv22.error);
        for (int i = 0; i < kv22.rowCount(); ++i) {
            const int sim = int(m_codes.indexOf(kv22.integer(i, QStringLiteral("KV22_NR_EQUIP"))));
            const QString k = key(sim, kv22.value(i, QStringLiteral("KV22_ST_MATRICULA")).toString(),
                                  kv22.value(i, QStringLiteral("KV22_DT_REGISTRO")).toDateTime());
            if (rows.contains(k))
                ++rows[k];
            else
                unexpected << k;
        }
        EXPECT_EQ(kv22.rowCount(), int(m_expected.size()));
        expectAllOnce(rows, unexpected, "KV22");

        QFile file(m_output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        ASSERT_TRUE(content.isEmpty() || content.endsWith("\r\n")) << "the file ends in a partial line";
        QList<QByteArray> lines = content.split('\n');
        lines.removeLast();
        EXPECT_EQ(lines.size(), m_expected.size());
        QMap<QString, int> inFile = m_expected;
        unexpected.clear();
        int counter = 0;
        int gaps = 0;
        for (const QByteArray &raw : std::as_const(lines)) {
            const QString line = QString::fromLatin1(raw).chopped(1);
            // Default line: number at 1, date and time at 10, registration at 30.
            const QDateTime when = QDateTime::fromString(line.mid(9, 19), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            const QString k = key(line.left(2).toInt() - 1, line.mid(29, 20), when);
            if (inFile.contains(k))
                ++inFile[k];
            else
                unexpected << line;
            counter = q9::records::TVQ9Layout::NextIncrement(counter);
            if (line.mid(kIncrementColumn - 1, 2) != q9::records::TVQ9Layout::IncrementText(counter)) {
                if (gaps++ < 5)
                    ADD_FAILURE() << "counter " << qPrintable(line.mid(kIncrementColumn - 1, 2))
                                  << " where " << qPrintable(q9::records::TVQ9Layout::IncrementText(counter))
                                  << " follows: " << qPrintable(line);
                counter = line.mid(kIncrementColumn - 1, 2).toInt();
            }
        }
        EXPECT_EQ(gaps, 0);
        expectAllOnce(inFile, unexpected, "the output file");
    }

    static void expectAllOnce(const QMap<QString, int> &counts, const QStringList &unexpected, const char *where)
    {
        int missing = 0, repeated = 0;
        QStringList examples;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            missing += it.value() == 0 ? 1 : 0;
            repeated += it.value() > 1 ? 1 : 0;
            if (it.value() != 1 && examples.size() < 5)
                examples << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        }
        EXPECT_EQ(missing, 0) << where << ": " << qPrintable(examples.join(QStringLiteral(", ")));
        EXPECT_EQ(repeated, 0) << where << ": " << qPrintable(examples.join(QStringLiteral(", ")));
        EXPECT_TRUE(unexpected.isEmpty()) << where << " holds punches no device had: "
                                          << qPrintable(unexpected.mid(0, 5).join(QStringLiteral(" / ")));
    }

    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    q9::sim::SimServer m_server{m_clock};
    QList<int> m_codes;
    QString m_layout;
    QString m_output;
    int m_config = 0;
    QMap<QString, int> m_expected;   // punch key -> times seen
    int m_total = 0;
    int m_generated[kDevices] = {};
    quint32 m_seed = 0;
    QRandomGenerator m_rng;
};

TEST_F(CrashCollection, KilledAtRandomMomentsStoresEveryPunchOnce)
{
    killRepeatedly(envInt("VQ9_CRASH_KILLS", 20));
    collectTheRest();
    expectEachPunchStoredOnce();
}

TEST_F(CrashCollection, LinksDroppedMidAnswerLoseNothingAndDuplicateNothing)
{
    // Half an answer, then the link goes, from a random request of the run on.
    // Once, the collection's own retries carry it through; for good, it ends
    // failed with the rest left on the device.
    const quint16 opcodes[] = {0, quint16(Opcode::RecebePacote), quint16(Opcode::ApagaPacote)};
    for (int i = 0; i < 8 && !HasFailure(); ++i) {
        topUp();
        int sim = int(m_rng.bounded(kDevices));
        if (onDevice(sim) == 0)
            sim = 1 - sim;
        const int packets = (onDevice(sim) + 99) / 100;
        if (packets == 0)
            break;
        q9::sim::SimFault drop;
        drop.kind = q9::sim::SimFault::Disconnect;
        drop.opcode = opcodes[m_rng.bounded(3)];
        drop.count = i % 2 == 0 ? -1 : 1;
        // Before the device runs out of requests of that kind. A link cut for
        // good in the answer to the last delete leaves nothing on the device
        // (the device deleted the packet; the store had committed it), so such
        // a cut lands on an earlier delete, or on a receive.
        const bool lastDeleteOnly = drop.count < 0 && drop.opcode == quint16(Opcode::ApagaPacote) && packets < 2;
        if (lastDeleteOnly)
            drop.opcode = quint16(Opcode::RecebePacote);
        const int deletesAllowed = drop.count < 0 ? packets - 1 : packets;
        drop.after = int(m_rng.bounded(drop.opcode == 0                               ? 2 * packets
                                       : drop.opcode == quint16(Opcode::ApagaPacote) ? deletesAllowed
                                                                                      : packets));
        m_server.addFault(sim, drop);
        const CollectorRun run = runCollector();
        m_server.clearFaults(sim);
        const int cut = states(run).value(m_codes.at(sim), -1);
        const int other = states(run).value(m_codes.at(1 - sim), -1);
        EXPECT_TRUE(other == q9::collection::ColetaSucesso || other == q9::collection::ColetaSemRegistros)
            << "run " << i << ": the other device ended in state " << other;
        if (drop.count < 0) {
            EXPECT_EQ(run.exitCode, 1) << "run " << i;
            EXPECT_TRUE(cut != q9::collection::ColetaSucesso && cut != q9::collection::ColetaSemRegistros)
                << "run " << i << ": the device cut for good ended in state " << cut;
            EXPECT_GT(onDevice(sim), 0) << "run " << i << ": cut at opcode " << drop.opcode << " after " << drop.after
                                        << " of " << packets << " packets";
        } else {
            EXPECT_EQ(cut, q9::collection::ColetaSucesso) << "run " << i << ": one drop is retried";
        }
    }
    collectTheRest();
    expectEachPunchStoredOnce();
}

TEST_F(CrashCollection, ADatabaseServerStoppedMidCollectionFailsItAndTheNextStoresTheRestOnce)
{
    if (database().engine() == q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "needs a database server (VQ9_TEST_ENGINE=mariadb)";
    if (qEnvironmentVariableIsEmpty("VQ9_SERVICES_SCRIPT")) {
        if (q9::test::serversRequired())
            FAIL() << "VQ9_SERVICES_SCRIPT is not set";
        GTEST_SKIP() << "VQ9_SERVICES_SCRIPT is not set";
    }
    topUp();
    // Slow answers keep the collection going while the server goes down.
    for (int sim = 0; sim < kDevices; ++sim) {
        q9::sim::SimFault slow;
        slow.kind = q9::sim::SimFault::Delay;
        slow.opcode = quint16(Opcode::RecebePacote);
        slow.delayMs = 150;
        slow.count = -1;
        m_server.addFault(sim, slow);
    }
    bool stopped = false;
    const int before = onDevices();
    // Three packet starts: one device has stored and deleted its first packet.
    const CollectorRun run = runCollector(3 + int(m_rng.bounded(4)), [&](QProcess &) {
        stopped = database().stopServer();
        return false;
    });
    const bool started = database().startServer();
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(started);
    for (int sim = 0; sim < kDevices; ++sim)
        m_server.clearFaults(sim);
    std::printf("with the server stopped:\n  %s\n",
                qPrintable(run.lines.filter(QRegularExpression(QStringLiteral("^(done|log) "))).join(QStringLiteral("\n  "))));
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.lines.join(QLatin1Char('\n')));
    bool failedForTheDatabase = false;
    for (int state : states(run))
        failedForTheDatabase = failedForTheDatabase || state == q9::collection::ColetaFalhaGravacao
                               || state == q9::collection::ColetaBancoIndisponivel;
    EXPECT_TRUE(failedForTheDatabase) << qPrintable(run.lines.join(QLatin1Char('\n')));
    EXPECT_GT(onDevices(), 0);
    EXPECT_LT(onDevices(), before);

    collectTheRest();
    expectEachPunchStoredOnce();
}

// A layout or output folder that cannot be used fails the collection before
// anything is stored or deleted.
TEST_F(CrashCollection, AnUnusableLayoutOrOutputFolderFailsTheCollectionAndKeepsThePunches)
{
    const auto path = [this](const char *relative) { return database().env().path(QString::fromLatin1(relative)); };
    ASSERT_TRUE(QDir().mkpath(path("a-folder.layQ9")));
    ASSERT_TRUE(QDir().mkpath(path("saida-pasta/Registros.txt")));
    {
        QFile blocker(path("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString layoutText = QStringLiteral("Falha ao abrir arquivo de layout.");
    const QString outputText = QStringLiteral("Falha ao criar arquivo de saída");
    struct Case
    {
        const char *what;
        QString output;
        QString layout;
        QString logged;       // the error log's message, with the path in its detail
        QString lockedPath;   // made unreadable and unwritable (has no effect for root)
    };
    QList<Case> cases{
        {"missing layout", m_output, path("layouts/none.layQ9"), layoutText, {}},
        {"layout that is a folder", m_output, path("a-folder.layQ9"), layoutText, {}},
        {"output folder under a file", path("blocker/sub/Registros.txt"), m_layout, outputText, {}},
        {"output file that is a folder", path("saida-pasta/Registros.txt"), m_layout, outputText, {}},
    };
    if (geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(path("somente-leitura")));
        QFile::copy(m_layout, path("fechado.layQ9"));
        cases.append({"unreadable layout", m_output, path("fechado.layQ9"), layoutText, path("fechado.layQ9")});
        cases.append({"output folder without write permission", path("somente-leitura/Registros.txt"), m_layout,
                      outputText, path("somente-leitura")});
    }
    const QString errorLog = database().env().userDataDir() + QStringLiteral("Log_erros.log");

    const int held = onDevices();
    for (const Case &c : std::as_const(cases)) {
        configure(c.output, c.layout);
        if (!c.lockedPath.isEmpty())
            QFile::setPermissions(c.lockedPath, QFileDevice::ExeOwner);
        const CollectorRun run = runCollector();
        if (!c.lockedPath.isEmpty())
            QFile::setPermissions(c.lockedPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        for (int code : std::as_const(m_codes)) {
            EXPECT_EQ(states(run).value(code, -1), q9::collection::ColetaFalhaGravacao) << c.what;
            EXPECT_TRUE(run.lines.contains(QStringLiteral("log %1 Relogio %2 / Falha ao gravar registros")
                                               .arg(code).arg(m_codes.indexOf(code) + 1)))
                << c.what << ": " << qPrintable(run.lines.filter(QStringLiteral("log ")).join(QLatin1Char('\n')));
        }
        EXPECT_EQ(onDevices(), held) << c.what;

        QFile log(errorLog);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.what << ": nothing in the error log";
        const QString entries = QString::fromUtf8(log.readAll());
        const QString failedPath = c.logged == layoutText ? c.layout : QFileInfo(c.output).path();
        EXPECT_TRUE(entries.contains(QStringLiteral("Exception=") + c.logged)) << c.what << ":\n" << qPrintable(entries);
        EXPECT_TRUE(entries.contains(QStringLiteral("Info=") + failedPath)) << c.what << ":\n" << qPrintable(entries);
        log.remove();
    }
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT KV22_AT_COD FROM KV22")).value, 0);
    EXPECT_FALSE(QFileInfo::exists(m_output));

    configure(m_output, m_layout);
    collectTheRest();
    expectEachPunchStoredOnce();
}

} // namespace
