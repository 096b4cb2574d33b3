// A device's configuration sent, read back, exported and imported, against
// emulated devices with their own hardware on 127.0.0.1.
#include "config/tconfiguracao.h"
#include "db/tdmmain.h"
#include "devicememory.h"
#include "devicesetup/configavailability.h"
#include "devicesetup/configsession.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "transfer/simfleet.h"

#include <QTemporaryDir>

using namespace q9;
using namespace q9::devicesetup;
using kernel::SConfiguracao;
using kernel::protocol::Opcode;

namespace {

// One emulated device. Without a turnstile, biometric type -1, without expansion and with zero
// stored records unless set.
struct Hardware
{
    int modelo;
    const char *firmware;
    bool catraca = false;
    int biometria = -1;
    bool expansao = false;
    int registros = 0;
};

// The fleet every test may register devices of, by index.
const Hardware kFleet[] = {
    {kernel::ModeloVornV, "7010"},
    {kernel::ModeloVornV, "7018", false, 3},
    {kernel::ModeloVornV, "7025", true},
    {kernel::ModeloVornII, "7100", false, 3},
    {kernel::ModeloAfd, "7300", false, 3},
    {kernel::ModeloVornV, "7100", false, 3},
    {kernel::ModeloVornV, "7300", true, 0, true},
    {kernel::ModeloVornV, "7100", false, -1, false, 3},
};
// The enum values index kFleet and are also the server's device indexes, because SetUpFleet adds
// the rows in array order. A new device needs its row and its enum entry at the same position.
enum Sim { V7010, V7018, V7025Catraca, II7100, Afd7300, V7100, V7300Catraca, V7100Registros };

class ConfigOnSim : public test::SimFleetTest
{
protected:
    // Every test gets the whole fleet on the emulated server, whether or not it registers those
    // devices.
    void SetUpFleet() override
    {
        for (const Hardware &h : kFleet) {
            sim::SimDeviceConfig c;
            c.modelo = h.modelo;
            c.modo = 0; // as registered: no mode question
            // registros gives the device stored records, which the probe test counts.
            c.registros = h.registros;
            c.hardware.firmware = QString::fromLatin1(h.firmware);
            c.hardware.catraca = h.catraca;
            c.hardware.biometria = h.biometria;
            c.hardware.expansao = h.expansao;
            m_server.addDevice(c);
        }
    }

    // Registers the emulated device at that index under the name "Equip N" and returns its code,
    // which the tests expect to be positive.
    int addDevice(Sim sim) { return registerDevice(sim, QStringLiteral("Equip %1").arg(int(sim))); }

    // Works on a snapshot copy and runs the receive on the device's worker. It then always reloads
    // the registry, so later snapshots see the confirmed flag and the received configuration even
    // after a failure.
    config::ConfigOutcome receive(int code)
    {
        config::ConfigOutcome out;
        const device::TThreadData d = snapshot(code);
        onWorker(code, [&](db::TdmMain &w) { out = RecebeConfiguracaoEquipamento(m_kernel, w, d, &m_window); });
        m_registry->reload(code);
        return out;
    }

    // The registry is reloaded only on success. After a refused send, the registry record stays as
    // it was, which the refusal test checks.
    ConfigSend send(int code, const SConfiguracao &cfg, int gprs = 0)
    {
        ConfigSend out;
        const device::TThreadData d = snapshot(code);
        onWorker(code, [&](db::TdmMain &w) { out = EnviaConfiguracaoEquipamento(m_kernel, w, d, cfg, gprs, &m_window); });
        if (out.outcome.ok)
            m_registry->reload(code);
        return out;
    }

    // stored reads the database copy and onDevice reads the emulated memory. With snapshot, the
    // tests can compare all three copies of a configuration.
    SConfiguracao stored(int code) { return config::CarregaConfiguracao(dm(), code).value; }
    SConfiguracao onDevice(int sim)
    {
        SConfiguracao c;
        m_server.withMemory(sim, [&](sim::DeviceMemory &m) { c = m.configuracao(); });
        return c;
    }

    test::WindowRecorder m_window;
};

// Settings a user would change, on top of what the device reported.
SConfiguracao edited(SConfiguracao c)
{
    // Visitante is flipped rather than set, so the edit differs from what any device reports. The
    // visitor and digit changes are the two that make the send warn about the access list.
    c.Visitante = !c.Visitante;
    c.Rele[0] = {4, 1, 9};
    c.Rele[2] = {1, 0, 3};
    c.Leitor1 = 2;
    c.NumDigitos = 12;
    c.TrataBloqueio = true;
    c.Apb = true;
    c.ApbTempo = 15;
    c.AutoOff = true;
    c.AutoOffTempo = 40;
    c.Sensor1.Ativo = true;
    c.Sensor1.Porta = true;
    c.Sensor1.Rele[2] = true;
    c.ProcOnlineTimeout = 9;
    return c;
}

} // namespace

// Receiving confirms the device, and the hardware it reports then drives availability. Unlike the
// unit table, this also checks autoOnOffBoard, which V7018 and II7100 offer but AFD does not.
TEST_F(ConfigOnSim, AvailabilityFollowsTheHardwareTheDeviceReports)
{
    struct Case
    {
        Sim sim;
        bool apb, hibernacao, digitais11, autoOn, catracaDupla, sensores, offBoard;
    };
    const Case cases[] = {
        {V7010, true, false, false, false, false, true, false},
        {V7018, true, true, false, true, false, true, true},
        {V7025Catraca, true, true, true, false, true, false, false},
        {II7100, true, true, true, true, false, true, true},
        {Afd7300, false, false, false, true, false, true, false},
    };
    for (const Case &c : cases) {
        const Hardware &hw = kFleet[c.sim];
        SCOPED_TRACE(hw.firmware);
        const int code = addDevice(c.sim);
        ASSERT_GT(code, 0);
        // No device is confirmed right after registration; only a receive confirms it.
        EXPECT_FALSE(m_registry->record(code)->confirmed);
        const config::ConfigOutcome out = receive(code);
        ASSERT_TRUE(out.succeeded()) << out.texto.toStdString();
        const device::TThreadData rec = snapshot(code);
        EXPECT_TRUE(rec.confirmed); // one receive confirms the device
        EXPECT_EQ(rec.configuration.Firmware, QString::fromLatin1(hw.firmware));
        EXPECT_EQ(rec.configuration.Catraca, hw.catraca);
        // Only confirmado is set, and the other facts stay at their defaults.
        ConfigFacts facts;
        facts.confirmado = rec.confirmed;
        const ConfigAvailability a = Disponibilidade(rec.configuration, facts);
        EXPECT_EQ(a.antiPassBack, c.apb);
        EXPECT_EQ(a.hibernacao, c.hibernacao);
        EXPECT_EQ(a.digitais11, c.digitais11);
        EXPECT_EQ(a.autoOn, c.autoOn);
        EXPECT_EQ(a.catracaDupla, c.catracaDupla);
        EXPECT_EQ(a.sensores, c.sensores);
        EXPECT_EQ(a.autoOnOffBoard, c.offBoard);
        // Only the AFD model gets the employer page.
        EXPECT_EQ(PaginasConfiguracao(rec.configuration, facts).empregador, hw.modelo == kernel::ModeloAfd);
    }
}

TEST_F(ConfigOnSim, SentReadBackExportedAndImportedIntoAnotherDevice)
{
    const int a = addDevice(V7100);
    const int b = addDevice(V7300Catraca);
    ASSERT_TRUE(receive(a).succeeded());
    ASSERT_TRUE(receive(b).succeeded());

    const SConfiguracao mine = edited(snapshot(a).configuration);
    // The GPRS argument 3 is stored on the record as gprsTime.
    const ConfigSend sent = send(a, mine, 3);
    ASSERT_TRUE(sent.outcome.succeeded()) << sent.outcome.texto.toStdString();
    EXPECT_EQ(sent.outcome.texto, config::kEnviadoComSucesso);
    // The device memory and the database both hold exactly what was sent.
    EXPECT_EQ(onDevice(V7100), mine);
    EXPECT_EQ(stored(a), mine);
    EXPECT_EQ(snapshot(a).gprsTime, 3);
    // Visitors and the digit count changed: the access list must follow.
    EXPECT_TRUE(sent.aviso.contains(QStringLiteral("A configuração de visitantes foi alterada")));
    EXPECT_TRUE(sent.aviso.contains(QStringLiteral("A quantidade de dígitos foi alterada")));
    // Reading back yields the sent configuration unchanged, so the device alters none of these
    // settings.
    ASSERT_TRUE(receive(a).succeeded());
    EXPECT_EQ(snapshot(a).configuration, mine);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.cfgQ9"));
    // The exported file lives in a temporary directory that is removed when dir goes out of scope.
    ASSERT_TRUE(m_kernel.ExportaConfiguracao(file, snapshot(a).configuration));
    const SConfiguracao before = snapshot(b).configuration;
    const std::optional<SConfiguracao> imported = ImportaConfiguracao(m_kernel, file, before);
    ASSERT_TRUE(imported);
    // Nothing is stored or sent by the import itself.
    EXPECT_EQ(stored(b), before);
    ASSERT_TRUE(send(b, *imported).outcome.succeeded());
    ASSERT_TRUE(receive(b).succeeded());
    const SConfiguracao after = snapshot(b).configuration;
    // After sending and reading back, b equals the merge of its own configuration with a's edits.
    // It keeps firmware 7300, the turnstile, the expansion and biometric type 0, while relays and
    // visitors come from a.
    EXPECT_EQ(after, MantemCamposDoEquipamento(before, mine));
    EXPECT_EQ(after.Firmware, QStringLiteral("7300"));
    EXPECT_TRUE(after.Catraca);
    EXPECT_TRUE(after.Expansion);
    EXPECT_EQ(after.Biometria, 0);
    EXPECT_EQ(after.Rele, mine.Rele);
    EXPECT_EQ(after.Visitante, mine.Visitante);

    // A file for another model is refused.
    const int afd = addDevice(Afd7300);
    ASSERT_TRUE(receive(afd).succeeded());
    // An import for a different model returns an empty optional.
    EXPECT_FALSE(ImportaConfiguracao(m_kernel, file, snapshot(afd).configuration));
}

// A send refused with ErroDigitosBloqueados reports the error and its kernel description and sets
// recordsLock. It leaves the device memory, the database, the registry and gprsTime as before,
// even though GPRS 5 was requested.
TEST_F(ConfigOnSim, ASendRefusedWith700ChangesNothing)
{
    const int code = addDevice(V7100);
    ASSERT_TRUE(receive(code).succeeded());
    const device::TThreadData before = snapshot(code);
    const SConfiguracao deviceBefore = onDevice(V7100);

    sim::SimFault f;
    f.kind = sim::SimFault::Refuse;
    f.opcode = quint16(Opcode::EnviaConfiguracao);
    f.code = kernel::ErroDigitosBloqueados;
    m_server.addFault(V7100, f);
    const ConfigSend sent = send(code, edited(before.configuration), 5);
    EXPECT_FALSE(sent.outcome.ok);
    EXPECT_EQ(sent.outcome.erro, kernel::ErroDigitosBloqueados);
    EXPECT_EQ(sent.outcome.texto, kernel::TKernel::DescricaoErro(kernel::ErroDigitosBloqueados));
    EXPECT_TRUE(sent.recordsLock);
    EXPECT_TRUE(sent.aviso.isEmpty());
    EXPECT_EQ(onDevice(V7100), deviceBefore);
    EXPECT_EQ(stored(code), before.configuration);
    // An explicit reload, since send skips it on failure, proves that the database copy was not
    // changed either.
    m_registry->reload(code);
    EXPECT_EQ(snapshot(code).configuration, before.configuration);
    EXPECT_EQ(snapshot(code).gprsTime, before.gprsTime);

    // Another refusal is a plain failure without the lock.
    f.code = kernel::ErroComunicacao;
    m_server.addFault(V7100, f);
    const ConfigSend other = send(code, edited(before.configuration));
    EXPECT_FALSE(other.outcome.ok);
    EXPECT_FALSE(other.recordsLock);
    EXPECT_EQ(other.outcome.texto, config::kFalhaEnviar);
    EXPECT_EQ(stored(code), before.configuration);
}

// The probe reports the device's record count, and recordsLock and painelRegistros both follow
// registros > 0.
TEST_F(ConfigOnSim, TheProbeCountsRecordsAndLocksTheBadgeFormat)
{
    const int withRecords = addDevice(V7100Registros);
    const int empty = addDevice(V7100);
    for (const auto &[code, registros] : {std::pair{withRecords, 3}, std::pair{empty, 0}}) {
        device::TThreadData d = snapshot(code);
        ConfigProbe p;
        onWorker(code, [&](db::TdmMain &w) { p = ProbeConfiguracao(m_kernel, w, d); });
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.registros, registros);
        EXPECT_EQ(p.recordsLock, registros > 0);
        EXPECT_EQ(p.painelRegistros, registros > 0);
        EXPECT_EQ(p.texto, QStringLiteral("Conexão executada com sucesso."));
    }
    // V7100 is the server index of the empty device, so only its next probe meets the dropped
    // connection.
    m_server.addFault(V7100, {sim::SimFault::Drop, 0, -1});
    // That probe fails with a non-empty text.
    device::TThreadData d = snapshot(empty);
    ConfigProbe p;
    onWorker(empty, [&](db::TdmMain &w) { p = ProbeConfiguracao(m_kernel, w, d); });
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.texto.isEmpty());
}

TEST_F(ConfigOnSim, AGprsDeviceThatFailsOffersToAnnounceItsConnection)
{
    const int code = addDevice(V7100);
    m_server.addFault(V7100, {sim::SimFault::Refuse, quint16(Opcode::RecebeConfiguracao), 1, 0, kernel::ErroComunicacao});
    device::TThreadData d = snapshot(code);
    // commType is changed only on this copy. flags is shared, so alive = false also reaches the
    // registry's record.
    d.commType = kernel::ComGprs; // not alive yet
    d.flags->alive = false;
    config::ConfigOutcome out;
    onWorker(code, [&](db::TdmMain &w) { out = RecebeConfiguracaoEquipamento(m_kernel, w, d, &m_window); });
    EXPECT_FALSE(out.ok);
    // Exactly one balloon is shown. Its click handler sets announceConnection on the shared flags.
    ASSERT_EQ(m_notifier.balloons().size(), 1u);
    const core::ScriptedNotifier::Balloon &b = m_notifier.balloons().front();
    EXPECT_TRUE(b.text.endsWith(QStringLiteral("clique aqui.")));
    ASSERT_TRUE(b.onClick);
    EXPECT_FALSE(m_registry->record(code)->flags->announceConnection);
    b.onClick();
    // The registry's own record hears it: its flags are shared with every copy.
    EXPECT_TRUE(m_registry->record(code)->flags->announceConnection);
}
