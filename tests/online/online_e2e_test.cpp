// Online requests of emulated devices over 127.0.0.1: the manager reads them,
// decides on its own thread and connection, answers and stores the punch.
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "online/gravaregistroonline.h"
#include "online/montamensagemdisplay.h"
#include "operations/onlinedemand.h"
#include "online/onlinelog.h"
#include "online/tvmanageronline.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "collection/recordcollection.h"
#include "records/outputfilewriter.h"
#include "records/tvq9layout.h"
#include "transfer/simfleet.h"
#include "devicememory.h"
#include "support/queuedspy.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace q9::online {
namespace {

using Opcode = kernel::protocol::Opcode;

// Ana's badge: start() gives it access on all three devices, and most tests ask with it.
const QString kAna = QStringLiteral("00000000000000001234");

// Runs the event loop until `done` holds or `ms` have passed; QTRY_* would
// not report a failure to GoogleTest.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    // Polls every 5 ms with QTest::qWait, which keeps processing events, so queued signals and
    // spies update meanwhile; the final done() call lets a condition met exactly at the deadline
    // still pass.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(5);
    return done();
}

// Answers to `opcode` held back `ms` for `count` requests (-1: all).
// The next such request's answer waits for SimServer::releaseHeld().
sim::SimFault retido(Opcode opcode)
{
    sim::SimFault f;
    f.kind = sim::SimFault::Hold;
    f.opcode = quint16(opcode);
    return f;
}

// Passes every step on to `next` (none: each step succeeds, nothing stored).
class ForwardingStore : public OnlineStore
{
public:
    // m_next may be null and is not owned here, so a subclass must keep the target alive as long
    // as this store.
    explicit ForwardingStore(OnlineStore *next) : m_next(next) {}

    GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                       const db::Q9OptionsData &options, const records::TMarcacao &marcacao,
                                       records::PersistCache &cache) override
    {
        // With no next store, each step reports success with an empty message and writes nothing.
        return m_next ? m_next->GravaRegistroOnline(dm, device, options, marcacao, cache) : GravacaoOnline{true, {}};
    }
    GravacaoOnline GravaTextoOnline(db::TdmMain &dm, const device::TThreadData &device,
                                    const db::Q9OptionsData &options, const records::TMarcacao &marcacao,
                                    records::DeferredOutput &held, records::PersistCache &cache) override
    {
        return m_next ? m_next->GravaTextoOnline(dm, device, options, marcacao, held, cache) : GravacaoOnline{true, {}};
    }
    QStringList ArquivosSaida(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options,
                              records::PersistCache &cache) override
    {
        return m_next ? m_next->ArquivosSaida(dm, device, options, cache) : QStringList();
    }
    bool PreparaEquipamento(db::TdmMain &dm, const device::TThreadData &device,
                            const db::Q9OptionsData &options) override
    {
        // Preparation succeeds when there is no next store; otherwise it returns the next store's
        // answer.
        return !m_next || m_next->PreparaEquipamento(dm, device, options);
    }

private:
    OnlineStore *m_next;
};

// A store that outlasts the device's wait: it returns only once the device
// has given up on the answer, then stores through `then` (nothing without
// one) and says it stored.
class SlowStore : public ForwardingStore
{
public:
    // The base receives then.get() before then is moved into m_then (bases are initialised first),
    // so the forwarding pointer targets the object m_then keeps alive for this store's lifetime;
    // with no then it is null and every step succeeds without storing.
    explicit SlowStore(std::shared_future<void> deviceGaveUp, std::unique_ptr<OnlineStore> then = nullptr)
        : ForwardingStore(then.get()), m_deviceGaveUp(std::move(deviceGaveUp)), m_then(std::move(then))
    {
    }

    GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device,
                                       const db::Q9OptionsData &options, const records::TMarcacao &marcacao,
                                       records::PersistCache &cache) override
    {
        // Blocks the store thread until a device reports a time-out, for at most 20 seconds, and
        // then stores anyway; that delay is what makes the answer late.
        m_deviceGaveUp.wait_for(std::chrono::seconds(20));
        return ForwardingStore::GravaRegistroOnline(dm, device, options, marcacao, cache);
    }

private:
    std::shared_future<void> m_deviceGaveUp;
    std::unique_ptr<OnlineStore> m_then;
};

// A store whose database write always fails.
class FailingStore : public OnlineStore
{
public:
    // Only the row step is overridden; it reports failure on every call, so no punch reaches KV22
    // through this store.
    GravacaoOnline GravaRegistroOnline(db::TdmMain &, const device::TThreadData &, const db::Q9OptionsData &,
                                       const records::TMarcacao &, records::PersistCache &) override
    {
        return {false, QStringLiteral("disk full")};
    }
};

// The real store, except that one badge takes its time (so the requests
// behind it wait together) and another one's store fails.
// Holds the store of `lento`'s punches until the test opens the gate.
struct StoreGate {
    // Set by the store's thread and polled by the test's thread, hence atomic.
    std::atomic<bool> entered{false};
    std::promise<void> open;
    // A shared_future, so every blocked store call can wait on the same promise; set_value may be
    // called only once, which the callers' guards respect.
    std::shared_future<void> opened = open.get_future().share();
};

class SelectiveStore : public ForwardingStore
{
public:
    // The base keeps &m_real before m_real is constructed; only the address is taken at that
    // point, and it is used in later calls.
    SelectiveStore(const core::Clock &clock, Balao balao, QString lento, QString falho,
                   std::shared_ptr<StoreGate> gate)
        : ForwardingStore(&m_real), m_real(clock, std::move(balao)), m_lento(std::move(lento)),
          m_falho(std::move(falho)), m_gate(std::move(gate))
    {
    }
    GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options,
                                       const records::TMarcacao &marcacao, records::PersistCache &cache) override
    {
        // The failing badge is checked before the slow one, so it returns without touching the
        // gate or the database.
        if (marcacao.Registro.Matricula == m_falho)
            return {false, QStringLiteral("disk full")};
        // entered tells the test this store thread is now parked; it stays parked until the test
        // sets the promise, after which later calls pass at once because the future stays ready.
        if (marcacao.Registro.Matricula == m_lento) {
            m_gate->entered = true;
            m_gate->opened.wait();
        }
        return m_real.GravaRegistroOnline(dm, device, options, marcacao, cache);
    }

private:
    PersistOnlineStore m_real;
    QString m_lento, m_falho;
    std::shared_ptr<StoreGate> m_gate;
};

// The manager over the fleet's registry, with the helpers the tests share.
class OnlineFleet : public test::SimFleetTest
{
protected:
    // Options are fixed before the manager is built; the data-module factory hands out a new
    // module on each call, so the manager's threads get their own connections. The store factory
    // is passed on as given, empty by default.
    void startManager(TVManagerOnline::StoreFactory store = {})
    {
        db::Q9OptionsData o;
        o.GravaTxt = false;
        o.GravaBanco = true;
        o.AdvancedMode = true;
        o.MsgUpStyle = 0;
        o.MsgDownStyle = 1;
        o.LiberacaoGiro = 2;
        o.OnDetectOff = 2;
        m_options.setData(o);
        m_online = std::make_unique<TVManagerOnline>(
            m_kernel, *m_registry, m_options, [this] { return database().newDataModule(); }, m_clock,
            std::move(store));
    }

    void TearDown() override
    {
        // The manager goes first, so it stops while the fleet and the database it uses still
        // exist.
        m_online.reset();
        SimFleetTest::TearDown();
    }

    void setConfig(int code, const QString &column, int value)
    {
        // The column name is spliced into the SQL text and the values are bound; reloading the
        // registry makes later snapshots and the manager see the change.
        const device::TThreadData rec = snapshot(code);
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET %1 = ? WHERE KV21_AT_COD = ?").arg(column),
                                 {value, rec.configKey}));
        ASSERT_TRUE(m_registry->reload(code));
    }

    // Sends a badge and waits for the device's next answer.
    kernel::SResposta ask(int sim, const QString &badge, int controlador = 0, quint32 flag = 0)
    {
        // The count before sending lets the wait look for exactly one new answer rather than any
        // answer at all.
        const int before = int(m_server.answers(sim).size());
        kernel::SRegistro r;
        r.Matricula = badge;
        r.Controlador = controlador;
        r.Flag = flag;
        m_server.requestOnline(sim, r);
        // The wait's result is not asserted: the EXPECT below reports a missing answer, and a
        // default SResposta is returned so the caller's checks fail instead of reading past the
        // list.
        waitFor([&] { return m_server.answers(sim).size() != before; }, 10000);
        const auto answers = m_server.answers(sim);
        EXPECT_EQ(answers.size(), before + 1);
        return answers.isEmpty() ? kernel::SResposta{} : answers.last();
    }

    // Online clocks numbered 1..count on one emulated RS-485 line.
    void addRs485Line(int count)
    {
        // Every device gets the same line name and serial flag, so they share one channel and
        // differ only by number.
        for (int numero = 1; numero <= count; ++numero) {
            sim::SimDeviceConfig c;
            c.serial = true;
            c.line = QStringLiteral("l1");
            c.modelo = kernel::ModeloVornII;
            c.modo = 1;
            c.numero = numero;
            m_server.addDevice(c);
        }
    }

    // Sends a badge without waiting; returns the request's event id.
    quint32 envia(int sim, const QString &badge, int controlador)
    {
        kernel::SRegistro r;
        r.Matricula = badge;
        r.Controlador = controlador;
        // requestOnline returns the event id that later identifies the answer in answerLog or in
        // the onlineAnswered signal.
        return m_server.requestOnline(sim, r);
    }

    int storedRows(int code)
    {
        // Counts rows for one device code; rows of denied punches and turn reports count too.
        return dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_EQUIP = ?"), {code})
            .value.toInt();
    }

    db::TQ9Options m_options;
    std::unique_ptr<TVManagerOnline> m_online;
};

class OnlineOnSim : public OnlineFleet
{
protected:
    void SetUpFleet() override
    {
        // Sim indices, not device codes: m_outro runs in mode 2 and starts with 500 stored
        // records, which the collection tests count on (500 plus a kept punch gives 501).
        m_relogio = addOnline(kernel::ModeloVornV);
        m_concentrador = addOnline(kernel::ModeloConcentrador);
        m_outro = addOnline(kernel::ModeloVornV, 2, 500);
    }

    int addOnline(int modelo, int modo = 1, int registros = 0)
    {
        sim::SimDeviceConfig c;
        c.modelo = modelo;
        c.modo = modo;
        c.registros = registros;
        return m_server.addDevice(c);
    }

    // Registers the fleet, seeds Ana on every device and starts the manager.
    void start(TVManagerOnline::StoreFactory store = {})
    {
        // Device codes come from registration; zero or less means it failed and every later step
        // would use a wrong key.
        m_codeRelogio = registerDevice(m_relogio, QStringLiteral("Portaria"));
        m_codeConcentrador = registerDevice(m_concentrador, QStringLiteral("Docas"));
        m_codeOutro = registerDevice(m_outro, QStringLiteral("Garagem"));
        ASSERT_GT(m_codeRelogio, 0);
        ASSERT_GT(m_codeConcentrador, 0);
        ASSERT_GT(m_codeOutro, 0);

        // Ana's KV02_ST_CTRLS is '2', a 0-based controller list, so on the concentrator the
        // request from controller 3 is the one set up to pass.
        const auto ana = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, KV02_ST_CTRLS) "
                           "VALUES (?, 'Ana', 126, '2')"),
            {kAna}, QStringLiteral("KV02_AT_COD"));
        ASSERT_TRUE(ana.ok);
        // Each device links Ana through KV10 and gets the same access-control setting, so she can
        // be decided on any of them.
        for (int code : {m_codeRelogio, m_codeConcentrador, m_codeOutro}) {
            ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                     {ana.value, code}));
            setConfig(code, QStringLiteral("KV21_FL_CTRLACESSO"), 2);
        }
        // Controller index 2 is the one asked as controller 3: relay 1 of reader 1 for 5 seconds,
        // which reaches the device as TempoRele {5, 0, 0}.
        device::TThreadData docas = snapshot(m_codeConcentrador);
        kernel::SControlador c3 = docas.controllers[2];
        c3.Leitora1Rele = {true, false, false};
        c3.TempoRele = {5, 0, 0};
        ASSERT_TRUE(docas.GravaControlador(dm(), 2, c3));
        ASSERT_TRUE(m_registry->reload(m_codeConcentrador));
        // The manager starts last, so it loads the registry after every change above.
        startManager(std::move(store));
    }

    // `first` is held in the store while `meanwhile` asks: what arrives then
    // waits together and is decided as one burst once the store lets go
    // (`total` requests in all); the decision thread's burst sizes prove it.
    void askAsOneBurst(StoreGate &gate, const std::function<void()> &first, const std::function<void()> &meanwhile,
                       int total)
    {
        // arrived counts requests the kernel raised; bursts records the size of each decided
        // burst.
        std::atomic<int> arrived{0};
        q9::test::QueuedSpy bursts(m_online.get(), &TVManagerOnline::burstDecided);
        const QMetaObject::Connection counter = QObject::connect(
            &m_kernel, &kernel::TKernel::OnRegistro, &m_kernel, [&arrived](int) { ++arrived; }, Qt::DirectConnection);
        bool opened = false;
        // Runs on any exit, including a failed ASSERT: the counter is disconnected before its
        // captured locals go, and the gate is opened unless already opened, because a store thread
        // left waiting would stay blocked and a second set_value would throw.
        const auto openOnExit = qScopeGuard([&] {
            QObject::disconnect(counter);
            if (!opened)
                gate.open.set_value();
        });
        first();
        // Only once the first punch is parked in the store do the other requests go out, so they
        // cannot join its burst.
        ASSERT_TRUE(waitFor([&] { return gate.entered.load(); }, 10000));
        meanwhile();
        // Connected after the manager, the counter sees a request once it is queued.
        ASSERT_TRUE(waitFor([&] { return arrived.load() == total; }, 10000));
        gate.open.set_value();
        opened = true;
        // Sums the first argument of each burstDecided emission, the number of requests in that
        // burst.
        const auto decided = [&] {
            int sum = 0;
            for (qsizetype i = 0; i < bursts.size(); ++i)
                sum += bursts.at(i).at(0).toInt();
            return sum;
        };
        ASSERT_TRUE(waitFor([&] { return decided() == total; }, 10000));
        int largest = 0;
        for (qsizetype i = 0; i < bursts.size(); ++i)
            largest = std::max(largest, bursts.at(i).at(0).toInt());
        // The first request is already in its burst when the others are sent, so the others
        // together make total - 1; with total 3 the expected bursts are 1 and 2, largest 2.
        EXPECT_GE(largest, total - 1) << "the requests that waited together were decided as one burst";
    }

    // Ready once a device first gives up waiting for an answer.
    std::shared_future<void> firstTimeOut()
    {
        // The promise is held by shared_ptr so the connected lambda, which outlives this call,
        // keeps it; call_once because only the first time-out may set it and a second set_value
        // would throw. The direct connection runs on whichever thread the server emits from.
        auto gaveUp = std::make_shared<std::promise<void>>();
        auto once = std::make_shared<std::once_flag>();
        QObject::connect(&m_server, &sim::SimServer::onlineTimedOut, &m_server,
                         [gaveUp, once](int, quint32) { std::call_once(*once, [&] { gaveUp->set_value(); }); },
                         Qt::DirectConnection);
        return gaveUp->get_future().share();
    }

    // Gives the device an output file in the default layout; returns its KV17 key.
    qint64 addOutputFile(int code, const QString &path)
    {
        // The default layout is written to padrao.layQ9 on each call; the KV17 row points at it
        // and at path, and KV14 ties that row to code.
        const QString layout = database().env().path(QStringLiteral("padrao.layQ9"));
        EXPECT_TRUE(records::TVQ9Layout::SaveLayout(layout, records::TVQ9Layout::DefaultLayout()));
        // The emulator's punches carry no turn: the file takes them "Sem giro".
        const auto config = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, "
                           "KV17_FL_TIPOS, KV17_BL_NAOGIROU) VALUES ('Folha', ?, ?, '', 255, 1)"),
            {QVariant(path), QVariant(layout)}, QStringLiteral("KV17_AT_COD"));
        EXPECT_TRUE(config.ok) << config.error.toStdString();
        EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                                 {QVariant(config.value), QVariant(code)}));
        return config.value;
    }

    static int lineCount(const QString &path)
    {
        QFile file(path);
        // -1 for a file that cannot be opened, so a missing file differs from an empty one;
        // otherwise the number of newline bytes, which the tests compare with stored rows.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
    }

    // Seconds the emulated device waits for an answer.
    void setDeviceTimeout(int sim, int seconds)
    {
        // Stays -1 unless the memory callback runs; EnviaConfiguracao must return 0.
        int configured = -1;
        m_server.withMemory(sim, [&](sim::DeviceMemory &m) {
            kernel::SConfiguracao c = m.configuracao();
            c.ProcOnlineTimeout = seconds;
            configured = m.EnviaConfiguracao(c);
        });
        ASSERT_EQ(configured, 0);
    }

    // Sim indices as the server numbers them, distinct from the device codes on the next line.
    int m_relogio = -1, m_concentrador = -1, m_outro = -1;
    int m_codeRelogio = 0, m_codeConcentrador = 0, m_codeOutro = 0;
};

// Covers each kind of answer: released and denied on the clock, released with a relay time and a
// message answer for controller 9 on the concentrator.
TEST_F(OnlineOnSim, DevicesGetTheirDisplayTextsAndRelays)
{
    start();
    ASSERT_FALSE(HasFatalFailure());

    kernel::SResposta r = ask(m_relogio, kAna);
    EXPECT_EQ(r.Decisao, kernel::RespostaEntrada);
    EXPECT_EQ(r.Mensagem, LinhaDisplay(QStringLiteral("Lib. Entrada")) + LinhaDisplay(QStringLiteral("Ana")));
    EXPECT_EQ(r.TempoDisplay, 5);

    r = ask(m_relogio, QStringLiteral("00000000000000009999"));
    EXPECT_EQ(r.Decisao, kernel::RespostaNegado);
    EXPECT_EQ(r.Mensagem, LinhaDisplay(QStringLiteral("Negado")) + LinhaDisplay(QStringLiteral("Negado")));

    r = ask(m_concentrador, kAna, 3);
    EXPECT_EQ(r.Decisao, kernel::RespostaEntrada);
    EXPECT_EQ(r.Controlador, 3);
    EXPECT_EQ(r.Mensagem, kAna + QStringLiteral(" >> Liberado - TempoRele 1: 005"));
    EXPECT_EQ(r.TempoRele, (std::array<int, 3>{5, 0, 0}));

    r = ask(m_concentrador, kAna, 9);
    EXPECT_EQ(r.Decisao, kernel::RespostaMensagem);
    EXPECT_EQ(r.Mensagem.left(16), QStringLiteral("Imperfeicao no  "));

    // The clock stored both the released and the denied punch; the concentrator stored only
    // controller 3's, not the message answer for controller 9.
    EXPECT_EQ(storedRows(m_codeRelogio), 2);
    EXPECT_EQ(storedRows(m_codeConcentrador), 1);
    const auto denied = dm().OpenQuery(QStringLiteral("SELECT KV22_BL_ACESSONEG, KV22_FL_TIPONEG FROM KV22 "
                                                      "WHERE KV22_ST_MATRICULA = ?"),
                                       {QStringLiteral("00000000000000009999")});
    ASSERT_EQ(denied.rowCount(), 1);
    EXPECT_EQ(denied.integer(0, QStringLiteral("KV22_BL_ACESSONEG")), 1);
    EXPECT_EQ(denied.integer(0, QStringLiteral("KV22_FL_TIPONEG")), 2);
    EXPECT_TRUE(m_online->log().lines().join('\n').contains(
        QStringLiteral("Portaria - Matrícula %1 recebida para processamento").arg(kAna)));
}

TEST_F(OnlineOnSim, IgnoredRequestsAndTurnReportsGetNoAnswer)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Turn control on for the clock; refreshDevices makes the running manager read the changed
    // setting.
    setConfig(m_codeRelogio, QStringLiteral("KV21_BL_CTRLFLAG_CATRACA"), 1);
    m_online->refreshDevices();

    kernel::SRegistro ignored;
    ignored.Matricula = kAna;
    ignored.Flag = 5;
    // Flag 5 gets neither an answer nor a row; flag 4, a turn report, is stored but not answered.
    m_server.requestOnline(m_relogio, ignored);
    kernel::SRegistro turn;
    turn.Matricula = kAna;
    turn.Flag = 4;
    m_server.requestOnline(m_relogio, turn);
    // Requests are handled in order: once this one is answered, the two before it are done.
    ask(m_relogio, kAna);

    EXPECT_EQ(m_server.answers(m_relogio).size(), 1);
    const auto rows = dm().OpenQuery(QStringLiteral("SELECT KV22_NR_FLAG, KV22_BL_ACESSONEG, KV22_FL_TIPONEG "
                                                    "FROM KV22 WHERE KV22_NR_EQUIP = ? ORDER BY KV22_AT_COD"),
                                     {m_codeRelogio});
    // Two rows: the turn report first (flag 4, not denied, KV22_FL_TIPONEG 4), then Ana's entry;
    // the flag-5 request left none.
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.integer(0, QStringLiteral("KV22_NR_FLAG")), 4);
    EXPECT_EQ(rows.integer(0, QStringLiteral("KV22_BL_ACESSONEG")), 0);
    EXPECT_EQ(rows.integer(0, QStringLiteral("KV22_FL_TIPONEG")), 4);
    const QString log = m_online->log().lines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Portaria - Controle de giro da Matrícula: %1").arg(kAna)));
    EXPECT_EQ(log.count(QStringLiteral("recebida para processamento")), 1);
}

TEST_F(OnlineOnSim, AnsweredWhileOperationsRunOnTheSameAndAnotherDevice)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // QuantidadeRegistros is held on both devices, so each operation stops between its
    // IniciaOperacao and FinalizaOperacao.
    const sim::SimFault slow = retido(Opcode::QuantidadeRegistros);
    m_server.addFault(m_outro, slow);
    m_server.addFault(m_relogio, slow);
    q9::test::QueuedSpy held(&m_server, &sim::SimServer::answerHeld);

    // A long operation on each of two devices, on the operation workers.
    std::atomic<int> finished{0};
    for (int code : {m_codeOutro, m_codeRelogio}) {
        const device::TThreadData rec = snapshot(code);
        // Keyed by device code and thread index, each operation runs on a worker and counts itself
        // in finished only after FinalizaOperacao.
        m_pool->enqueue(operations::OperationPool::chave(code, rec.threadIndex), [this, ti = rec.threadIndex, &finished](db::TdmMain &) {
            int n = 0;
            EXPECT_TRUE(m_kernel.IniciaOperacao(ti));
            EXPECT_TRUE(m_kernel.QuantidadeRegistros(ti, n));
            EXPECT_TRUE(m_kernel.FinalizaOperacao(ti));
            ++finished;
        });
    }
    // Both held answers must be reported before asking, or the online request could slip in before
    // the operations started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 2; }, 10000)) << "both operations inside their slow step";

    EXPECT_EQ(ask(m_relogio, kAna).Decisao, kernel::RespostaEntrada);
    // finished still at 0 shows the answer came while both operations were stopped mid-way.
    EXPECT_EQ(finished.load(), 0) << "the answer waited for an operation";
    // The collection of the asking device is told to give way.
    EXPECT_FALSE(snapshot(m_codeRelogio).flags->mayProceed.load());
    // Only the asking device's flag is lowered; the other device's operation may go on.
    EXPECT_TRUE(snapshot(m_codeOutro).flags->mayProceed.load());

    m_server.releaseHeld(m_outro);
    m_server.releaseHeld(m_relogio);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load() == 2; }, 10000));
}

// A device slow to acknowledge its answer holds up nobody else's: the next
// request is decided and answered while that acknowledgement is still due.
TEST_F(OnlineOnSim, ASlowAcknowledgementHoldsUpNoOtherAnswer)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Longer than the wait of ask(): an answer that waited for it would never come in time.
    m_kernel.DefineTempoResposta(snapshot(m_codeRelogio).threadIndex, 60000, 60000);
    m_server.addFault(m_relogio, retido(Opcode::EnviaResposta));
    q9::test::QueuedSpy held(&m_server, &sim::SimServer::answerHeld);
    kernel::SRegistro r;
    r.Matricula = kAna;
    m_server.requestOnline(m_relogio, r);
    ASSERT_TRUE(held.wait(10000)) << "the clock took its answer and keeps its acknowledgement back";

    EXPECT_EQ(ask(m_outro, kAna).Decisao, kernel::RespostaEntrada);
    // Exactly one held answer was still pending, so the clock's acknowledgement had not been
    // released when the other answer came.
    EXPECT_EQ(m_server.releaseHeld(m_relogio), 1);
}

TEST_F(OnlineOnSim, UnstoredPunchReleasesNobodyAndGivesItsSlotBack)
{
    // The factory ignores the balloon callback and every row store fails; an unused KV33 slot for
    // the clock lets the test see that a failed punch leaves it as it was.
    start([](OnlineStore::Balao) { return std::make_unique<FailingStore>(); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV33 (KV33_NR_EQUIP, KV33_BL_UTILIZADO) VALUES (?, 0)"),
                             {m_codeRelogio}));

    const kernel::SResposta r = ask(m_relogio, QStringLiteral("00000000000000007777"));
    // The failure becomes a message answer shown for 2 seconds, not a denial.
    EXPECT_EQ(r.Decisao, kernel::RespostaMensagem);
    EXPECT_EQ(r.Mensagem, QStringLiteral("Imperfeicao no  Processamento   "));
    EXPECT_EQ(r.TempoDisplay, 2);
    const auto slot = dm().OpenQuery(QStringLiteral("SELECT KV33_BL_UTILIZADO, KV33_NR_USUARIO FROM KV33"));
    ASSERT_EQ(slot.rowCount(), 1);
    // The slot is still unused and has no user, as before the request.
    EXPECT_EQ(slot.integer(0, QStringLiteral("KV33_BL_UTILIZADO")), 0);
    EXPECT_TRUE(slot.value(0, QStringLiteral("KV33_NR_USUARIO")).isNull());
    EXPECT_TRUE(m_online->log().lines().join('\n').contains(
        QStringLiteral("Falha ao gravar o registro da Matrícula 00000000000000007777")));
}

TEST_F(OnlineOnSim, ControllersAskingInOneBurstEachGetTheirOwnAnswer)
{
    // kAna is the slow badge: the clock's punch parks at the gate, and Ana's later punch on
    // controller 3 passes once the gate is open; the unknown badge never waits.
    auto gate = std::make_shared<StoreGate>();
    start([this, gate](OnlineStore::Balao balao) {
        return std::make_unique<SelectiveStore>(m_clock, std::move(balao), kAna, QString(), gate);
    });
    ASSERT_FALSE(HasFatalFailure());
    const QString unknown = QStringLiteral("00000000000000005555");
    q9::test::QueuedSpy answered(&m_server, &sim::SimServer::onlineAnswered);
    quint32 anaAsks = 0, unknownAsks = 0;
    askAsOneBurst(*gate, [&] { envia(m_relogio, kAna, 0); },
                  [&] {
                      anaAsks = envia(m_concentrador, kAna, 3);
                      unknownAsks = envia(m_concentrador, unknown, 5);
                  },
                  3);
    ASSERT_FALSE(HasFatalFailure());
    // At least two answers on the concentrator, one per controller, before matching them.
    ASSERT_TRUE(waitFor([&] { return m_server.answers(m_concentrador).size() >= 2; }, 10000));
    EXPECT_EQ(m_server.onlineTimeouts(m_concentrador), 0);

    // The emulator keeps the answers in arrival order; its signals say which request each answered.
    ASSERT_TRUE(answered.waitFor(3));
    // Walks onlineAnswered in order and takes the concentrator's next answer for each of its
    // entries, so each answer is keyed by the event id it answered; the second concentrator entry
    // gets answers[1].
    QMap<quint32, kernel::SResposta> byRequest;
    const auto answers = m_server.answers(m_concentrador);
    qsizetype i = 0;
    for (const QList<QVariant> &a : answered)
        if (a.at(0).toInt() == m_concentrador)
            byRequest.insert(a.at(1).toUInt(), answers.value(i++));
    // Two distinct ids: each controller's request was answered once.
    ASSERT_EQ(byRequest.size(), 2);
    EXPECT_EQ(byRequest[anaAsks].Controlador, 3);
    EXPECT_EQ(byRequest[anaAsks].Decisao, kernel::RespostaEntrada);
    EXPECT_EQ(byRequest[unknownAsks].Controlador, 5);
    // Checks only that the unknown badge was not released, whatever kind of answer it got.
    EXPECT_NE(byRequest[unknownAsks].Decisao, kernel::RespostaEntrada);
}

TEST_F(OnlineOnSim, AFailedRequestTakesBackOnlyItsOwnWritesFromTheBurst)
{
    // falho always fails in the store; kAna parks at the gate.
    const QString falho = QStringLiteral("00000000000000007777");
    auto gate = std::make_shared<StoreGate>();
    start([this, falho, gate](OnlineStore::Balao balao) {
        return std::make_unique<SelectiveStore>(m_clock, std::move(balao), kAna, falho, gate);
    });
    ASSERT_FALSE(HasFatalFailure());
    // An unused slot for the clock, where the failing badge asks.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV33 (KV33_NR_EQUIP, KV33_BL_UTILIZADO) VALUES (?, 0)"),
                             {m_codeRelogio}));
    // Ana's punch on the concentrator is held in its store; the two requests
    // that arrive meanwhile are decided together, the failing one first.
    askAsOneBurst(*gate, [&] { envia(m_concentrador, kAna, 3); },
                  [&] {
                      envia(m_relogio, falho, 0);
                      envia(m_outro, kAna, 0);
                  },
                  3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] {
        return !m_server.answers(m_concentrador).isEmpty() && !m_server.answers(m_relogio).isEmpty()
               && !m_server.answers(m_outro).isEmpty();
    }, 10000));

    EXPECT_EQ(m_server.answers(m_relogio).last().Mensagem, QStringLiteral("Imperfeicao no  Processamento   "));
    EXPECT_EQ(m_server.answers(m_outro).last().Decisao, kernel::RespostaEntrada);
    EXPECT_EQ(m_server.answers(m_concentrador).last().Decisao, kernel::RespostaEntrada);
    // No row for the failed badge, one each for the other two requests.
    EXPECT_EQ(storedRows(m_codeRelogio), 0);
    EXPECT_EQ(storedRows(m_codeOutro), 1) << "the failure next to it in the burst must not undo it";
    EXPECT_EQ(storedRows(m_codeConcentrador), 1);
    const auto slot = dm().OpenQuery(QStringLiteral("SELECT KV33_BL_UTILIZADO FROM KV33"));
    ASSERT_EQ(slot.rowCount(), 1);
    EXPECT_EQ(slot.integer(0, QStringLiteral("KV33_BL_UTILIZADO")), 0) << "the failed request's slot is back";
    // OnlineDemand::pending counts requests still holding collections back; it must drain to zero
    // once all three are answered.
    EXPECT_TRUE(waitFor([] { return operations::OnlineDemand::pending() == 0; }))
        << "answered requests no longer hold collections back";
}

TEST_F(OnlineOnSim, AnswerTooLateForTheDeviceIsLoggedInRed)
{
    // Connected before start(), so no time-out can be missed.
    const std::shared_future<void> deviceGaveUp = firstTimeOut();
    // SlowStore without a target stores nothing and reports success after the device's time-out.
    start([deviceGaveUp](OnlineStore::Balao) { return std::make_unique<SlowStore>(deviceGaveUp); });
    ASSERT_FALSE(HasFatalFailure());
    setDeviceTimeout(m_relogio, 2); // the store takes longer
    // lineAdded carries the colour as its second argument.
    q9::test::QueuedSpy lines(&m_online->log(), &OnlineLog::lineAdded);
    kernel::SRegistro r;
    r.Matricula = kAna;
    m_server.requestOnline(m_relogio, r);
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const QList<QVariant> &l) { return l.at(1).value<CorLog>() == CorLog::Vermelho; });
    }, 10000));
    // Exactly one time-out, and the log names the late-answer error.
    EXPECT_EQ(m_server.onlineTimeouts(m_relogio), 1);
    EXPECT_TRUE(m_online->log().lines().join('\n').contains(kernel::TKernel::DescricaoErro(kernel::ErroRespostaAtrasada)));
}

// A request whose device stopped waiting while it queued behind a slow
// decision is not decided: nothing is stored for it, its device gets no
// answer and keeps the punch, and the event log says so; the program is
// free again for the requests in time.
TEST_F(OnlineOnSim, RequestWhoseDeviceStoppedWaitingInTheQueueIsLeftToTheDevice)
{
    auto gate = std::make_shared<StoreGate>();
    start([this, gate](OnlineStore::Balao balao) {
        return std::make_unique<SelectiveStore>(m_clock, std::move(balao), kAna, QString(), gate);
    });
    ASSERT_FALSE(HasFatalFailure());
    // Program and device both use 2 seconds, so the queued request's time has run out when the
    // gate opens.
    setConfig(m_codeOutro, QStringLiteral("KV21_NR_PROC_ONLINE_TIMEOUT"), 2);
    setDeviceTimeout(m_outro, 2);
    // Opens the gate on exit unless it is already set: entered false means the test never opened
    // it, and the ready check avoids a second set_value, which would throw.
    const auto openOnExit = qScopeGuard([&] {
        if (!gate->entered || gate->opened.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            gate->open.set_value();
    });
    q9::test::QueuedSpy timedOut(&m_server, &sim::SimServer::onlineTimedOut);
    q9::test::QueuedSpy bursts(m_online.get(), &TVManagerOnline::burstDecided);
    const QString waiting = QStringLiteral("00000000000000007777");
    envia(m_relogio, kAna, 0);
    ASSERT_TRUE(waitFor([&] { return gate->entered.load(); }, 10000));
    // Sent while the clock's burst is parked, so this request waits in the queue until its device
    // gives up.
    envia(m_outro, waiting, 0);
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(timedOut.begin(), timedOut.end(), [&](const QList<QVariant> &t) { return t.at(0).toInt() == m_outro; });
    }, 10000));
    gate->open.set_value();
    // Two bursts decided: the clock's, and then the one the queued request ended up in.
    ASSERT_TRUE(bursts.waitFor(2, 10000));

    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_ST_MATRICULA = ?"), {waiting})
                  .value.toInt(),
              0);
    EXPECT_TRUE(m_server.answers(m_outro).isEmpty());
    // The 500 seeded records plus the punch the device kept.
    m_server.withMemory(m_outro, [&](sim::DeviceMemory &m) { EXPECT_EQ(m.QuantidadeRegistros(), 501); });
    EXPECT_TRUE(m_online->log().lines().join('\n').contains(
        kernel::TKernel::DescricaoErro(kernel::ErroTempoEsgotado)));
    EXPECT_EQ(ask(m_outro, kAna).Decisao, kernel::RespostaEntrada) << "a request in time is decided";
}

// Schedules are read once per burst: a change made between two requests
// decides the second one.
TEST_F(OnlineOnSim, ScheduleChangedBetweenRequestsDecidesTheNextOne)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // A period from 00:00 to 23:59 tied to schedule 1 through KV09; Ana then goes by schedule 1
    // with KV02_FL_ACESSO 2.
    const auto period = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, '01234567')"),
        {QTime(0, 0), QTime(23, 59)}, QStringLiteral("KV15_AT_COD"));
    ASSERT_TRUE(period.ok) << period.error.toStdString();
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (1, ?)"),
                             {period.value}));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV02 SET KV02_FL_ACESSO = 2, KV02_NR_HORARIO = 1 "
                                            "WHERE KV02_ST_MATRICULA = ?"),
                             {kAna}));
    EXPECT_EQ(ask(m_relogio, kAna).Decisao, kernel::RespostaEntrada);
    // Removing the schedule's only period, with nothing else changed, turns the next request into
    // a denial.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV09 WHERE KV09_NR_HORARIO = 1")));
    EXPECT_EQ(ask(m_relogio, kAna).Decisao, kernel::RespostaNegado);
}

// Holds every store of one device's punches until the test lets that one go.
class HeldDevice : public ForwardingStore
{
public:
    // Shared between the store threads and the test; every field is read and written under mutex.
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable released;
        // Count of store calls for the held device so far; each call's value is its ordinal.
        int entered = 0;
        // Calls whose ordinal is at most letGo may proceed; raising it and notifying releases them
        // in order.
        int letGo = 0;
        QDeadlineTimer burstOver; // the held request's burst takes no more requests after it
    };

    HeldDevice(const core::Clock &clock, Balao balao, int device, std::shared_ptr<Hold> hold)
        : ForwardingStore(&m_real), m_real(clock, std::move(balao)), m_device(device), m_hold(std::move(hold))
    {
    }
    GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options,
                                       const records::TMarcacao &marcacao, records::PersistCache &cache) override
    {
        if (device.code == m_device) {
            std::unique_lock lock(m_hold->mutex);
            const int mine = ++m_hold->entered;
            // Re-armed at each entry to kBurstMs, so it expires when the held request's burst
            // window would have closed.
            m_hold->burstOver.setRemainingTime(ProcessaRequisicao::kBurstMs);
            // Waits on its own ordinal: round 0's call gets mine 1 and goes on at letGo(1), while
            // a later call stays held.
            m_hold->released.wait(lock, [&] { return m_hold->letGo >= mine; });
        }
        return m_real.GravaRegistroOnline(dm, device, options, marcacao, cache);
    }

private:
    PersistOnlineStore m_real;
    int m_device;
    std::shared_ptr<Hold> m_hold;
};

// Entry and exit control: a person asks again on another device while their
// first punch is decided; the first request's burst ends (held past its
// time) as the second arrives, so the second is decided on the other
// connection while the first's commit is under way. Each second request is
// decided on the first one's punch (denied: already in, already out), never
// on the state before it nor failed on the clash of the two.
TEST_F(OnlineOnSim, ASecondRequestWhileTheFirstCommitsIsDecidedOnIt)
{
    auto hold = std::make_shared<HeldDevice::Hold>();
    start([this, hold](OnlineStore::Balao balao) {
        return std::make_unique<HeldDevice>(m_clock, std::move(balao), m_codeRelogio, hold);
    });
    ASSERT_FALSE(HasFatalFailure());
    // Sets letGo under the lock and notifies after it; the waiters recheck their predicate.
    const auto letGo = [&hold](int count) {
        {
            std::lock_guard lock(hold->mutex);
            hold->letGo = count;
        }
        hold->released.notify_all();
    };
    // 1 << 30 exceeds any ordinal, so on any exit every parked store call is released.
    const auto letAllGo = qScopeGuard([&] { letGo(1 << 30); });
    db::Q9OptionsData o = m_options.data();
    // Entry/exit control on; Ana's presence alternates in and out over the rounds.
    o.ApbEntrySaida = true;
    m_options.setData(o);
    std::atomic<int> arrived{0};
    const QMetaObject::Connection counter = QObject::connect(
        &m_kernel, &kernel::TKernel::OnRegistro, &m_kernel, [&arrived](int) { ++arrived; }, Qt::DirectConnection);
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(counter); });

    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        const bool saida = round % 2 == 1; // in, then out again
        m_clock.advanceMs(60000);          // a presence moves only forward in time
        kernel::SRegistro r;
        r.Matricula = kAna;
        r.Saida = saida;
        const int firstBefore = int(m_server.answers(m_relogio).size());
        const int secondBefore = int(m_server.answers(m_outro).size());
        m_server.requestOnline(m_relogio, r);
        // The first request is parked in the store: round + 1 calls have entered so far.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(hold->mutex);
            return hold->entered == round + 1;
        }, 10000));
        m_server.requestOnline(m_outro, r);
        // Both requests of each round raised: 2 after round 0, 4 after round 1.
        ASSERT_TRUE(waitFor([&] { return arrived.load() == 2 * (round + 1); }, 10000));
        // Let go once the first's burst is closed: the second starts the next one.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(hold->mutex);
            return hold->burstOver.hasExpired();
        }, 10000));
        letGo(round + 1);
        ASSERT_TRUE(waitFor([&] {
            return m_server.answers(m_relogio).size() > firstBefore && m_server.answers(m_outro).size() > secondBefore;
        }, 10000));
        // The first request gets entry on even rounds and exit on odd ones; the second, decided on
        // the first's punch, is denied each time.
        EXPECT_EQ(m_server.answers(m_relogio).last().Decisao, saida ? kernel::RespostaSaida : kernel::RespostaEntrada)
            << "round " << round;
        EXPECT_EQ(m_server.answers(m_outro).last().Decisao, kernel::RespostaNegado) << "round " << round;
    }
    const auto inside = dm().QueryValue(QStringLiteral("SELECT KV02_BL_DENTRO FROM KV02 WHERE KV02_ST_MATRICULA = ?"),
                                        {kAna});
    // Twelve rounds end with an exit, so Ana is out.
    EXPECT_EQ(inside.value.toInt(), 0);
    // Denied requests are stored too, so both devices together hold two rows per round: 24.
    EXPECT_EQ(storedRows(m_codeRelogio) + storedRows(m_codeOutro), 2 * kRounds);
}

// A device's output files are read once per burst: a file changed between
// two requests takes the second one's line.
TEST_F(OnlineOnSim, OutputFileChangedBetweenRequestsTakesTheNextLine)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Two files in one directory; the KV17 row moves from the first to the second between the
    // requests.
    const QString antes = database().env().path(QStringLiteral("saida/portaria.txt"));
    const QString depois = database().env().path(QStringLiteral("saida/portaria2.txt"));
    const qint64 config = addOutputFile(m_codeRelogio, antes);
    ASSERT_FALSE(HasFatalFailure());
    db::Q9OptionsData o = m_options.data();
    o.GravaTxt = true;
    m_options.setData(o);

    EXPECT_EQ(ask(m_relogio, kAna).Decisao, kernel::RespostaEntrada);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV17 SET KV17_ST_LOCAL = ? WHERE KV17_AT_COD = ?"),
                             {depois, config}));
    EXPECT_EQ(ask(m_relogio, kAna).Decisao, kernel::RespostaEntrada);
    // One line in each: the second request read the changed location, not the one the first used.
    EXPECT_EQ(lineCount(antes), 1);
    EXPECT_EQ(lineCount(depois), 1);
}

// Says when the rows of `badge`'s punch are stored: its burst holds them then.
class RowsWatch : public ForwardingStore
{
public:
    RowsWatch(const core::Clock &clock, Balao balao, QString badge, std::shared_ptr<std::atomic<bool>> stored)
        : ForwardingStore(&m_real), m_real(clock, std::move(balao)), m_badge(std::move(badge)),
          m_stored(std::move(stored))
    {
    }
    GravacaoOnline GravaRegistroOnline(db::TdmMain &dm, const device::TThreadData &device, const db::Q9OptionsData &options,
                                       const records::TMarcacao &marcacao, records::PersistCache &cache) override
    {
        // The flag is set only after the real rows step returns for this badge, so the test knows
        // the burst is past that point.
        const GravacaoOnline stored = m_real.GravaRegistroOnline(dm, device, options, marcacao, cache);
        if (marcacao.Registro.Matricula == m_badge)
            *m_stored = true;
        return stored;
    }

private:
    PersistOnlineStore m_real;
    QString m_badge;
    std::shared_ptr<std::atomic<bool>> m_stored;
};

// A collection holds the output file and then writes the row of the person
// whose punch a burst has just stored (as a collection of their offline
// punches does). The burst must not wait for the file while it holds that
// row: it goes back, waits holding nothing, and stores the punch once.
TEST_F(OnlineOnSim, ABurstNeverWaitsForAFileWhileHoldingAPersonsRow)
{
    auto stored = std::make_shared<std::atomic<bool>>(false);
    start([this, stored](OnlineStore::Balao balao) {
        return std::make_unique<RowsWatch>(m_clock, std::move(balao), kAna, stored);
    });
    ASSERT_FALSE(HasFatalFailure());
    const QString path = database().env().path(QStringLiteral("saida/portaria.txt"));
    addOutputFile(m_codeRelogio, path);
    ASSERT_FALSE(HasFatalFailure());
    db::Q9OptionsData o = m_options.data();
    o.GravaTxt = true;
    m_options.setData(o);

    // The file gets its committed state with a first punch.
    EXPECT_EQ(ask(m_relogio, kAna).Decisao, kernel::RespostaEntrada);
    m_clock.advanceMs(60000); // the next punch moves Ana's presence
    *stored = false;

    // Held in an optional so the lock can be dropped at a chosen point; the guard resets it again
    // on an early exit, which does nothing once it is empty.
    std::optional<records::OutputFileWriter::Locks> file;
    // Takes the writer's lock on the file's canonical path, as a collection holding the file
    // would.
    file.emplace(records::OutputFileWriter::instance().lock({records::OutputFileWriter::canonicalPath(path)}));
    auto letGo = qScopeGuard([&] { file.reset(); });
    const qsizetype before = m_server.answers(m_relogio).size();
    envia(m_relogio, kAna, 0);
    // Once Ana's rows are stored the burst is at the file step, which the lock blocks.
    ASSERT_TRUE(waitFor([&] { return stored->load(); }, 10000));
    std::atomic<bool> written{false};
    // Plays the collection: its own data module and transaction update Ana's KV02 row, and written
    // becomes true only if the update and the commit both succeed.
    std::thread collection([&] {
        std::unique_ptr<db::TdmMain> worker = database().newDataModule();
        db::TransactionGuard transaction(*worker);
        if (transaction.active()
            && worker->ExecSQL(QStringLiteral("UPDATE KV02 SET KV02_ST_NOME = 'Ana' WHERE KV02_ST_MATRICULA = ?"),
                               {kAna})
            && transaction.commit())
            written = true;
    });
    // Measured while the file is still locked, so a write that only went through after release
    // counts as a failure.
    const bool wrote = waitFor([&] { return written.load(); }, 10000);
    file.reset(); // whatever still waits goes on
    collection.join();
    ASSERT_TRUE(wrote) << "the burst held Ana's row while it waited for the file";
    ASSERT_TRUE(waitFor([&] { return m_server.answers(m_relogio).size() > before; }, 10000));
    EXPECT_EQ(m_server.answers(m_relogio).last().Decisao, kernel::RespostaEntrada);
    EXPECT_EQ(storedRows(m_codeRelogio), 2);
    // Two punches, two rows and two lines: the burst that went back stored the second punch once.
    EXPECT_EQ(lineCount(path), 2);
}

// An on/off device whose answer comes after its time-out keeps the punch
// offline; the next collection brings it in. The event is stored once, in
// KV22 and in the output file, whether the late answer was sent (and
// refused) or held back because the program knew it was too late.
class OnlineLateAnswer : public OnlineOnSim, public ::testing::WithParamInterface<int>
{
};

TEST_P(OnlineLateAnswer, PunchIsStoredOnceAfterTheCollection)
{
    // Connected before start(), so the first time-out cannot be missed.
    const std::shared_future<void> deviceGaveUp = firstTimeOut();
    const core::Clock &clock = m_clock;
    start([deviceGaveUp, &clock](OnlineStore::Balao balao) {
        // SlowStore forwards to a real store it owns, so the punch is stored, but only after the
        // device gave up.
        return std::make_unique<SlowStore>(deviceGaveUp, std::make_unique<PersistOnlineStore>(clock, balao));
    });
    ASSERT_FALSE(HasFatalFailure());
    const QString saida = database().env().path(QStringLiteral("saida/garagem.txt"));
    addOutputFile(m_codeOutro, saida);
    ASSERT_FALSE(HasFatalFailure());
    // The program's own record of the time-out: the device's (the answer is
    // held back), or longer (sent, and refused as late).
    const int programTimeout = GetParam();
    setConfig(m_codeOutro, QStringLiteral("KV21_NR_PROC_ONLINE_TIMEOUT"), programTimeout);
    setDeviceTimeout(m_outro, 2);
    db::Q9OptionsData o = m_options.data();
    o.GravaTxt = true;
    m_options.setData(o);

    q9::test::QueuedSpy bursts(m_online.get(), &TVManagerOnline::burstDecided);
    kernel::SRegistro r;
    r.Matricula = kAna;
    m_server.requestOnline(m_outro, r);
    // Up to 15 seconds for the first burst, longer than the device's 2-second wait.
    ASSERT_TRUE(bursts.wait(15000));
    EXPECT_EQ(m_server.onlineTimeouts(m_outro), 1);
    // One time-out and no answer recorded on the device, for either program time-out.
    EXPECT_TRUE(m_server.answers(m_outro).isEmpty());

    const device::TThreadData rec = snapshot(m_codeOutro);
    collection::CollectionOutcome outcome;
    // The collection runs on the device's operation worker with that worker's data module.
    onWorker(operations::OperationPool::chave(m_codeOutro, rec.threadIndex), [&](db::TdmMain &workerDm) {
        collection::RecordCollection collection(m_kernel, workerDm, rec, m_options.data(), false);
        outcome = collection.Executa();
    });
    ASSERT_EQ(outcome.estado, collection::ColetaSucesso);
    EXPECT_EQ(outcome.coletados, 501) << "the device's 500 records and the punch it kept";
    // A single KV22 row for Ana after the collection, for either parameter.
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_ST_MATRICULA = ?"), {kAna})
                  .value.toInt(),
              1);
    EXPECT_EQ(lineCount(saida), storedRows(m_codeOutro)) << "one line for each stored row";
}

// 2 matches the device's own time-out; 15 outlasts it.
INSTANTIATE_TEST_SUITE_P(ProgramTimeout, OnlineLateAnswer, ::testing::Values(2, 15));

// Closing the program while devices keep asking: the manager goes in the
// middle of a flood of requests, run after run, while the library goes on
// raising them on its own thread.
TEST_F(OnlineOnSim, TheManagerGoesWhileDevicesFloodItWithRequests)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // mutex and raisedMore let the flood thread wait for the kernel to raise its previous request.
    std::mutex mutex;
    std::condition_variable raisedMore;
    std::atomic<int> raised{0};
    // Counts each raised request under the mutex and notifies, on the kernel's emitting thread
    // (direct connection), so the flood's wait cannot miss a raise.
    const QMetaObject::Connection counter = QObject::connect(
        &m_kernel, &kernel::TKernel::OnRegistro, &m_kernel,
        [&](int) {
            std::lock_guard lock(mutex);
            ++raised;
            raisedMore.notify_all();
        },
        Qt::DirectConnection);
    std::atomic<bool> flooding{true};
    // As fast as the library takes them: each request once the one before it was raised.
    std::thread flood([&] {
        // Alternates clock and concentrator with controllers 1 to 8 cycling: i = 9 sends to the
        // clock with controller 2.
        for (int i = 0; flooding; ++i) {
            const int target = raised + 1;
            envia(i % 2 ? m_relogio : m_concentrador, kAna, 1 + i % 8);
            std::unique_lock lock(mutex);
            // Waits at most 5 s per request, so a lost request slows the flood without stopping
            // it; flooding false ends the wait at once.
            raisedMore.wait_for(lock, std::chrono::seconds(5), [&] { return raised >= target || !flooding; });
        }
    });
    // On any exit: clear flooding under the lock and notify, so the thread leaves its wait, then
    // join it before its captured locals go.
    const auto stopFlood = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            flooding = false;
            raisedMore.notify_all();
        }
        flood.join();
        QObject::disconnect(counter);
    });

    for (int run = 0; run < 5; ++run) {
        // Run 0 uses the manager from start(); each later run builds a new one.
        if (!m_online)
            startManager();
        // Answers so far on both devices; the run must add at least one.
        const qsizetype answered = m_server.answers(m_relogio).size() + m_server.answers(m_concentrador).size();
        ASSERT_TRUE(waitFor([&] {
            return m_server.answers(m_relogio).size() + m_server.answers(m_concentrador).size() > answered;
        }, 10000)) << "run " << run << ": nothing decided";
        // Destroys the manager while requests keep arriving.
        m_online.reset();
        const int before = raised;
        // More than 20 further requests raised with no manager: the library's thread keeps going
        // after it is gone.
        ASSERT_TRUE(waitFor([&] { return raised > before + 20; }, 10000)) << "run " << run << ": the flood stopped";
    }
}

TEST_F(OnlineOnSim, StatusAndWaitingRecordsReachTheProgram)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    QSignalSpy images(m_online.get(), &TVManagerOnline::statusImagesChanged);
    QSignalSpy collect(m_online.get(), &TVManagerOnline::CollectAutomatic);

    // Start from no balloons, so the count below holds only these statuses.
    m_notifier.clear();
    m_server.sendStatus(m_relogio, 0, 2);
    m_server.sendStatus(m_concentrador, 3, 6);
    m_server.sendStatus(m_relogio, 0, 1);
    // Three statuses give two balloons, and the clock is then marked not alive.
    ASSERT_TRUE(waitFor([&] { return !images.isEmpty() && m_notifier.balloons().size() == 2; }));
    EXPECT_FALSE(snapshot(m_codeRelogio).flags->alive.load());
    QStringList texts;
    for (const auto &b : m_notifier.balloons()) {
        texts << b.text;
        EXPECT_EQ(b.kind, core::BalloonKind::Warning);
        // Each status balloon is a 30-second warning.
        EXPECT_EQ(b.seconds, 30);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("O equipamento Portaria  tem sua porta aberta"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("O equipamento %1  está com pouco papel")
                                   .arg(snapshot(m_codeConcentrador).controllerDescription[2])))
        << texts.join('|').toStdString();

    m_server.sendRecordsWaiting(m_outro);
    // With OnDetectOff 2 from startManager, waiting records on Garagem start an automatic
    // collection for its device code.
    ASSERT_TRUE(waitFor([&] { return collect.size() == 1; }));
    EXPECT_EQ(collect.at(0).at(0).toInt(), m_codeOutro);

    db::Q9OptionsData o = m_options.data();
    // With OnDetectOff 1 the same report becomes a balloon giving the record count, and no
    // collection starts.
    o.OnDetectOff = 1;
    m_options.setData(o);
    m_server.sendRecordsWaiting(m_outro);
    ASSERT_TRUE(waitFor([&] { return m_notifier.balloons().size() == 3; }));
    EXPECT_TRUE(m_notifier.balloons()[2].text.startsWith(QStringLiteral("Existem ")));
    EXPECT_TRUE(m_notifier.balloons()[2].text.endsWith(QStringLiteral(" registros offline em Garagem")));
    EXPECT_EQ(collect.size(), 1);
}

TEST_F(OnlineOnSim, DeviceClockMoreThanTwoMinutesOffIsSet)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    db::Q9OptionsData o = m_options.data();
    // Server time off, so the device's clock gives the punch time unless it is set.
    o.ServerDateTime = false;
    m_options.setData(o);

    struct Case
    {
        int offsetSeconds;
        bool synced;
    };
    // 180 s either way is more than two minutes and gets set to the program's time; 60 s stays as
    // it is.
    for (const Case c : {Case{180, true}, Case{-180, true}, Case{60, false}}) {
        SCOPED_TRACE(c.offsetSeconds);
        const QDateTime agora = m_clock.now();
        m_server.withMemory(m_relogio, [&](sim::DeviceMemory &m) { m.EnviaDataHora(agora.addSecs(c.offsetSeconds)); });
        ask(m_relogio, kAna);
        QDateTime relogio;
        m_server.withMemory(m_relogio, [&](sim::DeviceMemory &m) { relogio = m.now(); });
        // Both the device clock and the stored punch time must be within 1 s of the expected time:
        // for 60 s both stay 60 s ahead.
        const QDateTime esperado = c.synced ? agora : agora.addSecs(c.offsetSeconds);
        EXPECT_LE(std::llabs(relogio.msecsTo(esperado)), 1000);
        const QDateTime gravado = dm().QueryValue(QStringLiteral("SELECT KV22_DT_REGISTRO FROM KV22 WHERE KV22_AT_COD = "
                                                                 "(SELECT MAX(KV22_AT_COD) FROM KV22)"))
                                      .value.toDateTime();
        EXPECT_LE(std::llabs(gravado.msecsTo(esperado)), 1000);
    }
}

TEST_F(OnlineOnSim, CollectionOfTheAskingDeviceGivesWay)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // Holds the first packet the collection receives from Garagem.
    m_server.addFault(m_outro, retido(Opcode::RecebePacote));
    q9::test::QueuedSpy held(&m_server, &sim::SimServer::answerHeld);

    const device::TThreadData rec = snapshot(m_codeOutro);
    std::atomic<bool> ended{false};
    collection::CollectionOutcome outcome;
    m_pool->enqueue(operations::OperationPool::chave(m_codeOutro, rec.threadIndex), [&](db::TdmMain &workerDm) {
        collection::RecordCollection collection(m_kernel, workerDm, rec, m_options.data(), false);
        outcome = collection.Executa();
        ended = true;
    });
    // wait() may miss a signal that came before it, so an already filled spy also counts.
    ASSERT_TRUE(held.wait(10000) || !held.isEmpty()) << "the first packet is on its way";

    // Answered while the collection is stopped at its first packet.
    EXPECT_EQ(ask(m_outro, kAna).Decisao, kernel::RespostaEntrada);
    EXPECT_FALSE(ended.load()) << "the answer waited for the collection";
    m_server.releaseHeld(m_outro);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 15000));
    // The collection ended early, reporting ColetaOnline, with fewer than the 500 seeded records.
    EXPECT_EQ(outcome.estado, collection::ColetaOnline);
    EXPECT_LT(outcome.coletados, 500);
    // The online punch is stored; the records not collected stay on the device.
    EXPECT_EQ(storedRows(m_codeOutro), outcome.coletados + 1);
}

// Two clocks on one RS-485 line: one channel, told apart by their numbers.
class OnlineRs485 : public OnlineFleet
{
protected:
    void SetUpFleet() override
    {
        addRs485Line(2);
    }

    // Both devices on one line, one channel; Um decides, Dois releases everyone.
    void registerLine()
    {
        const QList<int> line = registerRs485Line({1, 2});
        ASSERT_EQ(line.size(), 2);
        m_um = line[0];
        m_dois = line[1];
        ASSERT_EQ(snapshot(m_um).number, 1);
        ASSERT_EQ(snapshot(m_dois).number, 2);
        // The same thread index means one channel for both numbers.
        ASSERT_EQ(snapshot(m_um).threadIndex, snapshot(m_dois).threadIndex);
        setConfig(m_um, QStringLiteral("KV21_FL_CTRLACESSO"), 2);
        setConfig(m_dois, QStringLiteral("KV21_FL_CTRLACESSO"), 0);
        // Both emulated devices, sims 0 and 1, must be connected before the manager starts.
        ASSERT_TRUE(waitFor([&] { return m_server.connectionCount(0) > 0 && m_server.connectionCount(1) > 0; }, 10000));
    }

    QDateTime clockOf(int sim)
    {
        QDateTime now;
        m_server.withMemory(sim, [&now](sim::DeviceMemory &m) { now = m.now(); });
        return now;
    }

    int m_um = 0, m_dois = 0;
};

TEST_F(OnlineRs485, EachNumberIsDecidedByItsOwnDevice)
{
    registerLine();
    ASSERT_FALSE(HasFatalFailure());
    const int um = m_um, dois = m_dois;
    startManager();
    // Number 2 on Um's channel resolves to Dois's code.
    EXPECT_EQ(m_online->IndiceEquipamento(snapshot(um).threadIndex, 2), dois);

    const QString unknown = QStringLiteral("00000000000000005555");
    // Sim 0 (Um) denies the unknown badge and sim 1 (Dois) releases it; each stores a row.
    EXPECT_EQ(ask(0, unknown).Decisao, kernel::RespostaNegado);
    EXPECT_EQ(ask(1, unknown).Decisao, kernel::RespostaEntrada);
    EXPECT_EQ(storedRows(um), 1);
    EXPECT_EQ(storedRows(dois), 1);

    m_notifier.clear();
    // A status from sim 1 is reported with Dois's description, not Um's.
    m_server.sendStatus(1, 2, 7);
    ASSERT_TRUE(waitFor([&] { return m_notifier.balloons().size() == 1; }));
    EXPECT_EQ(m_notifier.balloons()[0].text,
              QStringLiteral("O equipamento %1  está sem papel").arg(snapshot(dois).description));
}

TEST_F(OnlineRs485, TheClockSetIsTheRequestersWhateverAWorkerAddresses)
{
    registerLine();
    ASSERT_FALSE(HasFatalFailure());
    const QDateTime now = m_clock.now();
    // Um runs two hours ahead and Dois one hour behind.
    m_server.withMemory(0, [&now](sim::DeviceMemory &m) { m.EnviaDataHora(now.addSecs(7200)); });
    m_server.withMemory(1, [&now](sim::DeviceMemory &m) { m.EnviaDataHora(now.addSecs(-3600)); });
    // A worker addressed Um last.
    ASSERT_TRUE(m_kernel.SelecionaNumero485(snapshot(m_um).threadIndex, 1));
    startManager();

    // The request comes from Dois while the channel was last addressed to Um.
    EXPECT_EQ(ask(1, QStringLiteral("00000000000000005555")).Decisao, kernel::RespostaEntrada);
    EXPECT_LE(std::llabs(clockOf(1).secsTo(now)), 5) << "the requester's clock is set";
    EXPECT_LE(std::llabs(clockOf(0).secsTo(now.addSecs(7200))), 5) << "the other device's clock is left alone";
}

// A concentrator with eight controllers and an RS-485 line of four clocks,
// everyone asking at once: twelve requests wait together on two channels.
class OnlineSharedLines : public OnlineFleet
{
protected:
    void SetUpFleet() override
    {
        addRs485Line(4);
        sim::SimDeviceConfig c;
        c.modelo = kernel::ModeloConcentrador;
        c.modo = 1;
        m_concentrador = m_server.addDevice(c);
    }

    // An employee allowed on `device` (KV10); on a concentrator only at the
    // controllers (0-based) in `ctrls`.
    void addEmployee(const QString &badge, const QString &name, int device, const QString &ctrls = QString())
    {
        // Badge, name and controller list are bound; with device 0 no KV10 row is added, so the
        // person is allowed on no clock.
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, KV02_ST_CTRLS) "
                           "VALUES (?, ?, 126, ?)"),
            {badge, name, ctrls}, QStringLiteral("KV02_AT_COD"));
        ASSERT_TRUE(key.ok);
        if (device > 0)
            ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                     {key.value, device}));
    }

    int m_concentrador = -1;
};

TEST_F(OnlineSharedLines, EveryControllerAndDeviceAskingAtOnceGetsTheAnswerForItsOwnBadge)
{
    const QList<int> line = registerRs485Line({1, 2, 3, 4});
    ASSERT_EQ(line.size(), 4);
    const int docas = registerDevice(m_concentrador, QStringLiteral("Docas"));
    ASSERT_GT(docas, 0);
    for (int code : line)
        setConfig(code, QStringLiteral("KV21_FL_CTRLACESSO"), 2);
    setConfig(docas, QStringLiteral("KV21_FL_CTRLACESSO"), 2);

    // One expected answer: which sim and controller ask, with which badge, whether it should pass
    // and the exact display text; eventId is filled in on sending.
    struct Asker {
        int sim;
        int controller;
        QString badge;
        bool released;
        QString display;
        quint32 eventId = 0;
    };
    QList<Asker> askers;
    // The clocks: the second one's person is not allowed there.
    for (int i = 0; i < 4; ++i) {
        // Badges zero-padded to 20 digits: i = 2 gives 00000000000000000003.
        const QString badge = QStringLiteral("%1").arg(1 + i, 20, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("Pessoa %1").arg(i + 1);
        const bool released = i != 1;
        // i = 1 gets no KV10 row and expects the denial text.
        addEmployee(badge, name, released ? line[i] : 0);
        askers.append({i, 0, badge, released,
                       released ? LinhaDisplay(QStringLiteral("Lib. Entrada")) + LinhaDisplay(name)
                                : LinhaDisplay(QStringLiteral("Negado")) + LinhaDisplay(QStringLiteral("Negado"))});
    }
    // The controllers: 2, 5 and 8 hold badges allowed only at controller 1.
    for (int c = 1; c <= 8; ++c) {
        const QString badge = QStringLiteral("%1").arg(100 + c, 20, 10, QLatin1Char('0'));
        // c % 3 == 2 picks 2, 5 and 8, which get the list "0" and expect " >> Negado"; the rest
        // get their own 0-based index, so c = 4 gets "3".
        const bool released = c % 3 != 2;
        addEmployee(badge, QStringLiteral("Controlador %1").arg(c), docas,
                    released ? QString::number(c - 1) : QStringLiteral("0"));
        // Controller answers contain the badge, so each expected display differs.
        askers.append({m_concentrador, c, badge, released,
                       badge + (released ? QStringLiteral(" >> Liberado -") : QStringLiteral(" >> Negado"))});
    }
    QSet<QString> displays;
    for (const Asker &a : askers)
        displays.insert(a.display);
    // Distinct texts make a misrouted answer fail the match below.
    ASSERT_EQ(displays.size(), askers.size()) << "every asker expects a text of its own";

    // Every sim must have a connection before the manager starts.
    ASSERT_TRUE(waitFor([&] {
        for (int sim = 0; sim < m_server.deviceCount(); ++sim)
            if (m_server.connectionCount(sim) == 0)
                return false;
        return true;
    }, 10000));
    startManager();

    // All twelve go out back to back, so they wait together.
    for (Asker &a : askers)
        a.eventId = envia(a.sim, a.badge, a.controller);
    // Answers and time-outs both count, so the wait ends even if some requests are never answered;
    // the checks below then fail on those.
    ASSERT_TRUE(waitFor([&] {
        int answered = 0;
        for (int sim = 0; sim < m_server.deviceCount(); ++sim)
            answered += int(m_server.answerLog(sim).size()) + m_server.onlineTimeouts(sim);
        return answered >= int(askers.size());
    }, 20000));

    for (const Asker &a : askers) {
        SCOPED_TRACE(a.badge.toStdString());
        const QList<sim::SimAnswer> log = m_server.answerLog(a.sim);
        // Found by event id, not by position in the log.
        const auto it = std::find_if(log.begin(), log.end(), [&](const sim::SimAnswer &s) { return s.eventId == a.eventId; });
        ASSERT_NE(it, log.end()) << "no answer reached the device that asked";
        EXPECT_EQ(it->resposta.Decisao != kernel::RespostaNegado, a.released);
        EXPECT_EQ(it->resposta.Controlador, a.controller);
        EXPECT_EQ(it->resposta.Mensagem, a.display);
    }
    for (int sim = 0; sim < m_server.deviceCount(); ++sim)
        EXPECT_EQ(m_server.onlineTimeouts(sim), 0) << "device " << sim;
}

} // namespace
} // namespace q9::online
