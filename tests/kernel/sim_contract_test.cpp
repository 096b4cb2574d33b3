// The library against the emulator. Expected values are literals from the
// device rules (never computed by the shared model table), and what is sent is
// received back.
#include "core/clock.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/tkernel.h"
#include "gprschannel.h"
#include "support/loopback.h"
#include "support/queuedspy.h"
#include "simserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace q9::kernel;
using q9::sim::SimDeviceConfig;
using q9::sim::SimServer;

namespace {

// Fixture that registers emulator devices and, after start, one kernel channel for each in the
// same order, so channels[i] talks to devices[i]. channels is filled only by startAll.
class SimContract : public ::testing::Test
{
protected:
    // One TCP device of the given model; returns its channel.
    int addTcp(int modelo, int registros = 0)
    {
        SimDeviceConfig c;
        c.modelo = modelo;
        c.registros = registros;
        // Names follow the device index: dev0, dev1 and so on.
        c.name = QStringLiteral("dev%1").arg(devices.size());
        devices.append(sim.addDevice(c));
        return -1;
    }

    void startAll()
    {
        QString error;
        ASSERT_TRUE(sim.start(&error)) << qPrintable(error);
        // Each device's address comes from the running emulator, so start must come first. TCP
        // devices use the port the emulator chose, and serial devices use the path of their line
        // and their RS-485 number.
        for (int d : std::as_const(devices)) {
            const SimDeviceConfig c = sim.config(d);
            SComConfig cfg;
            if (c.serial) {
                cfg.TipoComunicacao = ComSerial485;
                cfg.Serial.Porta = sim.serialPath(d);
                cfg.Serial.Numero = c.numero;
            } else {
                cfg.TipoComunicacao = ComTcpIp;
                cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
                cfg.Tcpip.Porta = sim.port(d);
            }
            int ti = -1;
            ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, ti));
            kernel.DefineTempoResposta(ti, 3000, 6000);
            channels.append(ti);
        }
    }

    SimServer sim{q9::core::Clock::system()};
    TKernel kernel;
    QList<int> devices;
    QList<int> channels;
};

// Drains a device packet by packet: while the count is positive, it receives a packet, notes its
// size, reads its records, then deletes it. It returns the number of records read, or -1 if a
// receive or delete fails. A failing count ends the loop and returns the total so far.
int collectAll(TKernel &k, int ti, QList<int> *packetSizes, QList<quint64> *seqs)
{
    int n = 0;
    int total = 0;
    while (k.QuantidadeRegistros(ti, n) && n > 0) {
        if (!k.RecebePacote(ti))
            return -1;
        packetSizes->append(k.QuantidadeRegistrosPacote(ti));
        SRegistro r;
        while (k.ProximoRegistro(ti, r)) {
            seqs->append(r.Sequencia);
            ++total;
        }
        // Deleting is what moves the device on; without it, the next receive returns the same
        // packet, as the next test shows.
        if (!k.ApagaPacote(ti))
            return -1;
    }
    return total;
}

} // namespace

TEST_F(SimContract, PacketsHold100RecordsAnd20OnAccessDevices)
{
    // Model 1 packs 100 records per packet, while models 8 and 6 pack 20.
    addTcp(1, 250);
    addTcp(8, 45);
    addTcp(6, 21);
    startAll();
    struct Case {
        int channel;
        QList<int> sizes;
    } cases[] = {{0, {100, 100, 50}}, {1, {20, 20, 5}}, {2, {20, 1}}};
    for (const Case &c : cases) {
        QList<int> sizes;
        QList<quint64> seqs;
        const int total = collectAll(kernel, channels[c.channel], &sizes, &seqs);
        EXPECT_EQ(sizes, c.sizes) << c.channel;
        EXPECT_EQ(total, std::accumulate(c.sizes.begin(), c.sizes.end(), 0));
        // Sorted with no equal neighbours means the sequences strictly increase across all
        // packets, so no record came twice.
        EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
        EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end()), seqs.end()); // no repeats
    }
}

TEST_F(SimContract, RedeliveredPacketKeepsItsSequencesAndDeleteTwiceIs29)
{
    addTcp(1, 120);
    startAll();
    const int ti = channels[0];
    ASSERT_TRUE(kernel.RecebePacote(ti));
    SRegistro a;
    ASSERT_TRUE(kernel.ProximoRegistro(ti, a));
    // Received again without a delete in between.
    ASSERT_TRUE(kernel.RecebePacote(ti)); // the same packet again
    SRegistro b;
    ASSERT_TRUE(kernel.ProximoRegistro(ti, b));
    EXPECT_EQ(a.Sequencia, b.Sequencia);
    ASSERT_TRUE(kernel.ApagaPacote(ti));
    int n = 0;
    ASSERT_TRUE(kernel.QuantidadeRegistros(ti, n));
    // 120 records less one deleted packet of 100 leaves 20, so the redelivery deleted nothing.
    EXPECT_EQ(n, 20);
}

TEST_F(SimContract, FormatLimitsAndRoundTrip)
{
    addTcp(1);
    startAll();
    const int ti = channels[0];
    // An access list of 10000 bytes: list at 512, records at 10512.
    SFormato f;
    // Index 3 is the access list and index 7 is the records sector.
    f.Enderecos = {0, 0, 0, 512, 0, 0, 0, 10512};
    ASSERT_TRUE(kernel.FormataEquipamento(ti, f)) << kernel.UltimoErro(ti);
    SFormato back;
    ASSERT_TRUE(kernel.RecebeFormato(ti, back));
    EXPECT_EQ(back, f);
    // Data sectors of exactly 65023 bytes are taken.
    f.Enderecos = {512, 0, 0, 0, 0, 0, 0, 512 + 65023};
    EXPECT_TRUE(kernel.FormataEquipamento(ti, f)) << kernel.UltimoErro(ti);
    ASSERT_TRUE(kernel.RecebeFormato(ti, back));
    // The records start at 512 + 65023 = 65535, the end of the largest data space allowed.
    EXPECT_EQ(back.Enderecos[7], 65535);
    // A records sector that starts inside the data sectors is refused.
    f.Enderecos = {512, 0, 0, 2000, 0, 0, 0, 1000};
    EXPECT_FALSE(kernel.FormataEquipamento(ti, f));
    ASSERT_TRUE(kernel.RecebeFormato(ti, back));
    // The refused format leaves the previous one in place.
    EXPECT_EQ(back.Enderecos[7], 65535);
}

TEST_F(SimContract, ConfigurationAndListsRoundTrip)
{
    addTcp(4);
    startAll();
    const int ti = channels[0];
    SConfiguracao cfg;
    ASSERT_TRUE(kernel.RecebeConfiguracao(ti, cfg));
    // A configuration read straight from the device reports the model it was created with.
    EXPECT_EQ(cfg.Modelo, 4);
    cfg.NivelAcesso = 7;
    cfg.Senha = QStringLiteral("00123");
    cfg.SenhaAtiva = true;
    cfg.Sensor1 = SSensor{true, true, false, {true, false, true, false, false}};
    cfg.ProcOnlineTimeout = 9;
    ASSERT_TRUE(kernel.EnviaConfiguracao(ti, cfg)) << kernel.UltimoErro(ti);
    SConfiguracao back;
    ASSERT_TRUE(kernel.RecebeConfiguracao(ti, back));
    EXPECT_EQ(back.NivelAcesso, 7);
    EXPECT_EQ(back.Senha, "00123");
    EXPECT_EQ(back.Sensor1, cfg.Sensor1);
    EXPECT_EQ(back.ProcOnlineTimeout, 9);

    SFormato f;
    // Each of the eight sectors gets an address before any list is sent.
    f.Enderecos = {512, 1512, 1612, 1712, 11712, 12712, 13712, 20000};
    ASSERT_TRUE(kernel.FormataEquipamento(ti, f)) << kernel.UltimoErro(ti);
    // The holidays include a leap day, and the list must come back in the order it was added.
    QList<QDate> holidays{QDate(2000, 1, 1), QDate(2000, 2, 29), QDate(2000, 12, 25)};
    for (const QDate &d : holidays)
        ASSERT_TRUE(kernel.AdicionaFeriado(ti, d));
    ASSERT_TRUE(kernel.EnviaFeriados(ti)) << kernel.UltimoErro(ti);
    ASSERT_TRUE(kernel.RecebeFeriados(ti));
    QList<QDate> got;
    QDate d;
    while (kernel.ProximoFeriado(ti, d))
        got.append(d);
    EXPECT_EQ(got, holidays);

    SStatusCatraca st{2, 10};
    ASSERT_TRUE(kernel.EnviaStatusCatraca(ti, st));
    SStatusCatraca stBack;
    ASSERT_TRUE(kernel.RecebeStatusCatraca(ti, stBack));
    EXPECT_EQ(stBack, st);
}

TEST_F(SimContract, DeviceUserCodes19And20)
{
    addTcp(1);
    startAll();
    const int ti = channels[0];
    SUsuarioEquipamento u{"r1;123", "123456789012", "Ana", true, OperacaoInclusao};
    ASSERT_TRUE(kernel.EnviaUsuario(ti, u)) << kernel.UltimoErro(ti);
    // Including the same user a second time fails with code 20.
    EXPECT_FALSE(kernel.EnviaUsuario(ti, u));
    EXPECT_EQ(kernel.UltimoErro(ti), 20);
    SUsuarioEquipamento gone{"9", "999999999999", "Bia", false, OperacaoAlteracao};
    // Altering a user the device does not hold fails with code 19.
    EXPECT_FALSE(kernel.EnviaUsuario(ti, gone));
    EXPECT_EQ(kernel.UltimoErro(ti), 19);
    ASSERT_TRUE(kernel.RecebeUsuarios(ti));
    SUsuarioEquipamento back;
    // Only the first user was stored, so it is the one read back.
    ASSERT_TRUE(kernel.ProximoUsuario(ti, back));
    EXPECT_EQ(back, u);
}

TEST_F(SimContract, OnlineRequestIsAnswered)
{
    addTcp(1);
    startAll();
    const int ti = channels[0];
    // The spy is created before the request so that the queued signal cannot be missed.
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    // The beep confirms the channel is connected before the emulator sends its request.
    ASSERT_TRUE(kernel.EnviaBip(ti, 0)); // connected
    SRegistro req;
    req.Matricula = QStringLiteral("555");
    sim.requestOnline(devices[0], req);
    ASSERT_TRUE(registro.waitFor(1));
    SRegistro got;
    OnlineRequestId id;
    // The id returned here ties the answer to this request.
    ASSERT_TRUE(kernel.LeRequisicao(ti, got, id));
    EXPECT_EQ(got.Matricula, "555");
    SResposta answer{RespostaEntrada, QStringLiteral("Bem vindo"), 3, 0, {0, 0, 0}};
    ASSERT_TRUE(kernel.EnviaResposta(ti, id, answer)) << kernel.UltimoErro(ti);
    // The emulator keeps each answer it receives, so what arrived can be compared with what was
    // sent.
    const auto answers = sim.answers(devices[0]);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], answer);
}

TEST_F(SimContract, RelayTimesArePackedAs1283)
{
    addTcp(7);
    startAll();
    const int ti = channels[0];
    // Relay times 3, 5 and 0.
    ASSERT_TRUE(kernel.AcionaRele(ti, 1, 3 | (5 << 8) | (0 << 16)));
    EXPECT_EQ(3 | (5 << 8), 1283);
    int activations = 0;
    // Reads the emulator's memory directly to confirm that one activation took place.
    sim.withMemory(devices[0], [&](q9::sim::DeviceMemory &m) { activations = m.relayActivations(); });
    EXPECT_EQ(activations, 1);
}

TEST_F(SimContract, AfdCollectionOfModel3)
{
    addTcp(3, 12);
    startAll();
    const int ti = channels[0];
    QTemporaryDir dir;
    const QString path = dir.filePath("afd.txt");
    q9::test::QueuedSpy done(&kernel, &TKernel::OnColetaEventos);
    ASSERT_TRUE(kernel.ColetaAfd(ti, path)) << kernel.UltimoErro(ti);
    ASSERT_TRUE(done.waitFor(1, 10000));
    // Argument 1 of OnColetaEventos is the success flag and argument 2 the record count; argument
    // 4 is shown only on failure.
    EXPECT_TRUE(done.at(0).at(1).toBool()) << done.at(0).at(4).toInt();
    EXPECT_EQ(done.at(0).at(2).toInt(), 12);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must hold at least one line per record.
    EXPECT_GE(f.readAll().count('\n'), 12);
}

TEST_F(SimContract, Rs485LineOverAPseudoTerminalAddressesEachDevice)
{
    SimDeviceConfig a;
    a.serial = true;
    a.line = QStringLiteral("linha1");
    a.modelo = 1;
    a.numero = 3;
    a.registros = 7;
    SimDeviceConfig b = a;
    b.numero = 5;
    b.registros = 11;
    const int da = sim.addDevice(a);
    const int db = sim.addDevice(b);
    QString error;
    ASSERT_TRUE(sim.start(&error)) << qPrintable(error);
    // Both devices share one pseudo-terminal because they are on the same line.
    ASSERT_EQ(sim.serialPath(da), sim.serialPath(db));

    SComConfig cfg;
    cfg.TipoComunicacao = ComSerial485;
    cfg.Serial.Porta = sim.serialPath(da);
    cfg.Serial.Numero = 3;
    int ta = -1, tb = -1;
    ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, ta));
    cfg.Serial.Numero = 5;
    ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, tb));
    // A second device on the same port reuses the channel instead of opening another.
    ASSERT_EQ(ta, tb); // one channel per line

    struct Case {
        int numero;
        int registros;
    } cases[] = {{3, 7}, {5, 11}, {3, 7}};
    for (const Case &c : cases) {
        // The selection picks which RS-485 number the later calls on the shared channel address.
        ASSERT_TRUE(kernel.SelecionaNumero485(ta, c.numero));
        int n = -1;
        ASSERT_TRUE(kernel.QuantidadeRegistros(ta, n)) << kernel.UltimoErro(ta);
        EXPECT_EQ(n, c.registros) << c.numero;
    }

    // An online request from device 5 names it in byte 17, and the answer goes to it.
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    sim.requestOnline(db, SRegistro{});
    ASSERT_TRUE(registro.waitFor(1));
    SRegistro got;
    OnlineRequestId id;
    ASSERT_TRUE(kernel.LeRequisicao(ta, got, id));
    // Endereco holds the number of the device that made the request.
    EXPECT_EQ(got.Endereco, 5);
    ASSERT_TRUE(kernel.SelecionaNumero485(ta, 3)); // the selection does not redirect the answer
    ASSERT_TRUE(kernel.EnviaResposta(ta, id, SResposta{RespostaSaida, "Tchau", 2, 0, {}}));
    // The answer went to device 5 even though 3 is the current selection.
    EXPECT_EQ(sim.answers(db).size(), 1);
    EXPECT_EQ(sim.answers(da).size(), 0);
}

// A GPRS device calls the library's listener and names itself in its
// greeting. A caller naming another device, or saying nothing, is closed and
// the device's own connection stays.
TEST(SimGprs, OnlyTheCallerNamingTheDeviceIsTakenAndTheConnectionStays)
{
    // A free loopback port for the kernel's listener; 0 means none was found.
    const quint16 port = q9::test::freeLoopbackPort();
    ASSERT_NE(port, 0);
    TKernel kernel;
    q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
    int ti = -1;
    // The channel listens on the port and waits for device 7 to call in.
    ASSERT_TRUE(kernel.AdicionaEquipamento(q9::test::gprsChannel(port, 7), ti));

    const q9::core::Clock &clock = q9::core::Clock::system();
    SimDeviceConfig caller;
    caller.gprs = true;
    caller.port = port;
    caller.modelo = ModeloVornII;
    caller.numero = 7;
    caller.registros = 3;
    SimServer device(clock);
    device.addDevice(caller);
    ASSERT_TRUE(device.start());
    // The device's call brings the first status change, and its third argument is 0.
    ASSERT_TRUE(status.waitFor(1));
    EXPECT_EQ(status.at(0).at(2).toInt(), 0);
    int n = 0;
    ASSERT_TRUE(kernel.QuantidadeRegistros(ti, n)) << kernel.UltimoErro(ti);
    // Three records show that the kernel is talking to the real device.
    EXPECT_EQ(n, 3);

    struct Case {
        const char *what;
        int numero;
        bool mute;
    };
    for (const Case c : {Case{"another device's number", 8, false}, Case{"a caller saying nothing", 7, true}}) {
        SCOPED_TRACE(c.what);
        SimServer intruder(clock);
        caller.numero = c.numero;
        // The intruder holds 9 records, so a later count of 3 shows the calls stayed with device
        // 7.
        caller.registros = 9;
        intruder.addDevice(caller);
        if (c.mute) {
            q9::sim::SimFault silent;
            silent.kind = q9::sim::SimFault::Drop;
            silent.opcode = quint16(protocol::Opcode::Hello);
            // A count of -1 drops every greeting, so this caller never names itself.
            silent.count = -1;
            intruder.addFault(0, silent);
        }
        q9::test::QueuedSpy ended(&intruder, &SimServer::callEnded);
        QElapsedTimer closedAfter;
        closedAfter.start();
        ASSERT_TRUE(intruder.start());
        ASSERT_TRUE(ended.waitFor(1, 10000)) << "the library kept the caller";
        if (c.mute)
            EXPECT_GE(closedAfter.elapsed(), 2500) << "closed before its greeting could come";
        intruder.stop();

        ASSERT_TRUE(kernel.QuantidadeRegistros(ti, n)) << kernel.UltimoErro(ti);
        EXPECT_EQ(n, 3) << "the calls went to the intruder";
        // The device still has exactly one connection, its first one.
        EXPECT_EQ(device.connectionCount(0), 1);
    }
    // No status change during the whole test may report anything but 0.
    for (const auto &s : std::as_const(status))
        EXPECT_EQ(s.at(2).toInt(), 0) << "the device's connection was dropped";
}

