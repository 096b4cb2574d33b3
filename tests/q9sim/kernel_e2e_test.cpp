// The device library against the emulator, over 127.0.0.1 and a pseudo-terminal.
#include "core/clock.h"
#include "devicememory.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/tkernel.h"
#include "records/afdsummary.h"
#include "records/ttrataafd.h"
#include "simcommand.h"
#include "simserver.h"
#include "support/testenv.h"
#include "support/queuedspy.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace q9::sim;
using namespace q9::kernel;

namespace {

// Processes events through QTest::qWaitFor until the spy has seen n signals or ms milliseconds
// pass, and returns whether the count was reached.
bool waitFor(const q9::test::QueuedSpy &spy, int n, int ms = 5000)
{
    return QTest::qWaitFor([&] { return spy.size() >= n; }, ms);
}

class KernelOnSim : public ::testing::Test
{
protected:
    // Adds one device with the given model and record count, starts the server, connects the
    // kernel over TCP to that device's port, and waits for the first OnStatus; returns the
    // kernel's index for the device.
    int connect(int modelo, int registros)
    {
        SimDeviceConfig c;
        c.modelo = modelo;
        c.registros = registros;
        const int dev = m_server.addDevice(c);
        EXPECT_TRUE(m_server.start());
        SComConfig cfg;
        cfg.TipoComunicacao = ComTcpIp;
        cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
        cfg.Tcpip.Porta = m_server.port(dev);
        cfg.Serial.Numero = 1;
        q9::test::QueuedSpy status(&m_kernel, &TKernel::OnStatus);
        int ti = -1;
        EXPECT_TRUE(m_kernel.AdicionaEquipamento(cfg, ti));
        EXPECT_TRUE(waitFor(status, 1));
        // One round trip: the device has taken the connection, so its events reach us.
        int n = 0;
        EXPECT_TRUE(m_kernel.QuantidadeRegistros(ti, n));
        return ti;
    }

    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    SimServer m_server{m_clock};
    TKernel m_kernel;
};

} // namespace

TEST_F(KernelOnSim, CollectionTakesEveryRecordOnceAndEmptiesTheDevice)
{
    // With 230 records the loop reads each packet whole, deletes it and counts again, taking three
    // packets until none are left.
    const int ti = connect(ModeloVornII, 230);
    int n = 0;
    ASSERT_TRUE(m_kernel.QuantidadeRegistros(ti, n));
    ASSERT_EQ(n, 230);
    quint64 expected = 1;
    int packets = 0;
    while (n > 0) {
        ASSERT_TRUE(m_kernel.RecebePacote(ti)) << m_kernel.UltimoErro(ti);
        ++packets;
        SRegistro r;
        while (m_kernel.ProximoRegistro(ti, r))
            EXPECT_EQ(r.Sequencia, expected++);
        ASSERT_TRUE(m_kernel.ApagaPacote(ti)) << m_kernel.UltimoErro(ti);
        ASSERT_TRUE(m_kernel.QuantidadeRegistros(ti, n));
    }
    EXPECT_EQ(packets, 3);
    EXPECT_EQ(expected, 231u);
}

TEST_F(KernelOnSim, AfdCollectionFileGivesTheLastEventDate)
{
    const int ti = connect(ModeloAfd, 120);
    q9::test::TestEnv env;
    const QString path = env.path(QStringLiteral("afd.txt"));
    q9::test::QueuedSpy done(&m_kernel, &TKernel::OnColetaEventos);
    ASSERT_TRUE(m_kernel.ColetaAfd(ti, path));
    ASSERT_TRUE(waitFor(done, 1));
    // Argument 1 of OnColetaEventos is success, 2 the event count, 4 the error code shown on
    // failure.
    EXPECT_TRUE(done.at(0).at(1).toBool()) << done.at(0).at(4).toInt();
    EXPECT_EQ(done.at(0).at(2).toInt(), 120);
    // The synthetic punches end one minute before the device's now.
    EXPECT_EQ(q9::records::afd::TTrataAFD::LastEventDate(path),
              QDateTime(QDate(2024, 3, 14), QTime(8, 4)));
}

TEST_F(KernelOnSim, AfdCollectionCutShortKeepsWhatCameAndSaysPartial)
{
    const int ti = connect(ModeloAfd, 400);
    // AfdBloco is refused with ErroComunicacao, which cuts the transfer short after the first
    // block.
    m_server.addFault(0, {SimFault::Refuse, quint16(protocol::Opcode::AfdBloco), 1, 0, ErroComunicacao, 0, 1});
    q9::test::TestEnv env;
    const QString path = env.path(QStringLiteral("afd.txt"));
    q9::test::QueuedSpy done(&m_kernel, &TKernel::OnColetaEventos);
    ASSERT_TRUE(m_kernel.ColetaAfd(ti, path));
    ASSERT_TRUE(waitFor(done, 1));
    EXPECT_FALSE(done.at(0).at(1).toBool());
    // The partial collection is reported as a failure with ErroColetaPartial's code
    // ErroColetaParcial, while the event count stays between 0 and 400.
    EXPECT_EQ(done.at(0).at(4).toInt(), ErroColetaParcial);
    const int events = done.at(0).at(2).toInt();
    EXPECT_GT(events, 0);
    EXPECT_LT(events, 400);
    // The first block arrived whole: its last event is readable.
    const auto summary = q9::records::afd::AfdSummary::read(path);
    EXPECT_FALSE(summary.failed()) << summary.conversionError().toStdString();
    // The file holds exactly as many punch lines as events were reported.
    EXPECT_EQ(summary.linesPerType().value(3), events);
    EXPECT_TRUE(summary.lastEvent().isValid());
}

TEST_F(KernelOnSim, DeviceUserCodesAndListsRoundTrip)
{
    const int ti = connect(ModeloAfd, 0);
    SUsuarioEquipamento u{QStringLiteral(";;1234"), QStringLiteral("12345678901"), QStringLiteral("Ana"), false, OperacaoInclusao};
    EXPECT_TRUE(m_kernel.EnviaUsuario(ti, u));
    EXPECT_FALSE(m_kernel.EnviaUsuario(ti, u));
    EXPECT_EQ(m_kernel.UltimoErro(ti), ErroUsuarioExistente);
    u.Operacao = OperacaoExclusao;
    u.Pis = QStringLiteral("999");
    // Removing a user under a PIS that was never stored is ErroUsuarioInexistente.
    EXPECT_FALSE(m_kernel.EnviaUsuario(ti, u));
    EXPECT_EQ(m_kernel.UltimoErro(ti), ErroUsuarioInexistente);
    u.Operacao = OperacaoInclusao;
    u.Pis = QString();
    QString text;
    // An empty PIS is refused, and the refusal text reaches the caller.
    EXPECT_FALSE(m_kernel.EnviaUsuario(ti, u, &text));
    EXPECT_EQ(m_kernel.UltimoErro(ti), ErroUsuarioRecusado);
    EXPECT_FALSE(text.isEmpty());

    // Holidays are queued in the kernel and sent together; they come back in the order sent, not
    // sorted.
    ASSERT_TRUE(m_kernel.AdicionaFeriado(ti, QDate(2000, 12, 25)));
    ASSERT_TRUE(m_kernel.AdicionaFeriado(ti, QDate(2000, 1, 1)));
    ASSERT_TRUE(m_kernel.EnviaFeriados(ti)) << m_kernel.UltimoErro(ti);
    ASSERT_TRUE(m_kernel.RecebeFeriados(ti));
    QList<QDate> back;
    QDate d;
    while (m_kernel.ProximoFeriado(ti, d))
        back.append(d);
    EXPECT_EQ(back, (QList<QDate>{QDate(2000, 12, 25), QDate(2000, 1, 1)}));
}

TEST_F(KernelOnSim, OnlineRequestIsReadAndAnswered)
{
    const int ti = connect(ModeloVornII, 0);
    q9::test::QueuedSpy registro(&m_kernel, &TKernel::OnRegistro);
    q9::test::QueuedSpy answered(&m_server, &SimServer::onlineAnswered);
    SRegistro req;
    req.Matricula = QStringLiteral("4321");
    // The server makes device 0 raise an online request, which the kernel signals through
    // OnRegistro.
    m_server.requestOnline(0, req);
    ASSERT_TRUE(waitFor(registro, 1));
    SRegistro got;
    OnlineRequestId id;
    // LeRequisicao gives the request and the id used to address the answer.
    ASSERT_TRUE(m_kernel.LeRequisicao(ti, got, id));
    EXPECT_EQ(got.Matricula, req.Matricula);
    SResposta resposta;
    resposta.Decisao = RespostaEntrada;
    resposta.Controlador = 3;
    resposta.Mensagem = QStringLiteral("Lib. \"A\" Entrada");
    ASSERT_TRUE(m_kernel.EnviaResposta(ti, id, resposta)) << m_kernel.UltimoErro(ti);
    ASSERT_TRUE(waitFor(answered, 1));
    ASSERT_EQ(m_server.answers(0).size(), 1);
    EXPECT_EQ(m_server.answers(0).front(), resposta);
    // The control channel names the request each answer went to.
    EXPECT_EQ(SimCommand::execute(m_server, QStringLiteral("answers 0")),
              QStringLiteral("1 %1:3:%2:\"Lib. \"\"A\"\" Entrada\"").arg(id.eventId).arg(RespostaEntrada));
}

TEST_F(KernelOnSim, Rs485LineOnAPseudoTerminal)
{
    // Two serial devices on line l1, numbers 3 and 5, share one pseudo-terminal.
    SimDeviceConfig a;
    a.serial = true;
    a.line = QStringLiteral("l1");
    a.numero = 3;
    a.registros = 4;
    SimDeviceConfig b = a;
    b.numero = 5;
    b.registros = 7;
    m_server.addDevice(a);
    m_server.addDevice(b);
    ASSERT_TRUE(m_server.start());
    const QString pty = m_server.serialPath(0);
    ASSERT_FALSE(pty.isEmpty());

    SComConfig cfg;
    cfg.TipoComunicacao = ComSerial485;
    cfg.Serial.Porta = pty;
    cfg.Serial.Numero = 3;
    cfg.Serial.Velocidade = 3;
    int ti = -1;
    ASSERT_TRUE(m_kernel.AdicionaEquipamento(cfg, ti));
    int n = 0;
    ASSERT_TRUE(m_kernel.QuantidadeRegistros(ti, n)) << m_kernel.UltimoErro(ti);
    EXPECT_EQ(n, 4);
    // Switching the RS-485 number to 5 over the same port reaches the second device and its 7
    // records.
    ASSERT_TRUE(m_kernel.SelecionaNumero485(ti, 5));
    ASSERT_TRUE(m_kernel.QuantidadeRegistros(ti, n)) << m_kernel.UltimoErro(ti);
    EXPECT_EQ(n, 7);
}

TEST_F(KernelOnSim, InjectedFaultsReachTheCallerAndTheChannelRecovers)
{
    const int ti = connect(ModeloVornII, 150);
    m_kernel.DefineTempoResposta(ti, 800, 1500);

    // A refusal fault returns the injected code to the caller.
    m_server.addFault(0, {SimFault::Refuse, quint16(protocol::Opcode::RecebePacote), 1, 0, ErroReiniciarColeta});
    EXPECT_FALSE(m_kernel.RecebePacote(ti));
    EXPECT_EQ(m_kernel.UltimoErro(ti), ErroReiniciarColeta);

    // A dropped answer surfaces as ErroTempoEsgotado.
    m_server.addFault(0, {SimFault::Drop, quint16(protocol::Opcode::QuantidadeRegistros), 1});
    int n = 0;
    EXPECT_FALSE(m_kernel.QuantidadeRegistros(ti, n));
    EXPECT_EQ(m_kernel.UltimoErro(ti), ErroTempoEsgotado);

    // Half a packet, then the connection drops: the packet is not taken and
    // nothing is deleted; the channel connects again and the packet comes whole.
    m_server.addFault(0, {SimFault::Disconnect, quint16(protocol::Opcode::RecebePacote), 1});
    EXPECT_FALSE(m_kernel.RecebePacote(ti));
    QElapsedTimer t;
    t.start();
    bool ok = false;
    // The channel reconnects after the disconnect; the count is retried for up to five seconds.
    while (!ok && t.elapsed() < 5000)
        ok = m_kernel.QuantidadeRegistros(ti, n);
    ASSERT_TRUE(ok) << m_kernel.UltimoErro(ti);
    EXPECT_EQ(n, 150);
    ASSERT_TRUE(m_kernel.RecebePacote(ti));
    // The first packet comes whole, 100 records starting at sequence 1, so nothing was deleted by
    // the interrupted read.
    EXPECT_EQ(m_kernel.QuantidadeRegistrosPacote(ti), 100);
    SRegistro r;
    ASSERT_TRUE(m_kernel.ProximoRegistro(ti, r));
    EXPECT_EQ(r.Sequencia, 1u);
}
