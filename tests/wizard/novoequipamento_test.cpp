// The new-device wizard's rules: pages and skips, checks, conflicts and what is created.
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "device/novoequipamentomodel.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"
#include "wizard/notifiertest.h"

#include <gtest/gtest.h>

using namespace q9::device;
using q9::test::countAll;
using q9::test::countWhere;
using q9::test::insertBareDevice;
using q9::test::valueOf;
using Pagina = NovoEquipamentoModel::Pagina;

TEST(ComDetalhes, IpAndPortChecks)
{
    struct Ip { const char *text; bool valid; };
    // IPs whose last part is 255 are rejected, while 255 in the other parts passes. Spaces around
    // the dots are accepted. Exactly four numeric parts are needed, each no more than 255, so
    // 1000.1.1.1 and 1..1.1 fail.
    for (const Ip &c : {Ip{"203.0.113.254", true}, Ip{"255.255.255.254", true}, Ip{" 203. 0. 113. 1", true},
                        Ip{"198.51.100.255", false}, Ip{"256.1.1.1", false}, Ip{"1.2.3", false},
                        Ip{"1.2.3.4.5", false}, Ip{"a.1.1.1", false}, Ip{"1..1.1", false}, Ip{"1000.1.1.1", false},
                        Ip{"", false}})
        EXPECT_EQ(IpValido(QString::fromLatin1(c.text)), c.valid) << c.text;

    struct Port { const char *text; bool digits; bool tcp; };
    // PortaValida accepts a trimmed run of digits of any length, so a 20-digit string still counts
    // as digits. PortaTcpValida also needs 1..65535. "-1" and "30a" fail both checks.
    for (const Port &c : {Port{"3000", true, true}, Port{" 1 ", true, true}, Port{"65535", true, true},
                          Port{"0", true, false}, Port{"65536", true, false}, Port{"99999", true, false},
                          Port{"99999999999999999999", true, false}, Port{"", false, false}, Port{"30a", false, false},
                          Port{"-1", false, false}})
    {
        EXPECT_EQ(PortaValida(QString::fromLatin1(c.text)), c.digits) << c.text;
        EXPECT_EQ(PortaTcpValida(QString::fromLatin1(c.text)), c.tcp) << c.text;
    }
}

namespace {

class WizardModelTest : public q9::test::NotifierDatabaseTest
{
protected:
    // Opens the wizard with three serial ports. Whether it starts past the welcome page comes from
    // the static preference, so each call sees whatever setIniciarNaProximaPagina last left.
    std::unique_ptr<NovoEquipamentoModel> abre(bool advanced = false, bool showId = false)
    {
        NovoEquipamentoModel::Contexto c;
        c.advancedMode = advanced;
        c.showId = showId;
        c.portasSeriais = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/ttyUSB0")};
        c.comecarNaPagina1 = NovoEquipamentoModel::iniciarNaProximaPagina();
        auto m = std::make_unique<NovoEquipamentoModel>(dm(), c);
        EXPECT_TRUE(m->carrega());
        return m;
    }

    // Welcome → kind → type; returns the page reached.
    static Pagina escolhe(NovoEquipamentoModel &m, TipoNovoEquip tipo, int tipoCom = -1)
    {
        // The welcome page is passed only if the model started on it. tipoCom is used only when
        // the kind leads to the type page; kinds that jump straight to Details ignore it.
        if (m.pagina() == Pagina::Welcome)
            m.avancar();
        m.setTipo(tipo);
        m.avancar();
        if (m.pagina() == Pagina::ComType) {
            m.setTipoCom(tipoCom);
            m.avancar();
        }
        return m.pagina();
    }

    int addOutputConfiguration(const QString &name, bool readOnly)
    {
        // Inserts an output configuration row and returns its generated key, or 0 if the insert
        // failed.
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_BL_READONLY) VALUES (?, ?)"),
            {name, readOnly ? 1 : 0}, QStringLiteral("KV17_AT_COD"));
        return key.ok ? int(key.value) : 0;
    }

    QString text(const char *sql, int code) { return valueOf(dm(), QString::fromLatin1(sql), {code}).toString(); }
    int number(const char *sql, int code) { return valueOf(dm(), QString::fromLatin1(sql), {code}).toInt(); }

};

} // namespace

TEST_F(WizardModelTest, PagesAndSkipsByKindAndType)
{
    auto m = abre();
    EXPECT_EQ(m->pagina(), Pagina::Welcome);
    EXPECT_FALSE(m->podeVoltar());
    EXPECT_TRUE(m->podeAvancar());
    m->avancar();
    EXPECT_FALSE(m->podeAvancar()) << "no kind chosen";
    {
        // A fresh model shows that, after TcpIP details with an IP set, the work-mode page starts
        // with no mode chosen.
        auto fresh = abre();
        escolhe(*fresh, TipoNovoEquip::Relogio, q9::kernel::ComTcpIp);
        fresh->setIp(QStringLiteral("203.0.113.30"));
        fresh->avancar();
        ASSERT_EQ(fresh->pagina(), Pagina::ComMode);
        EXPECT_FALSE(fresh->podeAvancar()) << "no work mode chosen";
    }

    // Família IP and the concentrator go straight to the TcpIP details and back to the kinds.
    for (const TipoNovoEquip tipo : {TipoNovoEquip::FamiliaIp, TipoNovoEquip::Concentrador}) {
        m->setTipo(tipo);
        m->avancar();
        EXPECT_EQ(m->pagina(), Pagina::Details);
        EXPECT_EQ(m->tipoCom(), q9::kernel::ComTcpIp);
        // Going back from Details lands on the kind page, because these kinds never visit the type
        // page.
        m->voltar();
        EXPECT_EQ(m->pagina(), Pagina::Model);
        EXPECT_EQ(m->tipo(), TipoNovoEquip::Nenhum) << "entering the kinds clears them";
    }

    // USB works offline and skips the details and the work mode, both ways.
    EXPECT_EQ(escolhe(*m, TipoNovoEquip::Relogio, q9::kernel::ComUsb), Pagina::ArqSaida);
    EXPECT_EQ(m->modo(), 0);
    // Back from ArqSaida returns straight to ComType, skipping Details and the mode page again.
    m->voltar();
    EXPECT_EQ(m->pagina(), Pagina::ComType);
    EXPECT_EQ(m->tipoCom(), -1) << "entering the types clears them";

    // Modem skips the work mode.
    m->setTipoCom(q9::kernel::ComModem);
    m->avancar();
    ASSERT_EQ(m->pagina(), Pagina::Details);
    EXPECT_FALSE(m->podeAvancar());
    // The modem details page allows moving on only once both a port and a phone are set.
    m->setPorta(m->portasSeriais().value(0));
    m->setFone(QStringLiteral("0,1133334444"));
    ASSERT_TRUE(m->podeAvancar());
    m->avancar();
    EXPECT_EQ(m->pagina(), Pagina::ArqSaida);

    // Serial goes through every page; the last one finishes.
    m->voltar();
    m->setTipoCom(q9::kernel::ComSerial);
    m->avancar();
    m->setPorta(QStringLiteral("/dev/ttyS0"));
    m->setNumero(2);
    m->setVelocidade(1);
    m->avancar();
    EXPECT_EQ(m->pagina(), Pagina::ComMode);
    // After mode 1 the next page already allows advancing, through its automatic choice, and
    // advancing again reaches Name.
    m->setModo(1);
    m->avancar();
    EXPECT_TRUE(m->podeAvancar()) << "the automatic choice";
    m->avancar();
    EXPECT_EQ(m->pagina(), Pagina::Name);
    // On the Name page the button reads "Concluir", and a name of spaces counts as empty. The
    // refused finish leaves KV01 with no rows.
    EXPECT_EQ(m->textoAvancar(), QStringLiteral("Concluir"));
    EXPECT_FALSE(m->podeAvancar()) << "no name";
    m->setNome(QStringLiteral("   "));
    EXPECT_FALSE(m->podeAvancar()) << "a blank name";
    EXPECT_FALSE(m->avancar().concluido);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV01")), 0);
}

TEST_F(WizardModelTest, TypesOfferedByKindAndThePreferenceToSkipTheWelcome)
{
    using namespace q9::kernel;
    struct Case { TipoNovoEquip tipo; QList<int> enabled; };
    // Relogio and Catraca allow every type. FamiliaIp and Concentrador allow only TcpIP.
    const QList<int> todos{ComSerial, ComTcpIp, ComUsb, ComModem, ComSerial485, ComGprs};
    for (const Case &c : {Case{TipoNovoEquip::Relogio, todos}, Case{TipoNovoEquip::Catraca, todos},
                          Case{TipoNovoEquip::FamiliaIp, {ComTcpIp}}, Case{TipoNovoEquip::Concentrador, {ComTcpIp}}}) {
        // Built with an empty context and without carrega, since only tipoComHabilitado is read.
        NovoEquipamentoModel m(dm(), {});
        m.setTipo(c.tipo);
        for (const int t : todos)
            EXPECT_EQ(m.tipoComHabilitado(t), c.enabled.contains(t)) << int(c.tipo) << " type " << t;
    }

    // The preference is static and read by abre. It is set back to false so later models start on
    // Welcome again.
    NovoEquipamentoModel::setIniciarNaProximaPagina(true);
    EXPECT_EQ(abre()->pagina(), Pagina::Model);
    NovoEquipamentoModel::setIniciarNaProximaPagina(false);
    EXPECT_EQ(abre()->pagina(), Pagina::Welcome);
}

TEST_F(WizardModelTest, DetailsChecks)
{
    using namespace q9::kernel;
    // TcpIP in advanced mode: the port field must hold 1..65535.
    auto m = abre(true);
    ASSERT_EQ(escolhe(*m, TipoNovoEquip::Relogio, ComTcpIp), Pagina::Details);
    m->setIp(QStringLiteral("203.0.113.5"));
    struct Port { const char *text; bool ok; };
    for (const Port &p : {Port{"0", false}, Port{"65536", false}, Port{"99999", false}, Port{"", false},
                          Port{"1", true}, Port{"65535", true}}) {
        m->setPortaTcp(QString::fromLatin1(p.text));
        EXPECT_EQ(m->podeAvancar(), p.ok) << p.text;
        // Each invalid port that is not empty gets a balloon. So the balloon text is empty when
        // the port is valid or blank.
        EXPECT_EQ(m->balaoPortaTcp().isEmpty(), p.ok || !*p.text) << p.text;
    }
    // An IP ending in 255 blocks advancing even with a valid port.
    m->setIp(QStringLiteral("203.0.113.255"));
    EXPECT_FALSE(m->podeAvancar());

    // Outside advanced mode the port is not asked for.
    auto normal = abre(false);
    escolhe(*normal, TipoNovoEquip::Relogio, ComTcpIp);
    normal->setIp(QStringLiteral("203.0.113.5"));
    normal->setPortaTcp(QStringLiteral("0"));
    EXPECT_TRUE(normal->podeAvancar());

    // Serial 485 needs a port and a checked number; GPRS a port in range, with a balloon when out of it.
    auto r485 = abre(false, true);
    escolhe(*r485, TipoNovoEquip::Catraca, ComSerial485);
    r485->setPorta(QStringLiteral("/dev/ttyS1"));
    EXPECT_FALSE(r485->podeAvancar());
    // With no other device on ttyS1, 85 numbers are offered. Advancing stays blocked until
    // setNumeros485 checks one.
    EXPECT_EQ(r485->numerosDisponiveis().size(), 85);
    r485->setNumeros485({3});
    EXPECT_TRUE(r485->podeAvancar());

    auto gprs = abre();
    escolhe(*gprs, TipoNovoEquip::Relogio, ComGprs);
    struct Gprs { const char *text; bool ok; bool balloon; };
    // An empty port shows no balloon. Ports 0 and 70000 show one. 8080 allows advancing and leaves
    // the balloon empty.
    for (const Gprs &g : {Gprs{"", false, false}, Gprs{"0", false, true}, Gprs{"70000", false, true},
                          Gprs{"8080", true, false}}) {
        gprs->setPortaGprs(QString::fromLatin1(g.text));
        EXPECT_EQ(gprs->podeAvancar(), g.ok) << g.text;
        EXPECT_EQ(gprs->balaoPortaGprs().isEmpty(), !g.balloon) << g.text;
    }
    EXPECT_EQ(gprs->balaoPortaGprs(), QString());
}

TEST_F(WizardModelTest, SerialListsLeaveOutPortsAndNumbersInUse)
{
    // The serial device takes ttyS0 with number 2. The RS-485 device takes ttyUSB0 with number 5.
    const int serial = insertBareDevice(dm(), QStringLiteral("Serial"), 4, q9::kernel::ComSerial, 2);
    const int rs485 = insertBareDevice(dm(), QStringLiteral("Linha"), 4, q9::kernel::ComSerial485, 5);
    ASSERT_GT(serial, 0);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_PORTA = ? WHERE KV01_AT_COD = ?"),
                             {QStringLiteral("/dev/ttyS0"), serial}).ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_PORTA = ? WHERE KV01_AT_COD = ?"),
                             {QStringLiteral("/dev/ttyUSB0"), rs485}).ok);
    auto m = abre();
    // Only ttyS1 is offered: both used ports are left out, including the RS-485 line.
    EXPECT_EQ(m->portasSeriais(), QStringList{QStringLiteral("/dev/ttyS1")});
    escolhe(*m, TipoNovoEquip::Relogio, q9::kernel::ComSerial);
    const QList<int> numeros = m->numerosDisponiveis();
    // 84 is the 85 a free line offers minus number 2. Number 5 stays because it belongs to the
    // other line.
    EXPECT_EQ(numeros.size(), 84);
    EXPECT_FALSE(numeros.contains(2));
    EXPECT_TRUE(numeros.contains(5)) << "RS-485 numbers belong to their own line";
    EXPECT_TRUE(m->listaNumerosVisivel());
}

TEST_F(WizardModelTest, ConflictsKeepTheUserOnThePage)
{
    using namespace q9::kernel;
    const int existing = insertBareDevice(dm(), QStringLiteral("Recepção"), 4, ComTcpIp, 1,
                                          QStringLiteral("203.0.113.7"), 3001);
    ASSERT_GT(existing, 0);

    auto m = abre(true);
    escolhe(*m, TipoNovoEquip::Relogio, ComTcpIp);
    m->setIp(QStringLiteral("203.000.113.007"));
    m->setPortaTcp(QStringLiteral("3001"));
    const auto refused = m->avancar();
    EXPECT_EQ(m->pagina(), Pagina::Details);
    EXPECT_EQ(refused.balao,
              QStringLiteral("O IP 203.000.113.007 e a porta 3001 estão sendo utilizados pelo equipamento Recepção"));
    // Another port on the same IP is accepted, and the wizard moves on to ComMode.
    m->setPortaTcp(QStringLiteral("3002"));
    EXPECT_TRUE(m->avancar().balao.isEmpty());
    EXPECT_EQ(m->pagina(), Pagina::ComMode);

    // GPRS: a port another GPRS device listens on.
    const int gprs = insertBareDevice(dm(), QStringLiteral("Remoto"), 4, ComGprs, 1, QString(), 9000);
    ASSERT_GT(gprs, 0);
    auto g = abre();
    // Walks Welcome, kind and type, and returns the step from leaving the type page. For GPRS that
    // step carries an info balloon with the help text.
    const auto hint = [&] {
        g->avancar();
        g->setTipo(TipoNovoEquip::Relogio);
        g->avancar();
        g->setTipoCom(ComGprs);
        return g->avancar();
    }();
    EXPECT_TRUE(hint.balaoInfo);
    EXPECT_EQ(hint.balao, QStringLiteral("Para maiores informações sobre o modo de comunicação via GPRS clique aqui!"));
    g->setPortaGprs(QStringLiteral("9000"));
    // Port 9000 is held by Remoto, so advancing is refused with the port balloon and the page
    // stays on Details.
    EXPECT_EQ(g->avancar().balao, QStringLiteral("A porta 9000 está sendo utilizada por outro equipamento"));
    EXPECT_EQ(g->pagina(), Pagina::Details);

    // USB: one only.
    ASSERT_GT(insertBareDevice(dm(), QStringLiteral("Cartucho"), 4, ComUsb), 0);
    auto u = abre();
    u->avancar();
    u->setTipo(TipoNovoEquip::Relogio);
    u->avancar();
    u->setTipoCom(ComUsb);
    // With a USB device already present, leaving the type page is refused. The page stays on
    // ComType and the notifier records one box.
    u->avancar();
    EXPECT_EQ(u->pagina(), Pagina::ComType);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Já existe outro equipamento USB cadastrado."));
}

TEST_F(WizardModelTest, Rs485NumbersCreateOneDeviceEachWithTheDefaultOutput)
{
    // Padrão is read-only and becomes the layout of each created device's single KV14 row. Folha,
    // which is not read-only, is not used.
    const int padrao = addOutputConfiguration(QStringLiteral("Padrão"), true);
    addOutputConfiguration(QStringLiteral("Folha"), false);
    auto m = abre(false, true);
    ASSERT_TRUE(m->escolhaManualHabilitada());
    escolhe(*m, TipoNovoEquip::Catraca, q9::kernel::ComSerial485);
    m->setPorta(QStringLiteral("/dev/ttyS1"));
    // Two numbers checked on one line produce two devices, created in the order given.
    m->setNumeros485({3, 7});
    m->setVelocidade(2);
    m->avancar();
    m->setModo(2);
    m->avancar();
    // With automatic off and no configuration checked the page blocks. Turning automatic back on
    // allows it.
    m->setAutomatico(false);
    EXPECT_FALSE(m->podeAvancar()) << "configure now, nothing checked";
    m->setAutomatico(true);
    m->avancar();
    m->setNome(QStringLiteral("Portaria"));
    const auto passo = m->avancar();
    ASSERT_TRUE(passo.concluido);
    ASSERT_EQ(m->criados().size(), 2);

    // Each name gets its number as two digits in parentheses: 3 becomes "Portaria (03)", 7 becomes
    // "Portaria (07)".
    const QStringList expected{QStringLiteral("Portaria (03)"), QStringLiteral("Portaria (07)")};
    QList<int> configs;
    for (int i = 0; i < 2; ++i) {
        const int code = m->criados()[i];
        TThreadData rec(code);
        ASSERT_TRUE(rec.Carrega(dm()));
        EXPECT_EQ(rec.description, expected[i]);
        EXPECT_EQ(rec.commType, q9::kernel::ComSerial485);
        EXPECT_EQ(rec.port, QStringLiteral("/dev/ttyS1"));
        EXPECT_EQ(rec.speed, 2);
        EXPECT_EQ(rec.workMode, 2);
        EXPECT_EQ(rec.configuration.Modelo, q9::kernel::ModeloVornV);
        EXPECT_TRUE(rec.fncCatraca());
        configs << rec.configKey;
        EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_EQUIP"), code), 1);
        EXPECT_EQ(number("SELECT KV14_NR_LAYOUT FROM KV14 WHERE KV14_NR_EQUIP = ?", code), padrao);
    }
    EXPECT_NE(configs[0], configs[1]) << "each device has its own configuration row";
}

TEST_F(WizardModelTest, TcpDeviceOutsideAdvancedModeUsesPort3000WithIcmpAndCheckedOutputs)
{
    const int folha = addOutputConfiguration(QStringLiteral("Folha"), false);
    const int ponto = addOutputConfiguration(QStringLiteral("Ponto"), false);
    auto m = abre(false);
    escolhe(*m, TipoNovoEquip::FamiliaIp);
    // The leading zero in 020 is dropped on save. Outside advanced mode the ICMP box is ignored,
    // so the column stays 1 and the TCP port is 3000.
    m->setIp(QStringLiteral("203.0.113.020"));
    m->setIcmpDesativado(true); // hidden outside advanced mode: no effect
    m->avancar();
    m->setModo(1);
    m->avancar();
    m->setAutomatico(false);
    // With automatic off, the two checked configurations become two KV14 rows for the device.
    m->setConfiguracoesMarcadas({folha, ponto});
    m->avancar();
    // Names are cut to 20 characters: this one is stored as "Um nome de mais de v".
    m->setNome(QStringLiteral("Um nome de mais de vinte letras"));
    ASSERT_TRUE(m->avancar().concluido);
    ASSERT_EQ(m->criados().size(), 1);
    const int code = m->criados()[0];
    EXPECT_EQ(text("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_AT_COD = ?", code), QStringLiteral("Um nome de mais de v"));
    EXPECT_EQ(text("SELECT KV01_ST_IP FROM KV01 WHERE KV01_AT_COD = ?", code), QStringLiteral("203.0.113.20"));
    EXPECT_EQ(number("SELECT KV01_NR_TCPPORT FROM KV01 WHERE KV01_AT_COD = ?", code), 3000);
    EXPECT_EQ(number("SELECT KV01_BL_ICMP FROM KV01 WHERE KV01_AT_COD = ?", code), 1);
    // FamiliaIp creates a ModeloSenvia device with number 1.
    EXPECT_EQ(number("SELECT KV01_NR_MODELO FROM KV01 WHERE KV01_AT_COD = ?", code), q9::kernel::ModeloSenvia);
    EXPECT_EQ(number("SELECT KV01_NR_NUM FROM KV01 WHERE KV01_AT_COD = ?", code), 1);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_EQUIP"), code), 2);

    // In advanced mode the port and the ICMP box count.
    auto adv = abre(true, true);
    escolhe(*adv, TipoNovoEquip::Relogio, q9::kernel::ComTcpIp);
    adv->setIp(QStringLiteral("203.0.113.21"));
    adv->setPortaTcp(QStringLiteral("4001"));
    adv->setIcmpDesativado(true);
    adv->setNumero(12);
    // montaNovoEquipamento builds the record without saving, so the advanced-mode port, ICMP and
    // number can be read straight from it.
    const NovoEquipamento n = adv->montaNovoEquipamento();
    EXPECT_EQ(n.portaTcp, 4001);
    EXPECT_FALSE(n.icmp);
    EXPECT_EQ(n.numeros, QList<int>{12});
    EXPECT_EQ(n.mac, QString()) << "a MAC only comes from the search";

    // Outside advanced mode the search's port and MAC go in while its IP stays.
    auto busca = abre(false);
    escolhe(*busca, TipoNovoEquip::FamiliaIp);
    // setDaBusca gives the IP, port and MAC of a search result. All three go into the record while
    // the IP is unchanged.
    busca->setDaBusca(QStringLiteral("203.0.113.40"), 1001, QStringLiteral("00-11-22-33-44-55"));
    NovoEquipamento found = busca->montaNovoEquipamento();
    EXPECT_EQ(found.ip, QStringLiteral("203.0.113.40"));
    EXPECT_EQ(found.portaTcp, 1001);
    EXPECT_EQ(found.mac, QStringLiteral("00-11-22-33-44-55"));
    // Typing a different IP discards the search's port and MAC. The port falls back to 3000 and
    // the MAC is empty.
    busca->setIp(QStringLiteral("203.0.113.41"));
    found = busca->montaNovoEquipamento();
    EXPECT_EQ(found.portaTcp, 3000);
    EXPECT_EQ(found.mac, QString());
}
