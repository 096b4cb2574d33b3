/*
 * Drives the device setup commands end to end against a simulated fleet of four devices, checking
 * what lands in device memory, in the database and in the transfer-window recorder. Each test
 * registers the devices it needs through registra, which lines up the database configuration with
 * the device's so both sides size sectors alike. Tests use recusa to make a device refuse one
 * opcode. Results are read back three ways: through the kernel's receive calls, through
 * m_server.withMemory on the emulator's memory, and through snapshot after m_registry->reload,
 * which is needed to see what the commands stored.
 */
#include "db/tdmmain.h"
#include "device/controllercodec.h"
#include "devicememory.h"
#include "devicesetup/acionarele.h"
#include "devicesetup/codigosacesso.h"
#include "devicesetup/contagemcadastros.h"
#include "devicesetup/controlador.h"
#include "devicesetup/datahora.h"
#include "devicesetup/formatacao.h"
#include "devicesetup/liberacatraca.h"
#include "kernel/errorcodes.h"
#include "kernel/modeltable.h"
#include "kernel/protocol/opcodes.h"
#include "devicesetup/seedcadastros.h"
#include "transfer/simfleet.h"

using namespace q9;
using namespace q9::devicesetup;
using kernel::protocol::Opcode;

namespace {

// One device of each kind the commands serve: a clock, a concentrator, an
// IP access device and a clock with memory expansion.
class DeviceSetupTest : public test::SimFleetTest
{
protected:
    // Indexes of the simulated devices, in the order SetUpFleet adds them; m_server.config,
    // withMemory and addFault take these values, so the enum and the add order must stay in step.
    enum Sim { Relogio, Concentrador, Pravo, Expandido };

    // The first three devices use the model defaults; the fourth is built by hand so its hardware
    // carries expansion memory, which the expansion test compares against the plain clock.
    void SetUpFleet() override
    {
        addSimDevice(kernel::ModeloVornII);
        addSimDevice(kernel::ModeloConcentrador);
        addSimDevice(kernel::ModeloPravo);
        sim::SimDeviceConfig c;
        c.modelo = kernel::ModeloVornII;
        c.modo = 0;
        c.hardware.expansao = true;
        m_server.addDevice(c);
    }

    // Registers the device and gives it the configuration the database holds,
    // so both sides size items alike.
    device::TThreadData registra(Sim sim)
    {
        // registerDevice returns the database code, which must be positive for the snapshot below
        // to find the device; the name only carries the enum value.
        const int code = registerDevice(sim, QStringLiteral("Equip %1").arg(int(sim)));
        EXPECT_GT(code, 0);
        device::TThreadData d = snapshot(code);
        kernel::SConfiguracao cfg = d.configuration;
        // Takes the model from the emulator's own config, so the configuration sent matches the
        // device that receives it.
        cfg.Modelo = m_server.config(sim).modelo;
        cfg.ProcOnlineTimeout = 5;
        // Sending and then receiving leaves cfg holding what the device reports back, and that is
        // what d.configuration hands to callers such as FormatLayout::tamanhos.
        EXPECT_TRUE(m_kernel.EnviaConfiguracao(d.threadIndex, cfg));
        EXPECT_TRUE(m_kernel.RecebeConfiguracao(d.threadIndex, cfg));
        d.configuration = cfg;
        return d;
    }

    // Queues a fault that makes the emulated device answer the given opcode with ErroComunicacao,
    // so a test can fail one step of a multi-step command.
    void recusa(Sim sim, Opcode op)
    {
        sim::SimFault f;
        f.kind = sim::SimFault::Refuse;
        f.opcode = quint16(op);
        f.code = kernel::ErroComunicacao;
        m_server.addFault(sim, f);
    }

    // Records transfer-window calls as strings such as "abre <code>" and "fecha <code>", which the
    // tests count and inspect.
    test::WindowRecorder m_window;
};

} // namespace

// The cases run in array order on shared devices, so a case can depend on what an earlier one left
// behind; SCOPED_TRACE tags each failure with the case name.
TEST_F(DeviceSetupTest, SingleCommandsRoundTripThroughTheDevice)
{
    const device::TThreadData relogio = registra(Relogio);
    const device::TThreadData conc = registra(Concentrador);
    const device::TThreadData pravo = registra(Pravo);

    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"daylight saving",
         [&] {
             // Daylight saving is on, with the period starting on the same date that is sent.
             const kernel::SDataHora sent = MontaDataHora(QDate(2025, 10, 19), QTime(9, 15, 30), true,
                                                          {QDate(2025, 10, 19), QDate(2026, 2, 15)});
             const operations::TransferResult r = EnviaDataHoraEquipamento(m_kernel, relogio, sent, &m_window);
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(r.texto, kDataHoraEnviada);
             kernel::SDataHora back;
             EXPECT_EQ(RecebeDataHoraEquipamento(m_kernel, relogio, back, &m_window).texto, kDataHoraRecebida);
             EXPECT_EQ(back.DataHora, sent.DataHora); // the emulator's clock stands still
             EXPECT_TRUE(back.Verao);
             EXPECT_EQ(back.InicioVerao, sent.InicioVerao);
             EXPECT_EQ(back.FimVerao, sent.FimVerao);
         }},
        {"daylight saving ending before it starts is never sent",
         [&] {
             // The end precedes the start by one day, so EnviaDataHoraEquipamento returns
             // kVeraoInvalido without opening a window, as the unchanged call count shows.
             kernel::SDataHora bad = MontaDataHora(QDate(2025, 10, 19), QTime(9, 0), true,
                                                   {QDate(2026, 2, 16), QDate(2026, 2, 15)});
             const int before = m_window.calls().size();
             EXPECT_EQ(EnviaDataHoraEquipamento(m_kernel, relogio, bad, &m_window).texto, kVeraoInvalido);
             EXPECT_EQ(m_window.calls().size(), before);
             kernel::SDataHora back;
             // Reads through the kernel directly; the end date 2026-02-15 is the one the previous
             // case sent, so this case relies on running after it.
             EXPECT_TRUE(m_kernel.RecebeDataHora(relogio.threadIndex, back));
             EXPECT_EQ(back.FimVerao, QDate(2026, 2, 15)); // the earlier period stays
         }},
        {"turnstile status 4 shows an untimed entry release",
         [&] {
             // Status 4 is written through the kernel directly, and the receive helper must map it
             // to an entry release with no seconds.
             ASSERT_TRUE(m_kernel.EnviaStatusCatraca(relogio.threadIndex, {4, 0}));
             kernel::SStatusCatraca s;
             ASSERT_TRUE(RecebeStatusCatracaEquipamento(m_kernel, relogio, s));
             EXPECT_EQ(TextoLiberacao(LiberacaoDoStatus(s.Status)), QStringLiteral("Liberado Entrada"));
             EXPECT_EQ(s.Segundos, 0);
         }},
        {"turnstile timed exit and block",
         [&] {
             // Each pair holds the status built from a choice and the status expected in device
             // memory: a timed exit keeps its 10 seconds as code 2, while blocking sends {0, 0}
             // and drops the seconds.
             const std::pair<kernel::SStatusCatraca, kernel::SStatusCatraca> sends[] = {
                 {StatusParaEnvio(Liberacao::Saida, true, 10), {2, 10}},
                 {StatusParaEnvio(Liberacao::Bloqueada, true, 10), {0, 0}},
             };
             for (const auto &[sent, expected] : sends) {
                 ASSERT_TRUE(EnviaStatusCatracaEquipamento(m_kernel, relogio, sent));
                 kernel::SStatusCatraca onDevice;
                 m_server.withMemory(Relogio, [&](sim::DeviceMemory &m) { onDevice = m.statusCatraca(); });
                 EXPECT_EQ(onDevice, expected);
             }
         }},
        {"controller 3 with ten codes",
         [&] {
             kernel::SControlador c;
             c.Catraca = true;
             c.TempoRele = {5, 0, 12};
             c.Sensor[1] = {true, 1, {false, true, true}};
             c.Leitora2Rele = {true, false, true};
             ListaCodigos codigos;
             // Codes 0, 25, … 225 are distinct and within 0–255, so all ten adds succeed and fill
             // the list.
             for (int i = 0; i < 10; ++i)
                 ASSERT_EQ(codigos.adiciona(QString::number(i * 25)), ListaCodigos::Resultado::Adicionado);
             const operations::TransferResult sent =
                 EnviaControladorEquipamento(m_kernel, dm(), conc, 3, c, codigos, &m_window);
             EXPECT_EQ(sent.texto, kInformacoesEnviadas);
             // The command stores the controller and its codes; reload is needed before snapshot
             // shows them, with both indexed by controller number.
             ASSERT_TRUE(m_registry->reload(conc.code));
             EXPECT_EQ(snapshot(conc.code).controllers[3], c);
             EXPECT_EQ(snapshot(conc.code).facility[3], codigos.codigos());

             // The receive path must return the same settings and codes, so the round trip is
             // checked and not only the storage.
             kernel::SControlador back;
             ListaCodigos backCodes;
             EXPECT_EQ(RecebeControladorEquipamento(m_kernel, dm(), conc, 3, back, backCodes, &m_window).texto,
                       kInformacoesRecebidas);
             EXPECT_EQ(back, c);
             EXPECT_EQ(backCodes.codigos(), codigos.codigos());
         }},
        {"access codes of an IP device",
         [&] {
             ListaCodigos codigos;
             codigos.adiciona(QStringLiteral("7"));
             codigos.adiciona(QStringLiteral("200"));
             EXPECT_EQ(EnviaCodigosAcesso(m_kernel, dm(), pravo, codigos, &m_window).texto, kInformacoesEnviadas);
             kernel::SCodigosSeguranca onDevice;
             // Reads the codes straight from the emulator's memory, where the slots after the two
             // sent codes hold -1.
             m_server.withMemory(Pravo, [&](sim::DeviceMemory &m) { m.RecebeInterface(95, &onDevice); });
             EXPECT_EQ(onDevice.Codigos, (std::array<int, 10>{7, 200, -1, -1, -1, -1, -1, -1, -1, -1}));
             ListaCodigos back;
             EXPECT_EQ(RecebeCodigosAcesso(m_kernel, dm(), pravo, back, &m_window).texto, kInformacoesRecebidas);
             // Code 7 comes back padded to three digits.
             EXPECT_EQ(back.codigos(), (QStringList{QStringLiteral("007"), QStringLiteral("200")}));
             // LeCodigosAcesso is a third reading path and must agree with RecebeCodigosAcesso.
             const std::optional<ListaCodigos> opened = LeCodigosAcesso(m_kernel, dm(), pravo);
             ASSERT_TRUE(opened);
             EXPECT_EQ(opened->codigos(), back.codigos());
             ASSERT_TRUE(m_registry->reload(pravo.code));
             // For an IP device the codes are stored under facility index 0.
             EXPECT_EQ(snapshot(pravo.code).facility[0], back.codigos());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
    // Every transfer closed its window.
    const QStringList calls = m_window.calls();
    // Each abre for the clock has a matching fecha; the refused daylight-saving case opened
    // neither.
    EXPECT_EQ(calls.count(QStringLiteral("abre %1").arg(relogio.code)),
              calls.count(QStringLiteral("fecha %1").arg(relogio.code)));
}

// The controller send has two steps, settings then codes, and a failure in either step is checked
// for what it leaves stored.
TEST_F(DeviceSetupTest, AControllerWhoseCodesFailKeepsTheSettingsThatArrived)
{
    const device::TThreadData conc = registra(Concentrador);
    // Codes stored before the command, used to show the refused half left the database untouched.
    const QStringList storedCodes = conc.facility[2];
    kernel::SControlador c;
    c.TrabalhaOffline = true;
    c.TempoRele = {9, 9, 9};
    ListaCodigos codigos;
    codigos.adiciona(QStringLiteral("42"));
    recusa(Concentrador, Opcode::EnviaInterface);

    const operations::TransferResult r = EnviaControladorEquipamento(m_kernel, dm(), conc, 2, c, codigos, &m_window);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, kFalhaEnviarCodigos);
    ASSERT_TRUE(m_registry->reload(conc.code));
    EXPECT_EQ(snapshot(conc.code).controllers[2], c);           // the half the device took
    EXPECT_EQ(snapshot(conc.code).facility[2], storedCodes);    // the half it refused
    // The window is closed even though the command failed.
    EXPECT_TRUE(m_window.calls().endsWith(QStringLiteral("fecha %1").arg(conc.code)));

    // A refused first half changes nothing at all.
    recusa(Concentrador, Opcode::EnviaControlador);
    // other differs from c, so finding c still stored after this failure shows nothing from the
    // attempt was saved.
    kernel::SControlador other;
    other.TempoRele = {1, 1, 1};
    EXPECT_EQ(EnviaControladorEquipamento(m_kernel, dm(), conc, 2, other, codigos, &m_window).texto,
              kFalhaEnviarConfiguracoes);
    ASSERT_TRUE(m_registry->reload(conc.code));
    EXPECT_EQ(snapshot(conc.code).controllers[2], c);
}

TEST_F(DeviceSetupTest, FiringControllersZeroAndTwoRecordsExactlyThoseActivations)
{
    const device::TThreadData conc = registra(Concentrador);
    // Fires controllers 0 and 2 with relay times {3, 5, 0}, and one result comes back per
    // controller.
    const QList<AcionamentoResultado> results = AcionaReles(m_kernel, conc, {0, 2}, {3, 5, 0});
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].ok && results[1].ok);
    QList<sim::SimActivation> onDevice;
    m_server.withMemory(Concentrador, [&](sim::DeviceMemory &m) { onDevice = m.activations(); });
    // Controllers 0 and 2 appear on the device as 1 and 3, and 1283 is 0x503, the packed form
    // EmpacotaTempos gives for {3, 5, 0}.
    EXPECT_EQ(onDevice, (QList<sim::SimActivation>{{1, 1283}, {3, 1283}}));
    // The command must release the device's channel when it finishes.
    EXPECT_TRUE(channelFree(conc.threadIndex));
}

namespace {

// Sends `count` items of one list kind; the device's error code (0 = taken).
int sendList(kernel::TKernel &k, int ti, int setor, int count)
{
    // Adds count items first and stops at the first refused add, returning that error without
    // sending; with count 0 the empty list is still sent. Holidays, activations and access entries
    // differ per item, while periods and functions repeat one item. The default branch serves the
    // access list.
    bool added = true;
    for (int i = 0; i < count && added; ++i) {
        switch (setor) {
        case kernel::SetorFeriados: added = k.AdicionaFeriado(ti, QDate(2025, 1, 1).addDays(i)); break;
        case kernel::SetorAcionamentos: added = k.AdicionaAcionamento(ti, {QTime(8, 0).addSecs(60 * i), 1, {}}); break;
        case kernel::SetorPeriodos: added = k.AdicionaPeriodo(ti, {QTime(8, 0), 60, {}}); break;
        case kernel::SetorFuncoes: added = k.AdicionaFuncao(ti, {true, true, QStringLiteral("M"), 2}); break;
        default: {
            kernel::SItemAcesso item;
            item.Matricula = QString::number(1000 + i);
            added = k.AdicionaItemAcesso(ti, item);
        }
        }
    }
    if (!added)
        return k.UltimoErro(ti);
    bool sent = false;
    switch (setor) {
    case kernel::SetorFeriados: sent = k.EnviaFeriados(ti); break;
    case kernel::SetorAcionamentos: sent = k.EnviaAcionamentos(ti); break;
    case kernel::SetorPeriodos: sent = k.EnviaPeriodos(ti); break;
    case kernel::SetorFuncoes: sent = k.EnviaFuncoes(ti); break;
    default: sent = k.EnviaListaAcesso(ti);
    }
    return sent ? 0 : k.UltimoErro(ti);
}

// Loads a fresh TThreadData from the database with Carrega and returns the format stored for the
// device.
kernel::SFormato kv03(db::TdmMain &dm, int code)
{
    device::TThreadData d(code);
    EXPECT_TRUE(d.Carrega(dm));
    return d.format;
}

} // namespace

// Seeds the database, counts its records, sizes every sector from the counts with all six buttons
// on, formats, and then finds the same layout on the device, in the result and in the database.
TEST_F(DeviceSetupTest, AnAutomaticFormatIsWhatTheDeviceThenHoldsAndEachListFitsExactly)
{
    const device::TThreadData relogio = registra(Relogio);
    test::SeedCadastros(dm(), relogio.code);
    const db::ReadResult<ContagemSetores> counts = ContaCadastros(dm(), relogio);
    ASSERT_TRUE(counts.ok) << counts.error.toStdString();
    EXPECT_EQ(counts.value, test::kContagemSemeada);

    const TamanhosSetores sizes = FormatLayout::tamanhos(relogio.configuration, counts.value, BotoesSetor{true, true, true, true, true, true});
    const ResultadoFormatacao r = FormataEquipamento(m_kernel, dm(), relogio, sizes, &m_window);
    ASSERT_EQ(r.estado, ResultadoFormatacao::Formatado);
    kernel::SFormato onDevice;
    ASSERT_TRUE(m_kernel.RecebeFormato(relogio.threadIndex, onDevice));
    EXPECT_EQ(onDevice, FormatLayout::monta(sizes, kernel::ModeloVornII));
    EXPECT_EQ(r.formato, onDevice);
    EXPECT_EQ(kv03(dm(), relogio.code), onDevice);

    // Each list kind with its seeded count: count items must be accepted and one more must give
    // ErroSetorCheio, which shows the sector was sized with no spare room.
    const std::pair<int, int> lists[] = {{kernel::SetorFuncoes, 4},   {kernel::SetorFeriados, 12},
                                         {kernel::SetorAcionamentos, 7}, {kernel::SetorListaAcesso, 30},
                                         {kernel::SetorPeriodos, 5}};
    for (const auto &[setor, count] : lists) {
        EXPECT_EQ(sendList(m_kernel, relogio.threadIndex, setor, count), 0) << setor;
        EXPECT_EQ(sendList(m_kernel, relogio.threadIndex, setor, count + 1), kernel::ErroSetorCheio) << setor;
    }
}

// Both refusals must leave the device format, the stored format and the device's records as they
// were.
TEST_F(DeviceSetupTest, NothingIsFormattedWhileRecordsWaitOrTheCountFails)
{
    const device::TThreadData relogio = registra(Relogio);
    const kernel::SFormato stored = kv03(dm(), relogio.code);
    kernel::SFormato before;
    ASSERT_TRUE(m_kernel.RecebeFormato(relogio.threadIndex, before));
    // The sizes are never laid out, because both calls stop before formatting.
    const TamanhosSetores sizes{0, 200, 0, 1000, 0, 0, 0};

    // With the record count refused, the command cannot tell whether records wait, so it stops
    // with ContagemFalhou.
    recusa(Relogio, Opcode::QuantidadeRegistros);
    EXPECT_EQ(FormataEquipamento(m_kernel, dm(), relogio, sizes, &m_window).estado,
              ResultadoFormatacao::ContagemFalhou);

    kernel::SRegistro punch;
    punch.Matricula = QStringLiteral("1234");
    // A single punch in device memory is enough for ComRegistros.
    m_server.withMemory(Relogio, [&](sim::DeviceMemory &m) { m.addPunch(punch); });
    const ResultadoFormatacao withRecords = FormataEquipamento(m_kernel, dm(), relogio, sizes, &m_window);
    EXPECT_EQ(withRecords.estado, ResultadoFormatacao::ComRegistros);
    EXPECT_EQ(withRecords.texto(), kExistemRegistros);

    kernel::SFormato after;
    ASSERT_TRUE(m_kernel.RecebeFormato(relogio.threadIndex, after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(kv03(dm(), relogio.code), stored);
    int records = 0;
    // The punch is still there, so nothing was cleared.
    m_server.withMemory(Relogio, [&](sim::DeviceMemory &m) { records = m.QuantidadeRegistros(); });
    EXPECT_EQ(records, 1);
}

TEST_F(DeviceSetupTest, FullDataAreaFormatsOneByteMoreDoesNot)
{
    const device::TThreadData relogio = registra(Relogio);
    // 20000 × 3 + 5023 = 65023 bytes fit exactly: laid out from 512, the records start at 512 +
    // 65023 = 65535.
    TamanhosSetores sizes{20000, 20000, 20000, 5023, 0, 0, 0};
    ResultadoFormatacao r = FormataEquipamento(m_kernel, dm(), relogio, sizes, &m_window);
    ASSERT_EQ(r.estado, ResultadoFormatacao::Formatado);
    EXPECT_EQ(r.formato.Enderecos[kernel::SetorRegistros], 65535);
    EXPECT_EQ(kv03(dm(), relogio.code).Enderecos[kernel::SetorRegistros], 65535);

    // One more byte exceeds the limit; the command refuses it and the device keeps the previous
    // layout.
    sizes[kernel::SetorListaAcesso] += 1;
    r = FormataEquipamento(m_kernel, dm(), relogio, sizes, &m_window);
    EXPECT_EQ(r.estado, ResultadoFormatacao::ExcedeLimite);
    EXPECT_EQ(r.texto(), QStringLiteral("A quantidade de dados excede o limite."));
    kernel::SFormato onDevice;
    ASSERT_TRUE(m_kernel.RecebeFormato(relogio.threadIndex, onDevice));
    EXPECT_EQ(onDevice.Enderecos[kernel::SetorRegistros], 65535);
}

TEST_F(DeviceSetupTest, AConcentratorNeverGetsItsMissingSectors)
{
    const device::TThreadData conc = registra(Concentrador);
    const TamanhosSetores sizes{400, 200, 400, 1000, 80, 200, 370};
    // The sizes ask for functions, activations and messages, yet a concentrator gets 0 for them,
    // so holidays take the first address, 512.
    const ResultadoFormatacao r = FormataEquipamento(m_kernel, dm(), conc, sizes, &m_window);
    ASSERT_EQ(r.estado, ResultadoFormatacao::Formatado);
    EXPECT_EQ(r.formato.Enderecos[kernel::SetorFuncoes], 0);
    EXPECT_EQ(r.formato.Enderecos[kernel::SetorAcionamentos], 0);
    EXPECT_EQ(r.formato.Enderecos[kernel::SetorMsgEspecificas], 0);
    EXPECT_EQ(r.formato.Enderecos[kernel::SetorFeriados], 512);

    // The device itself refuses them, and keeps its format.
    kernel::SFormato withFunctions = r.formato;
    // Sends a format with a functions sector straight through the kernel, skipping the layout
    // code, so the refusal comes from the device.
    withFunctions.Enderecos[kernel::SetorFuncoes] = 600;
    EXPECT_FALSE(m_kernel.FormataEquipamento(conc.threadIndex, withFunctions));
    EXPECT_EQ(m_kernel.UltimoErro(conc.threadIndex), kernel::ErroSetorInexistente);
}

TEST_F(DeviceSetupTest, ExpansionMemoryAdds393210RecordBytes)
{
    const device::TThreadData plain = registra(Relogio);
    const device::TThreadData expanded = registra(Expandido);
    ASSERT_TRUE(expanded.configuration.Expansion);
    ASSERT_FALSE(plain.configuration.Expansion);
    const TamanhosSetores sizes{0, 200, 0, 1000, 0, 0, 0};
    // Formats both clocks with the same sizes, then compares the record capacity computed from
    // each emulator's own format and configuration.
    for (const device::TThreadData *d : {&plain, &expanded})
        ASSERT_EQ(FormataEquipamento(m_kernel, dm(), *d, sizes, &m_window).estado, ResultadoFormatacao::Formatado);
    int plainBytes = 0, expandedBytes = 0;
    m_server.withMemory(Relogio, [&](sim::DeviceMemory &m) {
        plainBytes = kernel::ModelTable::CapacidadeSetor(m.formato(), kernel::SetorRegistros, m.configuracao().Expansion);
    });
    m_server.withMemory(Expandido, [&](sim::DeviceMemory &m) {
        expandedBytes =
            kernel::ModelTable::CapacidadeSetor(m.formato(), kernel::SetorRegistros, m.configuracao().Expansion);
    });
    EXPECT_EQ(expandedBytes - plainBytes, 393210);
}
