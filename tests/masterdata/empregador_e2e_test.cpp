// The employer's exchange with a device: store, send and receive against the emulator over 127.0.0.1.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "masterdata/empregadorexchange.h"
#include "masterdata/employerservice.h"
#include "transfer/simfleet.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::operations::TransferResult;
using q9::kernel::SEmpregador;
using q9::test::countAll;
using q9::test::valueOf;

namespace {

class EmployerOnSim : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        // The plain emulated device and the AFD model, each registered by the test that uses it.
        m_sim = addSimDevice();
        m_afd = addSimDevice(q9::kernel::ModeloAfd);
    }

    SEmpregador simEmployer()
    {
        SEmpregador e;
        // withMemory runs the lambda against that device's emulated memory, and the employer is
        // copied out inside it.
        m_server.withMemory(m_sim, [&](q9::sim::DeviceMemory &m) { e = m.empregador(); });
        return e;
    }
    QString local(int code)
    {
        // A device's place lives in its configuration row: KV01_NR_CONFIG points at the KV21 row.
        return valueOf(dm(), QStringLiteral("SELECT KV21_ST_LOCAL FROM KV21, KV01 WHERE KV21_AT_COD = KV01_NR_CONFIG "
                                            "AND KV01_AT_COD = ?"), {code}).toString();
    }
    // Returns the value even when no link exists, so callers compare it with a known code.
    int linked(int code) { return EmpresaVinculada(dm(), code).value; }
    TransferResult send(const q9::device::TThreadData &rec, const TEmpresa *empresa, const QString &place,
                        q9::test::WindowRecorder &window)
    {
        TransferResult r;
        // The exchange runs on the device's worker with that worker's own data module w, not the
        // test's dm(). The window records what the transfer shows.
        onWorker(rec.code, [&](q9::db::TdmMain &w) { r = EnviaEmpregador(m_kernel, w, rec, empresa, place, &window); });
        return r;
    }
    TransferResult receive(const q9::device::TThreadData &rec, q9::test::WindowRecorder &window)
    {
        TransferResult r;
        onWorker(rec.code, [&](q9::db::TdmMain &w) { r = RecebeEmpregador(m_kernel, w, rec, &window); });
        return r;
    }
    TEmpresa storedEmployer(int code)
    {
        // Linear search over every employer; an unknown code gives a default TEmpresa.
        for (const TEmpresa &e : EmployerService(dm()).Carrega().value) {
            if (e.Code == code)
                return e;
        }
        return {};
    }

    int m_sim = -1;
    int m_afd = -1;
};

TEST_F(EmployerOnSim, SendThenReceiveRoundTripsThroughTheDevice)
{
    const int code = registerDevice(m_sim, QStringLiteral("Portaria"));
    ASSERT_GT(code, 0);
    const q9::device::TThreadData rec = snapshot(code);
    EmployerService service(dm());
    const SaveOutcome saved = service.Salva(0, {QStringLiteral("7"), QStringLiteral("Padaria Sol"), PessoaJuridica,
                                                QStringLiteral("11.222.333/0001-81"), QStringLiteral("12.345.67890/12")});
    ASSERT_TRUE(saved.ok);
    const TEmpresa empresa = storedEmployer(saved.code);

    q9::test::WindowRecorder window;
    // The surrounding spaces of the place are trimmed, both on the device and in KV21.
    const TransferResult sent = send(rec, &empresa, QStringLiteral("  Portaria Norte  "), window);
    ASSERT_TRUE(sent.ok) << sent.texto.toStdString();
    EXPECT_EQ(sent.texto, QStringLiteral("Informações do empregador enviadas com sucesso."));
    const SEmpregador onDevice = simEmployer();
    // A PessoaJuridica employer reaches the device with document type 50, and its CNPJ and CEI as
    // digits only.
    EXPECT_EQ(onDevice.TipoDocumento, 50);
    EXPECT_EQ(onDevice.Documento, QStringLiteral("11222333000181"));
    EXPECT_EQ(onDevice.Cei, QStringLiteral("123456789012"));
    EXPECT_EQ(onDevice.RazaoSocial, QStringLiteral("Padaria Sol"));
    EXPECT_EQ(onDevice.Local, QStringLiteral("Portaria Norte"));
    // Sending also links the device to the employer and stores the place.
    EXPECT_EQ(linked(code), saved.code);
    EXPECT_EQ(local(code), QStringLiteral("Portaria Norte"));
    // The window gets two calls, and the device channel is released after the transfer.
    EXPECT_EQ(window.calls().size(), 2);
    EXPECT_TRUE(channelFree(rec.threadIndex));

    // What was sent comes back unchanged and creates nothing new.
    const TransferResult back = receive(rec, window);
    ASSERT_TRUE(back.ok) << back.texto.toStdString();
    EXPECT_EQ(back.texto, QStringLiteral("Dados do empregador recebidos com sucesso"));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV04")), 1);
    EXPECT_EQ(storedEmployer(saved.code).Name, QStringLiteral("Padaria Sol"));

    // An employer set at the device with an unknown CPF gets the next number.
    SEmpregador other;
    // Document type 49 is read back as PessoaFisica further down.
    other.TipoDocumento = 49;
    other.Documento = QStringLiteral("11144477735");
    other.Cei = QStringLiteral("1");
    other.RazaoSocial = QStringLiteral("José d'Água");
    other.Local = QStringLiteral("Doca 2");
    // Writes straight into the emulator's memory, as if the employer had been set at the device.
    m_server.withMemory(m_sim, [&](q9::sim::DeviceMemory &m) { m.EnviaEmpregador(other); });
    ASSERT_TRUE(receive(rec, window).ok);
    ASSERT_EQ(countAll(dm(), QStringLiteral("KV04")), 2);
    const int created = linked(code);
    ASSERT_NE(created, saved.code);
    const TEmpresa fresh = storedEmployer(created);
    // The new employer takes number 000008, one past the existing 000007. Its CEI "1" is padded to
    // twelve digits.
    EXPECT_EQ(fresh.Numero, QStringLiteral("000008"));
    EXPECT_EQ(fresh.Name, QStringLiteral("José d'Água"));
    EXPECT_EQ(fresh.Documento, QStringLiteral("11144477735"));
    EXPECT_EQ(fresh.Cei, QStringLiteral("000000000001"));
    EXPECT_EQ(fresh.TipoDoc, PessoaFisica);
    EXPECT_EQ(local(code), QStringLiteral("Doca 2"));
    // The device's link moved to the new employer instead of adding a second KV07 row.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV07")), 1);
    EXPECT_TRUE(channelFree(rec.threadIndex));
}

TEST_F(EmployerOnSim, DeviceFailuresAndRefusalsChangeNothing)
{
    const int code = registerDevice(m_sim, QStringLiteral("Portaria"));
    ASSERT_GT(code, 0);
    const q9::device::TThreadData rec = snapshot(code);
    EmployerService service(dm());
    const SaveOutcome saved = service.Salva(0, {QStringLiteral("1"), QStringLiteral("Alfa"), PessoaFisica,
                                                QStringLiteral("111.444.777-35"), {}});
    ASSERT_TRUE(saved.ok);
    const TEmpresa empresa = storedEmployer(saved.code);
    const QString placeBefore = local(code);

    // The emulator refuses the EnviaEmpregador opcode with ErroOperacaoRecusada. The fault is
    // cleared right after the send, so the later calls reach the device normally.
    q9::sim::SimFault refuse;
    refuse.kind = q9::sim::SimFault::Refuse;
    refuse.opcode = quint16(q9::kernel::protocol::Opcode::EnviaEmpregador);
    refuse.code = q9::kernel::ErroOperacaoRecusada;
    m_server.addFault(m_sim, refuse);
    q9::test::WindowRecorder window;
    const TransferResult failed = send(rec, &empresa, QStringLiteral("Norte"), window);
    m_server.clearFaults(m_sim);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.erro, q9::kernel::ErroOperacaoRecusada);
    // The shown text joins a fixed prefix with the kernel's description of the error code.
    EXPECT_EQ(failed.mostrado(), QStringLiteral("Falha ao enviar informações do empregador: - ")
                                     + q9::kernel::TKernel::DescricaoErro(q9::kernel::ErroOperacaoRecusada));
    // Even a refused transfer makes two window calls and frees the channel.
    EXPECT_EQ(window.calls().size(), 2);
    EXPECT_TRUE(channelFree(rec.threadIndex));

    // Refusals before the transfer: a box, no window, no device call.
    struct Case { const TEmpresa *empresa; QString place; QString text; q9::core::BoxKind kind; };
    // A name of only spaces counts as inconsistent data.
    TEmpresa unnamed = empresa;
    unnamed.Name = QStringLiteral("  ");
    // A null employer gets an info box; a blank name or a blank place gets a warning box.
    const Case cases[] = {
        {nullptr, QStringLiteral("Norte"), QStringLiteral("Selecione uma empresa na lista"), q9::core::BoxKind::InfoOk},
        {&unnamed, QStringLiteral("Norte"), QStringLiteral("Dados do empregador são inconsistentes."),
         q9::core::BoxKind::WarningOk},
        {&empresa, QStringLiteral("   "), QStringLiteral("Local inválido."), q9::core::BoxKind::WarningOk},
    };
    for (const Case &c : cases) {
        m_notifier.clear();
        q9::test::WindowRecorder none;
        // These checks run before any transfer: exactly one box, and no window call.
        EXPECT_FALSE(send(rec, c.empresa, c.place, none).ok);
        ASSERT_EQ(m_notifier.boxes().size(), 1u);
        EXPECT_EQ(m_notifier.boxes()[0].text, c.text);
        EXPECT_EQ(m_notifier.boxes()[0].kind, c.kind);
        EXPECT_TRUE(none.calls().isEmpty());
    }
    // The device still holds a default employer, so neither the refused send nor the checked cases
    // stored anything there.
    EXPECT_EQ(simEmployer(), SEmpregador{});

    // A device that holds no employer: the warning, nothing stored.
    m_notifier.clear();
    // The emulator holds no employer, so receiving shows the warning and stores no employer, link
    // or place.
    const TransferResult empty = receive(rec, window);
    EXPECT_FALSE(empty.ok);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("Dados do empregador são inconsistentes. \rRealize o envio de dados antes de receber."));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV04")), 1);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV07")), 0);
    EXPECT_EQ(local(code), placeBefore);
}

} // namespace

TEST_F(EmployerOnSim, AnAfdDeviceTakesTheEmployerAsAnEventWithoutAFormatRead)
{
    const int code = registerDevice(m_afd, QStringLiteral("REP"));
    ASSERT_GT(code, 0);
    EmployerService service(dm());
    const SaveOutcome saved = service.Salva(0, {QStringLiteral("3"), QStringLiteral("Mercado Lua"), PessoaFisica,
                                                QStringLiteral("111.444.777-35"), QStringLiteral("1")});
    ASSERT_TRUE(saved.ok);
    const TEmpresa empresa = storedEmployer(saved.code);
    // The employer needs no memory format: a device refusing to report it still takes it.
    q9::sim::SimFault noFormat;
    noFormat.kind = q9::sim::SimFault::Refuse;
    noFormat.opcode = quint16(q9::kernel::protocol::Opcode::RecebeFormato);
    noFormat.count = -1;
    noFormat.code = q9::kernel::ErroOperacaoRecusada;
    // Only RecebeFormato is refused, yet the send below still succeeds.
    m_server.addFault(m_afd, noFormat);
    QStringList afdBefore;
    // The AFD lines are copied before the send, to check that exactly one line is added.
    m_server.withMemory(m_afd, [&](q9::sim::DeviceMemory &m) { afdBefore = m.afdLines(); });

    q9::test::WindowRecorder window;
    const TransferResult sent = send(snapshot(code), &empresa, QStringLiteral("Caixa 1"), window);
    ASSERT_TRUE(sent.ok) << sent.mostrado().toStdString();
    SEmpregador onDevice;
    QStringList afd;
    m_server.withMemory(m_afd, [&](q9::sim::DeviceMemory &m) {
        onDevice = m.empregador();
        afd = m.afdLines();
    });
    EXPECT_EQ(onDevice.RazaoSocial, QStringLiteral("Mercado Lua"));
    EXPECT_EQ(onDevice.Documento, QStringLiteral("11144477735"));
    ASSERT_EQ(afd.size(), afdBefore.size() + 1);
    // Character 9 of the added line carries the event type the comment names.
    EXPECT_EQ(afd.last().mid(9, 1), QStringLiteral("2")); // the employer event

    // Received back equal; the device record carries it once reloaded.
    SEmpregador received;
    TransferResult back;
    const q9::device::TThreadData rec = snapshot(code);
    // This call also copies the employer read from the device into received.
    onWorker(code, [&](q9::db::TdmMain &w) { back = RecebeEmpregador(m_kernel, w, rec, &window, &received); });
    ASSERT_TRUE(back.ok) << back.mostrado().toStdString();
    EXPECT_EQ(received, onDevice);
    // The place sent earlier comes back with the employer.
    EXPECT_EQ(received.Local, QStringLiteral("Caixa 1"));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV04")), 1);
    EXPECT_EQ(linked(code), saved.code);
    // After the reload the device record holds the employer as received, with its CEI padded to
    // twelve digits.
    ASSERT_TRUE(m_registry->reload(code));
    const SEmpregador held = snapshot(code).employer;
    EXPECT_EQ(held.RazaoSocial, onDevice.RazaoSocial);
    EXPECT_EQ(held.Documento, onDevice.Documento);
    EXPECT_EQ(held.Cei, QStringLiteral("000000000001"));
    EXPECT_EQ(held.TipoDocumento, onDevice.TipoDocumento);
    EXPECT_EQ(held.Local, QStringLiteral("Caixa 1"));
}
