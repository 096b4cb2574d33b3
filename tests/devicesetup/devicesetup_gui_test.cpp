// The single-command windows and the formatting wizard on the offscreen
// platform, against emulated devices on 127.0.0.1.
#include "db/tdmmain.h"
#include "devicesetup/childwidget.h"
#include "devicememory.h"
#include "devicesetup/codigosseguranca.h"
#include "devicesetup/datahora.h"
#include "devicesetup/formatacao.h"
#include "devicesetup/ui/codigosview.h"
#include "devicesetup/ui/tfrmcontrolador.h"
#include "devicesetup/ui/tfrmdatahora.h"
#include "devicesetup/ui/tfrmlibcat.h"
#include "devicesetup/ui/tfrmwizformat.h"
#include "kernel/modeltable.h"
#include "operations/ui/tfrmenviasetores.h"
#include "transfer/simfleet.h"
#include "windowprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9;
using namespace q9::devicesetup;
using namespace q9::devicesetup::ui;

namespace {

using q9::test::boxTexts;
using q9::test::child;

// Returns the texts of the lvCodigos list in display order, or an empty list when the widget is
// missing.
QStringList listed(QWidget *w)
{
    QStringList out;
    auto *list = child<QListWidget>(w, "lvCodigos");
    for (int i = 0; list && i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Installs a scripted notifier for each test so message boxes are recorded and input prompts are
// answered from a queue, and removes it afterwards so the next test starts without it.
class CodeEntry : public ::testing::Test
{
protected:
    void SetUp() override { core::Notifier::install(&m_notifier); }
    void TearDown() override { core::Notifier::install(nullptr); }

    QStringList boxes() const { return boxTexts(m_notifier); }

    core::ScriptedNotifier m_notifier;
};

} // namespace

// Text-box entry: each refusal shows its own message box, and the list holds at most ten codes.
TEST_F(CodeEntry, AnIpDeviceTellsWhyACodeIsRefused)
{
    CodigosView view(CodigosView::Entrada::CaixaDeTexto);
    auto *edit = child<QLineEdit>(&view, "edCodigo");
    auto *add = child<QPushButton>(&view, "btnAdicionar");
    auto *remove = child<QPushButton>(&view, "btnRemover");
    // The edit rejects the letter as it is typed, so only 7 reaches the text.
    QTest::keyClicks(edit, QStringLiteral("7a"));
    EXPECT_EQ(edit->text(), QStringLiteral("7")); // digits only
    add->click();
    EXPECT_EQ(listed(&view), QStringList{QStringLiteral("007")});
    // 7 repeats the code added above and 300 is above 255, giving one box each in that order.
    for (const char *typed : {"7", "300"}) {
        edit->setText(QString::fromLatin1(typed));
        add->click();
    }
    EXPECT_EQ(boxes(), (QStringList{kFacilityExiste, kCodigoEntre0e255}));
    remove->click(); // nothing selected
    EXPECT_EQ(boxes().last(), kSelecioneItem);

    // Nine more codes make ten, the limit, which disables Adicionar until one is removed.
    for (int code = 10; code < 19; ++code) {
        edit->setText(QString::number(code));
        add->click();
    }
    EXPECT_EQ(listed(&view).size(), 10);
    EXPECT_FALSE(add->isEnabled());
    child<QListWidget>(&view, "lvCodigos")->item(0)->setSelected(true);
    remove->click();
    EXPECT_EQ(listed(&view).size(), 9);
    EXPECT_TRUE(add->isEnabled());
}

TEST_F(CodeEntry, AControllerAsksAndIgnoresWhatIsNoCode)
{
    // Prompt entry: each click asks once and takes the next queued answer.
    CodigosView view(CodigosView::Entrada::Pergunta);
    auto *add = child<QPushButton>(&view, "btnAdicionar");
    auto *remove = child<QPushButton>(&view, "btnRemover");
    EXPECT_FALSE(remove->isEnabled());
    // A cancelled prompt, an empty answer, an out-of-range code and a non-number are all dropped
    // without a message box; only 7 is added.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional(QStringLiteral("300")),
          std::optional(QStringLiteral("x1")), std::optional(QStringLiteral("7"))}) {
        m_notifier.queueInput(answer);
        add->click();
    }
    EXPECT_EQ(listed(&view), QStringList{QStringLiteral("007")});
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(m_notifier.prompts().size(), 5);
}

namespace {

// Two devices, index 0 a clock and index 1 a concentrator; registerDevice takes these indexes.
class DeviceWindows : public test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        addSimDevice(kernel::ModeloVornII);
        addSimDevice(kernel::ModeloConcentrador);
    }

    // Bundles the registry, kernel, pool, database and window recorder in the form the dialogs
    // take.
    DeviceAccess access() { return {*m_registry, m_kernel, *m_pool, dm(), &m_window}; }

    // Waits up to 20 seconds for the dialog's background work to end; an ASSERT failure here only
    // returns from this helper, so the test goes on after a timeout.
    template<typename D>
    void waitIdle(D &dialog)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    }

    QStringList boxes() const { return boxTexts(m_notifier); }

    test::WindowRecorder m_window;
};

} // namespace

// The invalid period is refused by the dialog itself: kVeraoInvalido is shown, no transfer window
// opens and the dialog never becomes busy.
TEST_F(DeviceWindows, DaylightSavingEndingBeforeItStartsIsRefusedBeforeSending)
{
    const int code = registerDevice(0, QStringLiteral("Relogio"));
    TfrmDataHora dialog(access(), code);
    dialog.show();
    // Turning daylight saving on makes the start and end dates part of the check.
    child<QCheckBox>(&dialog, "cbVerao")->click();
    auto *inicio = child<QDateEdit>(&dialog, "dtpInicio");
    auto *fim = child<QDateEdit>(&dialog, "dtpFim");
    inicio->setDate(QDate::currentDate().addDays(10));
    fim->setDate(QDate::currentDate().addDays(5));
    child<QPushButton>(&dialog, "btnEnviar")->click();
    EXPECT_EQ(boxes(), QStringList{kVeraoInvalido});
    EXPECT_FALSE(dialog.busy());
    EXPECT_TRUE(m_window.calls().isEmpty());

    // A later date drags the period along.
    child<QDateEdit>(&dialog, "dtpData")->setDate(QDate::currentDate().addDays(20));
    // Moving the date past both ends sets start and end to that date, which makes the period valid
    // again.
    EXPECT_EQ(inicio->date(), QDate::currentDate().addDays(20));
    EXPECT_EQ(fim->date(), QDate::currentDate().addDays(20));
    // The second send passes the check and reaches the device.
    child<QPushButton>(&dialog, "btnEnviar")->click();
    waitIdle(dialog);
    EXPECT_EQ(dialog.statusText(), kDataHoraEnviada);
    kernel::SDataHora onDevice;
    m_server.withMemory(0, [&](sim::DeviceMemory &m) { onDevice = m.RecebeDataHora(); });
    EXPECT_TRUE(onDevice.Verao);
    EXPECT_EQ(onDevice.InicioVerao, QDate::currentDate().addDays(20));
}

TEST_F(DeviceWindows, TurnstileShowsTheReceivedStatusAndSendsTheChoice)
{
    const int code = registerDevice(0, QStringLiteral("Catraca"));
    // The device's status is set before the dialog opens, since the dialog reads it when shown.
    m_server.withMemory(0, [](sim::DeviceMemory &m) { m.EnviaStatusCatraca({4, 0}); });
    TfrmLibCat dialog(access(), code);
    dialog.show();
    waitIdle(dialog);
    auto *liberacao = child<QComboBox>(&dialog, "cbLiberacao");
    EXPECT_EQ(liberacao->currentText(), QStringLiteral("Liberado Entrada"));
    // Status 4 is an untimed release, so the untimed option is checked and the seconds field is
    // disabled.
    EXPECT_TRUE(child<QRadioButton>(&dialog, "rbIndeterminado")->isChecked());
    EXPECT_FALSE(child<QSpinBox>(&dialog, "seSegundos")->isEnabled());
    // The received status is also kept in the registry record.
    EXPECT_EQ(m_registry->record(code)->turnstileState, (kernel::SStatusCatraca{4, 0}));

    // A timed exit for 10 seconds must reach the device as {2, 10}.
    liberacao->setCurrentIndex(liberacao->findText(QStringLiteral("Liberado Saída")));
    child<QRadioButton>(&dialog, "rbTemporizado")->click();
    child<QSpinBox>(&dialog, "seSegundos")->setValue(10);
    child<QPushButton>(&dialog, "btnEnviar")->click();
    waitIdle(dialog);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Liberação de catraca enviado"));
    kernel::SStatusCatraca onDevice;
    m_server.withMemory(0, [&](sim::DeviceMemory &m) { onDevice = m.statusCatraca(); });
    EXPECT_EQ(onDevice, (kernel::SStatusCatraca{2, 10}));
    EXPECT_EQ(m_registry->record(code)->turnstileState, onDevice);
    EXPECT_TRUE(m_window.calls().isEmpty()); // no operation, no transfer window
}

// Relay times follow the check boxes: unchecked relays send 0 whatever their spin shows, and their
// spin boxes are disabled.
TEST_F(DeviceWindows, AControllerWithUncheckedRelaysSendsTimeZero)
{
    const int code = registerDevice(1, QStringLiteral("Concentrador"));
    TfrmControlador dialog(access(), code, 1);
    for (const char *spin : {"seRele1", "seRele2", "seRele3"})
        child<QSpinBox>(&dialog, spin)->setValue(40);
    child<QCheckBox>(&dialog, "cbRele2")->setChecked(true);
    EXPECT_EQ(dialog.controlador().TempoRele, (std::array<int, 3>{0, 40, 0}));
    EXPECT_FALSE(child<QSpinBox>(&dialog, "seRele1")->isEnabled());

    auto *salvar = child<QPushButton>(&dialog, "btnSalvar");
    // Salvar starts disabled and is enabled by editing the description; saving disables it again
    // and stores the text in the registry under controller 1.
    EXPECT_FALSE(salvar->isEnabled());
    child<QLineEdit>(&dialog, "edDescricao")->setText(QStringLiteral("Portaria"));
    ASSERT_TRUE(salvar->isEnabled());
    salvar->click();
    EXPECT_FALSE(salvar->isEnabled());
    EXPECT_EQ(m_registry->record(code)->controllerDescription[1], QStringLiteral("Portaria"));
}

// Automatic mode with three holidays and one access entry in the database: the wizard formats, and
// the sector window that follows offers only the sectors that have items.
TEST_F(DeviceWindows, TheWizardFormatsAutomaticallyAndOffersExactlyTheNewSectors)
{
    const int code = registerDevice(0, QStringLiteral("Relogio"));
    // Three holiday rows and one access row give the counts the preview lists below.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, 'F')"),
                                 {QDate(2025, 5, 1).addDays(i)})
                        .ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA) VALUES ('1234')")).ok);
    // Registers stub dialogs for the five sector kinds, each returning true; the end of the test
    // removes them.
    for (const auto kind : {operations::ui::SectorKind::Funcoes, operations::ui::SectorKind::Feriados,
                            operations::ui::SectorKind::Acionamentos, operations::ui::SectorKind::ListaAcesso,
                            operations::ui::SectorKind::MensagensEspecificas})
        operations::ui::registerSectorDialog(kind, [](int, QWidget *) { return true; });

    TfrmWizFormat wizard(access(), code, false, true);
    // Answers the mode question with true, the automatic choice.
    wizard.setEscolhaModo([] { return std::optional<bool>(true); });
    std::optional<device::TThreadData> offered;
    QList<bool> links;
    // Runs after formatting; it keeps the data passed and records which of the five links a
    // TfrmEnviaSetores built from it enables.
    wizard.setAposFormatar([&](const device::TThreadData &d) {
        offered = d;
        operations::ui::TfrmEnviaSetores window(d);
        for (const auto link : {operations::ui::TfrmEnviaSetores::LinkFuncoes,
                                operations::ui::TfrmEnviaSetores::LinkFeriados,
                                operations::ui::TfrmEnviaSetores::LinkAcionamentos,
                                operations::ui::TfrmEnviaSetores::LinkListaAcesso,
                                operations::ui::TfrmEnviaSetores::LinkMensagens})
            links << window.linkEnabled(link);
    });
    wizard.show();
    // The first step reads the current format from the device.
    wizard.avancar();
    waitIdle(wizard);
    EXPECT_EQ(wizard.pagina(), AssistenteFormatacao::FormatAtual);
    EXPECT_EQ(wizard.statusText(), QStringLiteral("Recebido com sucesso"));
    EXPECT_EQ(wizard.formatoAtualListado().size(), 8); // the emulator's default layout

    wizard.avancar();
    ASSERT_EQ(wizard.pagina(), AssistenteFormatacao::Enviar);
    // Only sectors with items appear in the preview.
    EXPECT_EQ(wizard.previaListada(),
              (QStringList{QStringLiteral("Feriados: 3 itens"), QStringLiteral("Lista de Acesso: 1 itens")}));
    EXPECT_TRUE(wizard.capacidadeTexto().startsWith(QStringLiteral("Após esta formatação restará espaço para ")));

    wizard.avancar();
    waitIdle(wizard);
    EXPECT_EQ(boxes(), QStringList{kFormatacaoExecutada});
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    kernel::SFormato onDevice;
    m_server.withMemory(0, [&](sim::DeviceMemory &m) { onDevice = m.formato(); });
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->format, onDevice);
    EXPECT_EQ(m_registry->record(code)->format, onDevice);
    EXPECT_EQ(onDevice.Enderecos[kernel::SetorFeriados], 512);
    // Only the holiday and access-list links are on, matching the sectors that hold data.
    EXPECT_EQ(links, (QList<bool>{false, true, false, true, false}));
    for (const auto kind : {operations::ui::SectorKind::Funcoes, operations::ui::SectorKind::Feriados,
                            operations::ui::SectorKind::Acionamentos, operations::ui::SectorKind::ListaAcesso,
                            operations::ui::SectorKind::MensagensEspecificas})
        operations::ui::unregisterSectorDialog(kind);
}

// Manual mode with only the activations sector chosen, checking the byte limit on the sizing page.
TEST_F(DeviceWindows, ManualSizingStopsAtTheDataLimit)
{
    const int code = registerDevice(0, QStringLiteral("Relogio"));
    TfrmWizFormat wizard(access(), code, false, true);
    wizard.setEscolhaModo([] { return std::optional<bool>(false); });
    wizard.show();
    wizard.avancar();
    waitIdle(wizard);
    wizard.avancar();
    ASSERT_EQ(wizard.pagina(), AssistenteFormatacao::SelParticoes);
    // Only the activations: every other button of the current format released.
    for (int b = 0; b < 6; ++b)
        child<QPushButton>(&wizard, QStringLiteral("btnSetor%1").arg(b).toLatin1().constData())->setChecked(b == BotaoAcionamentos);
    wizard.avancar();
    ASSERT_EQ(wizard.pagina(), AssistenteFormatacao::Acionamentos);
    auto *acionamentos = wizard.findChild<QSpinBox *>(QStringLiteral("se5_0"));
    ASSERT_TRUE(acionamentos);
    acionamentos->setValue(16256); // 4 bytes each: 65024
    // 65024 bytes is one more than the 65023-byte data limit, so the wizard stays on this page and
    // shows the limit message.
    wizard.avancar();
    EXPECT_EQ(wizard.pagina(), AssistenteFormatacao::Acionamentos);
    EXPECT_EQ(wizard.statusText(), QStringLiteral("A quantidade de dados excede o limite."));
    // 16255 × 4 = 65020 leaves 3 bytes, and the status shows this at once.
    acionamentos->setValue(16255);
    EXPECT_EQ(wizard.statusText(), QStringLiteral("Disponíveis 3 bytes"));
    wizard.avancar();
    EXPECT_EQ(wizard.pagina(), AssistenteFormatacao::Enviar);
    EXPECT_EQ(wizard.previaListada(), QStringList{QStringLiteral("Acionamentos: 16255 itens")});
    wizard.voltar(); // back to the sector choice
    EXPECT_EQ(wizard.pagina(), AssistenteFormatacao::SelParticoes);
}

int main(int argc, char **argv)
{
    // QApplication must exist before any widget is built.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
