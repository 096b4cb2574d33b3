// The device edit dialog's rules: what each model and type offers, the checks and the rewrite.
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "device/deviceregistry.h"
#include "device/editaequipamentomodel.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"
#include "kernel/tkernel.h"
#include "wizard/notifiertest.h"

#include <gtest/gtest.h>

using namespace q9::device;
using namespace q9::kernel;
using q9::test::insertBareDevice;
using q9::test::valueOf;

namespace {

// Fixture on the notifier database test. Its helpers load a device row, open the edit model on it,
// and read or write single columns.
class EditModelTest : public q9::test::NotifierDatabaseTest
{
protected:
    // Loads the device row by code. If Carrega fails, the test fails with the record's last error
    // text.
    TThreadData carrega(int code)
    {
        TThreadData rec(code);
        EXPECT_TRUE(rec.Carrega(dm())) << rec.lastError().toStdString();
        return rec;
    }

    // The context gives three serial ports and a fixed local IP. That IP is what the model puts
    // into ip when the type is GPRS.
    std::unique_ptr<EditaEquipamentoModel> abre(int code, bool showId = false)
    {
        EditaEquipamentoModel::Contexto c;
        c.showId = showId;
        c.portasSeriais = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/ttyS2")};
        c.ipLocal = QStringLiteral("198.51.100.4");
        auto m = std::make_unique<EditaEquipamentoModel>(dm(), carrega(code), c);
        EXPECT_TRUE(m->carrega());
        return m;
    }

    void setPort(int code, const char *port)
    {
        // Writes the port column straight into KV01, bypassing the model, so port and number lists
        // can be checked against other devices.
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_PORTA = ? WHERE KV01_AT_COD = ?"),
                                 {QString::fromLatin1(port), code}).ok);
    }

    QVariant value(const char *sql, int code) { return valueOf(dm(), QString::fromLatin1(sql), {code}); }

};

} // namespace

TEST_F(EditModelTest, TypesFieldsAndModesFollowTheModel)
{
    // For each model: the communication types offered, whether the turnstile box is visible and
    // enabled, and how many work modes are offered.
    struct Case { int modelo; QList<int> tipos; bool catracaVisivel; bool catracaHabilitada; int modos; };
    const QList<int> todos{ComTcpIp, ComSerial, ComSerial485, ComUsb, ComModem, ComGprs};
    // In these rows ModeloAfd is the only model with two modes. ModeloVornI has the turnstile box
    // enabled but not visible.
    for (const Case &c : {Case{ModeloVornV, todos, true, true, 4}, Case{ModeloAfd, todos, true, true, 2},
                          Case{ModeloSenvia, {ComTcpIp}, false, false, 4}, Case{ModeloPravo, {ComTcpIp}, false, false, 4},
                          Case{ModeloConcentrador, {ComTcpIp, ComUsb}, false, false, 4},
                          Case{ModeloVornI, todos, false, true, 4}}) {
        const int code = insertBareDevice(dm(), QStringLiteral("M%1").arg(c.modelo), c.modelo);
        ASSERT_GT(code, 0);
        auto m = abre(code);
        EXPECT_EQ(m->tiposOferecidos(), c.tipos) << c.modelo;
        // The type list is enabled only when there is more than one type to choose from.
        EXPECT_EQ(m->listaTiposHabilitada(), c.tipos.size() > 1) << c.modelo;
        EXPECT_EQ(m->catracaVisivel(), c.catracaVisivel) << c.modelo;
        EXPECT_EQ(m->catracaHabilitada(), c.catracaHabilitada) << c.modelo;
        EXPECT_EQ(m->modosOferecidos().size(), c.modos) << c.modelo;
    }

    const int code = insertBareDevice(dm(), QStringLiteral("Portaria"));
    auto m = abre(code);
    // The mode is set to 2 first, so that setTipoCom(ComModem) can be seen resetting it to 0 and
    // disabling the mode field.
    m->modo = 2;
    m->setTipoCom(ComModem);
    EXPECT_EQ(m->modo, 0) << "a modem works offline";
    EXPECT_FALSE(m->campos().modoHabilitado);
    EXPECT_EQ(m->campos().rotuloPorta, QStringLiteral("Porta Modem"));
    m->setTipoCom(ComGprs);
    // Choosing GPRS fills ip with the context's local IP and disables the IP field.
    EXPECT_EQ(m->ip, QStringLiteral("198.51.100.4")) << "GPRS shows this computer's address";
    EXPECT_FALSE(m->campos().ipHabilitado);
    // RS-485 disables the port field and shows the number fields.
    m->setTipoCom(ComSerial485);
    EXPECT_FALSE(m->campos().portaHabilitada);
    EXPECT_TRUE(m->campos().numeros);
    m->setTipoCom(ComTcpIp);
    EXPECT_FALSE(m->campos().numeros) << "TcpIP numbers only with ShowId";
    EXPECT_TRUE(m->campos().portaTcp);
}

TEST_F(EditModelTest, SaveChecksWithTheirStatusTexts)
{
    const int code = insertBareDevice(dm(), QStringLiteral("Portaria"));
    auto m = abre(code);
    struct Case { int tipo; const char *ip; const char *port; const char *fone; const char *porta; const char *status; bool ok; };
    // Each case sets the type and fields, then expects podeSalvar's result and status text. An IP
    // ending in 255 and ports 0 or 65536 are refused. A modem checks the phone before the port. A
    // serial device with no port fails with an empty status.
    for (const Case &c : {Case{ComTcpIp, "203.0.113.9", "3000", "", "", "", true},
                          Case{ComTcpIp, "203.0.113.255", "3000", "", "", "Por favor informe um ip válido", false},
                          Case{ComTcpIp, "203.0.113.9", "0", "", "", "Por favor informe uma porta válida", false},
                          Case{ComTcpIp, "203.0.113.9", "65536", "", "", "Por favor informe uma porta válida", false},
                          Case{ComModem, "", "", "", "/dev/ttyS0", "Por favor informe um fone válido", false},
                          Case{ComModem, "", "", "123", "", "Por favor informe uma porta válida", false},
                          Case{ComModem, "", "", "123", "/dev/ttyS0", "", true},
                          Case{ComSerial, "", "", "", "", "", false},
                          Case{ComSerial, "", "", "", "/dev/ttyS0", "", true},
                          Case{ComGprs, "", "70000", "", "", "Por favor informe uma porta válida", false},
                          Case{ComUsb, "", "", "", "", "", true}}) {
        m->setTipoCom(c.tipo);
        // For GPRS, ip keeps the local IP that setTipoCom just set. Only the other types take the
        // case's IP.
        if (c.tipo != ComGprs)
            m->ip = QString::fromLatin1(c.ip);
        m->portaTcp = QString::fromLatin1(c.port);
        m->fone = QString::fromLatin1(c.fone);
        m->porta = QString::fromLatin1(c.porta);
        QString status;
        EXPECT_EQ(m->podeSalvar(&status), c.ok) << c.tipo << " " << c.status;
        EXPECT_EQ(status, QString::fromUtf8(c.status));
    }
    m->setTipoCom(ComUsb);
    // A description of only spaces blocks saving, even for USB, which needs nothing else here.
    m->descricao = QStringLiteral("  ");
    EXPECT_FALSE(m->podeSalvar());
}

TEST_F(EditModelTest, SavingWithoutChangesClearsConfirmedAndKeepsTheRow)
{
    const int code = insertBareDevice(dm(), QStringLiteral("Portaria"), ModeloVornV, ComTcpIp, 7,
                                      QStringLiteral("203.0.113.9"), 3005);
    // The confirmed flag is set directly in the table, so the save below has something to clear.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_BL_CONFIRMADO = 1 WHERE KV01_AT_COD = ?"), {code}).ok);
    auto m = abre(code);
    const TThreadData before = carrega(code);
    ASSERT_TRUE(before.confirmed);
    // Saving with no field changed still clears confirmed. The IP, port 3005, number 7,
    // description and turnstile function stay as they were.
    ASSERT_TRUE(m->salva().ok);
    const TThreadData after = carrega(code);
    EXPECT_FALSE(after.confirmed);
    EXPECT_EQ(after.ip, before.ip);
    EXPECT_EQ(after.tcpPort, 3005);
    EXPECT_EQ(after.number, 7);
    EXPECT_EQ(after.description, before.description);
    EXPECT_EQ(after.fncCatraca(), before.fncCatraca());

    // The turnstile flag, the number text and a normalised IP go in with the rest.
    m->catraca = true;
    m->numero = QStringLiteral("xx");
    m->ip = QStringLiteral("127.000.000.010");
    m->descricao = QStringLiteral(" Entrada ");
    ASSERT_TRUE(m->salva().ok);
    const TThreadData changed = carrega(code);
    EXPECT_TRUE(changed.fncCatraca());
    EXPECT_EQ(changed.number, 1);
    EXPECT_EQ(changed.ip, QStringLiteral("127.0.0.10"));
    EXPECT_EQ(changed.description, QStringLiteral("Entrada"));
}

TEST_F(EditModelTest, AReloadThatFailsAfterSavingSaysTheEditFailed)
{
    // Loaded, its channel dials this address: loopback only.
    const int code = insertBareDevice(dm(), QStringLiteral("Portaria"), ModeloVornV, ComTcpIp, 7,
                                      QStringLiteral("127.0.0.9"), 3005);
    q9::kernel::TKernel kernel;
    // The registry is loaded from the database before aplica works on the edited device in it.
    DeviceRegistry registry(dm(), kernel);
    ASSERT_TRUE(registry.CarregaEquipamentos());
    auto m = abre(code);
    ASSERT_TRUE(m->salva().ok);
    // A successful apply shows no box.
    EXPECT_TRUE(m->aplica(registry));
    EXPECT_TRUE(m_notifier.boxes().empty());

    // Its row went between the save and the reload (another station deleted it).
    ASSERT_TRUE(m->salva().ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV01 WHERE KV01_AT_COD = ?"), {code}).ok);
    // With the row gone, aplica returns false and shows exactly one box with the failure text, of
    // kind ErrorOk.
    EXPECT_FALSE(m->aplica(registry));
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Falha ao alterar o equipamento."));
    EXPECT_EQ(m_notifier.boxes()[0].kind, q9::core::BoxKind::ErrorOk);
}

TEST_F(EditModelTest, ConflictsKeepTheDialogOpenAndWriteNothing)
{
    const int other = insertBareDevice(dm(), QStringLiteral("Recepção"), ModeloVornV, ComTcpIp, 1,
                                       QStringLiteral("203.0.113.7"), 3001);
    const int code = insertBareDevice(dm(), QStringLiteral("Portaria"), ModeloVornV, ComTcpIp, 1,
                                      QStringLiteral("203.0.113.8"), 3001);
    ASSERT_GT(other, 0);
    auto m = abre(code);
    m->ip = QStringLiteral("203.0.113.07");
    const auto r = m->salva();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.balao, QStringLiteral("O IP 203.0.113.7 e a porta 3001 estão sendo utilizados pelo equipamento Recepção"));
    EXPECT_EQ(value("SELECT KV01_ST_IP FROM KV01 WHERE KV01_AT_COD = ?", code).toString(), QStringLiteral("203.0.113.8"));
    m->portaTcp = QStringLiteral("3002");
    EXPECT_TRUE(m->salva().ok) << "the same IP on another port";

    // A GPRS device on port 9000. Saving it unchanged does not count as a conflict with itself.
    const int gprs = insertBareDevice(dm(), QStringLiteral("Remoto"), ModeloVornV, ComGprs, 1, QString(), 9000);
    ASSERT_GT(gprs, 0);
    auto g = abre(gprs);
    EXPECT_TRUE(g->salva().ok) << "its own port is no conflict";
    // Moving the first device to GPRS on port 9000 is refused, and its stored type is still TcpIP.
    m->setTipoCom(ComGprs);
    m->portaTcp = QStringLiteral("9000");
    EXPECT_EQ(m->salva().balao, QStringLiteral("A porta 9000 está sendo utilizada por outro equipamento"));
    EXPECT_EQ(value("SELECT KV01_NR_TIPOCOM FROM KV01 WHERE KV01_AT_COD = ?", code).toInt(), ComTcpIp);
}

TEST_F(EditModelTest, PortAndNumberListsLeaveOutWhatOthersUse)
{
    // The serial device sits on ttyS0. The two RS-485 devices share ttyS1 with numbers 3 and 4.
    // The TcpIP device has no port set.
    const int serial = insertBareDevice(dm(), QStringLiteral("Serial"), ModeloVornV, ComSerial, 1);
    const int a = insertBareDevice(dm(), QStringLiteral("Linha A"), ModeloVornV, ComSerial485, 3);
    const int b = insertBareDevice(dm(), QStringLiteral("Linha B"), ModeloVornV, ComSerial485, 4);
    const int tcp = insertBareDevice(dm(), QStringLiteral("Rede"), ModeloVornV, ComTcpIp, 9);
    setPort(serial, "/dev/ttyS0");
    setPort(a, "/dev/ttyS1");
    setPort(b, "/dev/ttyS1");

    auto own = abre(a);
    // For device a, ttyS0 is left out because the serial device holds it. ttyS1 is offered because
    // it is a's own line, and ttyS2 is free.
    EXPECT_EQ(own->portasDisponiveis(), (QStringList{QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/ttyS2")}));
    const QList<int> numeros = own->numerosDisponiveis();
    EXPECT_TRUE(numeros.contains(3)) << "its own number";
    EXPECT_FALSE(numeros.contains(4)) << "used on the same line";
    // 84 is one fewer than the 85 numbers a serial device on its own port gets below, because
    // number 4 is taken on this line.
    EXPECT_EQ(numeros.size(), 84);

    auto net = abre(tcp);
    // The TcpIP device sees only ttyS2, since ttyS0 and ttyS1 are both held by other devices.
    EXPECT_EQ(net->portasDisponiveis(), QStringList{QStringLiteral("/dev/ttyS2")});
    EXPECT_EQ(net->numerosDisponiveis().size(), 4999);
    net->setTipoCom(ComSerial);
    EXPECT_EQ(net->numerosDisponiveis().size(), 85) << "serial numbers are free on their own port";

    // A port the system no longer lists stays the device's own.
    setPort(serial, "/dev/ttyACM9");
    // ttyS0, now released, is offered again. ttyACM9 is not in the context's port list, yet it is
    // kept and appended after the free ports.
    EXPECT_EQ(abre(serial)->portasDisponiveis(),
              (QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS2"), QStringLiteral("/dev/ttyACM9")}));
}
