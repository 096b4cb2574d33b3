// The wizard and the edit dialog on the offscreen platform, against emulated devices on 127.0.0.1.
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "device/devicetesthelpers.h"
#include "discovery/dsmadapters.h"
#include "devicesetup/velocidademodel.h"
#include "kernel/protocol/opcodes.h"
#include "devicesetup/ui/tfrmbaudrate.h"
#include "device/ui/tfrmeditaequip.h"
#include "device/ui/tfrmwiznovoequip.h"
#include "transfer/simfleet.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace q9;
using device::ui::TfrmEditaEquip;
using device::ui::TfrmWizNovoEquip;

namespace {

// Returns the first visible top-level widget with this object name, or nullptr. Hidden windows are
// skipped, so a dialog closed earlier under the same name is not matched.
QWidget *janela(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

// Runs `fn` on the modal window `name` once its event loop runs; a window the
// script left open is cancelled so a failing test cannot hang.
void conduz(const QString &name, std::function<void(QWidget *)> fn)
{
    // A zero-delay timer runs only once an event loop spins, so the script runs inside the modal
    // loop that the following executa call opens. conduz must therefore be called before executa.
    QTimer::singleShot(0, qApp, [name, fn] {
        QWidget *w = janela(name);
        if (!w) {
            ADD_FAILURE() << "no window " << name.toStdString();
            return;
        }
        fn(w);
        // The script may stop early on a failed ASSERT or leave the dialog open; rejecting it
        // makes the blocking executa return.
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    });
}

// Clears the named line edit and types into it. A failed ASSERT here returns only from this
// helper, so the caller goes on.
void digita(QWidget *w, const char *name, const QString &text)
{
    auto *edit = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    ASSERT_TRUE(edit) << name;
    edit->clear();
    // QTest types ASCII only; other texts go in as a paste would.
    bool ascii = true;
    // Any code unit of 128 or more forces insert(); for example "Recepção" has ç (231), so it is
    // inserted rather than typed.
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// Requires the button to be enabled because clicking a disabled button does nothing, and the
// script would otherwise continue without its step.
void clica(QWidget *w, const QString &name)
{
    auto *b = w->findChild<QPushButton *>(name);
    ASSERT_TRUE(b) << name.toStdString();
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Tests against emulated devices: SetUpFleet adds two, so m_server.port(0) and m_server.port(1)
// both exist.
class WizardGuiTest : public test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        addSimDevice();
        addSimDevice();
    }

    // The channel of `code` answers a beep.
    void expectBeep(int code)
    {
        // Requires a running channel (threadIndex >= 0) before sending the beep, and prints the
        // kernel's last error if the beep fails.
        const device::TThreadData *rec = m_registry->record(code);
        ASSERT_TRUE(rec);
        ASSERT_GE(rec->threadIndex, 0);
        EXPECT_TRUE(m_kernel.EnviaBip(rec->threadIndex, 0)) << m_kernel.UltimoErro(rec->threadIndex);
    }

    bool waitConnected(int simIndex)
    {
        // Polls every 20 ms up to 250 times, about 5 s, for the emulated device to see a
        // connection.
        for (int i = 0; i < 250 && m_server.connectionCount(simIndex) == 0; ++i)
            QTest::qWait(20);
        return m_server.connectionCount(simIndex) > 0;
    }
};

TEST_F(WizardGuiTest, WizardRegistersAnEmulatedDeviceWithItsChannel)
{
    db::Q9OptionsData options;
    options.AdvancedMode = true;
    const QString porta = QString::number(m_server.port(0));
    conduz(QStringLiteral("TfrmWizNovoEquip"), [&](QWidget *w) {
        auto *pages = w->findChild<QStackedWidget *>();
        auto *avancar = w->findChild<QPushButton *>(QStringLiteral("btnAvancar"));
        ASSERT_TRUE(pages && avancar);
        // Enter triggers Avançar and moves from page 0 to page 1.
        QTest::keyClick(w, Qt::Key_Return);
        ASSERT_EQ(pages->currentIndex(), 1) << "Enter is Avançar";
        // Avançar stays disabled until a device type is chosen.
        EXPECT_FALSE(avancar->isEnabled());
        clica(w, QStringLiteral("btnTipo0"));
        clica(w, QStringLiteral("btnAvancar"));
        clica(w, QStringLiteral("btnTipoCom1"));
        clica(w, QStringLiteral("btnAvancar"));
        ASSERT_EQ(pages->currentIndex(), 3);
        digita(w, "edIp", QStringLiteral("127.0.0.1"));
        // Each of these ports lies outside 1..65535 and must keep Avançar disabled.
        for (const char *refused : {"0", "65536", "99999"}) {
            digita(w, "edPortaTcp", QString::fromLatin1(refused));
            EXPECT_FALSE(avancar->isEnabled()) << refused;
        }
        digita(w, "edPortaTcp", porta);
        clica(w, QStringLiteral("btnAvancar"));
        ASSERT_EQ(pages->currentIndex(), 4);
        clica(w, QStringLiteral("btnModo0"));
        clica(w, QStringLiteral("btnAvancar"));
        // Two clicks take the wizard from page 4 through page 5 to page 6, the last page.
        clica(w, QStringLiteral("btnAvancar"));
        ASSERT_EQ(pages->currentIndex(), 6);
        EXPECT_EQ(avancar->text(), QStringLiteral("Concluir"));
        // Concluir waits for a name.
        EXPECT_FALSE(avancar->isEnabled());
        digita(w, "edNome", QStringLiteral("Recepção"));
        clica(w, QStringLiteral("btnAvancar"));
    });
    // Blocks in the wizard's modal loop, where the queued script runs; a positive code is the new
    // device's key.
    const int code = TfrmWizNovoEquip::executa(*m_registry, dm(), m_kernel, options);
    ASSERT_GT(code, 0);
    ASSERT_TRUE(m_registry->contains(code));
    const device::TThreadData *rec = m_registry->record(code);
    EXPECT_EQ(rec->description, QStringLiteral("Recepção"));
    EXPECT_EQ(rec->tcpPort, m_server.port(0));
    EXPECT_GE(rec->threadIndex, 0);
    // The new device must open a channel to emulated device 0 and answer a beep through it.
    ASSERT_TRUE(waitConnected(0));
    expectBeep(code);
}

TEST_F(WizardGuiTest, TheSearchFillsTheAddressAndItsMacIsStored)
{
    // The wizard is built on its own model and shown non-modally, so the test drives it directly
    // without conduz.
    device::NovoEquipamentoModel model(dm(), {});
    ASSERT_TRUE(model.carrega());
    TfrmWizNovoEquip wizard(model);
    // Replaces the network search with a fixed result, so no real search runs and the address is
    // only stored.
    wizard.setBusca([](QWidget *) {
        discovery::TAddFields found;
        found.IP = QStringLiteral("203.0.113.50");
        found.MAC = QStringLiteral("0-36-119-0-0-1");
        found.Port = 1001;
        return std::optional<discovery::TAddFields>(found);
    });
    wizard.show();
    // Page 0 to page 1, then type 3 and on to the page holding the search button.
    clica(&wizard, QStringLiteral("btnAvancar"));
    clica(&wizard, QStringLiteral("btnTipo3"));
    clica(&wizard, QStringLiteral("btnAvancar"));
    auto *busca = wizard.findChild<QPushButton *>(QStringLiteral("btnBusca"));
    ASSERT_TRUE(busca && busca->isVisible());
    QTest::mouseClick(busca, Qt::LeftButton);
    EXPECT_EQ(wizard.findChild<QLineEdit *>(QStringLiteral("edIp"))->text(), QStringLiteral("203.0.113.50"));
    EXPECT_TRUE(wizard.findChild<QPushButton *>(QStringLiteral("btnAvancar"))->isEnabled());
    // The MAC and port from the search reach the model's result even though only the IP is shown.
    const device::NovoEquipamento n = model.montaNovoEquipamento();
    EXPECT_EQ(n.mac, QStringLiteral("0-36-119-0-0-1"));
    EXPECT_EQ(n.portaTcp, 1001);
}

TEST_F(WizardGuiTest, CancellingTheWizardCreatesNothing)
{
    // Escape rejects the wizard: executa returns 0 and no device is registered.
    conduz(QStringLiteral("TfrmWizNovoEquip"), [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(TfrmWizNovoEquip::executa(*m_registry, dm(), m_kernel, db::Q9OptionsData{}), 0);
    EXPECT_TRUE(m_registry->codes().isEmpty());
}

TEST_F(WizardGuiTest, EditingThePortMovesTheChannel)
{
    // Starts connected to emulated device 0 so the edit can be seen moving the channel to device
    // 1.
    const int code = registerDevice(0, QStringLiteral("Portaria"));
    ASSERT_GT(code, 0);
    ASSERT_TRUE(waitConnected(0));
    conduz(QStringLiteral("TfrmEditaEquip"), [&](QWidget *w) {
        auto *salvar = w->findChild<QPushButton *>(QStringLiteral("btnSalvar"));
        auto *status = w->findChild<QLabel *>(QStringLiteral("status"));
        ASSERT_TRUE(salvar && status);
        digita(w, "edPortaTcp", QStringLiteral("0"));
        // Port 0 disables saving and shows the validation text in the status label.
        EXPECT_FALSE(salvar->isEnabled());
        EXPECT_EQ(status->text(), QStringLiteral("Por favor informe uma porta válida"));
        digita(w, "edPortaTcp", QString::number(m_server.port(1)));
        clica(w, QStringLiteral("btnSalvar"));
    });
    ASSERT_TRUE(TfrmEditaEquip::executa(*m_registry, dm(), m_kernel, db::Q9OptionsData{}, code));
    const device::TThreadData *rec = m_registry->record(code);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->tcpPort, m_server.port(1));
    // An edited device is left unconfirmed.
    EXPECT_FALSE(rec->confirmed);
    ASSERT_TRUE(waitConnected(1)) << "the channel follows the new port";
    expectBeep(code);
}

TEST_F(WizardGuiTest, EditingToGprsShowsThisComputersAddressAndAnnouncesTheWait)
{
    const int code = registerDevice(0, QStringLiteral("Remoto"));
    ASSERT_GT(code, 0);
    // Inactive: a GPRS channel would listen on this computer's address, off loopback.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_BL_ATIVO = 0 WHERE KV01_AT_COD = ?"), {code}).ok);
    ASSERT_TRUE(m_registry->CarregaEquipamentos(code));
    // An inactive device has no channel, shown by a negative threadIndex.
    ASSERT_LT(m_registry->record(code)->threadIndex, 0);
    // Marked alive so the test can see the GPRS edit clear the flag.
    m_registry->setAlive(code, true);
    conduz(QStringLiteral("TfrmEditaEquip"), [&](QWidget *w) {
        auto *tipo = w->findChild<QComboBox *>(QStringLiteral("cbTipoCom"));
        auto *ip = w->findChild<QLineEdit *>(QStringLiteral("edIp"));
        ASSERT_TRUE(tipo && ip);
        tipo->setCurrentIndex(tipo->findData(int(kernel::ComGprs)));
        EXPECT_FALSE(ip->isEnabled());
        // With GPRS the address box is disabled and shows the first entry of the system's
        // broadcast list.
        EXPECT_EQ(ip->text(), discovery::systemBroadIPs().value(0).IP);
        digita(w, "edPortaTcp", QStringLiteral("9100"));
        clica(w, QStringLiteral("btnSalvar"));
    });
    ASSERT_TRUE(TfrmEditaEquip::executa(*m_registry, dm(), m_kernel, db::Q9OptionsData{}, code));
    const device::TThreadData *rec = m_registry->record(code);
    EXPECT_EQ(rec->commType, kernel::ComGprs);
    EXPECT_EQ(rec->tcpPort, 9100);
    EXPECT_FALSE(rec->flags->alive.load()) << "waits for the device's next status";
    EXPECT_LT(rec->threadIndex, 0);
    // Exactly one balloon announces the wait for synchronisation.
    ASSERT_EQ(m_notifier.balloons().size(), 1u);
    EXPECT_EQ(m_notifier.balloons()[0].text,
              QStringLiteral("Equipamento GPRS alterado. Aguarde a sincronização entre o software e o equipamento."));
}

// Two devices on one RS-485 line behind a pseudo-terminal, the only serial port the system lists.
class Rs485WizardTest : public WizardGuiTest
{
protected:
    // Both devices share line "linha" and model settings and differ only in RS-485 number, 3 and
    // 7; the kernel's serial-port list returns just the emulator's pseudo-terminal.
    void SetUpFleet() override
    {
        sim::SimDeviceConfig a;
        a.serial = true;
        a.line = QStringLiteral("linha");
        a.modelo = kernel::ModeloVornV;
        a.modo = 0;
        a.numero = 3;
        sim::SimDeviceConfig b = a;
        b.numero = 7;
        m_server.addDevice(a);
        m_server.addDevice(b);
        m_kernel.setListaPortasSeriaisProvider([this] { return QStringList{m_server.serialPath(0)}; });
    }
};

TEST_F(Rs485WizardTest, CheckedNumbersBecomeOneDeviceEachOnTheLine)
{
    db::Q9OptionsData options;
    // ShowId adds the two-digit number to each description, as in "Portaria (03)".
    options.ShowId = true;
    conduz(QStringLiteral("TfrmWizNovoEquip"), [&](QWidget *w) {
        clica(w, QStringLiteral("btnAvancar"));
        clica(w, QStringLiteral("btnTipo1"));
        clica(w, QStringLiteral("btnAvancar"));
        clica(w, QStringLiteral("btnTipoCom4"));
        clica(w, QStringLiteral("btnAvancar"));
        auto *numeros = w->findChild<QListWidget *>(QStringLiteral("lstNumeros485"));
        ASSERT_TRUE(numeros && numeros->isVisible());
        // Numbers are listed as two digits and each must appear exactly once.
        for (const char *n : {"03", "07"}) {
            const auto items = numeros->findItems(QString::fromLatin1(n), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << n;
            items.first()->setCheckState(Qt::Checked);
        }
        clica(w, QStringLiteral("btnAvancar"));
        clica(w, QStringLiteral("btnModo0"));
        clica(w, QStringLiteral("btnAvancar"));
        clica(w, QStringLiteral("btnAvancar"));
        digita(w, "edNome", QStringLiteral("Portaria"));
        clica(w, QStringLiteral("btnAvancar"));
    });
    // executa returns the first code, but one device is registered per checked number.
    const int first = TfrmWizNovoEquip::executa(*m_registry, dm(), m_kernel, options);
    ASSERT_GT(first, 0);
    const QList<int> codes = m_registry->codes();
    ASSERT_EQ(codes.size(), 2);
    const QStringList expected{QStringLiteral("Portaria (03)"), QStringLiteral("Portaria (07)")};
    for (int i = 0; i < 2; ++i) {
        const device::TThreadData *rec = m_registry->record(codes[i]);
        EXPECT_EQ(rec->description, expected[i]);
        EXPECT_EQ(rec->port, m_server.serialPath(0));
        EXPECT_TRUE(rec->fncCatraca());
        ASSERT_GE(rec->threadIndex, 0);
        // The line's number is selected before the beep so the beep reaches this device and not
        // the other one on the line.
        EXPECT_TRUE(m_kernel.SelecionaNumero485(rec->threadIndex, rec->number));
        expectBeep(codes[i]);
    }
}

// Registers one device and builds the speed model over it, collecting every status text the model
// emits in m_status.
class SpeedTest : public WizardGuiTest
{
protected:
    void SetUp() override
    {
        WizardGuiTest::SetUp();
        // If the base setup skipped or failed fatally, the device and model are not built.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_code = registerDevice(0, QStringLiteral("Linha 1"));
        ASSERT_GT(m_code, 0);
        m_model = std::make_unique<devicesetup::VelocidadeModel>(*m_registry, m_kernel, *m_pool, dm(), m_code);
        QObject::connect(m_model.get(), &devicesetup::VelocidadeModel::status,
                         [this](const QString &text) { m_status << text; });
    }
    void TearDown() override
    {
        // The model goes first, before the base tears down the registry, kernel and pool it was
        // built on.
        m_model.reset();
        WizardGuiTest::TearDown();
    }

    // Makes emulated device 0 refuse the opcode with error code 1.
    void refuse(kernel::protocol::Opcode op)
    {
        sim::SimFault f;
        f.kind = sim::SimFault::Refuse;
        f.opcode = quint16(op);
        f.code = 1;
        m_server.addFault(0, f);
    }
    // Until the model is idle and `done` holds (work may chain: change, then detect).
    bool waitFor(const std::function<bool()> &done)
    {
        // Polls every 20 ms up to 500 times, about 10 s; a chained change and detection only
        // counts once the model is idle.
        for (int i = 0; i < 500; ++i) {
            if (!m_model->ocupado() && done())
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    int storedSpeed()
    {
        // Reads the speed stored in the database, not the registry's copy.
        return test::valueOf(dm(), QStringLiteral("SELECT KV01_NR_VELOCIDADE FROM KV01 WHERE KV01_AT_COD = ?"), {m_code})
            .toInt();
    }
    int deviceSpeed()
    {
        int code = -1;
        // Asks the device itself for its speed; code stays -1 if detection leaves it unset.
        EXPECT_TRUE(m_kernel.DetectaVelocidade(m_registry->record(m_code)->threadIndex, code));
        return code;
    }

    int m_code = 0;
    std::unique_ptr<devicesetup::VelocidadeModel> m_model;
    QStringList m_status;
};

TEST_F(SpeedTest, ChangeStoresTheSpeedOnlyAfterTheDeviceTookIt)
{
    devicesetup::ui::TfrmBaudRate window(*m_model);
    auto *atual = window.findChild<QLabel *>(QStringLiteral("atual"));
    auto *alterar = window.findChild<QPushButton *>(QStringLiteral("btnAlterar"));
    auto *detectar = window.findChild<QPushButton *>(QStringLiteral("btnDetectar"));
    ASSERT_TRUE(atual && alterar && detectar);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velocidade - [Linha 1]"));
    // Before any change the label reads 9600; after altera(2) it reads 57600.
    EXPECT_EQ(atual->text(), QStringLiteral("9600 Bytes por segundo"));
    m_model->altera(2);
    EXPECT_TRUE(m_model->ocupado());
    EXPECT_FALSE(alterar->isEnabled());
    EXPECT_FALSE(detectar->isEnabled());
    // The model is busy, so no detection starts and "Detectando velocidade..." never appears.
    m_model->detecta(); // ignored while the change runs
    ASSERT_TRUE(waitFor([&] { return m_status.contains(QStringLiteral("Velocidade alterada com sucesso.")); }));
    EXPECT_EQ(m_status.first(), QStringLiteral("Alterando velocidade de comunicação..."));
    EXPECT_FALSE(m_status.contains(QStringLiteral("Detectando velocidade...")));
    EXPECT_EQ(storedSpeed(), 2);
    EXPECT_EQ(m_registry->record(m_code)->speed, 2);
    EXPECT_EQ(atual->text(), QStringLiteral("57600 Bytes por segundo"));
    EXPECT_TRUE(alterar->isEnabled() && detectar->isEnabled());
    EXPECT_EQ(deviceSpeed(), 2);
}

TEST_F(SpeedTest, AFailedChangeAnsweredYesDetectsTheDevicesSpeed)
{
    m_model->altera(3);
    // The first change succeeds, so both the device and the database hold 3.
    ASSERT_TRUE(waitFor([&] { return storedSpeed() == 3; }));
    // The stored speed goes stale; the device refuses the next change.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_VELOCIDADE = 0 WHERE KV01_AT_COD = ?"), {m_code}).ok);
    ASSERT_TRUE(m_registry->reload(m_code));
    refuse(kernel::protocol::Opcode::AlteraVelocidade);
    // Yes in the failure box starts a detection, which finds 3 and stores it instead of the
    // requested 1.
    m_notifier.queueAnswer(core::BoxButton::Yes);
    m_model->altera(1);
    ASSERT_TRUE(waitFor([&] { return m_status.contains(QStringLiteral("Velocidade detectada com sucesso.")); }));
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].kind, core::BoxKind::InfoYesNo);
    EXPECT_TRUE(m_notifier.boxes()[0].text.startsWith(QStringLiteral("Falha ao alterar velocidade!\r")));
    EXPECT_EQ(storedSpeed(), 3) << "the detected speed, not the one asked for";
}

TEST_F(SpeedTest, FailuresLeaveTheStoredSpeed)
{
    refuse(kernel::protocol::Opcode::AlteraVelocidade);
    // No in the failure box means no detection, so only one box exists before the refused
    // detection adds the second.
    m_notifier.queueAnswer(core::BoxButton::No);
    m_model->altera(2);
    ASSERT_TRUE(waitFor([&] { return m_notifier.boxes().size() == 1; }));
    refuse(kernel::protocol::Opcode::DetectaVelocidade);
    m_model->detecta();
    ASSERT_TRUE(waitFor([&] { return m_notifier.boxes().size() == 2; }));
    EXPECT_EQ(m_notifier.boxes()[1].text, QStringLiteral("Não foi possível comunicar com o equipamento"));
    EXPECT_EQ(m_notifier.boxes()[1].kind, core::BoxKind::ErrorOk);
    // Neither failure changes the stored or registered speed from 0.
    EXPECT_EQ(storedSpeed(), 0);
    EXPECT_EQ(m_registry->record(m_code)->speed, 0);
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication must exist before any widget the tests create.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
