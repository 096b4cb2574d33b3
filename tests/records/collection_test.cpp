/*
 * Runs the record collection service end to end against a simulated device fleet. Each fixture
 * builds its devices, registers them, writes the default layout, links every device to one output
 * file through KV17 and KV14, and then starts a CollectionService. Tests start collections and
 * wait for collectionFinished. They check the outcome, then count rows stored in KV22, CRLF lines
 * written to the output file and records left on the device. Subclasses swap the fleet for an
 * RS-485 line, a USB cartridge folder or an AFD clock. CollectionInterrupted holds a device answer
 * so a test can act while a packet is in flight.
 */
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/transport/cartridgefolder.h"
#include "collection/collectionservice.h"
#include "collection/tagendaevents.h"
#include "operations/progressmanager.h"
#include "records/tvq9layout.h"
#include "transfer/simfleet.h"
#include "support/queuedspy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace q9::records;
using namespace q9::collection;
using q9::kernel::protocol::Opcode;
namespace db = q9::db;

namespace {

// Shared fixture whose default fleet is one simulated clock holding 250 records; subclasses
// override SetUpFleet and registerFleet to change it.
class Collection : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override { m_sim = addSimDevice(q9::kernel::ModeloVornII, 250); }

    void SetUp() override
    {
        // The base may skip or fail while bringing up the fleet, so the rest of setup is abandoned
        // rather than run against a half-built environment.
        SimFleetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every later step needs at least one registered code; m_code is the device that collect()
        // targets by default.
        m_codes = registerFleet();
        ASSERT_FALSE(m_codes.isEmpty());
        m_code = m_codes.first();
        const QString layout = database().env().path(QStringLiteral("padrao.layQ9"));
        // The output configuration below names this file as its layout, so it must exist and be
        // readable before any collection stores punches.
        ASSERT_TRUE(TVQ9Layout::SaveLayout(layout, TVQ9Layout::DefaultLayout()));
        m_output = database().env().path(QStringLiteral("saida/Registros.txt"));
        // KV17_FL_TIPOS 255 and KV17_BL_NAOGIROU 1 ask the configuration for every punch type and
        // for unturned punches too.
        const q9::db::ReadResult<qint64> key = dm().InsertReturningKey(
            // The emulator's punches carry no turn: the file takes them "Sem giro".
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, "
                           "KV17_ST_FUNCOES, KV17_FL_TIPOS, KV17_BL_NAOGIROU) VALUES ('t', ?, ?, '', 255, 1)"),
            {m_output, layout}, QStringLiteral("KV17_AT_COD"));
        ASSERT_TRUE(key);
        // Without a KV14 link a device has no output file; several tests delete these rows on
        // purpose to make the store fail.
        for (int code : std::as_const(m_codes)) {
            ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                                     {key.value, code}));
        }
        // The service gets default options through the lambda and the fixture's clock, so tests
        // that advance m_clock also move the service's notion of time.
        m_service = std::make_unique<CollectionService>(
            m_kernel, *m_registry, *m_pool, [] { return q9::db::Q9OptionsData{}; }, m_clock);
    }

    // The default fleet registers only m_sim; an empty list makes SetUp fail at the isEmpty
    // assertion.
    virtual QList<int> registerFleet()
    {
        const int code = registerDevice(m_sim, QStringLiteral("Relogio"));
        return code > 0 ? QList<int>{code} : QList<int>{};
    }

    void TearDown() override
    {
        // Reversing these two calls would let a worker still running a job reach a destroyed
        // service.
        SimFleetTest::TearDown();   // the workers end before the service goes
        m_service.reset();
    }

    // Starts one collection and blocks up to 60 seconds for its collectionFinished; the spy is
    // created before AddCollection so a quick finish is not missed.
    CollectionOutcome collect(bool agendada = false, int code = 0)
    {
        QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
        EXPECT_TRUE(m_service->AddCollection(code ? code : m_code, agendada));
        EXPECT_TRUE(finished.wait(60000));
        // On timeout the failed expectations are already recorded and a default outcome is
        // returned, so later checks fail instead of crashing on an empty spy.
        if (finished.isEmpty())
            return {};
        // The second signal argument carries the CollectionOutcome; the first is the device code.
        return finished.takeFirst().at(1).value<CollectionOutcome>();
    }

    // Reads the simulated device's record count under the server's memory access; it stays -1 if
    // the callback never runs.
    int onDevice()
    {
        int n = -1;
        m_server.withMemory(m_sim, [&n](q9::sim::DeviceMemory &m) { n = m.QuantidadeRegistros(); });
        return n;
    }

    // Counts every collected punch in KV22, across all devices.
    int rows()
    {
        return dm().RecordCount(QStringLiteral("SELECT KV22_AT_COD FROM KV22")).value;
    }

    // Counts CRLF pairs, so each stored line counts once; a missing output file counts as 0.
    int lines()
    {
        QFile f(m_output);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) : 0;
    }

    // An offline device on the pseudo-terminal RS-485 line "l1".
    void addLineDevice(int numero, int modelo, int registros)
    {
        // serial plus a line name puts the device on a shared RS-485 line instead of its own
        // connection, so devices added with the same line share one channel.
        q9::sim::SimDeviceConfig c;
        c.serial = true;
        c.line = QStringLiteral("l1");
        c.modelo = modelo;
        c.modo = 0;
        c.numero = numero;
        c.registros = registros;
        m_server.addDevice(c);
    }

    // With after set to 1 the first delete passes and later ones fail. With 250 records in packets
    // of 100, the first packet is stored and deleted and the second is stored but not deleted,
    // which leaves 200 rows and 150 records on the device.
    void dropDeletesAfterTheFirst(q9::sim::SimFault fault)
    {
        fault.opcode = quint16(Opcode::ApagaPacote);
        // A count of -1 keeps the fault active for every later delete until clearFaults.
        fault.count = -1;
        fault.after = 1;
        m_server.addFault(m_sim, fault);
    }

    int m_sim = 0;
    int m_code = 0;
    QList<int> m_codes;
    QString m_output;
    std::unique_ptr<CollectionService> m_service;
};

// Traces a full collection of 250 records: three packets of 100, 100 and 50, then a second
// collection that finds nothing.
TEST_F(Collection, CollectsEveryPacketOnceThenFindsNothing)
{
    // Attaching a progress manager lets the test check that the device stops being a collection
    // target once the job ends.
    q9::operations::TProgressManager progress(m_kernel, *m_registry);
    m_service->setProgress(&progress);
    q9::test::QueuedSpy packets(m_service.get(), &CollectionService::packetProgress);
    q9::test::QueuedSpy storing(m_service.get(), &CollectionService::storeProgress);
    q9::test::QueuedSpy bytes(m_service.get(), &CollectionService::byteProgress);
    // Preset to 250 so the test can see the collection clear the pending count and move it into
    // runningTotal.
    m_registry->setRecordCount(m_code, 250);
    const CollectionOutcome out = collect();
    EXPECT_EQ(m_registry->record(m_code)->recordCount, 0);
    EXPECT_EQ(m_registry->record(m_code)->runningTotal, 250);   // "Última Coleta"
    // The library's progress of each packet reached the collecting device.
    ASSERT_EQ(bytes.size(), 3);
    EXPECT_EQ(bytes.first().at(0).toInt(), m_code);
    // The last byte report covers the 50-record third packet: argument 1 and argument 2 both end
    // at 50.
    EXPECT_EQ(bytes.last().at(1).toInt(), 50);
    EXPECT_EQ(bytes.last().at(2).toInt(), 50);
    EXPECT_EQ(progress.target(m_code), nullptr) << "the device is no longer a collection's target";
    EXPECT_EQ(out.estado, ColetaSucesso);
    EXPECT_EQ(out.coletados, 250);
    ASSERT_FALSE(out.log.isEmpty());
    EXPECT_EQ(out.log.last().texto, QStringLiteral("Relogio / Coleta concluída com sucesso"));
    EXPECT_EQ(out.reagendarMinutos, 0);
    ASSERT_EQ(packets.size(), 3);   // 250 records in packets of 100
    // The third argument of the last packetProgress is the packet count, 3 for 250 records in
    // packets of 100.
    EXPECT_EQ(packets.last().at(2).toInt(), 3);
    ASSERT_FALSE(storing.isEmpty());
    EXPECT_EQ(storing.last().at(2).toInt(), 50);   // the last packet holds 50 punches
    EXPECT_EQ(rows(), 250);
    EXPECT_EQ(lines(), 250);
    EXPECT_EQ(onDevice(), 0);

    // The device is now empty, so the outcome is ColetaSemRegistros, which asks for no retry.
    const CollectionOutcome empty = collect();
    EXPECT_EQ(empty.estado, ColetaSemRegistros);
    EXPECT_EQ(m_registry->record(m_code)->runningTotal, 250) << "no packet, so the last count stays";
    EXPECT_EQ(empty.statusPrincipal, QStringLiteral("Nenhum registro encontrado"));
    EXPECT_EQ(empty.reagendarMinutos, 0);
}

// A disconnect at the second delete leaves 100 stored records on the device; the next collection
// must read them again without storing them twice.
TEST_F(Collection, ALinkDroppedAtTheDeleteLosesNothingAndDuplicatesNothing)
{
    q9::sim::SimFault drop;
    drop.kind = q9::sim::SimFault::Disconnect;
    dropDeletesAfterTheFirst(drop);
    const CollectionOutcome first = collect();
    EXPECT_NE(first.estado, ColetaSucesso);
    // A lost link in a manual collection asks for a retry in one minute.
    EXPECT_EQ(first.reagendarMinutos, 1);
    EXPECT_EQ(rows(), 200);         // the second packet is stored, its delete answer was lost

    m_server.clearFaults(m_sim);
    const CollectionOutcome second = collect();
    EXPECT_EQ(second.estado, ColetaSucesso);
    // 250 and not 300: the second packet, read again, is matched to rows already stored.
    EXPECT_EQ(rows(), 250);
    EXPECT_EQ(lines(), 250);
    EXPECT_EQ(onDevice(), 0);
}

// Same as the disconnect case, but the device refuses the delete and the collection is scheduled,
// so the retry delay differs.
TEST_F(Collection, APacketWhoseDeleteFailsIsStoredOnceWhenItComesAgain)
{
    q9::sim::SimFault refuse;
    refuse.kind = q9::sim::SimFault::Refuse;
    refuse.code = q9::kernel::ErroOperacaoRecusada;
    dropDeletesAfterTheFirst(refuse);
    const CollectionOutcome first = collect(true);
    EXPECT_EQ(first.estado, ColetaFalhaExclusao);
    // Five minutes here, against one minute for a manual collection elsewhere; agendada is the
    // only setup difference from the previous test's call.
    EXPECT_EQ(first.reagendarMinutos, 5);
    EXPECT_EQ(first.log.last().texto, QStringLiteral("Relogio / Falha ao excluir pacote"));
    EXPECT_EQ(rows(), 200);
    EXPECT_EQ(onDevice(), 150);     // the stored packet is still there

    m_server.clearFaults(m_sim);
    EXPECT_EQ(collect().estado, ColetaSucesso);
    EXPECT_EQ(rows(), 250);
    EXPECT_EQ(lines(), 250);
    EXPECT_EQ(onDevice(), 0);
}

// Record numbers are not enough to spot duplicates: a reset device reuses numbers 1 to 40 for new
// punches.
TEST_F(Collection, ADeviceThatNumbersFromOneAgainHasEveryNewRecordStored)
{
    auto restart = [this](int records) {
        // resetRecords followed by fillRecords leaves exactly the given count, numbered again from
        // the start.
        m_server.withMemory(m_sim, [records](q9::sim::DeviceMemory &m) {
            m.resetRecords();
            m.fillRecords(records);
        });
    };
    restart(40);
    ASSERT_EQ(collect().estado, ColetaSucesso);
    ASSERT_EQ(rows(), 40);

    // Reset the next day: its records are numbered 1-40 again, but they are new punches.
    m_clock.advanceMs(24LL * 3600 * 1000);
    restart(40);
    const CollectionOutcome out = collect();
    EXPECT_EQ(out.estado, ColetaSucesso);
    EXPECT_EQ(out.coletados, 40);
    // 40 + 40: the second batch is stored although its numbers repeat the first.
    EXPECT_EQ(rows(), 80);
    EXPECT_EQ(lines(), 80);
    EXPECT_EQ(onDevice(), 0);
}

// Removing every KV14 link leaves the device without an output file, so the store fails before any
// delete.
TEST_F(Collection, AFailedStoreLeavesThePacketOnTheDevice)
{
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV14")));
    const CollectionOutcome out = collect();
    EXPECT_EQ(out.estado, ColetaFalhaGravacao);
    EXPECT_EQ(out.reagendarMinutos, 1);
    // All 250 stay on the device because nothing was deleted after the store failed.
    EXPECT_EQ(onDevice(), 250);
    EXPECT_EQ(rows(), 0);
    bool told = false;
    // Balloons accumulate in the scripted notifier, so any of them may carry the message.
    for (const auto &b : m_notifier.balloons())
        told = told || b.text == QStringLiteral("O Equipamento: Relogio, não possue um arquivo de saída");
    EXPECT_TRUE(told);
}

// A retry balloon appears only when a scheduler holds the retry, and clicking it removes every
// one-off retry entry.
TEST_F(Collection, ARetrysBalloonCancelsEveryRetryWhenClicked)
{
    TAgendaEvents agenda(m_clock);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV14")));   // the store will fail
    // Collects the balloons that offer to cancel retries, after delivering any queued notifier
    // calls.
    const auto retryBalloons = [this] {
        std::vector<q9::core::ScriptedNotifier::Balloon> found;
        QCoreApplication::sendPostedEvents();   // balloons reach the notifier queued
        for (const auto &b : m_notifier.balloons())
            if (b.text.contains(QStringLiteral("reagendamentos")))
                found.push_back(b);
        return found;
    };
    // Without a scheduler no retry is held, so none is offered to be cancelled.
    EXPECT_EQ(collect().reagendarMinutos, 1);
    EXPECT_TRUE(retryBalloons().empty());

    m_service->setScheduler(&agenda);
    agenda.AddEntries(m_code, QStringLiteral("SEG"), false, QTime(8, 0));   // a weekly entry stays
    // After the failure the agenda holds the weekly entry plus one one-off retry, hence two
    // entries.
    EXPECT_EQ(collect().reagendarMinutos, 1);
    ASSERT_EQ(agenda.Entries().size(), 2);
    const auto shown = retryBalloons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Relogio"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Relogio / A coleta será executada em 1 minuto\r\r"
                                            "Clique aqui para cancelar reagendamentos..."));
    EXPECT_EQ(shown[0].seconds, 30);
    // The offer is the most recent balloon, which is the one a user's click would reach.
    EXPECT_EQ(m_notifier.balloons().back().text, shown[0].text) << "the balloon a click reaches is the last one";
    ASSERT_TRUE(shown[0].onClick);
    shown[0].onClick();
    // The click removed the retry; what remains is the weekly entry, checked by oneOff being
    // false.
    ASSERT_EQ(agenda.Entries().size(), 1);
    EXPECT_FALSE(agenda.Entries().first().oneOff);
}

// A layout cut to 842 bytes is treated as an earlier version: the store fails, packets stay and a
// balloon names the file with its size.
TEST_F(Collection, AnEarlierLayoutKeepsThePacketsOnTheDeviceAndIsNamedInTheBalloon)
{
    // The layout of the configuration, replaced by a file of an earlier version.
    const QString layout = database().env().path(QStringLiteral("padrao.layQ9"));
    // Keeps the valid bytes so the layout can be restored at the end.
    const QByteArray current = [&] {
        QFile f(layout);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const auto write = [&](const QByteArray &bytes) {
        QFile f(layout);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(current.left(842)));
    const QString said = QStringLiteral("O arquivo de layout \"%1\" é de uma versão anterior (842 bytes) e não pode ser usado.")
                             .arg(QDir::toNativeSeparators(layout));
    // Returns a pointer into the notifier's list, valid only until the list is cleared.
    const auto told = [&]() -> const q9::core::ScriptedNotifier::Balloon * {
        QCoreApplication::sendPostedEvents();
        for (const auto &b : m_notifier.balloons())
            if (b.text.startsWith(said))
                return &b;
        return nullptr;
    };

    // The layout is read when storing, so the whole collection ends as a store failure and nothing
    // is deleted.
    EXPECT_EQ(collect().estado, ColetaFalhaGravacao);
    EXPECT_EQ(onDevice(), 250);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(lines(), 0);
    const auto *balloon = told();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->title, QStringLiteral("Relogio"));
    // No window lists the output files yet: the balloon neither offers it nor does anything.
    EXPECT_EQ(balloon->text, said);
    EXPECT_FALSE(balloon->onClick);

    int opened = 0;
    // Once an output-list window is available, the same balloon gains a click-through line and
    // opens that window when clicked.
    m_service->setOutputListWindow([&opened] { ++opened; });
    // Cleared so told() finds the new balloon, not the one from the first collection.
    m_notifier.clear();
    EXPECT_EQ(collect().estado, ColetaFalhaGravacao);
    balloon = told();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->text, said + QStringLiteral("\rClique aqui para exibir a lista de Arquivos de Saída."));
    ASSERT_TRUE(balloon->onClick);
    balloon->onClick();
    EXPECT_EQ(opened, 1);

    // Once the layout can be used, every record is stored once.
    ASSERT_TRUE(write(current));
    EXPECT_EQ(collect().estado, ColetaSucesso);
    EXPECT_EQ(rows(), 250);
    EXPECT_EQ(lines(), 250);
    EXPECT_EQ(onDevice(), 0);
}

// A device that keeps asking for the collection to restart is followed kMaxRestarts times; the
// first pass plus those restarts gives the pass count.
TEST_F(Collection, RestartRequestsAreFollowedAtMostThreeTimes)
{
    q9::sim::SimFault restart;
    restart.kind = q9::sim::SimFault::Refuse;
    restart.opcode = quint16(Opcode::RecebePacote);
    restart.code = q9::kernel::ErroReiniciarColeta;
    restart.count = -1;
    m_server.addFault(m_sim, restart);
    const CollectionOutcome out = collect();
    // For example, with three restarts allowed, passes would be 4.
    EXPECT_EQ(out.passes, 1 + RecordCollection::kMaxRestarts);
    EXPECT_EQ(out.estado, ColetaFalhaPacote);
    EXPECT_EQ(out.reagendarMinutos, 1);
    // No packet was received, so nothing was deleted.
    EXPECT_EQ(onDevice(), 250);
}

// Shows the try budgets: a receive refused twice still succeeds and three times fails; a delete
// refused three times succeeds and four times fails.
TEST_F(Collection, AReceiveOrDeleteIsRetriedUntilItsTriesAreSpent)
{
    struct Case { Opcode opcode; int refusals; int estado; };
    const Case cases[] = {
        {Opcode::RecebePacote, 2, ColetaSucesso},
        {Opcode::RecebePacote, 3, ColetaFalhaPacote},
        {Opcode::ApagaPacote, 3, ColetaSucesso},
        {Opcode::ApagaPacote, 4, ColetaFalhaExclusao},
    };
    for (const Case &c : cases) {
        // Each case puts 50 records on the device before faulting one opcode.
        m_server.withMemory(m_sim, [](q9::sim::DeviceMemory &m) { m.fillRecords(50); });
        q9::sim::SimFault refuse;
        refuse.kind = q9::sim::SimFault::Refuse;
        refuse.opcode = quint16(c.opcode);
        refuse.code = q9::kernel::ErroOperacaoRecusada;
        refuse.count = c.refusals;
        m_server.addFault(m_sim, refuse);
        const CollectionOutcome out = collect();
        EXPECT_EQ(out.estado, c.estado) << int(c.opcode) << " refused " << c.refusals;
        m_server.clearFaults(m_sim);
        // If the first run succeeded the device is empty and the follow-up finds nothing;
        // otherwise the follow-up collects what was left.
        EXPECT_EQ(collect().estado, c.estado == ColetaSucesso ? ColetaSemRegistros : ColetaSucesso);
        EXPECT_EQ(onDevice(), 0);
    }
}

// CollectScheduled announces the job at once, and a failing store in a scheduled collection asks
// for a retry five minutes later.
TEST_F(Collection, AScheduledCollectionIsAnnouncedAndRetriesLater)
{
    QSignalSpy started(m_service.get(), &CollectionService::collectionStarted);
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV14")));   // the store will fail
    m_service->CollectScheduled(m_code);
    // collectionStarted is checked before any wait, so it is emitted during the CollectScheduled
    // call; its second argument marks the job as scheduled.
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started.first().at(1).toBool());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().at(1).toString(), QStringLiteral("Coleta Agendada: Relogio"));
    ASSERT_TRUE(finished.wait(60000));
    const CollectionOutcome out = finished.first().at(1).value<CollectionOutcome>();
    EXPECT_EQ(out.reagendarMinutos, 5);
    EXPECT_EQ(out.log.first().texto, QStringLiteral("Relogio / A coleta foi reagendada em 5 minutos"));
}

// Recovering records first asks the user; No leaves the device empty and emits nothing, Yes puts
// the 250 collected records back.
TEST_F(Collection, RecoveredRecordsComeBackOnlyWhenTheUserConfirms)
{
    ASSERT_EQ(collect().estado, ColetaSucesso);
    QSignalSpy status(m_service.get(), &CollectionService::mainStatusChanged);

    m_notifier.queueAnswer(q9::core::BoxButton::No);
    m_service->RecoverRecords({m_code});
    // No status change within a second confirms that the declined request did nothing.
    EXPECT_FALSE(status.wait(1000));
    EXPECT_EQ(onDevice(), 0);

    m_notifier.queueAnswer(q9::core::BoxButton::Yes);
    m_service->RecoverRecords({m_code});
    ASSERT_TRUE(status.wait(30000));
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("Registros recuperados no equipamento: Relogio"));
    EXPECT_EQ(onDevice(), 250);
    // Restored under new numbers: the user asked for them, so they are stored again.
    EXPECT_EQ(collect().coletados, 250);
    // 250 from the first collection plus 250 recovered and collected again.
    EXPECT_EQ(rows(), 500);
}

// Two clocks on one RS-485 line share a channel.
class CollectionRs485 : public Collection
{
protected:
    // Devices 1 and 2 on the line hold 30 and 60 records.
    void SetUpFleet() override
    {
        for (int numero : {1, 2})
            addLineDevice(numero, q9::kernel::ModeloVornII, 30 * numero);
    }

    QList<int> registerFleet() override { return registerRs485Line({1, 2}); }
};

// Both devices share one worker thread, so a second collection is refused and scheduled two
// minutes later; each device's records are still told apart.
TEST_F(CollectionRs485, ASecondDeviceOfTheLineWaitsAndEachKeepsItsOwnRecords)
{
    ASSERT_EQ(m_codes.size(), 2);
    ASSERT_EQ(snapshot(m_codes[0]).threadIndex, snapshot(m_codes[1]).threadIndex);
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    QSignalSpy retries(m_service.get(), &CollectionService::retryRequested);
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    ASSERT_TRUE(m_service->AddCollection(m_codes[0], false));
    // AddCollection returns false for the refused device and emits retryRequested with its code
    // and the delay in minutes.
    EXPECT_FALSE(m_service->AddCollection(m_codes[1], false));
    ASSERT_EQ(retries.size(), 1);
    EXPECT_EQ(retries.first().at(0).toInt(), m_codes[1]);
    EXPECT_EQ(retries.first().at(1).toInt(), 2);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().at(1).toString(),
              QStringLiteral("Não é permitida coleta múltipla para RS485\rSua coleta foi reagendada em 2 minutos"));
    // Waits for the first device's collection before collecting the second, since the line allows
    // only one at a time.
    ASSERT_TRUE(finished.wait(60000));

    // Both devices number their records from 1: each device's range is its own.
    EXPECT_EQ(collect(false, m_codes[1]).estado, ColetaSucesso);
    const QString perDevice = QStringLiteral("SELECT KV22_AT_COD FROM KV22 WHERE KV22_NR_EQUIP = ?");
    // 30 and 60 rows match each device's own count, although both number their records from 1.
    EXPECT_EQ(dm().RecordCount(perDevice, {m_codes[0]}).value, 30);
    EXPECT_EQ(dm().RecordCount(perDevice, {m_codes[1]}).value, 60);
}

// A USB cartridge: a folder the library reads as one packet and never empties.
class CollectionCartridge : public Collection
{
protected:
    // Creates a USB device through the same routine the program uses, then points its port at a
    // folder and reloads it into the registry.
    QList<int> registerFleet() override
    {
        m_folder = database().env().path(QStringLiteral("cartucho"));
        EXPECT_TRUE(QDir().mkpath(m_folder));
        q9::device::NovoEquipamento n;
        n.nome = QStringLiteral("Cartucho");
        n.tipoCom = q9::kernel::ComUsb;
        n.modelo = q9::kernel::ModeloVornII;
        const auto created = q9::device::CriaEquipamento(dm(), n);
        EXPECT_TRUE(created.ok) << qPrintable(created.error);
        for (int code : created.value) {
            // The cartridge's folder is its "port".
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_PORTA = ? WHERE KV01_AT_COD = ?"),
                                     {m_folder, code}));
            EXPECT_TRUE(m_registry->CarregaEquipamentos(code));
        }
        return created.value;
    }

    // Writes count packed records to the cartridge file, with badges 501 onward, times 09:01
    // onward and sequence numbers 1 onward; the minute comes from i, so count must stay below 60.
    void holdRecords(int count)
    {
        QList<q9::kernel::SRegistro> regs;
        for (int i = 1; i <= count; ++i) {
            q9::kernel::SRegistro r;
            r.Matricula = QString::number(500 + i);
            r.DataHora = QDateTime(QDate(2024, 3, 14), QTime(9, i));
            r.Sequencia = quint64(i);
            regs << r;
        }
        QFile f(QDir(m_folder).filePath(QString::fromLatin1(q9::kernel::transport::CartridgeFolder::kRegistros)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(q9::kernel::protocol::pack(regs));
    }

    QString m_folder;
};

// The folder is never emptied, so each collection reads everything and must store only the records
// it has not seen.
TEST_F(CollectionCartridge, EveryCollectionReadsItAllButStoresEachRecordOnce)
{
    holdRecords(3);
    CollectionOutcome out = collect();
    EXPECT_EQ(out.estado, ColetaSucesso);
    EXPECT_EQ(out.coletados, 3);
    // Reading the same three records again succeeds but adds no rows.
    out = collect();
    EXPECT_EQ(out.estado, ColetaSucesso);
    EXPECT_EQ(rows(), 3);

    // Rewriting with five records repeats the first three and adds two, giving 5 rows.
    holdRecords(5);
    EXPECT_EQ(collect().estado, ColetaSucesso);
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(lines(), 5);
}

// A device that keeps an AFD is collected as an event file.
class EventCollectionTest : public Collection
{
protected:
    // An AFD model with 20 events is collected into an event file instead of punch rows.
    void SetUpFleet() override { m_sim = addSimDevice(q9::kernel::ModeloAfd, 20); }
};

// A manual request for an event device opens a parameters dialog instead of starting; a scheduled
// collection writes the file and records the time of its last event in KV38.
TEST_F(EventCollectionTest, AScheduledCollectionWritesTheFileAndRemembersTheLastEvent)
{
    QSignalSpy dialog(m_service.get(), &CollectionService::eventParametersRequested);
    // Returns true, yet nothing collects until the dialog answers, which isCollecting confirms.
    EXPECT_TRUE(m_service->AddCollection(m_code, false));    // manual: its dialog asks first
    ASSERT_EQ(dialog.size(), 1);
    EXPECT_EQ(dialog.first().at(0).toInt(), m_code);
    EXPECT_FALSE(m_service->isCollecting(m_code));
    const CollectionOutcome out = collect(true);
    ASSERT_FALSE(out.log.isEmpty());
    EXPECT_EQ(out.log.first().texto, QStringLiteral("Relogio / Coleta concluída. 20 eventos coletados."));
    EXPECT_EQ(out.log.first().cor, CorRelatorio::Azul);

    const q9::db::QueryResult kv38 = dm().OpenQuery(
        QStringLiteral("SELECT KV38_ST_CAMINHO, KV38_DT_ULTIMA_COLETA, KV38_BL_NOME_DINAMICO FROM KV38 "
                       "WHERE KV38_NR_EQUIP = ?"), {m_code});
    ASSERT_EQ(kv38.rowCount(), 1);
    EXPECT_EQ(kv38.integer(0, QStringLiteral("KV38_BL_NOME_DINAMICO")), 1);
    const QDateTime last = kv38.value(0, QStringLiteral("KV38_DT_ULTIMA_COLETA")).toDateTime();
    EXPECT_GT(last, EventCollection::zeroTime());

    // The next one starts from the last event collected and keeps one row.
    const db::ReadResult<TColetaEventosParams> next = EventCollection::scheduledParameters(dm(), m_code);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next.value.FiltraData);
    EXPECT_EQ(next.value.Inicio, last);
    collect(true);
    // The second run updates the device's KV38 row instead of adding one.
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT KV38_NR_EQUIP FROM KV38")).value, 1);
}

// A line the AFD conversion cannot read does not fail the collection; its conversion error reaches
// the user in an information box that quotes it.
TEST_F(EventCollectionTest, AFileThatCannotBeReadToItsEndIsSaidWithItsConversionError)
{
    m_server.withMemory(m_sim, [this](q9::sim::DeviceMemory &m) {
        m.appendAfd(QStringLiteral("00000ABCD3010120260800123456789012"), m_clock.now());
    });
    const CollectionOutcome out = collect(true);
    EXPECT_EQ(out.estado, ColetaSucesso);
    ASSERT_FALSE(out.caixa.isEmpty());
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, out.caixa);
    EXPECT_TRUE(out.caixa.contains(QStringLiteral("00000ABCD"))) << out.caixa.toStdString();
    EXPECT_EQ(m_notifier.boxes()[0].kind, q9::core::BoxKind::InfoOk);
}

// A path that cannot be written ends the job with a box saying it did not start; a valid path is
// written and saved in KV38.
TEST_F(EventCollectionTest, AManualCollectionUsesItsDialogsPathOrSaysItDidNotStart)
{
    // A plain file here makes any path beneath it unusable, since a file cannot act as a
    // directory.
    const QString blocker = database().env().path(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TColetaEventosParams bad;
    bad.Arquivo = blocker + QStringLiteral("/afd.txt");
    bad.NomeDinamico = false;
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    ASSERT_TRUE(m_service->AddEventCollection(m_code, bad));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_NE(finished.first().at(1).value<CollectionOutcome>().estado, ColetaSucesso);
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Coleta não foi iniciada."));
    // A collection that did not start saves no path.
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT KV38_NR_EQUIP FROM KV38")).value, 0);

    TColetaEventosParams good;
    good.Arquivo = database().env().path(QStringLiteral("afd/eventos.txt"));
    good.NomeDinamico = false;
    // SobrescreveCaminho makes the dialog's path the one stored for later runs.
    good.SobrescreveCaminho = true;
    finished.clear();
    ASSERT_TRUE(m_service->AddEventCollection(m_code, good));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.first().at(1).value<CollectionOutcome>().estado, ColetaSucesso);
    EXPECT_TRUE(QFileInfo(good.Arquivo).size() > 0);
    const db::ReadResult<EventCollection::Stored> stored = EventCollection::loadStored(dm(), m_code);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value.path, good.Arquivo);
    EXPECT_FALSE(stored.value.dynamic);
}

// An AFD clock (number 1) and a punch clock (number 2) on one RS-485 line.
class EventCollectionRs485 : public Collection
{
protected:
    // Device 1 is set up as an AFD clock and device 2 as a punch clock.
    void SetUpFleet() override
    {
        addLineDevice(1, q9::kernel::ModeloAfd, 20);
        addLineDevice(2, q9::kernel::ModeloVornII, 20);
    }

    // The model is also updated in KV01 and the device reloaded so the registry treats the first
    // device as an event recorder.
    QList<int> registerFleet() override
    {
        const QList<int> codes = registerRs485Line({1, 2});
        if (codes.size() != 2)
            return {};
        EXPECT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_MODELO = ? WHERE KV01_AT_COD = ?"),
                                 {q9::kernel::ModeloAfd, codes[0]}));
        EXPECT_TRUE(m_registry->CarregaEquipamentos(codes[0]));
        return codes;
    }
};

// While the AFD file is being read, a recovery for the other device on the same worker waits until
// the file job finishes.
TEST_F(EventCollectionRs485, AnotherDevicesJobOnTheLineRunsAfterTheFileNeverInIt)
{
    ASSERT_EQ(m_codes.size(), 2);
    ASSERT_TRUE(snapshot(m_codes[0]).fncRegistroEventos());
    ASSERT_EQ(snapshot(m_codes[0]).threadIndex, snapshot(m_codes[1]).threadIndex);
    q9::sim::SimFault hold;
    hold.kind = q9::sim::SimFault::Hold;
    hold.opcode = quint16(Opcode::AfdBloco);
    // Holds the AFD block answer so the event job stays in progress while the recovery is
    // submitted.
    m_server.addFault(0, hold);

    QStringList order;
    CollectionOutcome events;
    QString recovered;
    QObject::connect(m_service.get(), &CollectionService::collectionFinished, m_service.get(),
                     [&](int code, const CollectionOutcome &out) {
                         order << QStringLiteral("eventos %1").arg(code);
                         events = out;
                     });
    QObject::connect(m_service.get(), &CollectionService::mainStatusChanged, m_service.get(),
                     [&](const QString &text) {
                         order << QStringLiteral("recuperar");
                         recovered = text;
                     });
    q9::test::QueuedSpy held(&m_server, &q9::sim::SimServer::answerHeld);
    // Answers the recovery's confirmation in advance.
    m_notifier.queueAnswer(q9::core::BoxButton::Yes);
    // Submitted together: the file first, then a command for the other device.
    ASSERT_TRUE(m_service->AddEventCollection(m_codes[0], std::nullopt));
    m_service->RecoverRecords({m_codes[1]});
    ASSERT_TRUE(held.waitFor(1, 30000));
    // Releasing the one held answer lets the event job finish; only then may the queued recovery
    // run.
    EXPECT_EQ(m_server.releaseHeld(0), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() >= 2; }, 30000)) << order.join(u',').toStdString();

    // The event job finished first and the recovery ran after it, not between its blocks.
    EXPECT_EQ(order.join(u',').toStdString(), QStringLiteral("eventos %1,recuperar").arg(m_codes[0]).toStdString());
    EXPECT_EQ(events.estado, ColetaSucesso);
    EXPECT_EQ(events.coletados, 20);   // the AFD clock's own events
    EXPECT_EQ(recovered.toStdString(), QStringLiteral("Registros recuperados no equipamento: %1")
                                           .arg(snapshot(m_codes[1]).description).toStdString());
}

// The first delete is held back until release(), so what the test does
// meanwhile lands while the first packet is in hand.
class CollectionInterrupted : public Collection
{
protected:
    // Holds the answer to the first delete, so the first packet is stored and its delete is in
    // flight.
    void holdFirstDelete()
    {
        q9::sim::SimFault hold;
        hold.kind = q9::sim::SimFault::Hold;
        hold.opcode = quint16(Opcode::ApagaPacote);
        m_server.addFault(m_sim, hold);
    }

    // Starts a collection and returns once its first delete is held.
    void startAndWaitForTheHeldDelete()
    {
        q9::test::QueuedSpy held(&m_server, &q9::sim::SimServer::answerHeld);
        EXPECT_TRUE(m_service->AddCollection(m_code, false));
        // Accepts a held signal that arrives during the wait or one the spy had already recorded.
        EXPECT_TRUE(held.wait(30000) || !held.isEmpty());
    }

    void release() { EXPECT_EQ(m_server.releaseHeld(m_sim), 1); }

    // The spy is created before the start so a finish during the callback or after release is
    // caught.
    CollectionOutcome collectAfter(const std::function<void()> &duringFirstPacket)
    {
        QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
        startAndWaitForTheHeldDelete();
        duringFirstPacket();
        release();
        EXPECT_TRUE(finished.wait(60000));
        return finished.isEmpty() ? CollectionOutcome{} : finished.takeFirst().at(1).value<CollectionOutcome>();
    }
};

// Destroying the service while a packet is in hand still lets that packet finish, and no further
// packet is read.
TEST_F(CollectionInterrupted, ClosingTheProgramStopsAfterThePacketInHandAndLosesNothing)
{
    holdFirstDelete();
    startAndWaitForTheHeldDelete();
    m_service.reset();   // shutdown: the job still runs on its worker
    release();
    // Per the inline note, resetting the pool waits for the running job, so the counts below are
    // final.
    m_pool.reset();      // waits for it
    // The first packet is stored and deleted; the other 150 stay on the device.
    EXPECT_EQ(rows(), 100);
    EXPECT_EQ(onDevice(), 150);
}

TEST_F(CollectionInterrupted, TheUserAbortEndsAfterThePacketInHandWithoutRetry)
{
    holdFirstDelete();
    // Abort lands while the first delete is held; the packet in hand completes and the job stops.
    const CollectionOutcome out = collectAfter([this] { m_service->Abort(m_code); });
    EXPECT_TRUE(out.abortada);
    EXPECT_EQ(out.coletados, 100);
    ASSERT_EQ(out.log.size(), 1);
    EXPECT_EQ(out.log.first().texto, QStringLiteral("Relogio / Coleta Interrompida pelo usuário"));
    EXPECT_EQ(out.log.first().cor, CorRelatorio::Vermelho);
    // A user abort asks for no retry.
    EXPECT_EQ(out.reagendarMinutos, 0);
    EXPECT_EQ(rows(), 100);
    EXPECT_EQ(onDevice(), 150);
}

TEST_F(CollectionInterrupted, AnOnlineTakeOverEndsTheCollectionAndAsksForARetry)
{
    holdFirstDelete();
    const auto flags = snapshot(m_code).flags;
    // Clearing mayProceed from outside, as an online request would, makes the job end after the
    // current packet.
    const CollectionOutcome out = collectAfter([&flags] { flags->mayProceed = false; });
    EXPECT_EQ(out.estado, ColetaOnline);
    EXPECT_EQ(out.log.last().texto, QStringLiteral("Relogio / Coleta foi agendada por solicitação Online"));
    EXPECT_EQ(out.reagendarMinutos, 1);
    // Once the job ends, mayProceed is true again and collecting is false, so later work is not
    // blocked.
    EXPECT_TRUE(flags->mayProceed.load());
    EXPECT_FALSE(flags->collecting.load());
    // Seen while the first packet's delete was under way: that delete still ends.
    EXPECT_EQ(rows(), 100);
    EXPECT_EQ(onDevice(), 150);
}

// Records added while a job runs are beyond its packet count; the automatic request made meanwhile
// runs after it and collects them.
TEST_F(CollectionInterrupted, RecordsAnnouncedWhileItRunsAreCollectedByAnotherOnceItEnds)
{
    holdFirstDelete();
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    startAndWaitForTheHeldDelete();
    // Kept after the count of packets was taken: 350 are more than its three packets hold.
    m_server.withMemory(m_sim, [](q9::sim::DeviceMemory &m) {
        for (int i = 0; i < 100; ++i) {
            q9::kernel::SRegistro r;
            // Badges are the index zero-padded to 20 digits, so each punch is distinct.
            r.Matricula = QStringLiteral("%1").arg(i, 20, 10, QLatin1Char('0'));
            ASSERT_TRUE(m.addPunch(r));
        }
    });
    // Requested while the first job still holds its delete; it must run after that job, not be
    // dropped.
    m_service->CollectAutomatic(m_code);
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() >= 2; }, 60000)) << onDevice() << " left on the device";
    EXPECT_EQ(finished.at(1).at(1).value<CollectionOutcome>().estado, ColetaSucesso);
    EXPECT_EQ(onDevice(), 0);
    // 250 from the first job plus the 100 added.
    EXPECT_EQ(rows(), 350);
}

} // namespace
