// The emulator behind a real 127.0.0.1 socket and a real pseudo-terminal,
// spoken to with the library's own frame link.
#include "core/clock.h"
#include "devicememory.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/templatestore.h"
#include "kernel/transport/framelink.h"
#include "scenario.h"
#include "simserver.h"
#include "support/queuedspy.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>

using namespace q9::sim;
using namespace q9::kernel;
using namespace q9::kernel::protocol;
using q9::kernel::transport::FrameLink;

namespace {

// A minimal client: one request at a time, waits for its answer, keeps events.
class Client
{
public:
    // Frames of kind Event go to m_events and everything else goes to m_answers, so an event that
    // arrives while call() waits is never taken for its answer.
    explicit Client(QIODevice *device) : m_link(device)
    {
        QObject::connect(&m_link, &FrameLink::frameReceived, [this](const Frame &f) {
            if (f.kind == FrameKind::Event)
                m_events.append(f);
            else
                m_answers.append(f);
        });
    }

    // Sends one frame and polls until an answer with the same id appears or timeoutMs passes;
    // answers for other ids stay queued. A timeout gives nullopt, which the drop and disconnect
    // fault cases expect. The address only matters on a serial line, where it picks the device
    // number.
    std::optional<Frame> call(Opcode op, const QByteArray &payload = {}, quint8 address = 0,
                              int timeoutMs = 3000)
    {
        Frame f;
        f.opcode = quint16(op);
        // Ids start at 1 and grow by one per call, so each request can be told apart by id alone.
        f.id = ++m_id;
        f.address = address;
        f.payload = payload;
        m_link.send(f);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            for (qsizetype i = 0; i < m_answers.size(); ++i) {
                if (m_answers[i].id == f.id)
                    return m_answers.takeAt(i);
            }
            // Each pass runs pending events and then blocks up to 20 ms for bytes, so one pass
            // takes about 40 ms at most and the deadline is checked after it.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_link.device()->waitForReadyRead(20);
        }
        return std::nullopt;
    }

    // Takes the first queued event with the wanted opcode and leaves the others in place, so
    // events of different kinds can arrive in any order.
    std::optional<Frame> waitEvent(Opcode op, int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            for (qsizetype i = 0; i < m_events.size(); ++i)
                if (m_events[i].opcode == quint16(op))
                    return m_events.takeAt(i);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_link.device()->waitForReadyRead(20);
        }
        return std::nullopt;
    }

private:
    FrameLink m_link;
    QList<Frame> m_answers;
    QList<Frame> m_events;
    quint32 m_id = 0;
};

// Connects in the constructor; ok shows whether the connection was made within 3 s, and tests
// assert on it before using the socket.
struct Tcp {
    explicit Tcp(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        ok = socket.waitForConnected(3000);
    }
    QTcpSocket socket;
    bool ok = false;
};

// Devices are added to one SimServer on a ManualClock set to a fixed time, before start() is
// called; add returns the device id that every other server call takes.
class Server : public ::testing::Test
{
protected:
    int add(int modelo, int registros = 0, int numero = 1)
    {
        SimDeviceConfig c;
        c.modelo = modelo;
        c.registros = registros;
        c.numero = numero;
        return m_server.addDevice(c);
    }

    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    SimServer m_server{m_clock};
};

} // namespace

TEST_F(Server, CollectsPacketsOverTcpAndARedeliveredPacketKeepsItsNumbers)
{
    const int dev = add(ModeloSenvia, 45);
    ASSERT_TRUE(m_server.start());
    EXPECT_EQ(m_server.connectionCount(dev), 0);
    Tcp tcp(m_server.port(dev));
    ASSERT_TRUE(tcp.ok);
    QElapsedTimer wait;
    wait.start();
    // The server counts the connection on its own schedule, so this loop polls every 5 ms for up
    // to 3 s before checking the count.
    while (m_server.connectionCount(dev) == 0 && wait.elapsed() < 3000)
        QThread::msleep(5);
    EXPECT_EQ(m_server.connectionCount(dev), 1);
    Client c(&tcp.socket);

    auto hello = c.call(Opcode::Hello, pack(kProtocolVersion));
    ASSERT_TRUE(hello);
    quint8 version = 0;
    int model = 0;
    QString firmware;
    int number = 0;
    ASSERT_TRUE(unpack(hello->payload, version, model, firmware, number));
    EXPECT_EQ(model, ModeloSenvia);
    EXPECT_EQ(number, m_server.config(dev).numero);

    // Collection loop: ask the count, stop at 0, fetch a packet, then delete up to its last
    // sequence. With 45 records and at most 20 per packet this runs 20 + 20 + 5, so three rounds.
    QList<quint64> stored;
    for (;;) {
        auto count = c.call(Opcode::QuantidadeRegistros);
        ASSERT_TRUE(count);
        int n = 0;
        ASSERT_TRUE(unpack(count->payload, n));
        if (n == 0)
            break;
        auto packet = c.call(Opcode::RecebePacote, pack(0));
        ASSERT_TRUE(packet);
        QList<SRegistro> records;
        ASSERT_TRUE(unpack(packet->payload, records));
        ASSERT_LE(records.size(), 20);   // packets of 20 on IP access devices
        // The first packet is asked for twice, as after a lost answer.
        if (stored.isEmpty()) {
            auto again = c.call(Opcode::RecebePacote, pack(0));
            QList<SRegistro> same;
            ASSERT_TRUE(again && unpack(again->payload, same));
            // A packet asked for again before deletion returns the same records with the same
            // Sequencia values.
            EXPECT_EQ(same, records);
        }
        for (const SRegistro &r : records)
            stored.append(r.Sequencia);
        auto del = c.call(Opcode::ApagaPacote, pack(records.back().Sequencia));
        ASSERT_TRUE(del);
        EXPECT_EQ(del->status, ErroNenhum);
        // A second delete of the same packet gives ErroPacoteJaApagado instead of removing more
        // records.
        auto delAgain = c.call(Opcode::ApagaPacote, pack(records.back().Sequencia));
        EXPECT_EQ(delAgain->status, ErroPacoteJaApagado);
    }
    // The sequences have to run 1 to 45 in order, with no gaps or repeats across packets.
    ASSERT_EQ(stored.size(), 45);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(stored[i], quint64(i + 1));
}

TEST_F(Server, SendsListsAndReadsThemBack)
{
    const int dev = add(ModeloVornII);
    ASSERT_TRUE(m_server.start());
    Tcp tcp(m_server.port(dev));
    ASSERT_TRUE(tcp.ok);
    Client c(&tcp.socket);

    // Every field gets a non-default value, so the round trip checks each one.
    SItemAcesso item;
    item.Matricula = QStringLiteral("00000000000000001234");
    item.Horario = 3;
    item.Acesso = 2;
    item.Bloqueio = true;
    item.InicioBloqueio = QDate(2024, 1, 1);
    item.FimBloqueio = QDate(2024, 1, 31);
    const QList<SItemAcesso> list{item};
    ASSERT_EQ(c.call(Opcode::EnviaListaAcesso, pack(list))->status, ErroNenhum);
    QList<SItemAcesso> back;
    ASSERT_TRUE(unpack(c.call(Opcode::RecebeListaAcesso)->payload, back));
    EXPECT_EQ(back, list);

    SMsgPadrao msg;
    msg.Padrao.Linha1 = QStringLiteral("Bom dia");
    ASSERT_EQ(c.call(Opcode::EnviaMsgPadrao, pack(msg))->status, ErroNenhum);
    SMsgPadrao msgBack;
    ASSERT_TRUE(unpack(c.call(Opcode::RecebeMsgPadrao)->payload, msgBack));
    EXPECT_EQ(msgBack, msg);

    SFormato f;
    ASSERT_TRUE(unpack(c.call(Opcode::RecebeFormato)->payload, f));
    // No format was sent, so the device reports DeviceMemory::defaultFormat.
    EXPECT_EQ(f, DeviceMemory::defaultFormat());
}

TEST_F(Server, OnlineRequestIsAnsweredInTimeOrTooLate)
{
    const int dev = add(ModeloVornII);
    // withMemory runs the lambda on the device's memory before start; the short ProcOnlineTimeout
    // lets the timeout case below fit within the 4 s wait.
    m_server.withMemory(dev, [](DeviceMemory &m) {
        SConfiguracao c = m.configuracao();
        c.ProcOnlineTimeout = 2;
        ASSERT_EQ(m.EnviaConfiguracao(c), ErroNenhum);
    });
    ASSERT_TRUE(m_server.start());
    Tcp tcp(m_server.port(dev));
    ASSERT_TRUE(tcp.ok);
    Client c(&tcp.socket);
    ASSERT_TRUE(c.call(Opcode::Ping));

    SRegistro req;
    req.Matricula = QStringLiteral("1234");
    req.Origem = OrigemDigital1N;
    // requestOnline returns the request id; the EvRegistro event carries the same id, and
    // EnviaResposta names it to answer.
    const quint32 first = m_server.requestOnline(dev, req);
    auto ev = c.waitEvent(Opcode::EvRegistro);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->id, first);
    SRegistro got;
    ASSERT_TRUE(unpack(ev->payload, got));
    EXPECT_EQ(got.Matricula, req.Matricula);
    EXPECT_EQ(got.Origem, OrigemDigital1N);

    SResposta answer;
    answer.Decisao = RespostaEntrada;
    answer.Mensagem = QStringLiteral("Lib. Entrada");
    auto ok = c.call(Opcode::EnviaResposta, pack(first, answer));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, ErroNenhum);
    // The server keeps each answer it accepted, so the test can compare the decoded answer with
    // the one sent.
    ASSERT_EQ(m_server.answers(dev).size(), 1);
    EXPECT_EQ(m_server.answers(dev).front(), answer);

    // No answer within ProcOnlineTimeout: the device keeps the punch offline,
    // says records are waiting, and a late answer gets 18.
    q9::test::QueuedSpy timedOut(&m_server, &SimServer::onlineTimedOut);
    const quint32 second = m_server.requestOnline(dev, req);
    ASSERT_TRUE(c.waitEvent(Opcode::EvRegistro));
    ASSERT_TRUE(timedOut.wait(4000));
    auto waiting = c.waitEvent(Opcode::EvExistOff);
    ASSERT_TRUE(waiting);
    int records = 0, number = 0;
    ASSERT_TRUE(unpack(waiting->payload, records, number));
    // The punch kept offline is the only record, and number 1 is the device number that add() sets
    // by default.
    EXPECT_EQ(records, 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(c.call(Opcode::EnviaResposta, pack(second, answer))->status, ErroRespostaAtrasada);
    // An id that was never issued gives ErroSemRequisicao, which differs from the status for a
    // late answer.
    EXPECT_EQ(c.call(Opcode::EnviaResposta, pack(quint32(999), answer))->status, ErroSemRequisicao);

    // A turn report needs no answer.
    req.Flag = 4;
    m_server.requestOnline(dev, req);
    ASSERT_TRUE(c.waitEvent(Opcode::EvRegistro));
    // Only the second request timed out; the turn report added none.
    EXPECT_EQ(m_server.onlineTimeouts(dev), 1);
}

TEST_F(Server, FingerIdentifiedAtTheDeviceBecomesAnOnlineRequest)
{
    const int dev = add(ModeloVornII);
    ASSERT_TRUE(m_server.start());
    Tcp tcp(m_server.port(dev));
    ASSERT_TRUE(tcp.ok);
    Client c(&tcp.socket);
    const STemplateQ9 stored{QStringLiteral("777"), false, TemplateStore::sintetico(QStringLiteral("777"), 3, 0), 0, 3};
    ASSERT_EQ(c.call(Opcode::EnviaTemplate, pack(stored))->status, ErroNenhum);

    // requestFinger returns 0 when no stored template matches, as for the probe built for "555";
    // the probe for "777" with a different last argument still matches and yields a request id.
    EXPECT_EQ(m_server.requestFinger(dev, TemplateStore::sintetico(QStringLiteral("555"), 3, 1)), 0u);
    const quint32 id = m_server.requestFinger(dev, TemplateStore::sintetico(QStringLiteral("777"), 3, 9));
    ASSERT_NE(id, 0u);
    auto ev = c.waitEvent(Opcode::EvRegistro);
    ASSERT_TRUE(ev);
    SRegistro r;
    ASSERT_TRUE(unpack(ev->payload, r));
    EXPECT_EQ(r.Matricula, QStringLiteral("777"));
    EXPECT_EQ(r.Origem, OrigemDigital1N);
}

TEST_F(Server, WorkModeDecidesWhatAnUnansweredRequestLeaves)
{
    struct Case { int modo; bool event; int records; };
    // Mode 0 sends no event and keeps the record; mode 1 sends the event and keeps nothing on
    // timeout; mode 3 sends it and keeps the record. So only modes 1 and 3 time out, giving two
    // signals. The numbers come out as 1, 2 and 4, and port 0 lets the system choose.
    const Case cases[] = {{0, false, 1}, {1, true, 0}, {3, true, 1}};
    for (const Case &k : cases) {
        SimDeviceConfig c;
        c.modo = k.modo;
        c.numero = 1 + k.modo;
        c.port = 0;
        m_server.addDevice(c);
    }
    // Device ids follow the order of addDevice, so ids 0 to 2 match the cases in order.
    for (int i = 0; i < 3; ++i) {
        m_server.withMemory(i, [](DeviceMemory &m) {
            SConfiguracao c = m.configuracao();
            c.ProcOnlineTimeout = 2;
            ASSERT_EQ(m.EnviaConfiguracao(c), ErroNenhum);
        });
    }
    ASSERT_TRUE(m_server.start());
    q9::test::QueuedSpy timedOut(&m_server, &SimServer::onlineTimedOut);
    SRegistro req;
    req.Matricula = QStringLiteral("55");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_server.requestOnline(i, req) != 0, cases[i].event) << cases[i].modo;
    QElapsedTimer t;
    t.start();
    // Waits in 50 ms steps until both timeouts have been signalled or 5 s pass.
    while (timedOut.size() < 2 && t.elapsed() < 5000)
        timedOut.wait(50);
    ASSERT_EQ(timedOut.size(), 2);
    for (int i = 0; i < 3; ++i) {
        int n = -1;
        m_server.withMemory(i, [&](DeviceMemory &m) { n = m.QuantidadeRegistros(); });
        EXPECT_EQ(n, cases[i].records) << cases[i].modo;
    }
}

TEST_F(Server, FaultsDropDelayRefuseAndDisconnect)
{
    const int dev = add(ModeloVornII, 5);
    ASSERT_TRUE(m_server.start());
    {
        Tcp tcp(m_server.port(dev));
        ASSERT_TRUE(tcp.ok);
        Client c(&tcp.socket);

        // A Drop fault with count 1 swallows one QuantidadeRegistros request, so that call times
        // out after 500 ms and the next one is answered.
        m_server.addFault(dev, {SimFault::Drop, quint16(Opcode::QuantidadeRegistros), 1});
        EXPECT_FALSE(c.call(Opcode::QuantidadeRegistros, {}, 0, 500));
        EXPECT_TRUE(c.call(Opcode::QuantidadeRegistros));

        m_server.addFault(dev, {SimFault::Refuse, quint16(Opcode::RecebePacote), 1, 0, ErroReiniciarColeta});
        EXPECT_EQ(c.call(Opcode::RecebePacote, pack(0))->status, ErroReiniciarColeta);
        EXPECT_EQ(c.call(Opcode::RecebePacote, pack(0))->status, ErroNenhum);

        // Opcode 0 here still delays a Ping, so 0 applies the fault to whatever request comes
        // next; the 550 ms bound leaves room below the 600 ms set.
        m_server.addFault(dev, {SimFault::Delay, 0, 1, 600});
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(c.call(Opcode::Ping));
        EXPECT_GE(t.elapsed(), 550);

        m_server.addFault(dev, {SimFault::Slow, 0, 1, 0, 0, 200});
        // The Slow fault stretches the reply, so this call gets a 10 s timeout instead of the
        // default 3 s.
        EXPECT_TRUE(c.call(Opcode::RecebePacote, pack(0), 0, 10000));

        m_server.addFault(dev, {SimFault::Disconnect, quint16(Opcode::RecebePacote), 1});
        EXPECT_FALSE(c.call(Opcode::RecebePacote, pack(0), 0, 1000));
        // The socket may already be closed by the time this is checked; otherwise it has 1 s to
        // see the disconnect.
        EXPECT_TRUE(tcp.socket.state() == QAbstractSocket::UnconnectedState
                    || tcp.socket.waitForDisconnected(1000));
    }
    // The device survives and nothing was deleted.
    Tcp again(m_server.port(dev));
    ASSERT_TRUE(again.ok);
    Client c2(&again.socket);
    int n = 0;
    ASSERT_TRUE(unpack(c2.call(Opcode::QuantidadeRegistros)->payload, n));
    // A fresh connection still counts 5 records: packets were fetched under the faults but never
    // deleted.
    EXPECT_EQ(n, 5);
}

TEST_F(Server, RefusesAddressesOutsideLoopback)
{
    SimDeviceConfig c;
    c.host = QStringLiteral("0.0.0.0");
    m_server.addDevice(c);
    QString error;
    EXPECT_FALSE(m_server.start(&error));
    // start() fails before listening and names the allowed range in the error.
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.0/8")));
}

TEST_F(Server, Rs485LineOnAPseudoTerminalAnswersOnlyItsOwnNumbers)
{
    SimDeviceConfig a;
    a.serial = true;
    a.line = QStringLiteral("l1");
    a.modelo = ModeloVornII;
    a.numero = 3;
    a.registros = 2;
    SimDeviceConfig b = a;
    b.numero = 7;
    b.registros = 9;
    const int da = m_server.addDevice(a);
    const int db = m_server.addDevice(b);
    ASSERT_TRUE(m_server.start());
    // Two devices on the same line share one pseudo-terminal path.
    ASSERT_EQ(m_server.serialPath(da), m_server.serialPath(db));

    QSerialPort port(m_server.serialPath(da));
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    Client c(&port);
    struct Case { quint8 address; int records; };
    // The frame address picks the device by its numero, and the answer carries the same address
    // back.
    for (const Case k : {Case{3, 2}, Case{7, 9}}) {
        auto answer = c.call(Opcode::QuantidadeRegistros, {}, k.address);
        ASSERT_TRUE(answer) << int(k.address);
        EXPECT_EQ(answer->address, k.address);
        int n = 0;
        ASSERT_TRUE(unpack(answer->payload, n));
        EXPECT_EQ(n, k.records);
    }
    // Nobody has number 5: silence, as on a real line.
    EXPECT_FALSE(c.call(Opcode::QuantidadeRegistros, {}, 5, 400));
}

TEST(SimFleet, DemoFleetStartsAndItsLineSharesOnePseudoTerminal)
{
    QList<SimDeviceConfig> devices;
    QString error;
    // The demo fleet file is found through the VQ9_SOURCE_DIR environment variable.
    ASSERT_TRUE(Scenario::load(qEnvironmentVariable("VQ9_SOURCE_DIR") + QStringLiteral("/tools/q9sim/fleet-demo.ini"),
                               &devices, &error)) << error.toStdString();
    q9::core::ManualClock clock;
    SimServer server(clock);
    QMap<QString, int> ids;
    for (const SimDeviceConfig &d : devices)
        ids.insert(d.name, server.addDevice(d));
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    QSet<quint16> ports;
    for (int id : ids)
        if (!server.config(id).serial)
            ports.insert(server.port(id));
    // Every non-serial device gets its own non-zero port. The size minus 2 requires the demo file
    // to hold exactly two serial devices, both on the same line.
    EXPECT_EQ(ports.size(), ids.size() - 2);
    EXPECT_FALSE(ports.contains(0));
    const QString line = server.serialPath(ids.value(QStringLiteral("Linha 485 A")));
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(server.serialPath(ids.value(QStringLiteral("Linha 485 B"))), line);

    QSerialPort port(line);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    Client c(&port);
    // Numbers 2 and 3 on the shared line have to report the record counts the demo file gives
    // them, 120 and 30.
    for (const auto &[number, records] : {std::pair{2, 120}, std::pair{3, 30}}) {
        auto answer = c.call(Opcode::QuantidadeRegistros, {}, quint8(number));
        ASSERT_TRUE(answer) << number;
        int n = 0;
        ASSERT_TRUE(unpack(answer->payload, n));
        EXPECT_EQ(n, records);
    }
}
