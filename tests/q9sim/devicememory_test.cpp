/*
 * Exercises the emulator's DeviceMemory directly, through DeviceHandler frames, and through the
 * cartridge path that SimCartridge writes and the library's CartridgeFolder reads. Each test
 * builds a fresh DeviceMemory from a model number and a device address, bound to the fixture's
 * ManualClock. The tests cover record packets and their deletion, cartridge images, sector
 * capacities and layout checks, hardware and configuration rules, user and fingerprint lists, the
 * AFD file and its block transfer, and handler answers. Results are checked against the Erro codes
 * the memory and handler return, and against the state read back afterwards.
 */
#include "core/clock.h"
#include "devicehandler.h"
#include "devicememory.h"
#include "kernel/modeltable.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/templatestore.h"
#include "kernel/transport/cartridgefolder.h"
#include "records/afdsummary.h"
#include "simcartridge.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace q9::sim;
using namespace q9::kernel;
using namespace q9::kernel::protocol;

namespace {

// Holds only the manual clock; advancing it moves the time of every memory built on it, as the
// clock part of the controller test shows with a 60-second step.
class Memory : public ::testing::Test
{
protected:
    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
};

// Only the badge is set; Sequencia is left for the memory to assign, which the sequence checks
// rely on.
SRegistro punch(const QString &badge)
{
    SRegistro r;
    r.Matricula = badge;
    return r;
}

} // namespace

TEST_F(Memory, RecordsGetIncreasingSequencesAndPacketsDeleteUpToTheNamedOne)
{
    struct Case { int modelo; int packet; };
    // Models 6 and 8 answer 20 records per packet, the others 100. With 250 records, deleting the
    // first packet leaves 230 or 150, and the next packet starts at sequence 21 or 101.
    for (const Case c : {Case{1, 100}, Case{3, 100}, Case{6, 20}, Case{7, 100}, Case{8, 20}}) {
        DeviceMemory m(c.modelo, 4, m_clock);
        m.fillRecords(250);
        ASSERT_EQ(m.QuantidadeRegistros(), 250);
        const QList<SRegistro> first = m.RecebePacote(0);
        ASSERT_EQ(first.size(), c.packet) << c.modelo;
        EXPECT_EQ(first.front().Sequencia, 1u);
        EXPECT_EQ(first.back().Sequencia, quint64(c.packet));
        // Endereco carries the address given to the constructor, 4 here, on every record.
        EXPECT_EQ(first.front().Endereco, 4);
        // Asked again before deleting: the same records with the same numbers.
        EXPECT_EQ(m.RecebePacote(0), first);
        // A nonzero argument caps the packet at that many records.
        EXPECT_EQ(m.RecebePacote(7).size(), 7);

        EXPECT_EQ(m.ApagaPacote(first.back().Sequencia), ErroNenhum);
        // Once everything up to that sequence is gone, naming it again is answered with
        // ErroPacoteJaApagado instead of deleting more.
        EXPECT_EQ(m.ApagaPacote(first.back().Sequencia), ErroPacoteJaApagado);
        EXPECT_EQ(m.QuantidadeRegistros(), 250 - c.packet);
        EXPECT_EQ(m.RecebePacote(0).front().Sequencia, quint64(c.packet + 1));

        // Sequences survive deletes.
        ASSERT_TRUE(m.addPunch(punch(QStringLiteral("77"))));
        // The new punch gets 251, one past the highest sequence ever issued, not one past the
        // records still stored.
        EXPECT_EQ(m.registros().back().Sequencia, 251u);
    }
}

TEST_F(Memory, CartridgeGivesEverythingInOnePacketAndIsNeverEmptied)
{
    DeviceMemory m(1, 1, m_clock);
    m.setCartridge(true);
    m.fillRecords(150);
    // In cartridge mode all 150 records come in one packet, more than the 100 a model 1 packet
    // holds otherwise, and deletion is refused, so the count stays at 150.
    EXPECT_EQ(m.RecebePacote(0).size(), 150);
    EXPECT_EQ(m.ApagaPacote(150), ErroOperacaoRecusada);
    EXPECT_EQ(m.QuantidadeRegistros(), 150);

    // The image has the memory's size and restores what was stored.
    bool fits = false;
    // The flag reports whether the records fit in the fixed-size image.
    const QByteArray image = DeviceHandler::cartridgeImage(m, &fits);
    ASSERT_TRUE(fits);
    EXPECT_EQ(image.size(), ModelTable::kMemory);
    DeviceMemory other(1, 1, m_clock);
    // A 1000-byte prefix of the image is refused as incompatible.
    EXPECT_EQ(DeviceHandler::restoreImage(other, image.left(1000)), ErroImagemIncompativel);
    EXPECT_EQ(DeviceHandler::restoreImage(other, image), ErroNenhum);
    EXPECT_EQ(other.registros(), m.registros());
    ASSERT_TRUE(other.addPunch(punch(QStringLiteral("1"))));
    // Restoring carries the sequence counter along with the records, so the next punch continues
    // at 151.
    EXPECT_EQ(other.registros().back().Sequencia, 151u);
}

TEST_F(Memory, RecordsSectorFullRefusesPunchesAndRecoveryBringsDeletedOnesBack)
{
    DeviceMemory m(1, 1, m_clock);
    SFormato small = DeviceMemory::defaultFormat();
    // Records start so high that only a handful fit.
    small.Enderecos = {512, 0, 0, 0, 0, 0, 0, quint16(ModelTable::kDataStart + ModelTable::kDataMax)};
    ASSERT_EQ(m.FormataEquipamento(small), ErroNenhum);
    const int capacity = m.capacidadeRegistros();
    ASSERT_GT(capacity, 0);
    // Capacity is the bytes after that start divided by the record size for the current
    // configuration; fillRecords stops there even when asked for ten more.
    ASSERT_EQ(capacity, (ModelTable::kMemory - ModelTable::kDataMax) / ModelTable::TamanhoRegistroPonto(m.configuracao()));
    m.fillRecords(capacity + 10);
    EXPECT_EQ(m.QuantidadeRegistros(), capacity);
    // A full records sector makes addPunch return false; nothing is overwritten.
    EXPECT_FALSE(m.addPunch(punch(QStringLiteral("1"))));

    const QList<SRegistro> packet = m.RecebePacote(0);
    ASSERT_EQ(m.ApagaPacote(packet.back().Sequencia), ErroNenhum);
    // Recovery restores the deleted packet, bringing the count back to capacity.
    EXPECT_EQ(m.RecuperaRegistros(), ErroNenhum);
    ASSERT_EQ(m.QuantidadeRegistros(), capacity);
    // Recovered records come back as the newest, under numbers not seen before.
    const QList<SRegistro> recovered = m.registros().mid(capacity - packet.size());
    for (qsizetype i = 0; i < packet.size(); ++i) {
        EXPECT_EQ(recovered[i].Matricula, packet[i].Matricula);
        EXPECT_EQ(recovered[i].DataHora, packet[i].DataHora);
        EXPECT_EQ(recovered[i].Sequencia, quint64(capacity + 1 + i));
    }
}

TEST_F(Memory, ListsAreRefusedWholeWhenTheirSectorIsFullOrMissing)
{
    DeviceMemory m(1, 1, m_clock);
    // Capacities come from ModelTable for the current layout and configuration, so the test
    // follows whatever defaultFormat gives.
    const int accessCapacity = ModelTable::capacidadeItens(m.formato(), SetorListaAcesso, m.configuracao());
    ASSERT_GT(accessCapacity, 0);
    QList<SItemAcesso> items(accessCapacity);
    for (int i = 0; i < accessCapacity; ++i)
        items[i].Matricula = QString::number(i + 1);
    EXPECT_EQ(m.EnviaListaAcesso(items), ErroNenhum);
    EXPECT_EQ(m.listaAcesso(), items);
    // Appending one item makes the list one over capacity; the whole list is refused and the
    // stored list stays as it was.
    items.append(items.front());
    EXPECT_EQ(m.EnviaListaAcesso(items), ErroSetorCheio);
    EXPECT_EQ(m.listaAcesso().size(), accessCapacity);

    const int holidays = ModelTable::capacidadeItens(m.formato(), SetorFeriados, m.configuracao());
    // Holidays follow the same rule: exactly the capacity fits, one more is ErroSetorCheio.
    EXPECT_EQ(m.EnviaFeriados(QList<QDate>(holidays, QDate(2000, 12, 25))), ErroNenhum);
    EXPECT_EQ(m.EnviaFeriados(QList<QDate>(holidays + 1, QDate(2000, 12, 25))), ErroSetorCheio);

    // A format without the periods sector: periods are refused, an empty list is fine.
    SFormato f = DeviceMemory::defaultFormat();
    // A zero address removes that sector from the layout.
    f.Enderecos[SetorPeriodos] = 0;
    ASSERT_EQ(m.FormataEquipamento(f), ErroNenhum);
    // Reformatting clears the stored access list.
    EXPECT_TRUE(m.listaAcesso().isEmpty());
    EXPECT_EQ(m.EnviaPeriodos({SPeriodo{QTime(8, 0), 60, {}}}), ErroSetorInexistente);
    EXPECT_EQ(m.EnviaPeriodos({}), ErroNenhum);

    // Concentrators keep no scales.
    DeviceMemory c(ModeloConcentrador, 1, m_clock);
    // Sending a scale to a concentrator is ErroNaoSuportado, but schedules alone are stored.
    EXPECT_EQ(c.EnviaHorarios({QStringLiteral("001002")}, {SEscala{QDate(2024, 1, 1), QStringLiteral("001")}}),
              ErroNaoSuportado);
    EXPECT_EQ(c.EnviaHorarios({QStringLiteral("001002")}, {}), ErroNenhum);
    EXPECT_EQ(c.horarios(), QStringList{QStringLiteral("001002")});

    // Schedules name periods in three digits; scales a schedule per day or "###".
    const SEscala scale{QDate(2024, 1, 1), QStringLiteral("001###002")};
    EXPECT_EQ(m.EnviaHorarios({QStringLiteral("001002")}, {scale}), ErroNenhum);
    EXPECT_EQ(m.escalas(), QList<SEscala>{scale});
    // "0012" is not a whole number of three-character codes and "00a" is not all digits; "##1"
    // mixes the blank marker with a digit. Each is ErroParametro, and the scales stored before
    // stay.
    EXPECT_EQ(m.EnviaHorarios({QStringLiteral("0012")}, {}), ErroParametro);
    EXPECT_EQ(m.EnviaHorarios({QStringLiteral("00a")}, {}), ErroParametro);
    EXPECT_EQ(m.EnviaHorarios({}, {SEscala{QDate(2024, 1, 1), QStringLiteral("##1")}}), ErroParametro);
    EXPECT_EQ(m.escalas(), QList<SEscala>{scale});
}

TEST_F(Memory, FormatLayoutIsValidated)
{
    DeviceMemory m(1, 1, m_clock);
    m.fillRecords(5);
    struct Case { std::array<quint16, 8> addresses; int rc; };
    // Index 0 below 512 is refused, two sectors may not share an address, every data sector must
    // start before index 7, and 512 + 65024 puts 65024 bytes of data before the records, one byte
    // over the limit.
    const Case cases[] = {
        {{512, 0, 0, 0, 0, 0, 0, 0}, ErroParametro},                  // no records sector
        {{100, 0, 0, 0, 0, 0, 0, 2000}, ErroParametro},               // below 512
        {{512, 512, 0, 0, 0, 0, 0, 2000}, ErroParametro},             // two sectors at one address
        {{512, 3000, 0, 0, 0, 0, 0, 2000}, ErroParametro},            // data after the records
        {{512, 0, 0, 0, 0, 0, 0, quint16(512 + 65024)}, ErroParametro}, // data above 65023 bytes
        {{512, 1000, 0, 0, 0, 0, 0, 2000}, ErroNenhum},
    };
    for (const Case &c : cases) {
        SFormato f;
        f.Enderecos = c.addresses;
        EXPECT_EQ(m.FormataEquipamento(f), c.rc) << c.addresses[0] << "," << c.addresses[1] << "," << c.addresses[7];
    }
    // Only the last, valid layout took effect, and formatting discarded the five records.
    EXPECT_EQ(m.formato().Enderecos[1], 1000);
    EXPECT_EQ(m.QuantidadeRegistros(), 0);

    // A concentrator has no functions, activations or specific messages.
    DeviceMemory conc(ModeloConcentrador, 1, m_clock);
    const SFormato before = conc.formato();
    for (const int setor : {SetorFuncoes, SetorAcionamentos, SetorMsgEspecificas}) {
        SFormato f;
        f.Enderecos = {0, 512, 0, 600, 0, 0, 0, 2000};
        // Each pass moves one sector a concentrator lacks to 1000; each is refused with
        // ErroSetorInexistente and the layout stays as before.
        f.Enderecos[size_t(setor)] = 1000;
        EXPECT_EQ(conc.FormataEquipamento(f), ErroSetorInexistente) << setor;
    }
    EXPECT_EQ(conc.formato(), before);
    SFormato ok;
    // Uses sectors 1, 3, 4 and 5 with index 0 unset, which a concentrator accepts.
    ok.Enderecos = {0, 512, 0, 600, 700, 800, 0, 2000};
    EXPECT_EQ(conc.FormataEquipamento(ok), ErroNenhum);
}

TEST_F(Memory, HardwareFactsAreTheDevicesOwn)
{
    DeviceMemory m(ModeloVornII, 1, m_clock);
    // Fields go in the order Firmware, Expansion, Biometria, Catraca, Tarvik, as the checks below
    // read them.
    m.setHardware({QStringLiteral("7100"), true, 1, true, true});
    const SConfiguracao c = m.configuracao();
    EXPECT_EQ(c.Firmware, QStringLiteral("7100"));
    EXPECT_TRUE(c.Expansion);
    EXPECT_EQ(c.Biometria, 1);
    EXPECT_TRUE(c.Catraca);
    EXPECT_TRUE(c.Tarvik);
    // The expansion memory holds 393210 more record bytes.
    DeviceMemory plain(ModeloVornII, 1, m_clock);
    const int record = ModelTable::TamanhoRegistroPonto(plain.configuracao());
    // Capacity is memory bytes minus the layout's totalDados, divided by the record size;
    // expansion adds 393210 bytes to the memory.
    EXPECT_EQ(m.capacidadeRegistros(), (130558 + 393210 - ModelTable::totalDados(m.formato())) / record);
    EXPECT_EQ(plain.capacidadeRegistros(), (130558 - ModelTable::totalDados(plain.formato())) / record);
    // What the program sends does not change them.
    SConfiguracao sent = c;
    sent.Firmware = QStringLiteral("1000");
    sent.Expansion = false;
    // The call succeeds, yet Firmware and Expansion keep the values setHardware gave.
    ASSERT_EQ(m.EnviaConfiguracao(sent), ErroNenhum);
    EXPECT_EQ(m.configuracao().Firmware, QStringLiteral("7100"));
    EXPECT_TRUE(m.configuracao().Expansion);
}

TEST_F(Memory, UserListAnswersNineteenTwentyAndTwentyOne)
{
    DeviceMemory m(ModeloAfd, 1, m_clock);
    SUsuarioEquipamento u{QStringLiteral(";;1234"), QStringLiteral("123.45678.90-1"), QStringLiteral("Maria"), false, OperacaoInclusao};
    QString refusal;
    EXPECT_EQ(m.EnviaUsuario(u, &refusal), ErroNenhum);
    // A second inclusion under the same key is ErroUsuarioExistente; alteration and exclusion then
    // find the user by that key.
    EXPECT_EQ(m.EnviaUsuario(u, &refusal), ErroUsuarioExistente);
    u.Operacao = OperacaoAlteracao;
    u.Nome = QStringLiteral("Maria José");
    EXPECT_EQ(m.EnviaUsuario(u), ErroNenhum);
    ASSERT_EQ(m.usuarios().size(), 1);
    EXPECT_EQ(m.usuarios().front().Nome, QStringLiteral("Maria José"));
    u.Operacao = OperacaoExclusao;
    EXPECT_EQ(m.EnviaUsuario(u), ErroNenhum);
    EXPECT_EQ(m.EnviaUsuario(u), ErroUsuarioInexistente);
    u.Operacao = OperacaoAlteracao;
    // After exclusion both removal and alteration report ErroUsuarioInexistente.
    EXPECT_EQ(m.EnviaUsuario(u), ErroUsuarioInexistente);

    // An empty PIS, an all-zero one and a non-numeric one are each refused with
    // ErroUsuarioRecusado and a filled refusal text.
    for (const QString &pis : {QString(), QStringLiteral("000000000000"), QStringLiteral("abc")}) {
        u.Pis = pis;
        u.Operacao = OperacaoInclusao;
        refusal.clear();
        EXPECT_EQ(m.EnviaUsuario(u, &refusal), ErroUsuarioRecusado) << pis.toStdString();
        EXPECT_FALSE(refusal.isEmpty());
    }
    EXPECT_TRUE(m.usuarios().isEmpty());
    // The AFD recorded the inclusion, the change and the removal.
    const QStringList afd = m.afdLines();
    // Only the three accepted operations wrote AFD lines; refusals wrote none.
    ASSERT_EQ(afd.size(), 3);
    // Column 10 holds the line type, 5, and from column 23 come the operation letter and the PIS
    // digits 12345678901 left-padded to twelve.
    EXPECT_EQ(afd[0].mid(9, 1) + afd[0].mid(22, 13), QStringLiteral("5I012345678901"));
    EXPECT_EQ(afd[1].at(22), QLatin1Char('A'));
    EXPECT_EQ(afd[2].at(22), QLatin1Char('E'));
}

TEST_F(Memory, AfdFileIsReadableByTheAfdReaderAndFiltersByDate)
{
    DeviceMemory m(ModeloAfd, 2, m_clock);
    SEmpregador e{'2', QStringLiteral("12.345.678/0001-99"), QString(), QStringLiteral("Firma"), QStringLiteral("Centro")};
    ASSERT_EQ(m.EnviaEmpregador(e), ErroNenhum);
    SRegistro r = punch(QStringLiteral("1234"));
    r.DataHora = QDateTime(QDate(2024, 3, 14), QTime(9, 30));
    ASSERT_TRUE(m.addPunch(r));
    // Setting the clock is itself an event, so the employer entry, two punches and the clock
    // change give 4.
    ASSERT_EQ(m.EnviaDataHora(QDateTime(QDate(2024, 3, 15), QTime(10, 0))), ErroNenhum);
    r.DataHora = QDateTime(QDate(2024, 3, 15), QTime(11, 45));
    ASSERT_TRUE(m.addPunch(r));

    QByteArray file;
    int events = 0;
    ASSERT_EQ(m.afdFile(false, {}, &file, &events), ErroNenhum);
    EXPECT_EQ(events, 4);
    q9::test::TestEnv env;
    QFile f(env.path(QStringLiteral("afd.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    // AfdSummary reads from a path, hence the temporary file.
    const auto summary = q9::records::afd::AfdSummary::read(f.fileName());
    EXPECT_FALSE(summary.failed()) << summary.conversionError().toStdString();
    EXPECT_EQ(summary.lastEvent(), QDateTime(QDate(2024, 3, 15), QTime(11, 45)));
    // The trailer's tenth column is the first digit of its type 2 count.
    EXPECT_EQ(summary.linesPerType(),
              (QMap<int, qint64>{{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 1}}));
    // After nine 9s the trailer holds nine-digit counts 1, 2, 1 and 0, matching the employer
    // entry, two punches, one clock change and no user changes.
    EXPECT_TRUE(file.endsWith("999999999000000001000000002000000001000000000" "9\r\n"));

    ASSERT_EQ(m.afdFile(true, QDateTime(QDate(2024, 3, 15), QTime(11, 0)), &file, &events), ErroNenhum);
    // Filtering from 11:00 on the 15th leaves only the 11:45 punch; the 10:00 clock change falls
    // before it.
    EXPECT_EQ(events, 1);
    EXPECT_EQ(m.afdFile(true, QDateTime(QDate(2025, 1, 1), QTime(0, 0)), &file, &events), ErroSemEventos);
    DeviceMemory clock(1, 1, m_clock);
    // A model 1 memory keeps no AFD and answers ErroNaoSuportado.
    EXPECT_EQ(clock.afdFile(false, {}, &file, &events), ErroNaoSuportado);
}

TEST_F(Memory, ConfigurationRules)
{
    DeviceMemory m(ModeloVornII, 1, m_clock);
    SConfiguracao c = m.configuracao();
    c.Modelo = ModeloAfd;
    // The model in the configuration must match the memory's own.
    EXPECT_EQ(m.EnviaConfiguracao(c), ErroModeloIncompativel);
    c = m.configuracao();
    // Timeouts 1 and 16 are out of range; 15 is accepted below.
    for (int timeout : {1, 16}) {
        c.ProcOnlineTimeout = timeout;
        EXPECT_EQ(m.EnviaConfiguracao(c), ErroParametro) << timeout;
    }
    c.ProcOnlineTimeout = 15;
    c.NumDigitos = 12;
    c.Firmware = QStringLiteral("9999");
    EXPECT_EQ(m.EnviaConfiguracao(c), ErroNenhum);
    EXPECT_EQ(m.configuracao().ProcOnlineTimeout, 15);
    // The firmware sent is ignored; the model's own value stays.
    EXPECT_EQ(m.configuracao().Firmware, QStringLiteral("2010"));   // the device's own

    // With badges stored the digit settings are locked; the rest still changes.
    m.fillRecords(1);
    c.NumDigitos = 10;
    EXPECT_EQ(m.EnviaConfiguracao(c), ErroDigitosBloqueados);
    c.NumDigitos = 12;
    c.Teclado = 2;
    EXPECT_EQ(m.EnviaConfiguracao(c), ErroNenhum);
}

TEST_F(Memory, ClockControllersInterfacesAndTurnstile)
{
    DeviceMemory c(ModeloConcentrador, 1, m_clock);
    SControlador ctl;
    ctl.Catraca = true;
    ctl.TempoRele = {3, 0, 5};
    // Controllers are numbered 1 to 8; 0 and 9 are refused.
    for (int bad : {0, 9})
        EXPECT_EQ(c.EnviaControlador(bad, ctl), ErroParametro) << bad;
    EXPECT_EQ(c.EnviaControlador(8, ctl), ErroNenhum);
    SControlador back;
    EXPECT_EQ(c.RecebeControlador(8, &back), ErroNenhum);
    EXPECT_EQ(back, ctl);
    EXPECT_EQ(c.RecebeControlador(1, &back), ErroNenhum);
    // A controller never sent reads back as a default SControlador.
    EXPECT_EQ(back, SControlador{});
    EXPECT_EQ(c.AcionaRele(9, 1), ErroParametro);
    EXPECT_EQ(c.AcionaRele(3, 1), ErroNenhum);
    EXPECT_EQ(c.AcionaRele(1, 0x503), ErroNenhum);
    // Only what the device carried out is recorded, with controller and times.
    EXPECT_EQ(c.activations(), (QList<SimActivation>{{3, 1}, {1, 0x503}}));

    DeviceMemory ip(ModeloPravo, 1, m_clock);
    SCodigosSeguranca codes;
    codes.Codigos[0] = 200;
    // Interface 1 is refused and 95 accepted; a code of 256 no longer fits a byte and is refused.
    EXPECT_EQ(ip.EnviaInterface(1, codes), ErroParametro);
    EXPECT_EQ(ip.EnviaInterface(95, codes), ErroNenhum);
    SCodigosSeguranca got;
    EXPECT_EQ(ip.RecebeInterface(95, &got), ErroNenhum);
    EXPECT_EQ(got, codes);
    codes.Codigos[1] = 256;
    EXPECT_EQ(ip.EnviaInterface(95, codes), ErroParametro);
    // This model has no controllers.
    EXPECT_EQ(ip.EnviaControlador(1, ctl), ErroNaoSuportado);

    DeviceMemory clock(1, 1, m_clock);
    const QDateTime set(QDate(2025, 1, 2), QTime(3, 4, 5));
    ASSERT_EQ(clock.EnviaDataHora(set), ErroNenhum);
    m_clock.advanceMs(60000);
    // Advancing the manual clock by 60000 ms moves the device's time 60 seconds past the value
    // set.
    EXPECT_EQ(clock.RecebeDataHora().DataHora, set.addSecs(60));
    SDataHora dst{set, true, QDate(2025, 10, 19), QDate()};
    // A daylight-saving period with an invalid end date is refused, as is one ending before it
    // starts.
    EXPECT_EQ(clock.EnviaDataHoraVerao(dst), ErroParametro);
    dst.FimVerao = QDate(2025, 10, 18); // ends before it starts
    EXPECT_EQ(clock.EnviaDataHoraVerao(dst), ErroParametro);
    dst.FimVerao = QDate(2026, 2, 15);
    EXPECT_EQ(clock.EnviaDataHoraVerao(dst), ErroNenhum);
    EXPECT_EQ(clock.RecebeDataHora().FimVerao, QDate(2026, 2, 15));

    EXPECT_EQ(clock.EnviaStatusCatraca({7, 0}), ErroParametro);
    EXPECT_EQ(clock.EnviaStatusCatraca({2, 256}), ErroParametro);
    EXPECT_EQ(clock.EnviaStatusCatraca({2, 30}), ErroNenhum);
    EXPECT_EQ(clock.statusCatraca(), (SStatusCatraca{2, 30}));
}

TEST_F(Memory, FingerprintUsers)
{
    DeviceMemory m(1, 1, m_clock);
    // Room for two templates, filled below by fingers 1 and 2 of user 10.
    m.setBioStorageCapacity(2);
    const QString tpl = TemplateStore::sintetico(QStringLiteral("10"), 1, 0);
    // Text that is not base64, base64 that is not a template, and empty text are all
    // ErroTemplateCorrompido.
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), false, QStringLiteral("not base64!"), 0, 1}), ErroTemplateCorrompido);
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), false, QString::fromLatin1(QByteArray("finger").toBase64()), 0, 1}),
              ErroTemplateCorrompido);
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), false, QString(), 0, 1}), ErroTemplateCorrompido);
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), false, tpl, 0, 1}), ErroNenhum);
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), false, tpl, 0, 2}), ErroNenhum);
    // A third template, from another user, exceeds the limit.
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("11"), true, tpl, 0, 1}), ErroLimiteTemplates);
    // The same template key (registration, finger, master) again replaces
    // it, full or not; the master template of that finger is another one.
    const QString other = TemplateStore::sintetico(QStringLiteral("10"), 2, 1);
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), false, other, 0, 2}), ErroNenhum);
    // The master template of finger 2 is a new key and needs room, so it is refused while the
    // replacement just above succeeded.
    EXPECT_EQ(m.EnviaTemplate({QStringLiteral("10"), true, tpl, 0, 2}), ErroLimiteTemplates);
    // Both stored templates belong to user 10, so one user and no space left.
    EXPECT_EQ(m.QuantidadeUsuariosBio(), 1);
    EXPECT_EQ(m.EspacoDisponivelBio(), 0);

    // The listing capacity limits a listing, not the memory.
    DeviceMemory big(1, 1, m_clock);
    for (int i = 0; i < 5; ++i) {
        const QString key = QString::number(20 + i);
        ASSERT_EQ(big.EnviaTemplate({key, false, TemplateStore::sintetico(key, 0, 0), 0, 0}), ErroNenhum);
    }
    // The listing capacity caps only what listaUsuariosBio returns; 0 lifts the cap.
    big.DefineCapacidadeLista(3);
    EXPECT_EQ(big.listaUsuariosBio().size(), 3);
    EXPECT_EQ(big.QuantidadeUsuariosBio(), 5);
    big.DefineCapacidadeLista(0);
    EXPECT_EQ(big.listaUsuariosBio().size(), 5);

    SUsuarioBioEx u;
    // true starts the walk and false continues it; after the finger 1 template and the replaced
    // finger 2 one, the walk ends with false.
    ASSERT_TRUE(m.EnviaUsuarioBio(true, &u));
    EXPECT_EQ(u.Template, tpl);
    ASSERT_TRUE(m.EnviaUsuarioBio(false, &u));
    EXPECT_EQ(u.Template, other);
    EXPECT_FALSE(m.EnviaUsuarioBio(false, &u));

    // Every template of a user is listed under its own key and received whole.
    DeviceMemory whole(1, 1, m_clock);
    const QList<STemplateQ9> fingers = {{QStringLiteral("7"), false, TemplateStore::sintetico(QStringLiteral("7"), 0, 0), 3, 0},
                                        {QStringLiteral("7"), false, TemplateStore::sintetico(QStringLiteral("7"), 1, 0), 3, 1},
                                        {QStringLiteral("7"), true, TemplateStore::sintetico(QStringLiteral("7"), 0, 1), 3, 0}};
    for (const STemplateQ9 &f : fingers)
        ASSERT_EQ(whole.EnviaTemplate(f), ErroNenhum);
    // Three templates of user 7 are three listed entries but one user; each entry's Chave fetches
    // that template back unchanged, in send order.
    const QList<SUsuarioBioEx> listed = whole.listaUsuariosBio();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(whole.QuantidadeUsuariosBio(), 1);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        STemplateQ9 back;
        ASSERT_EQ(whole.RecebeTemplate(listed.at(i).Chave, &back), ErroNenhum);
        EXPECT_EQ(back, fingers.at(i));
    }

    // Another sample of the stored finger is identified; an unknown finger is not.
    EXPECT_EQ(m.identifyFinger(TemplateStore::sintetico(QStringLiteral("10"), 1, 5)), QStringLiteral("10"));
    EXPECT_FALSE(m.identifyFinger(TemplateStore::sintetico(QStringLiteral("99"), 1, 5)).has_value());

    EXPECT_TRUE(m.RecebeUsuarioBio(QStringLiteral("10")).has_value());
    EXPECT_EQ(m.ApagaUsuarioBio(QStringLiteral("10"), false), ErroNenhum);
    // Deleting an absent user is ErroUsuarioInexistente, and its templates are gone too.
    EXPECT_EQ(m.ApagaUsuarioBio(QStringLiteral("10"), false), ErroUsuarioInexistente);
    EXPECT_FALSE(m.RecebeUsuarioBio(QStringLiteral("10")).has_value());
    STemplateQ9 t;
    EXPECT_EQ(m.RecebeTemplate(QStringLiteral("10"), &t), ErroUsuarioInexistente);
}

TEST_F(Memory, HandlerRoundTripsStoredStateAndRefusesBadPayloads)
{
    DeviceMemory m(1, 1, m_clock);
    DeviceHandler h(m);
    // Every request carries id 7; the answer must echo it and be of kind Answer.
    auto call = [&](Opcode op, const QByteArray &payload) {
        Frame req;
        req.opcode = quint16(op);
        req.id = 7;
        req.payload = payload;
        const Frame a = h.handle(req);
        EXPECT_EQ(a.id, 7u);
        EXPECT_EQ(a.kind, FrameKind::Answer);
        return a;
    };
    const QList<SPeriodo> periods{{QTime(8, 0), 60, {true, false, true}}, {QTime(13, 30), 255, {}}};
    EXPECT_EQ(call(Opcode::EnviaPeriodos, pack(periods)).status, ErroNenhum);
    QList<SPeriodo> back;
    ASSERT_TRUE(unpack(call(Opcode::RecebePeriodos, {}).payload, back));
    EXPECT_EQ(back, periods);

    // A bare four-byte payload and a valid one with a trailing byte are both ErroParametro.
    EXPECT_EQ(call(Opcode::EnviaPeriodos, QByteArray("\x00\x00\x00\x05", 4)).status, ErroParametro);
    EXPECT_EQ(call(Opcode::EnviaPeriodos, pack(periods) + "x").status, ErroParametro);
    // An opcode the handler does not know is ErroNaoSuportado.
    EXPECT_EQ(call(Opcode(0x7777), {}).status, ErroNaoSuportado);

    SUsuarioEquipamento bad{QStringLiteral("1"), QString(), QStringLiteral("X"), false, OperacaoInclusao};
    const Frame refused = call(Opcode::EnviaUsuario, pack(bad));
    EXPECT_EQ(refused.status, ErroUsuarioRecusado);
    QString text;
    // For a refused user the refusal text travels back in the answer payload.
    ASSERT_TRUE(unpack(refused.payload, text));
    EXPECT_FALSE(text.isEmpty());
}

TEST_F(Memory, AfdBlocksEndAtLineEndsAndCountEvents)
{
    DeviceMemory m(ModeloAfd, 1, m_clock);
    m.fillRecords(500);
    DeviceHandler h(m);
    Frame req;
    req.opcode = quint16(Opcode::AfdInicio);
    // The start answer carries the total file size, compared with the bytes received at the end.
    req.payload = pack(false, QDateTime());
    const Frame start = h.handle(req);
    ASSERT_EQ(start.status, ErroNenhum);
    qint64 size = 0;
    ASSERT_TRUE(unpack(start.payload, size));

    QByteArray file;
    int events = 0;
    bool last = false;
    while (!last) {
        req.opcode = quint16(Opcode::AfdBloco);
        // Each block is asked for by the offset already received; the answer holds the chunk, its
        // event count and whether it is the last.
        req.payload = pack(qint64(file.size()));
        const Frame block = h.handle(req);
        ASSERT_EQ(block.status, ErroNenhum);
        QByteArray chunk;
        int n = 0;
        ASSERT_TRUE(unpack(block.payload, chunk, n, last));
        ASSERT_LE(chunk.size(), DeviceHandler::kAfdBlock);
        // No block exceeds kAfdBlock, and each ends on a line end, so no AFD line is split between
        // blocks.
        ASSERT_TRUE(chunk.endsWith("\r\n"));
        file += chunk;
        events += n;
    }
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(events, 500);
    // The transfer is over: further blocks are refused.
    req.payload = pack(qint64(0));
    // After the last block the transfer is closed, and even offset 0 is refused with
    // ErroColetaCancelada.
    EXPECT_EQ(h.handle(req).status, ErroColetaCancelada);
}

TEST_F(Memory, CartridgeFolderWrittenByTheDeviceIsReadByTheLibrary)
{
    DeviceMemory m(1, 1, m_clock);
    m.fillRecords(37);
    q9::test::TestEnv env;
    const QString folder = env.path(QStringLiteral("cartucho"));
    QString error;
    ASSERT_TRUE(SimCartridge::write(folder, m, &error)) << error.toStdString();

    q9::kernel::transport::CartridgeFolder cartridge(folder);
    // Packet 0 read from the folder gives all 37 records just as the memory stores them.
    const auto [status, payload] = cartridge.handle(quint16(Opcode::RecebePacote), pack(0));
    ASSERT_EQ(status, ErroNenhum);
    QList<SRegistro> records;
    ASSERT_TRUE(unpack(payload, records));
    EXPECT_EQ(records, m.registros());
}
