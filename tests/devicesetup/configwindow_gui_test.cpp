// The configuration window on the offscreen platform, against an emulated
// device on 127.0.0.1.
#include "config/tconfiguracao.h"
#include "db/tdmmain.h"
#include "devicesetup/childwidget.h"
#include "devicememory.h"
#include "devicesetup/ui/tfrmconfig.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "transfer/simfleet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9;
using namespace q9::devicesetup::ui;

namespace {

using test::child;

// A single model V at 7100 on server index 0, which every test registers with registerDevice(0,
// ...).
class ConfigWindow : public test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        sim::SimDeviceConfig c;
        c.modelo = kernel::ModeloVornV;
        c.modo = 0;
        c.hardware.firmware = QStringLiteral("7100");
        m_server.addDevice(c);
    }

    devicesetup::DeviceAccess access() { return {*m_registry, m_kernel, *m_pool, dm(), &m_window}; }

    // Lists the visibility of each tab of pgcConfig in tab order. If the tab widget is missing,
    // child fails the test and the list is empty.
    static QList<bool> visibleTabs(QWidget *w)
    {
        QList<bool> out;
        auto *tabs = child<QTabWidget>(w, "pgcConfig");
        for (int i = 0; tabs && i < tabs->count(); ++i)
            out << tabs->isTabVisible(i);
        return out;
    }

    // The spy exists before the click, so a finished signal emitted during the click is still
    // caught. Each action gets up to 20 seconds.
    static void act(TfrmConfig &dialog, const char *button)
    {
        QSignalSpy finished(&dialog, &TfrmConfig::finished);
        child<QPushButton>(&dialog, button)->click();
        ASSERT_TRUE(finished.wait(20000)) << button;
    }

    // Showing the window starts its connection probe, and opened marks its end.
    static void openAndWait(TfrmConfig &dialog)
    {
        QSignalSpy opened(&dialog, &TfrmConfig::opened);
        dialog.show();
        ASSERT_TRUE(opened.wait(20000));
    }

    test::WindowRecorder m_window;
};

} // namespace

TEST_F(ConfigWindow, OneReceiveConfirmsTheDeviceAndOpensItsPages)
{
    const int code = registerDevice(0, QStringLiteral("Portaria"));
    TfrmConfig dialog(access(), code, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configurações - [Portaria]"));
    openAndWait(dialog);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Conexão executada com sucesso."));
    // Before any receive, only the first tab is shown, and sending and exporting stay disabled.
    EXPECT_EQ(visibleTabs(&dialog), (QList<bool>{true, false, false, false, false, false, false, false}));
    EXPECT_FALSE(child<QPushButton>(&dialog, "btnEnviar")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&dialog, "btnReceber")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&dialog, "btnExportar")->isEnabled());
    EXPECT_FALSE(child<QLabel>(&dialog, "pnlReceber")->isHidden());

    act(dialog, "btnReceber");
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Recebido com sucesso"));
    EXPECT_TRUE(m_registry->record(code)->confirmed);
    EXPECT_EQ(visibleTabs(&dialog), (QList<bool>{true, true, true, true, false, false, false, false}));
    EXPECT_TRUE(child<QPushButton>(&dialog, "btnEnviar")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&dialog, "btnExportar")->isEnabled());
    EXPECT_TRUE(child<QLabel>(&dialog, "pnlReceber")->isHidden());
    EXPECT_EQ(child<QLabel>(&dialog, "lblFirmware")->text(), QStringLiteral("7100"));
}

TEST_F(ConfigWindow, ARefusedSendPutsBackTheControlsAndLocksTheBadgeFormat)
{
    const int code = registerDevice(0, QStringLiteral("Portaria"));
    TfrmConfig dialog(access(), code, false);
    openAndWait(dialog);
    act(dialog, "btnReceber");
    const kernel::SConfiguracao before = m_registry->record(code)->configuration;
    dialog.openPage(3);

    // Sirens on relays 1 and 2, then on relay 3: relay 2 gives it up.
    for (int r : {0, 1, 2}) {
        // activated is emitted by hand because setCurrentIndex does not emit it, and the window
        // reacts to activated.
        auto *rele = child<QComboBox>(&dialog, QStringLiteral("cbRele%1").arg(r + 1).toLatin1().constData());
        rele->setCurrentIndex(1);
        emit rele->activated(1);
    }
    // Index 0 on the relay combo is the disabled status.
    EXPECT_EQ(child<QComboBox>(&dialog, "cbRele2")->currentIndex(), 0);
    ASSERT_FALSE(m_notifier.balloons().empty());
    EXPECT_EQ(m_notifier.balloons().back().text,
              QStringLiteral("O relé 2 foi desativado pois somente um relé pode utilizar sirene\r"));
    auto *letras = child<QCheckBox>(&dialog, "chkLetras");
    // The letters option is enabled before the refusal. It is disabled after it, because the
    // refusal locks the badge format.
    EXPECT_TRUE(letras->isEnabled());
    auto *digitos = child<QComboBox>(&dialog, "cbDigitos");
    digitos->setCurrentIndex(digitos->findText(QStringLiteral("12 Dígitos")));
    emit digitos->activated(digitos->currentIndex());

    sim::SimFault f;
    f.kind = sim::SimFault::Refuse;
    f.opcode = quint16(kernel::protocol::Opcode::EnviaConfiguracao);
    f.code = kernel::ErroDigitosBloqueados;
    // Server index 0 is the only emulated device here.
    m_server.addFault(0, f);
    act(dialog, "btnEnviar");
    EXPECT_EQ(dialog.statusText(), kernel::TKernel::DescricaoErro(kernel::ErroDigitosBloqueados));
    // The refused send restores the relay combos to the configuration last received, not to the
    // edits.
    EXPECT_EQ(child<QComboBox>(&dialog, "cbRele1")->currentIndex(), before.Rele[0].Status);
    EXPECT_EQ(child<QComboBox>(&dialog, "cbRele3")->currentIndex(), before.Rele[2].Status);
    EXPECT_EQ(config::CarregaConfiguracao(dm(), code).value, before);
    EXPECT_EQ(m_registry->record(code)->configuration, before);
    EXPECT_FALSE(letras->isEnabled());
    EXPECT_FALSE(child<QLabel>(&dialog, "pnlRegistros")->isHidden());
}

TEST_F(ConfigWindow, ThePasswordMustBeFiveDigitsUpTo65535)
{
    const int code = registerDevice(0, QStringLiteral("Portaria"));
    TfrmConfig dialog(access(), code, false);
    openAndWait(dialog);
    act(dialog, "btnReceber");
    dialog.openPage(3);
    auto *senha = child<QCheckBox>(&dialog, "chkSenha");
    auto *edit = child<QLineEdit>(&dialog, "edtSenha");
    auto *enviar = child<QPushButton>(&dialog, "btnEnviar");
    // Ticking the password option enables the field, and send then stays disabled until five
    // digits are typed.
    senha->click();
    ASSERT_TRUE(edit->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("1234"));
    EXPECT_FALSE(enviar->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("5"));
    EXPECT_TRUE(enviar->isEnabled());
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("65536"));
    // editingFinished is emitted by hand, because no focus change happens offscreen. Then 65536 is
    // rejected with a message box, the field is cleared and send is disabled again.
    emit edit->editingFinished();
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("A senha limite é 65535"));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(enviar->isEnabled());
}
