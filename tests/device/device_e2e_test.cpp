// The registry and the configuration exchange against the emulator over 127.0.0.1.
#include "config/configexchange.h"
#include "core/clock.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "device/deviceregistry.h"
#include "device/devicetesthelpers.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"
#include "simserver.h"
#include "support/testdatabase.h"
#include "support/loopback.h"
#include "support/queuedspy.h"

#include <gtest/gtest.h>

using namespace q9::device;
using q9::core::BoxButton;
using q9::kernel::SConfiguracao;
using q9::test::valueOf;

namespace {

// Runs one emulator with two devices on loopback, plus a scripted notifier that records every box
// and balloon and answers from a queue. The fixture also holds a kernel and a registry bound to
// the test database.
class DeviceOnSim : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the database is unavailable the base fixture skips the test, and neither the
        // emulator nor the registry is built.
        if (IsSkipped())
            return;
        // Routes the questions and balloons raised by the code under test to m_notifier. TearDown
        // uninstalls it only after the registry is gone.
        q9::core::Notifier::install(&m_notifier);
        q9::sim::SimDeviceConfig c;
        c.modelo = q9::kernel::ModeloVornV;
        c.modo = 2;
        // addDevice returns an index that is later passed to port() and withMemory(). The config c
        // is reused, so the second device differs only in model and mode.
        m_dev = m_server.addDevice(c);
        c.modelo = q9::kernel::ModeloAfd;
        c.modo = 1;
        m_afd = m_server.addDevice(c);
        ASSERT_TRUE(m_server.start());
        // The registry is created only after the emulator is listening.
        m_registry = std::make_unique<DeviceRegistry>(dm(), m_kernel);
    }
    void TearDown() override
    {
        // The registry is released first, before the notifier it may still use is uninstalled and
        // before the database is torn down.
        m_registry.reset();
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    // Registers the emulated device the way the wizard does, unconfirmed, offline.
    int registerDevice(int modo = 0, bool afd = false)
    {
        NovoEquipamento n;
        n.nome = QStringLiteral("Recepção");
        n.tipoCom = q9::kernel::ComTcpIp;
        n.modo = modo;
        n.modelo = afd ? q9::kernel::ModeloAfd : q9::kernel::ModeloVornV;
        n.numeros = {1};
        n.ip = QStringLiteral("127.0.0.1");
        // The device connects to the emulated port of the chosen device (the AFD one or the Vorn V
        // one), so the kernel talks to the matching model.
        n.portaTcp = m_server.port(afd ? m_afd : m_dev);
        const auto created = CreateAndLoad(n);
        return created;
    }
    int CreateAndLoad(const NovoEquipamento &n)
    {
        // Returns 0 on any creation failure, so callers stop at ASSERT_GT. Only the first created
        // code is loaded.
        const auto created = CriaEquipamento(dm(), n);
        EXPECT_TRUE(created.ok) << created.error.toStdString();
        if (!created.ok || created.value.isEmpty())
            return 0;
        // The spy is attached before loading so that a status line emitted during
        // CarregaEquipamentos is not missed.
        q9::test::QueuedSpy status(&m_kernel, &q9::kernel::TKernel::OnStatus);
        EXPECT_TRUE(m_registry->CarregaEquipamentos(created.value[0]));
        waitForLine(status);
        return created.value[0];
    }
    static void waitForLine(const q9::test::QueuedSpy &status)
    {
        // Waits up to five seconds but does not fail on timeout; a missing connection surfaces in
        // the later assertions.
        QTest::qWaitFor([&] { return !status.isEmpty(); }, 5000);
    }
    SConfiguracao simConfiguration()
    {
        SConfiguracao cfg;
        // Always reads the memory of m_dev, the Vorn V device, and copies its configuration out
        // under the emulator's access.
        m_server.withMemory(m_dev, [&cfg](q9::sim::DeviceMemory &m) { cfg = m.configuracao(); });
        return cfg;
    }
    int kv01(int code, const char *column)
    {
        // The column name is spliced into the SQL text while the code is bound as a parameter, so
        // only fixed column literals are passed in.
        return valueOf(dm(), QStringLiteral("SELECT %1 FROM KV01 WHERE KV01_AT_COD = ?").arg(QLatin1String(column)),
                       {code}).toInt();
    }

    q9::core::ScriptedNotifier m_notifier;
    // The manual clock is declared before m_server because members are constructed in declaration
    // order and the server takes the clock in its initializer.
    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    q9::sim::SimServer m_server{m_clock};
    q9::kernel::TKernel m_kernel;
    std::unique_ptr<DeviceRegistry> m_registry;
    // Both indices stay -1 until SetUp adds the devices.
    int m_dev = -1;
    int m_afd = -1;
};

} // namespace

TEST_F(DeviceOnSim, ReceivingConfirmsTheDeviceWithTheOperatorsDecisions)
{
    // Registered with mode 0 while the emulated device runs mode 2, which makes the mode question
    // appear.
    const int code = registerDevice();
    ASSERT_GT(code, 0);
    const TThreadData *rec = m_registry->record(code);
    ASSERT_NE(rec, nullptr);
    ASSERT_GE(rec->threadIndex, 0);
    EXPECT_FALSE(rec->confirmed);
    EXPECT_EQ(rec->fncImagemStatus(), 0);
    // KV21_BL_FAIXA is set beforehand to show that receiving leaves that column as stored.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_FAIXA = 1")).ok);
    const SConfiguracao device = simConfiguration();

    m_notifier.queueAnswer(BoxButton::Yes);   // keep the stored work mode
    m_notifier.queueAnswer(BoxButton::Yes);   // keep the stored turnstile flag, if asked
    const q9::config::ConfigOutcome out =
        q9::config::ReceiveDeviceConfiguration(m_kernel, dm(), code, rec->threadIndex);
    ASSERT_TRUE(out.succeeded()) << out.texto.toStdString();
    EXPECT_EQ(out.texto, QStringLiteral("Recebido com sucesso"));
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().front().text,
              QStringLiteral("O modo de comunicação do equipamento é OnOff\rDeseja modificar o modo de comunicação para Offline?"));

    // Receiving marks the device confirmed and takes model and firmware from the device, while the
    // Yes answer keeps the stored mode 0.
    EXPECT_EQ(kv01(code, "KV01_BL_CONFIRMADO"), 1);
    EXPECT_EQ(kv01(code, "KV01_NR_MODELO"), q9::kernel::ModeloVornV);
    EXPECT_EQ(kv01(code, "KV01_NR_FIRMWARE"), device.Firmware.toInt());
    EXPECT_GT(device.Firmware.toInt(), 0);
    EXPECT_EQ(kv01(code, "KV01_NR_MODO"), 0);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV21_BL_FAIXA FROM KV21")).toInt(), 1);

    // The record is fetched again after reload instead of reusing the earlier pointer.
    ASSERT_TRUE(m_registry->reload(code));
    rec = m_registry->record(code);
    EXPECT_TRUE(rec->confirmed);
    EXPECT_EQ(rec->fncNomeModelo(), QStringLiteral("Vorn V"));
    EXPECT_EQ(rec->fncImagemStatus(), 8);   // confirmed, connected, offline: base 4 + 4

    // A confirmed device that reports another model asks first; No changes nothing.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_MODELO = 1 WHERE KV01_AT_COD = ?"), {code}).ok);
    m_notifier.clear();
    m_notifier.queueAnswer(BoxButton::No);
    const q9::config::ConfigOutcome refused =
        q9::config::ReceiveDeviceConfiguration(m_kernel, dm(), code, rec->threadIndex);
    EXPECT_TRUE(refused.cancelled);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("Equipamento detectado diferente do informado.\rPermite executar a atualização?"));
    // After cancelling, the stored model is untouched.
    EXPECT_EQ(kv01(code, "KV01_NR_MODELO"), 1);
}

TEST_F(DeviceOnSim, SendStoresOnlyWhatTheDeviceTookAndSaysWhenStoringFails)
{
    const int code = registerDevice();
    ASSERT_GT(code, 0);
    const int ti = m_registry->record(code)->threadIndex;
    SConfiguracao cfg;
    // The device's current configuration is the starting point, so only the two edited fields
    // differ from what it holds.
    ASSERT_TRUE(q9::config::RecebeConfiguracao(m_kernel, ti, cfg).ok);

    cfg.Visitante = true;
    cfg.ApbTempo = 12;
    SConfiguracao stored;
    // The optional last argument receives the configuration as stored. The emulator's memory
    // confirms that the device itself took Visitante.
    const auto sent = q9::config::EnviaConfiguracao(m_kernel, dm(), code, ti, cfg, &stored);
    ASSERT_TRUE(sent.succeeded()) << sent.texto.toStdString();
    EXPECT_EQ(sent.texto, QStringLiteral("Enviado com sucesso"));
    EXPECT_TRUE(stored.Visitante);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV21_NR_APBTEMPO FROM KV21")).toInt(), 12);
    EXPECT_TRUE(simConfiguration().Visitante);

    // Refused by the device (another model): nothing stored.
    SConfiguracao other = cfg;
    other.Modelo = q9::kernel::ModeloVornI;
    other.ApbTempo = 30;
    // Claiming another model makes the device refuse the send. ok is false and KV21 still holds
    // 12, not 30.
    const auto refused = q9::config::EnviaConfiguracao(m_kernel, dm(), code, ti, other);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.texto, QStringLiteral("Falha ao enviar"));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV21_NR_APBTEMPO FROM KV21")).toInt(), 12);

    // The device took it, the database did not: never reported as success.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV01 WHERE KV01_AT_COD = ?"), {code}).ok);
    cfg.ApbTempo = 20;
    const auto notStored = q9::config::EnviaConfiguracao(m_kernel, dm(), code, ti, cfg);
    EXPECT_TRUE(notStored.ok);
    EXPECT_FALSE(notStored.stored);
    EXPECT_FALSE(notStored.succeeded());
    EXPECT_EQ(notStored.texto, QStringLiteral("Enviado ao equipamento, mas não gravado no banco de dados"));
}

TEST_F(DeviceOnSim, DeactivationClosesTheChannelAndActivationOpensAWorkingOne)
{
    const int code = registerDevice();
    ASSERT_GT(code, 0);
    const int ti = m_registry->record(code)->threadIndex;
    int n = -1;
    // QuantidadeRegistros serves as a probe: it succeeds only on an open channel for that index.
    ASSERT_TRUE(m_kernel.QuantidadeRegistros(ti, n)) << m_kernel.UltimoErro(ti);

    // The Yes answer confirms the toggle question; AlternaAtivacao takes the selected codes and
    // the current one.
    m_notifier.queueAnswer(BoxButton::Yes);
    m_registry->AlternaAtivacao({code}, code);
    EXPECT_EQ(m_registry->record(code)->threadIndex, -1);
    // After deactivation the old index no longer answers, and the record has no thread.
    EXPECT_FALSE(m_kernel.QuantidadeRegistros(ti, n));
    EXPECT_EQ(kv01(code, "KV01_BL_ATIVO"), 0);

    // The spy is attached before reactivation so the waiter sees the new connection's first
    // status.
    q9::test::QueuedSpy status(&m_kernel, &q9::kernel::TKernel::OnStatus);
    m_notifier.queueAnswer(BoxButton::Yes);
    m_registry->AlternaAtivacao({code}, code);
    // Reactivation may hand out a different index, so the new one is read rather than reusing ti.
    const int reopened = m_registry->record(code)->threadIndex;
    ASSERT_GE(reopened, 0);
    waitForLine(status);
    EXPECT_TRUE(m_kernel.QuantidadeRegistros(reopened, n)) << m_kernel.UltimoErro(reopened);
    EXPECT_EQ(kv01(code, "KV01_BL_ATIVO"), 1);
}

TEST_F(DeviceOnSim, AGprsDeviceIsTakenWhenItCallsInNamingItsRegisteredNumber)
{
    // Returns 0 when no free port is found.
    const quint16 port = q9::test::freeLoopbackPort();
    ASSERT_NE(port, 0);
    NovoEquipamento n;
    n.nome = QStringLiteral("Caminhão");
    n.tipoCom = q9::kernel::ComGprs;
    n.modelo = q9::kernel::ModeloVornV;
    n.portaTcp = port;
    const auto created = CriaEquipamento(dm(), n);
    ASSERT_TRUE(created.ok) << created.error.toStdString();
    // Registered as number 1; the edit dialog (with ShowId) renumbers it.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_NUM = 7 WHERE KV01_AT_COD = ?"),
                             {created.value[0]}));
    // For GPRS the kernel waits on the port, and the device is the one that calls in.
    ASSERT_TRUE(m_registry->CarregaEquipamentos(created.value[0]));
    const int ti = m_registry->record(created.value[0])->threadIndex;
    ASSERT_GE(ti, 0);

    q9::test::QueuedSpy status(&m_kernel, &q9::kernel::TKernel::OnStatus);
    q9::sim::SimServer truck(m_clock);
    q9::sim::SimDeviceConfig c;
    c.gprs = true;
    c.port = port;
    c.modelo = q9::kernel::ModeloVornV;
    c.numero = 7;
    c.registros = 4;
    // The calling device names number 7, matching the renumbered row, and has 4 records waiting.
    truck.addDevice(c);
    ASSERT_TRUE(truck.start());
    // Waits up to ten seconds for the first status line of the accepted call.
    ASSERT_TRUE(status.waitFor(1, 10000)) << "the device's call was not taken";
    EXPECT_EQ(status.at(0).at(2).toInt(), 0);
    int waiting = -1;
    ASSERT_TRUE(m_kernel.QuantidadeRegistros(ti, waiting)) << m_kernel.UltimoErro(ti);
    // The four records the emulated device holds are visible through the channel index loaded
    // before the call.
    EXPECT_EQ(waiting, 4);
}

TEST_F(DeviceOnSim, AfdDeviceFallsBackToOfflineAndTheTurnstileQuestionDecides)
{
    // Registers the AFD device with stored mode 3, while the database turnstile flag is set to 1.
    const int code = registerDevice(3, true);
    ASSERT_GT(code, 0);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_CTRLFLAG_CATRACA = 1")).ok);
    ASSERT_FALSE(simConfiguration().Catraca);

    m_notifier.queueAnswer(BoxButton::No);   // take the device's turnstile flag
    const auto out = q9::config::ReceiveDeviceConfiguration(m_kernel, dm(), code, m_registry->record(code)->threadIndex);
    ASSERT_TRUE(out.succeeded()) << out.texto.toStdString();
    ASSERT_EQ(m_notifier.balloons().size(), 1u);
    EXPECT_EQ(m_notifier.balloons()[0].text,
              QStringLiteral("Alterando modo de comunicação para offline.\rEste equipamento trabalha somente em modo offline ou online."));
    EXPECT_EQ(m_notifier.balloons()[0].kind, q9::core::BalloonKind::Warning);
    EXPECT_EQ(m_notifier.balloons()[0].seconds, 40);
    // The mode is forced to 0 with a 40-second warning balloon, so only the turnstile question
    // remains, and No takes the device's flag 0.
    ASSERT_EQ(m_notifier.boxes().size(), 1u);   // no work-mode question after the fallback
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("O equipamento está trabalhando como Relógio\rAlterar equipamento para Catraca?"));
    EXPECT_EQ(m_notifier.boxes()[0].kind, q9::core::BoxKind::WarningYesNoDefaultNo);
    EXPECT_EQ(kv01(code, "KV01_NR_MODO"), 0);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV21_BL_CTRLFLAG_CATRACA FROM KV21")).toInt(), 0);
    EXPECT_EQ(kv01(code, "KV01_NR_MODELO"), q9::kernel::ModeloAfd);

    // Online is allowed for model 3: the question decides, Yes keeps the stored mode.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_MODO = 0 WHERE KV01_AT_COD = ?"), {code}).ok);
    m_notifier.clear();
    m_notifier.queueAnswer(BoxButton::No);   // take the device's mode (Online)
    ASSERT_TRUE(q9::config::ReceiveDeviceConfiguration(m_kernel, dm(), code, m_registry->record(code)->threadIndex).succeeded());
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("O modo de comunicação do equipamento é Online\rDeseja modificar o modo de comunicação para Offline?"));
    EXPECT_EQ(kv01(code, "KV01_NR_MODO"), 1);
}
