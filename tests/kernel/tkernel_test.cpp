/*
 * Drives the TKernel library end to end against a FakeDevice that plays the equipment over
 * loopback TCP, a pseudo-terminal, a cartridge folder or an incoming GPRS connection, and also
 * checks its template matching, the THamster reader and the link probe. Most tests use the
 * KernelTcp fixture, which adds one TCP channel and waits until it reports itself up. Each test
 * then calls TKernel by channel number and checks both the return value and UltimoErro. FakeDevice
 * logs every frame it receives, so requests(), respostas() and recordCount() show what did or did
 * not reach the wire. QueuedSpy collects signal arguments across threads, and waitFor(n) blocks
 * until n emissions have arrived.
 */
#include "fakedevice.h"
#include "gprschannel.h"
#include "support/loopback.h"
#include "support/queuedspy.h"

#include "kernel/errorcodes.h"
#include "kernel/kernelchannel.h"
#include "kernel/pendingcall.h"
#include "kernel/protocol/payload.h"
#include "kernel/templatestore.h"
#include "kernel/thamster.h"
#include "kernel/tkernel.h"
#include "kernel/transport/cartridgefolder.h"
#include "kernel/transport/linkprobe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace q9::kernel;
using protocol::Opcode;
using q9::test::FakeDevice;

namespace {

// A library with one TCP channel to a fake device on 127.0.0.1.
class KernelTcp : public ::testing::Test
{
protected:
    // Aborts the test before its body runs if the device cannot listen or the channel never comes
    // up. The status spy is made before AdicionaEquipamento so the connect report cannot slip by
    // before it is watched.
    void SetUp() override
    {
        // listenTcp returns the bound loopback port, and the next line treats 0 as failure to
        // listen.
        port = device.listenTcp();
        ASSERT_NE(port, 0);
        SComConfig cfg;
        cfg.TipoComunicacao = ComTcpIp;
        cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
        cfg.Tcpip.Porta = port;
        // The device number is set on a TCP config as well. A later comment notes that
        // FakeDevice's greeting names number 1, so the two agree.
        cfg.Serial.Numero = 1;
        q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
        ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, ti));
        // Generous limits for the fixture. Tests that need a quick time-out shrink them with their
        // own DefineTempoResposta call.
        kernel.DefineTempoResposta(ti, 2000, 4000);
        // The channel connects by itself and says so.
        ASSERT_TRUE(status.waitFor(1));
        // In OnStatus, argument 2 is the link state: 0 once connected, 1 after the line goes down,
        // or a value the device reports itself.
        ASSERT_EQ(status.at(0).at(2).toInt(), 0);
    }

    // Filters the device's log of received frames down to one opcode, keeping arrival order, so a
    // test can count exactly how many requests of a kind went out.
    QList<protocol::Frame> requestsOf(Opcode op) const
    {
        QList<protocol::Frame> out;
        for (const auto &f : device.requests())
            if (f.opcode == quint16(op))
                out.append(f);
        return out;
    }

    // Declared before kernel, so the device is built first and destroyed after the kernel that
    // talks to it.
    FakeDevice device;
    quint16 port = 0;
    TKernel kernel;
    // Channel number filled in by AdicionaEquipamento, -1 until then.
    int ti = -1;
};

} // namespace

TEST_F(KernelTcp, CommandRoundTripCarriesItsPayloadAndResetsTheError)
{
    // Beep type 1 must arrive as exactly one EnviaBip frame whose payload unpacks to the int 1.
    ASSERT_TRUE(kernel.EnviaBip(ti, 1));
    EXPECT_EQ(kernel.UltimoErro(ti), 0);
    const auto sent = requestsOf(Opcode::EnviaBip);
    ASSERT_EQ(sent.size(), 1);
    int tipo = -1;
    ASSERT_TRUE(protocol::unpack(sent[0].payload, tipo));
    EXPECT_EQ(tipo, 1);

    // An error is reported, then reset by the next success.
    device.failNext(Opcode::EnviaBip, ErroOperacaoRecusada);
    // failNext makes only the next EnviaBip fail with the given code. The call after it succeeds,
    // which sets UltimoErro back to 0.
    EXPECT_FALSE(kernel.EnviaBip(ti, 0));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroOperacaoRecusada);
    EXPECT_TRUE(kernel.EnviaBip(ti, 0));
    EXPECT_EQ(kernel.UltimoErro(ti), 0);

    // Argument checks never reach the device.
    EXPECT_FALSE(kernel.EnviaBip(ti, 2));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroParametro);
    // Relay 9 is likewise rejected before sending.
    EXPECT_FALSE(kernel.AcionaRele(ti, 9, 0));
    // Three beeps reached the device: the first good one, the failed one and the next good one.
    // The type-2 beep was refused locally and never went out.
    EXPECT_EQ(requestsOf(Opcode::EnviaBip).size(), 3);
}

TEST_F(KernelTcp, CollectionDeliversEveryRecordOnceInSequence)
{
    // With at most 100 records per packet here, 250 records must come as 100, 100 and 50.
    device.addRecords(250);
    int n = 0;
    ASSERT_TRUE(kernel.QuantidadeRegistros(ti, n));
    EXPECT_EQ(n, 250);

    QList<quint64> seqs;
    int packets = 0;
    // Keeps going while the device still reports records. Each pass receives one packet, drains it
    // with ProximoRegistro and deletes it.
    while (kernel.QuantidadeRegistros(ti, n) && n > 0) {
        ASSERT_TRUE(kernel.RecebePacote(ti));
        ++packets;
        EXPECT_EQ(kernel.QuantidadeRegistrosPacote(ti), qMin(n, 100));
        SRegistro r;
        while (kernel.ProximoRegistro(ti, r))
            seqs.append(r.Sequencia);
        ASSERT_TRUE(kernel.ApagaPacote(ti));
    }
    EXPECT_EQ(packets, 3);
    ASSERT_EQ(seqs.size(), 250);
    // Sequences must run 1 to 250 with no gap or repeat across packet boundaries.
    for (int i = 0; i < seqs.size(); ++i)
        ASSERT_EQ(seqs[i], quint64(i + 1));
    // Every ApagaPacote removed its packet's records from the device.
    EXPECT_EQ(device.recordCount(), 0);
}

TEST_F(KernelTcp, RedeliveredPacketHasTheSameSequencesAndDeleteIsIdempotent)
{
    device.addRecords(30);
    ASSERT_TRUE(kernel.RecebePacote(ti));
    SRegistro first;
    ASSERT_TRUE(kernel.ProximoRegistro(ti, first));
    // Not deleted: asking again gives the same records.
    ASSERT_TRUE(kernel.RecebePacote(ti));
    SRegistro again;
    ASSERT_TRUE(kernel.ProximoRegistro(ti, again));
    // Without ApagaPacote, the device hands out the same first record again.
    EXPECT_EQ(again, first);
    ASSERT_TRUE(kernel.ApagaPacote(ti));
    // Without a new packet there is nothing to delete.
    EXPECT_FALSE(kernel.ApagaPacote(ti));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroSemPacote);
    // The one delete cleared all 30 records, since they fit in a single packet.
    EXPECT_EQ(device.recordCount(), 0);
}

TEST_F(KernelTcp, AccessDevicesGivePacketsOfTwenty)
{
    // With this model the packet holds 20, so 45 records give a first packet of 20.
    device.setModelo(ModeloPravo);
    device.addRecords(45);
    ASSERT_TRUE(kernel.RecebePacote(ti));
    EXPECT_EQ(kernel.QuantidadeRegistrosPacote(ti), 20);
}

TEST_F(KernelTcp, DeviceErrorCodesReachTheCaller)
{
    device.addRecords(5);
    device.failNext(Opcode::RecebePacote, ErroReiniciarColeta);
    EXPECT_FALSE(kernel.RecebePacote(ti));
    // Checked against the raw 25, which pins the number callers actually see for
    // ErroReiniciarColeta.
    EXPECT_EQ(kernel.UltimoErro(ti), 25);
    // A failed receive leaves no packet behind: its size is 0 and there is nothing to iterate.
    EXPECT_EQ(kernel.QuantidadeRegistrosPacote(ti), 0);
    SRegistro r;
    EXPECT_FALSE(kernel.ProximoRegistro(ti, r));

    ASSERT_TRUE(kernel.RecebePacote(ti));
    device.failNext(Opcode::ApagaPacote, ErroPacoteJaApagado);
    EXPECT_FALSE(kernel.ApagaPacote(ti));
    // The same holds for ErroPacoteJaApagado, which is 29.
    EXPECT_EQ(kernel.UltimoErro(ti), 29);

    // DescricaoErro is static and maps codes to fixed Portuguese texts.
    struct Case {
        int code;
        const char *text;
    } texts[] = {{18, "Resposta enviada após o tempo limite do equipamento"},
                 {24, "Coleta cancelada"},
                 {405, "Tamanho da imagem incompatível com a capacidade de memória do cartucho"}};
    for (const Case &c : texts)
        EXPECT_EQ(TKernel::DescricaoErro(c.code), QString::fromUtf8(c.text));
    // An unknown code still gets a text, one that contains the number.
    EXPECT_TRUE(TKernel::DescricaoErro(12345).contains("12345"));
}

TEST_F(KernelTcp, TimeOutThenTheLineStillWorks)
{
    // Short limits make the dropped request time out quickly.
    kernel.DefineTempoResposta(ti, 200, 200);
    ASSERT_TRUE(kernel.EnviaBip(ti, 0));
    // The device swallows the next request without answering it.
    device.dropRequests(1);
    EXPECT_FALSE(kernel.EnviaBip(ti, 0));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroTempoEsgotado);
    EXPECT_TRUE(kernel.EnviaBip(ti, 0));

    // A late answer to a timed-out request is not taken for the next one.
    kernel.DefineTempoResposta(ti, 150, 150);
    // The answer comes 300 ms late, past the 150 ms limit. This call therefore fails while its
    // answer is still on its way.
    device.setDelayMs(300);
    q9::test::QueuedSpy answered(&device, &FakeDevice::answered);
    // The count goes into a throwaway int, because only the failure matters here.
    EXPECT_FALSE(kernel.QuantidadeRegistros(ti, *std::make_unique<int>().get()));
    device.setDelayMs(0);
    // Waits until the device has really sent the late answer, so it sits on the line ahead of the
    // next request.
    ASSERT_TRUE(answered.waitFor(1, 2000)) << "the late answer is on the line";
    kernel.DefineTempoResposta(ti, 2000, 2000);
    device.addRecords(3);
    int n = -1;
    // Must read 3 from the new request. The stale answer was built before addRecords, so taking it
    // would give the wrong count.
    ASSERT_TRUE(kernel.QuantidadeRegistros(ti, n));
    EXPECT_EQ(n, 3);
}

// Does not use the fixture, because each case needs its device set up before it starts listening.
TEST(KernelGreeting, AnotherProtocolVersionOrAMuteDeviceIsNotTakenForAlive)
{
    struct Case {
        const char *name;
        int helloStatus;
        bool mute;
        int expected;
    } cases[] = {
        {"other version", ErroVersaoProtocolo, false, ErroVersaoProtocolo},
        {"mute", 0, true, ErroTempoEsgotado},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        // The greeting's answer carries this status. A non-zero status must keep the channel from
        // counting as up.
        device.setHelloStatus(c.helloStatus);
        if (c.mute)
            device.dropRequests(1000);
        const quint16 port = device.listenTcp();
        TKernel kernel;
        q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
        SComConfig cfg;
        cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
        cfg.Tcpip.Porta = port;
        int ti = -1;
        ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, ti));
        // The first call reports why the channel never came up: the version error or a time-out.
        EXPECT_FALSE(kernel.EnviaBip(ti, 0));
        EXPECT_EQ(kernel.UltimoErro(ti), c.expected);
        // Gives any status report 200 ms to arrive. None of them may be 0, since the channel must
        // never be reported alive.
        status.waitFor(1, 200);
        for (qsizetype i = 0; i < status.size(); ++i)
            EXPECT_NE(status.at(i).at(2).toInt(), 0);
    }
}

TEST_F(KernelTcp, GarbageOnTheLineIsSkipped)
{
    // These bytes are not a frame and arrive ahead of the next answer. Both calls must still
    // succeed, so the kernel has to skip them and find the real answer.
    device.injectBeforeNextAnswer(QByteArrayLiteral("\x00\x01Q9garbage\xffQ"));
    EXPECT_TRUE(kernel.EnviaBip(ti, 0));
    EXPECT_TRUE(kernel.EnviaBip(ti, 1));
}

TEST_F(KernelTcp, LostConnectionIsReopenedAndDisconnectedChannelsRefuse)
{
    ASSERT_TRUE(kernel.EnviaBip(ti, 0));
    // A fresh spy, so index 0 is the first report after the fixture's own connect report.
    q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
    device.disconnectClients();
    ASSERT_TRUE(status.waitFor(1, 2000)) << "the library saw the line go down";
    EXPECT_EQ(status.at(0).at(2).toInt(), 1);
    // Reconnects by itself on the next call (or after its retry delay).
    bool ok = kernel.EnviaBip(ti, 0) || kernel.EnviaBip(ti, 0);
    EXPECT_TRUE(ok);

    // A requested disconnect makes calls fail with ErroDesconectado, without reaching the device,
    // until the channel is set connected again.
    ASSERT_TRUE(kernel.DefineConectado(ti, false));
    EXPECT_FALSE(kernel.EnviaBip(ti, 0));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroDesconectado);
    ASSERT_TRUE(kernel.DefineConectado(ti, true));
    EXPECT_TRUE(kernel.EnviaBip(ti, 0));

    // A channel number that was never added gives ErroCanalInvalido, and UltimoErro answers for
    // that number too.
    EXPECT_FALSE(kernel.EnviaBip(ti + 100, 0));
    EXPECT_EQ(kernel.UltimoErro(ti + 100), ErroCanalInvalido);
}

TEST_F(KernelTcp, AnotherThreadsOperationMakesTheChannelBusy)
{
    // stage is a handshake between the two threads: 1 once the worker owns the operation, 2 to let
    // it continue, 3 once it has closed.
    std::atomic<int> stage{0};
    std::thread worker([&] {
        EXPECT_TRUE(kernel.IniciaOperacao(ti));
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        EXPECT_TRUE(kernel.EnviaBip(ti, 0)); // the owner keeps working
        EXPECT_TRUE(kernel.FinalizaOperacao(ti));
        stage = 3;
    });
    while (stage != 1)
        std::this_thread::yield();
    // While another thread holds the operation, this thread's call is refused as busy and sends
    // nothing.
    EXPECT_FALSE(kernel.EnviaBip(ti, 1));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroCanalOcupado);
    // (Selecting an RS-485 number is not refused: it addresses this thread's
    // calls only; Rs485DevicesShareTheLineAndAreAddressed shows it.)
    EXPECT_FALSE(kernel.FinalizaOperacao(ti)); // not ours to close
    stage = 2;
    while (stage != 3)
        std::this_thread::yield();
    worker.join();
    // Once the worker has closed its operation, the channel serves this thread again.
    EXPECT_TRUE(kernel.EnviaBip(ti, 1));
    // Closing with none open is harmless.
    EXPECT_TRUE(kernel.FinalizaOperacao(ti));
    // Only the worker's beep and this last one went out. The refused type-1 beep never did.
    EXPECT_EQ(requestsOf(Opcode::EnviaBip).size(), 2);
}

TEST_F(KernelTcp, OnlineRequestIsAnsweredDuringAnotherThreadsOperation)
{
    // OnRegistro carries the channel number as argument 0.
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    std::atomic<int> stage{0};
    std::thread collector([&] {
        EXPECT_TRUE(kernel.IniciaOperacao(ti));
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        EXPECT_TRUE(kernel.FinalizaOperacao(ti));
    });
    while (stage != 1)
        std::this_thread::yield();

    SRegistro req;
    req.Matricula = QStringLiteral("4321");
    req.DataHora = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
    req.Controlador = 3;
    // The device raises an online request while the collector thread holds the operation. Reading
    // and answering it here must not be refused as busy.
    device.sendEvent(Opcode::EvRegistro, protocol::pack(req));
    ASSERT_TRUE(registro.waitFor(1));
    EXPECT_EQ(registro.at(0).at(0).toInt(), ti);

    SRegistro got;
    OnlineRequestId id;
    ASSERT_TRUE(kernel.LeRequisicao(ti, got, id));
    EXPECT_EQ(got.Matricula, "4321");
    EXPECT_EQ(got.Controlador, 3);
    // SResposta is filled positionally, and the device's copy must equal it as a whole.
    SResposta answer{RespostaEntrada, QStringLiteral("Bem vindo"), 3, 3, {1, 0, 0}};
    ASSERT_TRUE(kernel.EnviaResposta(ti, id, answer));
    stage = 2;
    collector.join();

    const auto respostas = device.respostas();
    ASSERT_EQ(respostas.size(), 1);
    EXPECT_EQ(respostas[0].second, answer);
    // Answered once: a second answer to it goes nowhere.
    EXPECT_FALSE(kernel.EnviaResposta(ti, id, answer));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroSemRequisicao);
    EXPECT_EQ(device.respostas().size(), 1);
}

TEST_F(KernelTcp, RequestsReadTogetherAreEachAnsweredAsTheirOwn)
{
    // Two controllers of one concentrator ask at once; the answers go out in
    // the other order, each to the request it was decided for.
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    for (const int controlador : {3, 5}) {
        SRegistro req;
        req.Matricula = QString::number(controlador * 111);
        req.Controlador = controlador;
        // The last argument sets the frame's address to the controller number, 3 and then 5.
        device.sendEvent(Opcode::EvRegistro, protocol::pack(req), quint8(controlador));
    }
    ASSERT_TRUE(registro.waitFor(2));
    SRegistro first, second;
    OnlineRequestId firstId, secondId;
    ASSERT_TRUE(kernel.LeRequisicao(ti, first, firstId));
    ASSERT_TRUE(kernel.LeRequisicao(ti, second, secondId));
    // Requests are read in arrival order, so the second read is controller 5, whose registration
    // is 5 × 111 = 555.
    ASSERT_EQ(second.Matricula, "555");
    const SResposta toSecond{RespostaNegado, QStringLiteral("555 negado"), 2, 5, {}};
    const SResposta toFirst{RespostaEntrada, QStringLiteral("333 entra"), 2, 3, {1, 0, 0}};
    // Answering the later request first must still reach the right controller.
    ASSERT_TRUE(kernel.EnviaResposta(ti, secondId, toSecond)) << kernel.UltimoErro(ti);
    ASSERT_TRUE(kernel.EnviaResposta(ti, firstId, toFirst)) << kernel.UltimoErro(ti);

    const auto respostas = device.respostas();
    ASSERT_EQ(respostas.size(), 2);
    // Each answer is paired with its own request's eventId, not with the order of the reads.
    EXPECT_EQ(respostas[0], std::make_pair(secondId.eventId, toSecond));
    EXPECT_EQ(respostas[1], std::make_pair(firstId.eventId, toFirst));
    QList<int> addresses;
    for (const auto &f : device.requests())
        if (f.opcode == quint16(Opcode::EnviaResposta))
            addresses << f.address;
    // Answer frames carry the address of the request they answer, so they go to 5 and then 3, in
    // the order they were sent.
    EXPECT_EQ(addresses, (QList<int>{5, 3}));
}

TEST_F(KernelTcp, LateOnlineAnswerGets18)
{
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    device.setOnlineTimeoutMs(-1); // the device has stopped waiting before any answer can come
    device.sendEvent(Opcode::EvRegistro, protocol::pack(SRegistro{}));
    ASSERT_TRUE(registro.waitFor(1));
    SRegistro got;
    OnlineRequestId id;
    ASSERT_TRUE(kernel.LeRequisicao(ti, got, id));
    // The answer comes too late and the call fails with ErroRespostaAtrasada.
    EXPECT_FALSE(kernel.EnviaResposta(ti, id, SResposta{}));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroRespostaAtrasada);
}

TEST_F(KernelTcp, DeviceEventsBecomeSignals)
{
    q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
    q9::test::QueuedSpy existOff(&kernel, &TKernel::OnExistOff);
    // OnExistOff reports the first packed value, 12, as its argument 1.
    device.sendEvent(Opcode::EvExistOff, protocol::pack(12, 1));
    ASSERT_TRUE(existOff.waitFor(1));
    EXPECT_EQ(existOff.at(0).at(1).toInt(), 12);

    // The device's own status report, then the line going down.
    device.sendEvent(Opcode::EvStatus, protocol::pack(1, 4));
    ASSERT_TRUE(status.waitFor(1));
    EXPECT_EQ(status.at(0).at(2).toInt(), 4);
    device.disconnectClients();
    // Dropping the client gives a second report, this one 1.
    ASSERT_TRUE(status.waitFor(2));
    EXPECT_EQ(status.at(1).at(2).toInt(), 1);
    ASSERT_TRUE(status.waitFor(3, 5000)); // and up again after the retry delay
    EXPECT_EQ(status.at(2).at(2).toInt(), 0);

    // Below the pending-records threshold nothing is raised.
    kernel.DefineRegistrosPendentes(ti, 50);
    device.sendEvent(Opcode::EvExistOff, protocol::pack(12, 1));
    EXPECT_FALSE(existOff.waitFor(2, 300));
}

TEST_F(KernelTcp, RecordsAndListsRoundTripThroughTheDevice)
{
    SConfiguracao cfg;
    cfg.Modelo = 4;
    cfg.Firmware = "5012";
    cfg.Senha = "00123";
    cfg.Sensor1.Rele[2] = true;
    // A configuration sent and read back must compare equal, field for field.
    ASSERT_TRUE(kernel.EnviaConfiguracao(ti, cfg));
    SConfiguracao back;
    ASSERT_TRUE(kernel.RecebeConfiguracao(ti, back));
    EXPECT_EQ(back, cfg);

    SFormato fmt;
    // Below 512 is refused before sending.
    fmt.Enderecos = {100, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(kernel.FormataEquipamento(ti, fmt));
    // Zeros and values of 512 and up are accepted, and they come back unchanged.
    fmt.Enderecos = {0, 0, 0, 512, 0, 0, 0, 10512};
    ASSERT_TRUE(kernel.FormataEquipamento(ti, fmt));
    SFormato fmtBack;
    ASSERT_TRUE(kernel.RecebeFormato(ti, fmtBack));
    EXPECT_EQ(fmtBack, fmt);

    QList<SItemAcesso> items;
    for (int i = 0; i < 3; ++i) {
        SItemAcesso it;
        // Registrations are zero-padded to 20 characters, and item i enables only controller i.
        it.Matricula = QString::number(i).rightJustified(20, '0');
        it.Acesso = i == 0 ? 96 : 2;
        it.Controladores[i] = true;
        items.append(it);
        ASSERT_TRUE(kernel.AdicionaItemAcesso(ti, it));
    }
    // Items queued with AdicionaItemAcesso are sent together. RecebeListaAcesso then fills a list
    // that ProximoItemAcesso reads item by item, in the same order.
    ASSERT_TRUE(kernel.EnviaListaAcesso(ti));
    ASSERT_TRUE(kernel.RecebeListaAcesso(ti));
    QList<SItemAcesso> got;
    SItemAcesso it;
    while (kernel.ProximoItemAcesso(ti, it))
        got.append(it);
    EXPECT_EQ(got, items);

    ASSERT_TRUE(kernel.AdicionaHorario(ti, "001002"));
    ASSERT_TRUE(kernel.AdicionaEscala(ti, SEscala{QDate(2026, 1, 5), "000###"}));
    ASSERT_TRUE(kernel.EnviaHorarios(ti));
    ASSERT_TRUE(kernel.RecebeHorarios(ti));
    QString h;
    SEscala e;
    ASSERT_TRUE(kernel.ProximoHorario(ti, h));
    EXPECT_EQ(h, "001002");
    // Only one schedule was added, so a second ProximoHorario fails.
    EXPECT_FALSE(kernel.ProximoHorario(ti, h));
    ASSERT_TRUE(kernel.ProximaEscala(ti, e));
    EXPECT_EQ(e.Dias, "000###");

    // Specific functions travel per user.
    ASSERT_TRUE(kernel.AdicionaUsuarioFuncoesEsp(ti, "77"));
    ASSERT_TRUE(kernel.AdicionaFuncaoEsp(ti, "77", SFuncaoEx{"Almoço", 3, 1}));
    // A special function for a user who was not added first is refused.
    EXPECT_FALSE(kernel.AdicionaFuncaoEsp(ti, "88", SFuncaoEx{}));
    ASSERT_TRUE(kernel.EnviaFuncoes(ti));
    ASSERT_TRUE(kernel.AdicionaFuncao(ti, SFuncao{true, false, "F1", 2}));
    // Sent a second time after adding a general function. The reads below show that both the
    // general function and user 77's list survive.
    ASSERT_TRUE(kernel.EnviaFuncoes(ti));
    ASSERT_TRUE(kernel.RecebeFuncoes(ti));
    SFuncao f;
    ASSERT_TRUE(kernel.ProximaFuncao(ti, f));
    EXPECT_EQ(f.Mensagem, "F1");
    QString user;
    ASSERT_TRUE(kernel.ProximoUsuarioFuncoesEsp(ti, user));
    EXPECT_EQ(user, "77");
    SFuncaoEx fx;
    ASSERT_TRUE(kernel.ProximaFuncaoEsp(ti, "77", fx));
    EXPECT_EQ(fx.Mensagem, "Almoço");
    EXPECT_FALSE(kernel.ProximaFuncaoEsp(ti, "77", fx));

    // A list the device never got is refused as a missing sector.
    EXPECT_FALSE(kernel.RecebeFeriados(ti));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroSetorInexistente);

    SControlador c;
    c.TempoRele = {3, 5, 0};
    ASSERT_TRUE(kernel.EnviaControlador(ti, 2, c));
    SControlador cBack;
    ASSERT_TRUE(kernel.RecebeControlador(ti, 2, cBack));
    EXPECT_EQ(cBack, c);
    // Only controller 2 was written, so reading controller 3 fails.
    EXPECT_FALSE(kernel.RecebeControlador(ti, 3, cBack));
}

TEST_F(KernelTcp, DeviceUserCodes)
{
    SUsuarioEquipamento u{"123", "123456789012", "Ana", false, OperacaoInclusao};
    ASSERT_TRUE(kernel.EnviaUsuario(ti, u));
    // Including a registration that already exists is refused with ErroUsuarioExistente. Altering
    // an unknown one gives ErroUsuarioInexistente.
    EXPECT_FALSE(kernel.EnviaUsuario(ti, u));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroUsuarioExistente);
    SUsuarioEquipamento other{"9", "999999999999", "Bia", false, OperacaoAlteracao};
    EXPECT_FALSE(kernel.EnviaUsuario(ti, other));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroUsuarioInexistente);
    QString reason;
    SUsuarioEquipamento noName{"5", "555555555555", "", false, OperacaoInclusao};
    // The optional third argument receives the device's own refusal text.
    EXPECT_FALSE(kernel.EnviaUsuario(ti, noName, &reason));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroUsuarioRecusado);
    EXPECT_EQ(reason, "Nome vazio");

    ASSERT_TRUE(kernel.RecebeUsuarios(ti));
    SUsuarioEquipamento got;
    ASSERT_TRUE(kernel.ProximoUsuario(ti, got));
    EXPECT_EQ(got, u);
    EXPECT_FALSE(kernel.ProximoUsuario(ti, got));

    // A list longer than a page comes whole, in order, with progress per page.
    QList<SUsuarioEquipamento> sent{u};
    // Four more users bring the list to five, which is more than one page of
    // FakeDevice::kUserPage.
    for (int i = 1; i <= 4; ++i) {
        SUsuarioEquipamento more{QString::number(i), QString::number(i).repeated(12), QStringLiteral("U%1").arg(i),
                                 true, OperacaoInclusao};
        ASSERT_TRUE(kernel.EnviaUsuario(ti, more));
        sent.append(more);
    }
    q9::test::QueuedSpy progress(&kernel, &TKernel::OnProgresso);
    ASSERT_TRUE(kernel.RecebeUsuarios(ti));
    QList<SUsuarioEquipamento> back;
    while (kernel.ProximoUsuario(ti, got))
        back.append(got);
    EXPECT_EQ(back, sent);
    // The first progress report counts one page received. The third gives 5 out of 5.
    ASSERT_TRUE(progress.waitFor(3));
    EXPECT_EQ(progress.at(0).at(1).toInt(), FakeDevice::kUserPage);
    EXPECT_EQ(progress.at(2).at(1).toInt(), 5);
    EXPECT_EQ(progress.at(2).at(2).toInt(), 5);

    // A refused receive leaves nothing of the list before it to hand out.
    ASSERT_TRUE(kernel.RecebeUsuarios(ti));
    device.failNext(Opcode::RecebeUsuarios, ErroUsuarioRecusado);
    EXPECT_FALSE(kernel.RecebeUsuarios(ti));
    EXPECT_FALSE(kernel.ProximoUsuario(ti, got));
}

TEST_F(KernelTcp, AfdCollectionWritesTheFileAndReportsTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("afd.txt");
    QByteArray afd;
    for (int i = 1; i <= 20; ++i)
        afd += QByteArray::number(i).rightJustified(9, '0') + "3010120260800123456789012\n";
    device.setAfd(afd);

    q9::test::QueuedSpy done(&kernel, &TKernel::OnColetaEventos);
    // ColetaAfd returns once the collection has started. Its end arrives later through
    // OnColetaEventos, whose arguments are success, count, file path and error code.
    ASSERT_TRUE(kernel.ColetaAfd(ti, path));
    ASSERT_TRUE(done.waitFor(1, 5000));
    EXPECT_EQ(done.at(0).at(1).toBool(), true);
    EXPECT_EQ(done.at(0).at(2).toInt(), 20);
    EXPECT_EQ(done.at(0).at(3).toString(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must hold the device's bytes exactly, with nothing added or reordered.
    EXPECT_EQ(f.readAll(), afd);
    EXPECT_EQ(kernel.UltimoErro(ti), 0);

    // No events: the end carries 22.
    device.setAfd({});
    ASSERT_TRUE(kernel.ColetaAfd(ti, path));
    ASSERT_TRUE(done.waitFor(2, 5000));
    EXPECT_FALSE(done.at(1).at(1).toBool());
    EXPECT_EQ(done.at(1).at(4).toInt(), ErroSemEventos);
    EXPECT_EQ(kernel.UltimoErro(ti), ErroSemEventos);

    // Aborted: the end carries 24.
    device.setAfd(afd.repeated(50));
    device.setDelayMs(20);
    ASSERT_TRUE(kernel.ColetaAfd(ti, path));
    EXPECT_TRUE(kernel.AbortaColeta(ti));
    ASSERT_TRUE(done.waitFor(3, 5000));
    EXPECT_EQ(done.at(2).at(4).toInt(), ErroColetaCancelada);
}

TEST(KernelChannelCalls, ACallItsCallerGaveUpOnNeverReachesTheDevice)
{
    FakeDevice device;
    SComConfig cfg;
    cfg.TipoComunicacao = ComTcpIp;
    cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
    cfg.Tcpip.Porta = device.listenTcp();
    ASSERT_NE(cfg.Tcpip.Porta, 0);
    // Driven on this thread: the test decides what the I/O side sees, and when.
    KernelChannel channel(0, cfg);
    QSignalSpy link(&channel, &KernelChannel::linkChanged);
    channel.setConectado(true);
    ASSERT_TRUE(link.wait(5000));

    // The caller's wait ended before the I/O side took the call (it was busy).
    auto abandoned = std::make_shared<PendingCall>();
    abandoned->opcode = quint16(Opcode::EnviaBip);
    abandoned->request = protocol::pack(1);
    // A zero wait ends the caller's side at once with a time-out, before the channel has taken the
    // call.
    abandoned->wait(0, ErroTempoEsgotado);
    auto live = std::make_shared<PendingCall>();
    live->opcode = quint16(Opcode::EnviaBip);
    live->request = protocol::pack(0);
    // The abandoned call is queued ahead of the live one. The channel must drop it and serve only
    // the live call.
    channel.start(abandoned);
    channel.start(live);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live->finished(); }, 5000));
    EXPECT_EQ(live->status(), ErroNenhum);

    QList<QByteArray> bips;
    for (const auto &f : device.requests())
        if (f.opcode == quint16(Opcode::EnviaBip))
            bips << f.payload;
    // Only pack(0) may appear. The abandoned pack(1) must never reach the wire.
    EXPECT_EQ(bips, QList<QByteArray>{protocol::pack(0)}) << "the abandoned beep went out";
}

TEST(KernelSerial, Rs485DevicesShareTheLineAndAreAddressed)
{
    FakeDevice device;
    const QString pty = device.openPty();
    if (pty.isEmpty())
        GTEST_SKIP() << "no pseudo-terminals here";
    TKernel kernel;
    // The port list comes from a provider the test replaces, so the pty is the only port listed.
    kernel.setListaPortasSeriaisProvider([pty] { return QStringList{pty}; });
    EXPECT_EQ(kernel.ListaPortasSeriais(), QStringList{pty});

    SComConfig a;
    a.TipoComunicacao = ComSerial485;
    a.Serial.Porta = pty;
    a.Serial.Numero = 3;
    a.Serial.Velocidade = 3;
    SComConfig b = a;
    b.Serial.Numero = 5;
    int ta = -1, tb = -1;
    ASSERT_TRUE(kernel.AdicionaEquipamento(a, ta));
    ASSERT_TRUE(kernel.AdicionaEquipamento(b, tb));
    // Both devices sit on one serial line and so get one channel number.
    EXPECT_EQ(ta, tb);

    ASSERT_TRUE(kernel.EnviaBip(ta, 0));
    // Selecting number 5 re-addresses this thread's later calls, so the first request goes to 3
    // and the second to 5.
    ASSERT_TRUE(kernel.SelecionaNumero485(ta, 5));
    device.addRecords(2);
    int n = 0;
    ASSERT_TRUE(kernel.QuantidadeRegistros(ta, n));
    EXPECT_EQ(n, 2);
    const auto reqs = device.requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].address, 3);
    EXPECT_EQ(reqs[1].address, 5);

    // Another thread's selection never re-addresses this thread's calls.
    std::thread([&] {
        // The other thread's selection of 3 addresses only its own beep. This thread stays on 5.
        EXPECT_TRUE(kernel.SelecionaNumero485(ta, 3));
        EXPECT_TRUE(kernel.EnviaBip(ta, 0));
    }).join();
    ASSERT_TRUE(kernel.EnviaBip(ta, 0));
    const auto bips = device.requests();
    ASSERT_EQ(bips.size(), 4);
    EXPECT_EQ(bips[2].address, 3);
    EXPECT_EQ(bips[3].address, 5);

    // The line's link is every device's.
    q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
    // Disconnecting closes the shared line, so both numbers, 3 and 5, report down. The sort makes
    // the check independent of report order.
    ASSERT_TRUE(kernel.DefineConectado(ta, false));
    ASSERT_TRUE(status.waitFor(2));
    QList<int> down;
    for (const auto &args : std::as_const(status))
        if (args.at(2).toInt() == 1)
            down << args.at(1).toInt();
    std::sort(down.begin(), down.end());
    EXPECT_EQ(down, (QList<int>{3, 5}));
    ASSERT_TRUE(kernel.DefineConectado(ta, true));

    // An online request from device 5 names it in byte 17.
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    // The frame is addressed to 5, and both the request and its id must carry that address.
    device.sendEvent(Opcode::EvRegistro, protocol::pack(SRegistro{}), 5);
    ASSERT_TRUE(registro.waitFor(1));
    SRegistro got;
    OnlineRequestId id;
    ASSERT_TRUE(kernel.LeRequisicao(ta, got, id));
    EXPECT_EQ(got.Endereco, 5);
    EXPECT_EQ(id.address, 5);

    // The line closes with its last device.
    EXPECT_TRUE(kernel.RemoveEquipamento(ta));
    EXPECT_TRUE(kernel.EnviaBip(tb, 0));
    EXPECT_TRUE(kernel.RemoveEquipamento(tb));
    EXPECT_FALSE(kernel.EnviaBip(tb, 0));
}

TEST_F(KernelTcp, AStalledCartridgeHoldsUpNoOtherChannel)
{
    // The cartridge's records file is a pipe nobody writes yet: reading it
    // stalls, as a dead USB stick or network share would.
    QTemporaryDir dir;
    // The records file is made a FIFO, so a read of it blocks until a writer appears.
    const QByteArray fifo = QFile::encodeName(dir.filePath(transport::CartridgeFolder::kRegistros));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    SComConfig usb;
    usb.TipoComunicacao = ComUsb;
    usb.Serial.Porta = dir.path();
    int cartridge = -1;
    ASSERT_TRUE(kernel.AdicionaEquipamento(usb, cartridge));
    // Long limits, so the cartridge call cannot end by time-out while the test runs.
    kernel.DefineTempoResposta(cartridge, 20000, 20000);
    std::future<bool> counted = std::async(std::launch::async, [&] {
        int n = 0;
        return kernel.VerificaRegistros(cartridge, n);
    });
    // The cartridge's read is under way once the pipe has a reader.
    int writer = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A non-blocking open for writing fails while the FIFO has no reader. Success therefore means
    // the cartridge read has begun. The loop gives up after ten seconds.
    while ((writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_GE(writer, 0) << "the cartridge was never read";

    std::future<bool> beep = std::async(std::launch::async, [&] { return kernel.EnviaBip(ti, 0); });
    // The TCP beep must finish within five seconds while the cartridge read is still blocked.
    const bool beeped = beep.wait_for(std::chrono::seconds(5)) == std::future_status::ready && beep.get();
    ::close(writer); // the cartridge read ends
    EXPECT_TRUE(beeped) << "the TCP device waited for the cartridge";
    EXPECT_EQ(counted.wait_for(std::chrono::seconds(25)), std::future_status::ready);
}

TEST(KernelProbe, AnswersWhetherTheHostIsThere)
{
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost, 0));
    // Listened on and then released inside the block, so nothing answers on this port.
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closedPort = gone.serverPort();
    }
    using Kind = transport::LinkProbe::Kind;
    struct Case {
        const char *name;
        Kind kind;
        quint16 port;
        bool reachable;
    } cases[] = {
        {"tcp, listening", Kind::TcpConnect, open.serverPort(), true},
        {"tcp, nobody listens", Kind::TcpConnect, closedPort, false},
        {"icmp echo", Kind::IcmpEcho, closedPort, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The echo row runs only if the probe variable is set or the platform allows ICMP echo.
        if (c.kind == Kind::IcmpEcho && qgetenv("VELMARQ9_LINK_PROBE").isEmpty()
            && transport::LinkProbe::available() != Kind::IcmpEcho) {
            std::cout << "ICMP echo not allowed here: the echo row is skipped\n";
            continue;
        }
        transport::LinkProbe probe;
        QSignalSpy finished(&probe, &transport::LinkProbe::finished);
        // finished carries reachability as its first argument.
        probe.start(QStringLiteral("127.0.0.1"), c.port, 2000, c.kind);
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.reachable);
    }
}

TEST_F(KernelTcp, ASupervisedHostThatStopsAnsweringShowsNotAliveUntilItIsBack)
{
    qputenv("VELMARQ9_LINK_PROBE", "tcp"); // loopback always answers an echo
    // Unsets the variable on any exit, so later tests see the default probe.
    const auto restore = qScopeGuard([] { qunsetenv("VELMARQ9_LINK_PROBE"); });
    q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
    // Probes every 50 ms so the loss is seen quickly.
    kernel.setLinkProbeInterval(ti, 50);
    ASSERT_TRUE(kernel.DefineIcmp(ti, true));
    ASSERT_TRUE(kernel.EnviaBip(ti, 0));
    // The device's port stops taking connections; its open connection stays.
    device.stopListening();
    ASSERT_TRUE(status.waitFor(1, 5000)) << "the probe saw the host gone";
    EXPECT_EQ(status.at(0).at(2).toInt(), 1);
    // Listening again on the same port brings the host back.
    ASSERT_EQ(device.listenTcp(port), port);
    ASSERT_TRUE(status.waitFor(2, 10000)) << "the channel came back with the host";
    EXPECT_EQ(status.at(1).at(2).toInt(), 0);
    EXPECT_TRUE(kernel.EnviaBip(ti, 0));
}

TEST_F(KernelTcp, PriorityIsKeptPerChannelWithinItsRange)
{
    // Every priority serves calls: 0 only weighs least where work waits.
    for (const int p : {0, 3, 6}) {
        ASSERT_TRUE(kernel.DefinePrioridade(ti, p));
        EXPECT_EQ(kernel.Prioridade(ti), p);
        EXPECT_TRUE(kernel.EnviaBip(ti, 0)) << p;
    }
    // 7 is out of range. It is refused with ErroParametro, and the previous 6 is kept.
    EXPECT_FALSE(kernel.DefinePrioridade(ti, 7));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroParametro);
    EXPECT_EQ(kernel.Prioridade(ti), 6);
    // An unknown channel reports -1.
    EXPECT_EQ(kernel.Prioridade(ti + 100), -1);
}

TEST(KernelUsb, CartridgeFolderGivesOnePacketAndIsNeverEmptied)
{
    QTemporaryDir dir;
    QList<SRegistro> regs;
    // Three records with sequences 1 to 3, written as one packed list into the folder's records
    // file.
    for (int i = 1; i <= 3; ++i)
        regs.append(SRegistro{QString::number(i), QDateTime(QDate(2026, 1, 1), QTime(8, i)), 255, 0, 0,
                              false, false, 1, false, false, 4, 0, quint64(i)});
    {
        QFile f(dir.filePath(transport::CartridgeFolder::kRegistros));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(protocol::pack(regs));
    }
    TKernel kernel;
    SComConfig cfg;
    cfg.TipoComunicacao = ComUsb;
    cfg.Serial.Porta = dir.path();
    int ti = -1;
    ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, ti));
    int n = 0;
    ASSERT_TRUE(kernel.VerificaRegistros(ti, n));
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(kernel.RecebePacote(ti));
    EXPECT_EQ(kernel.QuantidadeRegistrosPacote(ti), 3);
    // The folder cannot be emptied. The delete fails and the count stays at 3.
    EXPECT_FALSE(kernel.ApagaPacote(ti));
    ASSERT_TRUE(kernel.VerificaRegistros(ti, n));
    EXPECT_EQ(n, 3);

    // Image out and back in; another memory size is refused with 405.
    const QString image = dir.filePath("../cartucho.img");
    ASSERT_TRUE(kernel.BackupUsb(ti, image));
    QFile::remove(dir.filePath(transport::CartridgeFolder::kRegistros));
    // Restoring the image recreates the records file that was just removed.
    ASSERT_TRUE(kernel.RestauraUsb(ti, image));
    ASSERT_TRUE(kernel.VerificaRegistros(ti, n));
    EXPECT_EQ(n, 3);
    {
        // This memoria file gives the folder another memory size, and the same image is then
        // refused.
        QFile mem(dir.filePath("memoria"));
        ASSERT_TRUE(mem.open(QIODevice::WriteOnly));
        mem.write("523768");
    }
    EXPECT_FALSE(kernel.RestauraUsb(ti, image));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroImagemIncompativel);
    QFile::remove(image);
}

TEST(KernelFiles, ConfigurationFileKeepsTheModel)
{
    QTemporaryDir dir;
    TKernel kernel;
    SConfiguracao cfg;
    cfg.Modelo = 4;
    cfg.NumDigitos = 12;
    const QString path = dir.filePath("a.cfgQ9");
    ASSERT_TRUE(kernel.ExportaConfiguracao(path, cfg));
    SConfiguracao same;
    same.Modelo = 4;
    ASSERT_TRUE(kernel.ImportaConfiguracao(path, same));
    EXPECT_EQ(same, cfg);
    SConfiguracao other;
    other.Modelo = 7;
    // A model-4 file imported into a model-7 configuration is refused and leaves the target
    // untouched.
    EXPECT_FALSE(kernel.ImportaConfiguracao(path, other));
    EXPECT_EQ(other.Modelo, 7);
    EXPECT_FALSE(kernel.ImportaConfiguracao(dir.filePath("missing"), same));

    // sintetico builds a template for a registration. Its second argument is the finger, as the
    // matching test shows.
    STemplateQ9 t{"12", true, TemplateStore::sintetico("12", 1, 0), 3, 1};
    ASSERT_TRUE(kernel.ExportaTemplate(dir.filePath("t.tQ9"), t));
    STemplateQ9 tBack;
    ASSERT_TRUE(kernel.ImportaTemplate(dir.filePath("t.tQ9"), tBack));
    EXPECT_EQ(tBack, t);
}

TEST(KernelMatching, SyntheticFingersAreIdentifiedAndCorruptOnesRefused)
{
    TKernel kernel;
    std::array<STemplateQ9, 3> ana, bia;
    ASSERT_TRUE(kernel.CadastraDigital("100", 1, ana, false));
    ASSERT_TRUE(kernel.CadastraDigital("200", 1, bia, true));
    EXPECT_NE(ana[0].Template, ana[1].Template); // samples differ a little
    // The store is cleared and then holds one sample per person.
    ASSERT_TRUE(kernel.LimpaTemplates());
    ASSERT_TRUE(kernel.CarregaTemplate(ana[0].Template));
    ASSERT_TRUE(kernel.CarregaTemplate(bia[0].Template));

    QString who;
    // A different sample of the same finger still identifies its owner.
    ASSERT_TRUE(kernel.IdentificaDigital(ana[2].Template, who));
    EXPECT_EQ(who, "100");
    ASSERT_TRUE(kernel.IdentificaDigital(bia[1].Template, who));
    EXPECT_EQ(who, "200");
    // Another finger of the same person is not a match.
    EXPECT_FALSE(kernel.IdentificaDigital(TemplateStore::sintetico("100", 2, 0), who));

    QString broken = ana[0].Template;
    // Changing one character breaks the template, so loading it fails with ErroTemplateCorrompido,
    // read through UltimoErroGeral.
    broken[10] = broken[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(kernel.CarregaTemplate(broken));
    EXPECT_EQ(kernel.UltimoErroGeral(), ErroTemplateCorrompido);
    EXPECT_FALSE(kernel.CarregaTemplate("not base64 at all!"));
    EXPECT_EQ(kernel.UltimoErroGeral(), ErroTemplateCorrompido);

    TemplateStore store;
    store.setCapacidade(1);
    // A store of capacity 1 takes the first template, returning 0, and refuses the second with
    // ErroLimiteTemplates.
    EXPECT_EQ(store.carrega(ana[0].Template), 0);
    EXPECT_EQ(store.carrega(bia[0].Template), ErroLimiteTemplates);
}

TEST(KernelMatching, SearchTimeLimitEndsAnIdentificationThatRunsOut)
{
    TKernel kernel;
    qint64 now = 0;
    // Every reading of the search clock finds a tenth of a second gone.
    kernel.setRelogioBio([&now] { return now += 100; });
    // Two thousand registrations, 1000 to 2999, so 2999 sits far into the store.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(kernel.CarregaTemplate(TemplateStore::sintetico(QString::number(1000 + i), 0, 0)));
    const QString first = TemplateStore::sintetico("1000", 0, 1);
    const QString last = TemplateStore::sintetico("2999", 0, 1);
    QString who;
    // Mode -1 and mode 21 are both refused.
    EXPECT_FALSE(kernel.DefineModoBio(-1));
    EXPECT_FALSE(kernel.DefineModoBio(21));

    ASSERT_TRUE(kernel.DefineModoBio(0));
    ASSERT_TRUE(kernel.IdentificaDigital(last, who)) << "no limit: the whole store is searched";
    EXPECT_EQ(who, "2999");

    ASSERT_TRUE(kernel.DefineModoBio(1));
    // Mode 1 sets a limit that the fake clock runs out before 2999 is reached, so the search fails
    // with ErroTempoEsgotado.
    EXPECT_FALSE(kernel.IdentificaDigital(last, who));
    EXPECT_EQ(kernel.UltimoErroGeral(), ErroTempoEsgotado);
    ASSERT_TRUE(kernel.IdentificaDigital(first, who)) << "a match found in time stands";
    EXPECT_EQ(who, "1000");
    EXPECT_EQ(kernel.UltimoErroGeral(), ErroNenhum);
}

TEST(KernelReader, CapturesOfTheVirtualFingerVerifyAndAreIdentifiedAfterRecording)
{
    THamster reader;
    QString t;
    EXPECT_FALSE(reader.Captura(t)); // nothing on the sensor
    // Puts a virtual finger, a registration and a finger number, on the sensor.
    reader.ColocaDedo("300", 4);
    ASSERT_TRUE(reader.Captura(t));
    EXPECT_EQ(reader.Qualidade(), 100);
    EXPECT_TRUE(reader.Verifica(t));
    reader.ColocaDedo("300", 5);
    EXPECT_FALSE(reader.Verifica(t)); // another finger

    // Settings outside their ranges are refused; off-default settings lower the quality.
    EXPECT_FALSE(reader.DefineBrilho(256));
    EXPECT_FALSE(reader.DefineSensibilidade(8));
    ASSERT_TRUE(reader.DefineBrilho(200));
    ASSERT_TRUE(reader.DefineSensibilidade(0));
    QSignalSpy images(&reader, &THamster::OnImagem);
    // With the window on, each capture emits OnImagem with a binary PGM image of 32 by 32 pixels.
    reader.DefineJanela(true);
    QString low;
    ASSERT_TRUE(reader.Captura(low));
    EXPECT_LT(reader.Qualidade(), 70);
    ASSERT_EQ(images.size(), 1);
    EXPECT_TRUE(images.at(0).at(0).toByteArray().startsWith("P5 32 32 255\n"));

    // Recorded under another registration, the store names that one.
    QString recorded;
    // Re-labels the captured template under registration 301.
    ASSERT_TRUE(reader.GravaImagem(t, "301", false, recorded));
    TKernel kernel;
    ASSERT_TRUE(kernel.CarregaTemplate(recorded));
    reader.ColocaDedo("300", 4);
    QString probe;
    ASSERT_TRUE(reader.Captura(probe));
    QString who;
    // A fresh capture of the same finger matches the stored template and is reported under 301.
    ASSERT_TRUE(kernel.IdentificaDigital(probe, who));
    EXPECT_EQ(who, "301");
}

TEST_F(KernelTcp, CallFromTheLibrarysOwnThreadIsRefusedNotDeadlocked)
{
    std::promise<std::pair<bool, int>> outcome;
    std::future<std::pair<bool, int>> called = outcome.get_future();
    std::atomic<bool> once{false};
    // DirectConnection runs the lambda on the thread that emits OnExistOff, which is the library's
    // I/O thread.
    QObject::connect(&kernel, &TKernel::OnExistOff, &kernel, [&](int t, int, int) {
        // Guards against a second emission setting the promise twice.
        if (once.exchange(true))
            return;
        const bool result = kernel.EnviaBip(t, 0); // runs on the I/O thread
        outcome.set_value({result, kernel.UltimoErro(t)});
    }, Qt::DirectConnection);
    device.sendEvent(Opcode::EvExistOff, protocol::pack(3, 1));
    ASSERT_EQ(called.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    const auto [result, code] = called.get();
    EXPECT_FALSE(result);
    // The call is refused at once with ErroParametro instead of waiting on its own thread.
    EXPECT_EQ(code, ErroParametro);
    // The channel keeps working afterwards for ordinary callers.
    EXPECT_TRUE(kernel.EnviaBip(ti, 0));
}

TEST(KernelThreads, ChannelsOfSeveralThreadsDoNotCrossTalk)
{
    constexpr int kDevices = 4;
    std::vector<std::unique_ptr<FakeDevice>> devices;
    TKernel kernel;
    QList<int> channels;
    for (int i = 0; i < kDevices; ++i) {
        devices.push_back(std::make_unique<FakeDevice>());
        // Device i holds 10 × (i + 1) records, so each thread knows the only right count for its
        // channel.
        devices.back()->addRecords(10 * (i + 1));
        SComConfig cfg;
        cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
        cfg.Tcpip.Porta = devices.back()->listenTcp();
        int ti = -1;
        ASSERT_TRUE(kernel.AdicionaEquipamento(cfg, ti));
        channels.append(ti);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kDevices; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 100; ++k) {
                int n = -1;
                // Any wrong count would mean an answer from another device's channel.
                if (!kernel.QuantidadeRegistros(channels[i], n) || n != 10 * (i + 1))
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(KernelTcp, RemovingAChannelDuringACallEndsTheCall)
{
    // Neither the device's answer nor the time-out would end it soon.
    device.setDelayMs(8000);
    kernel.DefineTempoResposta(ti, 20000, 20000);
    std::atomic<int> code{-1};
    std::atomic<qint64> tookMs{-1};
    std::thread caller([&] {
        QElapsedTimer t;
        t.start();
        int n = 0;
        kernel.QuantidadeRegistros(ti, n);
        code = kernel.UltimoErro(ti);
        tookMs = t.elapsed();
    });
    // Waits until the request has reached the device, so the removal lands in the middle of the
    // call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !requestsOf(Opcode::QuantidadeRegistros).isEmpty(); }, 5000));
    EXPECT_TRUE(kernel.RemoveEquipamento(ti));
    caller.join();
    EXPECT_NE(code, ErroNenhum);
    // Removing the channel must end the wait well before the 8-second answer.
    EXPECT_LT(tookMs.load(), 4000) << "the call waited for its answer instead of ending with the channel";
    EXPECT_FALSE(kernel.EnviaBip(ti, 0));
    // The removed number is then unknown to the kernel.
    EXPECT_EQ(kernel.UltimoErro(ti), ErroCanalInvalido);
}

TEST_F(KernelTcp, OnlineRequestReadOnOneThreadCanBeAnsweredFromAnother)
{
    q9::test::QueuedSpy registro(&kernel, &TKernel::OnRegistro);
    SRegistro req;
    req.Matricula = QStringLiteral("77");
    device.sendEvent(Opcode::EvRegistro, protocol::pack(req));
    ASSERT_TRUE(registro.waitFor(1));
    SRegistro got;
    OnlineRequestId id;
    // An id read on another thread stays valid for answering here.
    std::thread reader([&] { EXPECT_TRUE(kernel.LeRequisicao(ti, got, id)); });
    reader.join();
    const SResposta answer{RespostaNegado, QStringLiteral("Negado"), 2, 0, {}};
    ASSERT_TRUE(kernel.EnviaResposta(ti, id, answer)) << kernel.UltimoErro(ti);
    ASSERT_EQ(device.respostas().size(), 1);
    EXPECT_EQ(device.respostas()[0].second, answer);
}

TEST(KernelGprs, TheDeviceCallsInAndIsServedLikeAnyOther)
{
    // A free port for the kernel to listen on. The device connects to it rather than the other way
    // round.
    const quint16 port = q9::test::freeLoopbackPort();
    ASSERT_NE(port, 0);
    TKernel kernel;
    q9::test::QueuedSpy status(&kernel, &TKernel::OnStatus);
    int ti = -1;
    // FakeDevice's greeting names number 1.
    ASSERT_TRUE(kernel.AdicionaEquipamento(q9::test::gprsChannel(port, 1), ti));
    kernel.DefineTempoResposta(ti, 300, 300);
    // Nobody called in yet.
    EXPECT_FALSE(kernel.EnviaBip(ti, 0));
    EXPECT_EQ(kernel.UltimoErro(ti), ErroTempoEsgotado);

    FakeDevice device;
    device.addRecords(4);
    // The device dials in, and the channel reports 0.
    device.connectTo(port);
    ASSERT_TRUE(status.waitFor(1));
    EXPECT_EQ(status.at(0).at(2).toInt(), 0);
    kernel.DefineTempoResposta(ti, 2000, 2000);
    int n = 0;
    ASSERT_TRUE(kernel.QuantidadeRegistros(ti, n)) << kernel.UltimoErro(ti);
    EXPECT_EQ(n, 4);

    // It calls again (a new connection replaces the old one).
    FakeDevice again;
    again.addRecords(9);
    again.connectTo(port);
    // A second connection replaces the first. The loop polls up to 100 times, every 10 ms, until
    // the count comes from the new device's 9 records.
    for (int i = 0; i < 100 && n != 9; ++i) {
        kernel.QuantidadeRegistros(ti, n);
        QTest::qWait(10);
    }
    EXPECT_EQ(n, 9);
}
