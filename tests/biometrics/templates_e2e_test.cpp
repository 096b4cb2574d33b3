// Fingerprint templates: storing them, the matching store, and moving them to
// and from an emulated device over 127.0.0.1, by hand and by the scheduler.
#include "biometrics/agendabiometriastore.h"
#include "biometrics/biometriaservice.h"
#include "biometrics/biometriascheduledtransfer.h"
#include "biometrics/enrolment.h"
#include "biometrics/matchingstoreloader.h"
#include "biometrics/templaterepository.h"
#include "biometrics/templatetransfer.h"
#include "collection/tagendaevents.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "fingerprintfixtures.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/templatestore.h"
#include "transfer/simfleet.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace q9::biometrics;
using q9::kernel::STemplateQ9;
using q9::kernel::TemplateStore;
using Opcode = q9::kernel::protocol::Opcode;
using q9::test::matricula;
using q9::test::synthetic;
using q9::test::templatesOn;

namespace {

// Employees 1..n with their templates in KV23, on the device's access list.
void seed(q9::db::TdmMain &dm, TemplateRepository &repo, int device, int employees, bool withMasters)
{
    // Every insert of the seed runs inside one shared begin/end pair, and endShared must succeed
    // for the seed to count.
    dm.beginShared();
    for (int n = 1; n <= employees; ++n) {
        // KV10 uses the generated KV02_AT_COD key, not the registration, to put the employee on
        // the device's access list.
        const auto key = dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME) VALUES (?, ?)"),
            {matricula(n), QStringLiteral("Pessoa %1").arg(n)}, QStringLiteral("KV02_AT_COD"));
        ASSERT_TRUE(key.ok);
        ASSERT_TRUE(dm.ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                               {key.value, device}));
        // Each employee gets fingers 0 and 1, and every fifth also gets a master on finger 0, so
        // 2250 employees make 4500 + 450 = 4950 templates.
        ASSERT_TRUE(repo.SaveTemplateQ9(synthetic(n, 0, false), true));
        ASSERT_TRUE(repo.SaveTemplateQ9(synthetic(n, 1, false), true));
        if (withMasters && n % 5 == 0)
            ASSERT_TRUE(repo.SaveTemplateQ9(synthetic(n, 0, true), true));
    }
    ASSERT_TRUE(dm.endShared());
}

using Row = std::tuple<QString, int, bool, QString>;

// Sorting by registration, finger and master makes two lists comparable whatever order the rows
// were inserted or received in.
QList<Row> storedRows(q9::db::TdmMain &dm)
{
    const auto q = dm.OpenQuery(QStringLiteral(
        "SELECT KV23_ST_MATRICULA, KV23_BL_ALFAA, KV23_BL_MASTER, KV23_BN_TEMPLATE FROM KV23 "
        "ORDER BY KV23_ST_MATRICULA, KV23_BL_ALFAA, KV23_BL_MASTER"));
    QList<Row> rows;
    for (int i = 0; i < q.rowCount(); ++i)
        rows << Row{q.text(i, "KV23_ST_MATRICULA"), int(q.integer(i, "KV23_BL_ALFAA")),
                    q.integer(i, "KV23_BL_MASTER") != 0, templateText(q.value(i, "KV23_BN_TEMPLATE"))};
    return rows;
}

// Adapts the scheduler to the sink the scheduled runner uses to add and remove rows. Both lambdas
// capture the scheduler by reference, so the scheduler must outlive whatever holds the sink.
ScheduleSink sinkOf(TBiometriaAgendaEvents &scheduler)
{
    return {[&scheduler](const AgendaBiometriaRow &row) { scheduler.AddEntries(row.entry, row.days); },
            [&scheduler](int key) { scheduler.RemoveRow(key); }};
}

class Templates : public q9::test::FingerprintFleetTest
{
protected:
    void SetUp() override
    {
        FingerprintFleetTest::SetUp();
        // A skipped or failed base setup leaves no device or database to build on.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_store = std::make_unique<AgendaBiometriaStore>(dm(), RetryFiles(m_dir.path()));
        // The kernel operations below take this snapshot's thread index, so it must be
        // non-negative.
        m_device = snapshot(m_code);
        m_device.configuration.Biometria = 3;
        ASSERT_GE(m_device.threadIndex, 0);
    }

    // Collects the text of each log line and each corrupt-row message into the fixture, so tests
    // can check what a transfer reported.
    TransferReporter reporter()
    {
        TransferReporter r;
        r.log = [this](const BioLogLine &l) { m_log << l.text; };
        r.corrupt = [this](const QString &s) { m_corrupt << s; };
        return r;
    }

    std::unique_ptr<AgendaBiometriaStore> m_store;
    q9::device::TThreadData m_device;
    QStringList m_log;
    QStringList m_corrupt;
};

TEST_F(Templates, SaveTemplateCreatesBareEmployeeReplacesBySameKeyAndRefusesLongRegistrations)
{
    // The bare registration "77" creates its employee. The KV02 lookup uses matricula(77), so the
    // stored registration is the padded form, and the new employee's access flags read 126.
    ASSERT_TRUE(m_repo->SaveTemplateQ9({QStringLiteral("77"), false, QStringLiteral("T1"), 3, 0}, true));
    EXPECT_EQ(q9::test::valueOf(dm(), QStringLiteral("SELECT KV02_FL_ACESSO FROM KV02 WHERE KV02_ST_MATRICULA = ?"),
                                {matricula(77)}).toInt(), 126);
    // Same registration, type, letter and master: replaced; another letter or
    // the master flag: a row of its own.
    ASSERT_TRUE(m_repo->SaveTemplateQ9({QStringLiteral("77"), false, QStringLiteral("T2"), 3, 0}, false));
    ASSERT_TRUE(m_repo->SaveTemplateQ9({QStringLiteral("77"), false, QStringLiteral("T3"), 3, 1}, true));
    ASSERT_TRUE(m_repo->SaveTemplateQ9({QStringLiteral("77"), true, QStringLiteral("T4"), 3, 0}, true));
    // T2 replaced T1 under the same key. T3 (finger 1) and T4 (master) each got their own row, and
    // rows sort by finger, then by master.
    EXPECT_EQ(storedRows(dm()), (QList<Row>{{matricula(77), 0, false, "T2"}, {matricula(77), 0, true, "T4"},
                                            {matricula(77), 1, false, "T3"}}));
    // All four saves touched the same single employee row.
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV02")), 1);

    // Cut to its last 20 characters it would be 77's registration.
    EXPECT_FALSE(m_repo->SaveTemplateQ9({QStringLiteral("9") + matricula(77), false, QStringLiteral("X"), 3, 0}, true));
    // An empty registration is refused as well, so KV23 still holds only the three rows above.
    EXPECT_FALSE(m_repo->SaveTemplateQ9({QString(), false, QStringLiteral("X"), 3, 0}, true));
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV23")), 3);
}

TEST_F(Templates, EnrolmentStoresOneRowPerFingerFromTheReadersThreeSamples)
{
    // Each call stores one row for the given finger. The expected templates are built from the
    // unpadded "55", while the stored registration is padded.
    ASSERT_TRUE(EnrolFingerprint(m_kernel, *m_repo, QStringLiteral("55"), 1, false));
    ASSERT_TRUE(EnrolFingerprint(m_kernel, *m_repo, QStringLiteral("55"), 2, false));
    EXPECT_EQ(storedRows(dm()),
              (QList<Row>{{matricula(55), 1, false, TemplateStore::sintetico(QStringLiteral("55"), 1, 0)},
                          {matricula(55), 2, false, TemplateStore::sintetico(QStringLiteral("55"), 2, 0)}}));
}

TEST_F(Templates, MatchingStoreReportsItsLimitAtTheRowAndNamesCorruptRows)
{
    // Online over TCP/IP with matching on the server.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_MODO = 1")));
    // Mode 1 together with the server-match flag makes the loader treat this device as one that
    // matches on the server.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_CTRL_SERVER_MATCH = 1")));
    MatchingStoreLoader loader(dm(), m_kernel);
    // The main window's requests load on an operation worker and hand the report back.
    q9::collection::TAgendaEvents agenda(q9::core::Clock::system());
    BiometriaService service(m_kernel, *m_registry, *m_pool, dm(), agenda, RetryFiles(m_dir.path()));
    // Runs the load on the service's worker with a throwaway QObject as the receiver and waits up
    // to ten seconds for the callback. On a timeout it returns an empty outcome, so the checks
    // fail instead of value() throwing.
    const auto loadOnWorker = [&](bool onlyWithTemplates) {
        QObject window;
        std::optional<MatchingStoreOutcome> onWorker;
        service.loadMatchingStoreOnWorker(&window, [&](const MatchingStoreOutcome &o) { onWorker = o; },
                                          onlyWithTemplates);
        EXPECT_TRUE(QTest::qWaitFor([&] { return onWorker.has_value(); }, 10000));
        return onWorker.value_or(MatchingStoreOutcome{});
    };
    // After an employee save with no template stored, nothing is loaded or said.
    EXPECT_TRUE(loadOnWorker(true).lines.isEmpty());

    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(m_repo->SaveTemplateQ9(synthetic(n, 0, false), true));
    // "lixo" is not a valid template, so this row for finger 2 must be reported as corrupt, not
    // loaded.
    ASSERT_TRUE(m_repo->SaveTemplateQ9({QStringLiteral("6"), false, QStringLiteral("lixo"), 3, 2}, true));
    MatchingStoreOutcome out = loader.LoadMatchingStore();
    EXPECT_EQ(out.loaded, 5);
    EXPECT_EQ(out.limitAt, 0);
    ASSERT_EQ(out.corrupt.size(), 1);
    // The corrupt-row message carries row 6's registration and the quoted "C" checked next.
    EXPECT_TRUE(out.corrupt[0].contains(matricula(6))) << out.corrupt[0].toStdString();
    EXPECT_TRUE(out.corrupt[0].contains(QStringLiteral("\"C\"")));
    EXPECT_TRUE(out.lines.contains(BioLogLine{QStringLiteral("Carregadas 5 templates com sucesso"),
                                              q9::online::CorLog::Verde}));
    QString who;
    // A template built for employee 3 with a different third argument still identifies employee 3,
    // which shows matching uses the loaded store.
    EXPECT_TRUE(m_kernel.IdentificaDigital(TemplateStore::sintetico(matricula(3), 0, 7), who));
    EXPECT_EQ(who, matricula(3));

    // With templates stored, the load on the worker gives the same count, corrupt list and lines
    // as the direct load, whether or not onlyWithTemplates is set.
    for (const bool onlyWithTemplates : {false, true}) {
        const MatchingStoreOutcome onWorker = loadOnWorker(onlyWithTemplates);
        EXPECT_EQ(onWorker.loaded, 5);
        EXPECT_EQ(onWorker.corrupt, out.corrupt);
        EXPECT_EQ(onWorker.lines, out.lines);
    }

    // With a limit of 3, only three of the five valid templates load, and limitAt names the row
    // where the limit was hit, past the third.
    m_kernel.DefineLimiteTemplates(3);
    out = loader.LoadMatchingStore();
    EXPECT_EQ(out.loaded, 3);
    ASSERT_GT(out.limitAt, 3);
    EXPECT_TRUE(out.lines.contains(BioLogLine{
        QStringLiteral("Aviso: Limite de templates carregadas atingido ao carregar %1").arg(out.limitAt),
        q9::online::CorLog::Vermelho}));

    // No device that verifies on the server: nothing is loaded, and it says so.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_CTRL_SERVER_MATCH = 0")));
    // With server matching off on every device, the first line says so, nothing loads, and a
    // template that matched before no longer identifies anyone.
    out = loader.LoadMatchingStore();
    EXPECT_EQ(out.loaded, 0);
    EXPECT_EQ(out.lines.value(0).text, QStringLiteral("Não há equipamento utilizando o recurso de verificação de "
                                                      "digitais em online. Nenhuma digital foi carregada."));
    EXPECT_FALSE(m_kernel.IdentificaDigital(TemplateStore::sintetico(matricula(3), 0, 7), who));
}

TEST_F(Templates, FiveThousandTemplatesSentDeletedAndReceivedBackEqual)
{
    // A capacity of 6000 leaves room for all 4950 templates.
    m_server.withMemory(0, [](q9::sim::DeviceMemory &m) { m.setBioStorageCapacity(6000); });
    seed(dm(), *m_repo, m_code, 2250, true); // 4,500 fingers A and B plus 450 masters
    // Employee 9999 has no KV10 row for this device, so forDevice leaves this template out.
    ASSERT_TRUE(m_repo->SaveTemplateQ9(synthetic(9999, 2, false), true)); // not on the list: not sent
    const auto list = m_repo->forDevice(m_code, 0);
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.value.size(), 4950);
    const QList<Row> before = storedRows(dm());

    TemplateTransfer transfer(m_kernel, *m_repo, reporter());
    // An empty retry delay keeps retries from sleeping.
    transfer.setRetryDelay({});
    // The send and the later receive both run between one IniciaOperacao and FinalizaOperacao on
    // the device's thread.
    ASSERT_TRUE(m_kernel.IniciaOperacao(m_device.threadIndex));
    const SendResult sent = transfer.send(m_device.threadIndex, 3, list.value);
    EXPECT_TRUE(sent.done());
    EXPECT_EQ(sent.sent, 4950);

    // With KV23 emptied, every row compared afterwards must have come back from the device.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV23")));
    const auto users = transfer.listUsers(m_device.threadIndex);
    ASSERT_TRUE(users.has_value());
    ASSERT_EQ(users->size(), 4950);
    const ReceiveResult received = transfer.receive(m_device.threadIndex, 3, *users, 0, true);
    m_kernel.FinalizaOperacao(m_device.threadIndex);
    EXPECT_TRUE(received.done());

    // The received rows must equal the originals, minus employee 9999's template, which was never
    // sent.
    QList<Row> expected = before;
    expected.removeIf([](const Row &r) { return std::get<0>(r) == matricula(9999); });
    EXPECT_EQ(storedRows(dm()), expected);
}

TEST_F(Templates, CancellingAfterTemplateKLeavesExactlyKOnTheDevice)
{
    seed(dm(), *m_repo, m_code, 5, false); // 10 templates
    const auto list = m_repo->forDevice(m_code, 0);
    ASSERT_EQ(list.value.size(), 10);
    std::atomic<bool> cancel{false};
    TransferReporter r = reporter();
    // The flag is raised exactly when progress reports three done, so the send stops before the
    // fourth template.
    r.progress = [&cancel](int done, int) { cancel = done == 3; };
    TemplateTransfer transfer(m_kernel, *m_repo, r);
    transfer.setCancel(&cancel);
    ASSERT_TRUE(m_kernel.IniciaOperacao(m_device.threadIndex));
    const SendResult sent = transfer.send(m_device.threadIndex, 3, list.value);
    m_kernel.FinalizaOperacao(m_device.threadIndex);
    EXPECT_TRUE(sent.cancelled);
    EXPECT_EQ(sent.sent, 3);
    EXPECT_EQ(sent.failedAt, 3);
    // Only the three templates sent before cancellation are on the device.
    EXPECT_EQ(templatesOn(m_server, 0).size(), 3);
}

TEST_F(Templates, FailedScheduledSendLeavesRetryFileRowAndEntryAndResumesTwoMinutesLater)
{
    seed(dm(), *m_repo, m_code, 6, false); // 12 templates
    q9::collection::TAgendaEvents collection(m_clock);
    TBiometriaAgendaEvents scheduler(collection);
    BiometriaScheduledTransfer runner(m_kernel, *m_repo, *m_store, sinkOf(scheduler), m_clock, reporter());
    runner.setRetryDelay({});

    // A retry of the 12 fails at the fifth: four sends pass, then four refusals.
    QStringList all;
    for (int n = 1; n <= 6; ++n)
        all << matricula(n);
    // The follow-up row lists all six registrations in its retry file and carries the file
    // progress kind.
    const auto first = m_store->insertFollowUp(m_code, m_clock.now().time(), kProgressoArquivo, 1, all);
    ASSERT_TRUE(first.ok);
    q9::sim::SimFault refuse;
    refuse.kind = q9::sim::SimFault::Refuse;
    refuse.opcode = quint16(Opcode::EnviaTemplate);
    refuse.code = q9::kernel::ErroOperacaoRecusada;
    // The fault lets four EnviaTemplate calls pass and then refuses the next four.
    refuse.after = 4;
    refuse.count = 4;
    m_server.addFault(0, refuse);
    runner.TransferScheduled(first.value.entry, m_device);
    // The fifth send is refused, so only the first four templates reach the device.
    EXPECT_EQ(templatesOn(m_server, 0).size(), 4);

    const auto rows = m_store->rows();
    ASSERT_TRUE(rows.ok);
    ASSERT_EQ(rows.value.size(), 1) << "the fired row goes, its follow-up stays";
    const TEventoEnvio retry = rows.value[0].entry;
    // The fired row is deleted and replaced by a new follow-up row with a key of its own.
    EXPECT_NE(retry.rowKey, first.value.entry.rowKey);
    EXPECT_EQ(retry.progress, kProgressoArquivo);
    // The retry is placed two minutes after the clock's current time, which the two-minute advance
    // below reaches.
    EXPECT_EQ(retry.time, QTime(8, 7));
    EXPECT_FALSE(QFile::exists(m_store->files().path(first.value.entry.file)));
    const auto pending = m_store->files().read(retry.file);
    ASSERT_TRUE(pending.has_value());
    // Each employee has two templates, so templates 1 to 4 cover employees 1 and 2, and the retry
    // file lists employees 3 to 6.
    EXPECT_EQ(*pending, all.mid(2)) << "templates 5 to 12 belong to employees 3 to 6";
    // The new follow-up row is scheduled once for each day of the week, seven entries, and the
    // first carries the retry row's key.
    ASSERT_EQ(scheduler.Entries().size(), 7);
    EXPECT_EQ(scheduler.Entries()[0].rowKey, retry.rowKey);

    QSignalSpy due(&scheduler, &TBiometriaAgendaEvents::transferDue);
    scheduler.VerificaAgenda();
    EXPECT_TRUE(due.isEmpty()) << "not before its minute";
    m_clock.advanceMs(2 * 60 * 1000);
    scheduler.VerificaAgenda();
    ASSERT_EQ(due.size(), 1);
    const auto entry = due[0][0].value<TEventoEnvio>();
    EXPECT_EQ(entry.rowKey, retry.rowKey);
    // Firing the follow-up removes all seven of its entries, not only the one that fired.
    EXPECT_TRUE(scheduler.Entries().isEmpty());
    // The second run sends the remaining eight templates. After it, the follow-up row and its
    // retry file are both gone.
    runner.TransferScheduled(entry, m_device);

    QList<STemplateQ9> stored = templatesOn(m_server, 0);
    EXPECT_EQ(stored.size(), 12);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_TRUE(stored.contains(synthetic(n, 0, false)));
        EXPECT_TRUE(stored.contains(synthetic(n, 1, false)));
    }
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV39")), 0);
    EXPECT_FALSE(QFile::exists(m_store->files().path(retry.file)));
}

TEST_F(Templates, MissingRetryFileOrFullDeviceEndTheChainWithAReport)
{
    seed(dm(), *m_repo, m_code, 3, false);
    q9::collection::TAgendaEvents collection(m_clock);
    TBiometriaAgendaEvents scheduler(collection);
    BiometriaScheduledTransfer runner(m_kernel, *m_repo, *m_store, sinkOf(scheduler), m_clock, reporter());
    runner.setRetryDelay({});

    const auto lost = m_store->insertFollowUp(m_code, m_clock.now().time(), kProgressoArquivo, 1, {matricula(1)});
    ASSERT_TRUE(lost.ok);
    // With its retry file removed, the follow-up row has no list of registrations to read.
    ASSERT_TRUE(m_store->files().remove(lost.value.entry.file));
    runner.TransferScheduled(lost.value.entry, m_device);
    // A missing file ends the chain with a failure line, no success line and no new follow-up row.
    EXPECT_TRUE(m_log.contains(QStringLiteral("Falha na operação")));
    EXPECT_FALSE(m_log.contains(QStringLiteral("Concluído com sucesso")));
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV39")), 0);

    m_log.clear();
    // A capacity of 2 fills the device after two templates.
    m_server.withMemory(0, [](q9::sim::DeviceMemory &m) { m.setBioStorageCapacity(2); });
    // This entry is built inline with row key 0, so no KV39 row stands behind it.
    runner.TransferScheduled({0, m_code, "SEG", QTime(8, 0), {}, kProgressoSemanal, 1, {}}, m_device);
    EXPECT_EQ(templatesOn(m_server, 0).size(), 2);
    EXPECT_TRUE(m_log.contains(q9::kernel::TKernel::DescricaoErro(q9::kernel::ErroLimiteTemplates)));
    // A full device reports ErroLimiteTemplates and ends the chain, adding neither a follow-up row
    // nor a scheduler entry.
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV39")), 0) << "no follow-up for a full device";
    EXPECT_TRUE(scheduler.Entries().isEmpty());
}

TEST_F(Templates, NewWeeklyEntryForSeveralDevicesIsCheckedForAllBeforeAnyRowIsWritten)
{
    const int other = q9::test::insertBareDevice(dm(), QStringLiteral("Fundos"));
    ASSERT_TRUE(m_store->insertWeekly({other}, QTime(8, 0), QStringLiteral("SEG"), 1).ok);
    // 08:00:30 falls in the same minute as the other device's 08:00 row, and Monday is in both day
    // sets. The whole request is refused before any device's row is written, so KV39 still holds
    // one row.
    const auto clash = m_store->insertWeekly({m_code, other}, QTime(8, 0, 30), QStringLiteral("SEGTER"), 1);
    EXPECT_FALSE(clash.ok);
    EXPECT_EQ(clash.error, QStringLiteral("Você já possui um agendamento para este horário"));
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV39")), 1);
}

} // namespace
