// The main window over the real program core: an embedded database created
// in a temporary data folder and emulated devices on 127.0.0.1.
#include "app/devicelistmodel.h"
#include "app/eventlog.h"
#include "app/groupedlistproxy.h"
#include "app/programcore.h"
#include "collection/collectionservice.h"
#include "i18n/tvq9idioma.h"
#include "app/ui/tfrmprincipal.h"
#include "app/ui/tvelmarsystray.h"
#include "app/accesslock.h"
#include "app/ui/tfrmlogin.h"
#include "app/ui/tfrmoptions.h"
#include "biometrics/biometriaservice.h"
#include "biometrics/ui/tfrmagendabiometria.h"
#include "core/passwordhash.h"
#include "core/clock.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "collection/tagendaevents.h"
#include "db/tjanelasave.h"
#include "db/tpreference.h"
#include "db/tq9options.h"
#include "db/tq9optionsex.h"
#include "db/ui/tfrmdbclosed.h"
#include "device/criaequipamento.h"
#include "device/deviceregistry.h"
#include "kernel/tkernel.h"
#include "operations/transfercopy.h"
#include "devicememory.h"
#include "simserver.h"
#include "support/testenv.h"
#include "i18n/i18ntestdata.h"
#include "support/filedialoganswer.h"
#include "support/modaldialog.h"
#include "support/queuedspy.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QXmlStreamReader>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9;
using app::DeviceCommand;
using app::ui::TfrmPrincipal;

namespace {

// Polls done every 20 ms while QTest::qWait runs the event loop, so the window's and services'
// queued signals and timers go on. done is checked before the time limit, so a condition already
// true returns at once. Returns false only after more than ms milliseconds.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Fixture: a simulated server with two TCP devices, a fresh embedded database in a ProgramCore,
// those devices registered in it, and the main window started through its deferred start.
// Subclasses set m_language, m_withSerial or m_optionsSql and then call this SetUp, which reads
// them while building.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before anything runs, so every box and balloon of the core and window is
        // recorded and answered from the notifier's queue.
        core::Notifier::install(&m_notifier);
        core::Paths::overrideShippedDataDir(QStringLiteral(VQ9_SHARE_DIR));
        // Devices must be added before start(). Their indexes 0, 1 and 2 are the simIndex values
        // registerDevice uses for port, serial path and model.
        for (int i = 0; i < 2; ++i) {
            sim::SimDeviceConfig c;
            c.modelo = kernel::ModeloVornV;
            c.modo = 0;
            // Only the first device holds records. Tests expect 30 collected from it and 0 from
            // the second.
            c.registros = i == 0 ? 30 : 0;
            m_server.addDevice(c);
        }
        if (m_withSerial) {
            sim::SimDeviceConfig c;
            c.serial = true;
            c.modelo = kernel::ModeloVornV;
            c.modo = 0;
            m_server.addDevice(c);
        }
        ASSERT_TRUE(m_server.start());

        m_core = std::make_unique<app::ProgramCore>();
        m_core->setLanguageEngine(QStringLiteral(VQ9_LANGENGINE_PATH));
        m_core->prepareDirectories();
        ASSERT_TRUE(m_core->openDatabase(false)) << "the embedded database is created on first start";
        db::TQ9Options first; // inserts the options row of a new database
        ASSERT_TRUE(first.LoadOptions(*m_core->dm()));
        // Language, advanced mode and any option SQL are written to the options row before
        // startServices, so services and window read them at start.
        if (!m_language.isEmpty())
            ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_IDIOMA = ?"), {m_language}).ok);
        ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_BL_ADVANCEDMODE = 1")).ok);
        if (!m_optionsSql.isEmpty())
            ASSERT_TRUE(m_core->dm()->ExecSQL(m_optionsSql).ok);
        ASSERT_TRUE(m_core->startServices());
        // m_codes holds database codes in server order: m_codes[0] is "Portaria 1" on simulated
        // device 0, and m_codes[2], when present, is the serial device.
        for (int i = 0; i < 2; ++i)
            m_codes << registerDevice(i, QStringLiteral("Portaria %1").arg(i + 1));
        if (m_withSerial)
            m_codes << registerDevice(2, QStringLiteral("Serial"));
        // As if their configuration had been received.
        ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_BL_CONFIRMADO = 1")).ok);

        m_window = std::make_unique<TfrmPrincipal>(*m_core, nullptr);
        m_window->show();
        // The spy exists before IniciaAdiado so no status report sent during the deferred start is
        // missed. SetUp then waits until at least one report per registered device has arrived.
        q9::test::QueuedSpy status(m_core->kernel(), &kernel::TKernel::OnStatus);
        m_window->IniciaAdiado(false);
        ASSERT_TRUE(waitFor([&] { return m_window->devicesLoaded(); }));
        ASSERT_TRUE(m_window->isEnabled());
        ASSERT_TRUE(waitFor([&] { return status.size() >= m_codes.size(); }));
    }

    // mnFecharClick runs the program's shutdown before anything is destroyed. The window is
    // released before the core it refers to. The shipped-data override and the installed notifier
    // are reset so they do not carry over into the next test.
    void TearDown() override
    {
        if (m_window)
            m_window->mnFecharClick();
        m_window.reset();
        m_core.reset();
        core::Paths::overrideShippedDataDir({});
        core::Notifier::install(nullptr);
    }

    int registerDevice(int simIndex, const QString &name)
    {
        device::NovoEquipamento n;
        n.nome = name;
        n.modo = 0;
        n.modelo = m_server.config(simIndex).modelo;
        n.numeros = {1};
        if (m_server.config(simIndex).serial) {
            n.tipoCom = kernel::ComSerial;
            n.porta = m_server.serialPath(simIndex);
            n.velocidade = 3;
        } else {
            n.tipoCom = kernel::ComTcpIp;
            n.ip = QStringLiteral("127.0.0.1");
            n.portaTcp = m_server.port(simIndex);
        }
        const auto created = device::CriaEquipamento(*m_core->dm(), n);
        EXPECT_TRUE(created.ok) << created.error.toStdString();
        return created.ok && !created.value.isEmpty() ? created.value[0] : 0;
    }

    // Lookups by object name. Each returns null when the window has no such child.
    QTreeView *list() const { return m_window->findChild<QTreeView *>(QStringLiteral("lvMain")); }
    QWidget *leftBar() const { return m_window->findChild<QTabWidget *>(QStringLiteral("pgctrlMain")); }
    QWidget *logPanel() const { return m_window->findChild<QWidget *>(QStringLiteral("pnlLog")); }

    // Only the visible, non-separator entries of the top-level device menu. A submenu counts by
    // its title, such as "Data e Hora", not by the items inside it.
    QStringList menuCaptions()
    {
        QStringList captions;
        for (QAction *a : m_window->deviceMenu()->actions())
            if (a->isVisible() && !a->isSeparator())
                captions << a->text();
        return captions;
    }

    // The view shows the grouping proxy over a DeviceListModel. The image is read from the source
    // model by device code, so grouping rows do not shift it. The static casts rely on that model
    // chain.
    int statusImage(int code) const
    {
        auto *proxy = static_cast<app::GroupedListProxy *>(list()->model());
        auto *model = static_cast<app::DeviceListModel *>(proxy->sourceModel());
        return model->indexOf(code).data(app::DeviceListModel::StatusImageRole).toInt();
    }

    QString m_language;
    bool m_withSerial = false; // a third device on a serial line
    QString m_optionsSql;      // run on the options row before the program starts
    test::TestEnv m_env;
    core::ScriptedNotifier m_notifier;
    // The simulated server runs on this manual clock rather than on the system time.
    core::ManualClock m_simClock{QDateTime(QDate(2020, 1, 1), QTime(8, 0))};
    sim::SimServer m_server{m_simClock};
    std::unique_ptr<app::ProgramCore> m_core;
    std::unique_ptr<TfrmPrincipal> m_window;
    QList<int> m_codes;
};

TEST_F(MainWindowTest, DevicesLoadIntoTheirCommunicationGroupWithImagesThatFollowTheirState)
{
    QTreeView *view = list();
    ASSERT_TRUE(view);
    // Both devices are TCP/IP, so the proxy has one group row with the two devices under it.
    ASSERT_EQ(view->model()->rowCount(), 1) << "both devices are TCP/IP: one group";
    const QModelIndex group = view->model()->index(0, 0);
    EXPECT_EQ(group.data().toString(), QStringLiteral("TcpIp/Zigbee"));
    ASSERT_EQ(view->model()->rowCount(group), 2);
    EXPECT_EQ(view->model()->index(0, 0, group).data().toString(), QStringLiteral("Portaria 1"));
    EXPECT_FALSE(view->model()->index(0, 0, group).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Conexao on a connected device asks first; the queued Yes lets it disconnect. The expected
    // image index is the connected one plus 16, and the other device's index must not move.
    const int before = statusImage(m_codes[0]);
    m_window->selectCodes({m_codes[0]});
    m_notifier.queueAnswer(core::BoxButton::Yes);
    m_window->executa(DeviceCommand::Conexao);
    EXPECT_EQ(statusImage(m_codes[0]), before + 16) << "a disconnected device shows the disconnected image";
    EXPECT_EQ(statusImage(m_codes[1]), before) << "the other device keeps its image";
}

TEST_F(MainWindowTest, DeviceMenuFollowsThePolicyForActiveAndInactiveDevices)
{
    m_window->selectCodes({m_codes[0]});
    QStringList captions = menuCaptions();
    for (const char *expected : {"Receber Informações", "Bip", "Data e Hora", "Recuperar registros",
                                 "Alterar", "Desconectar", "Desativar", "Excluir"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(expected))) << expected;
    // The configuration command stays out of the menu while its window does not exist.
    EXPECT_FALSE(captions.contains(QStringLiteral("Configuração"))) << "its window does not exist yet";

    m_notifier.queueAnswer(core::BoxButton::Yes);
    // Ativacao on an active device deactivates it after the Yes. The menu then offers "Ativar" and
    // "Excluir" but no device communication.
    m_window->executa(DeviceCommand::Ativacao);
    captions = menuCaptions();
    EXPECT_TRUE(captions.contains(QStringLiteral("Ativar")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Excluir")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Bip")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Receber Informações")));

    // The shortcut path obeys the same policy: F5 on an inactive device does nothing.
    QApplication::setActiveWindow(m_window.get());
    list()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    const int statusBefore = int(m_notifier.boxes().size());
    QTest::keyClick(list(), Qt::Key_F5);
    EXPECT_EQ(m_window->pendingCommands(), 0) << "a refused command is never started";
    // The refusal is silent: no pending command, no status text and no new box.
    EXPECT_TRUE(m_window->statusText(0).isEmpty());
    EXPECT_EQ(int(m_notifier.boxes().size()), statusBefore);

    // While F5 on an active device does start it.
    m_window->selectCodes({m_codes[1]});
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_F5);
    // The same key on the active second device starts one command, so the difference above comes
    // from the policy, not from the key.
    EXPECT_EQ(m_window->pendingCommands(), 1);
}

TEST_F(MainWindowTest, InlineCommandReachesTheDeviceAndReportsByTheMultiDeviceRule)
{
    // One device: the result goes to the status bar only.
    m_window->selectCodes({m_codes[0]});
    // With a single device the result goes only to the status bar. The simulated device's clock is
    // read through withMemory to check that it was set to the current year.
    m_window->executa(DeviceCommand::DataHoraAtual);
    ASSERT_TRUE(waitFor([&] { return m_window->statusText(0) == QStringLiteral("Data e hora enviadas com sucesso"); }))
        << m_window->statusText(0).toStdString();
    int year = 0;
    m_server.withMemory(0, [&](sim::DeviceMemory &m) { year = m.now().date().year(); });
    EXPECT_EQ(year, QDate::currentDate().year()) << "the device's clock was set to now";
    EXPECT_TRUE(m_window->eventLog().lines().isEmpty());

    // Two devices: one log line each, in black, description first.
    m_window->selectCodes(m_codes);
    m_window->executa(DeviceCommand::DataHoraAtual);
    ASSERT_TRUE(waitFor([&] { return m_window->eventLog().lines().size() == 2; }));
    QStringList texts;
    for (const app::EventLogLine &line : m_window->eventLog().lines()) {
        EXPECT_EQ(line.colour, app::EventLogLine::Result);
        // mid(15) drops the first 15 characters, which come before the description. The texts are
        // sorted because the two devices may answer in either order.
        texts << line.text.mid(15);
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Portaria 1 - Data e hora enviadas com sucesso"),
                                  QStringLiteral("Portaria 2 - Data e hora enviadas com sucesso")}));
    auto *view = m_window->findChild<QTextEdit *>(QStringLiteral("rchLogEventos"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Portaria 2 - Data e hora enviadas com sucesso")));
}

TEST_F(MainWindowTest, DatabaseLostGreysTheWindowAndRecoveryRestoresEachDevicesOwnFlag)
{
    // The operator disconnects device 2 before the outage.
    m_window->selectCodes({m_codes[1]});
    m_notifier.queueAnswer(core::BoxButton::Yes);
    m_window->executa(DeviceCommand::Conexao);
    device::DeviceRegistry *registry = m_core->registry();
    ASSERT_TRUE(registry->record(m_codes[0])->connected);
    ASSERT_FALSE(registry->record(m_codes[1])->connected);

    // markLost disables the window, flags the registry and shows a TfrmDBClosed. markRecovered
    // enables the window again. The dialog may disappear later, hence the wait for it.
    m_core->monitor().markLost();
    ASSERT_TRUE(waitFor([&] { return !m_window->isEnabled(); }));
    EXPECT_TRUE(registry->databaseLost());
    auto *closed = m_window->findChild<db::ui::TfrmDBClosed *>();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->isVisible());

    m_core->monitor().markRecovered();
    ASSERT_TRUE(waitFor([&] { return m_window->isEnabled(); }));
    EXPECT_FALSE(registry->databaseLost());
    EXPECT_TRUE(registry->record(m_codes[0])->connected);
    EXPECT_FALSE(registry->record(m_codes[1])->connected) << "the operator's choice survives the outage";
    EXPECT_TRUE(waitFor([&] { return m_window->findChild<db::ui::TfrmDBClosed *>() == nullptr; }));
}

TEST_F(MainWindowTest, CloseButtonHidesAndFecharEndsThroughTheShutdownSequence)
{
    QSignalSpy finished(m_window.get(), &TfrmPrincipal::finished);
    // The close button only hides the window. The window is not shut down and finished is not
    // emitted until mnFecharClick runs the shutdown sequence.
    m_window->close();
    EXPECT_FALSE(m_window->isVisible()) << "the close button hides the window in the tray";
    EXPECT_FALSE(m_window->isShutDown());
    EXPECT_EQ(finished.size(), 0);

    m_window->mostraJanela();
    EXPECT_TRUE(m_window->isVisible());
    m_window->mnFecharClick();
    EXPECT_TRUE(m_window->isShutDown());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(m_core->isShutDown());
    // The event log is written to log.rtf in the user data folder during shutdown.
    EXPECT_TRUE(QFileInfo::exists(m_env.userDataDir() + QStringLiteral("log.rtf")));
}

TEST_F(MainWindowTest, CollectingFromTheDeviceMenuStoresTheDevicesRecords)
{
    m_window->selectCodes({m_codes[0]});
    m_window->executa(DeviceCommand::ColetarRegistros);
    // Counts the first device's rows in KV22 and gives -1 when the query fails, so the failure
    // message tells the two apart. The 30 s limit covers the simulated transfer.
    auto stored = [&] {
        const auto n = m_core->dm()->QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_EQUIP = ?"),
                                                {m_codes[0]});
        return n.ok ? n.value.toInt() : -1;
    };
    ASSERT_TRUE(waitFor([&] { return stored() == 30; }, 30000)) << stored();
    // Starting a collection hands the selected devices to the collection window and empties the
    // main window's selection.
    EXPECT_TRUE(m_window->selectedCodes().isEmpty()) << "the devices were handed to the collection window";
}

TEST_F(MainWindowTest, ReceivingInformationInCollectionMode2CollectsTheDevicesThatHoldRecords)
{
    // The option row is changed and reloaded into the options before the command. In mode 2
    // ReceberInformacoes also collects, but only from devices that report records.
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_FL_ONDETECTOFF = 2")).ok);
    ASSERT_TRUE(m_core->options()->LoadOptions(*m_core->dm()));
    m_window->selectCodes(m_codes);
    m_window->executa(DeviceCommand::ReceberInformacoes);
    auto stored = [&](int code) {
        const auto n = m_core->dm()->QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_EQUIP = ?"),
                                                {code});
        return n.ok ? n.value.toInt() : -1;
    };
    ASSERT_TRUE(waitFor([&] { return stored(m_codes[0]) == 30; }, 30000)) << stored(m_codes[0]);
    EXPECT_EQ(stored(m_codes[1]), 0) << "a device without records is not collected";
}

TEST_F(MainWindowTest, InPlaceRenameFollowsTheCommandPolicy)
{
    auto *proxy = static_cast<app::GroupedListProxy *>(list()->model());
    auto *model = static_cast<app::DeviceListModel *>(proxy->sourceModel());
    const QModelIndex item = proxy->mapFromSource(model->indexOf(m_codes[1]));
    ASSERT_TRUE(item.isValid());
    // The flags are reached through the registry record and changed directly. The rename editor
    // must open only while the device is not collecting.
    const auto &flags = m_core->registry()->record(m_codes[1])->flags;

    struct Case
    {
        bool collecting;
        bool opens;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.collecting ? "collecting" : "idle");
        flags->collecting = c.collecting;
        m_window->selectCodes({m_codes[1]});
        list()->setCurrentIndex(item);
        // F2 and a click on the selected device both end here.
        list()->edit(item);
        auto *editor = list()->viewport()->findChild<QLineEdit *>();
        EXPECT_EQ(editor != nullptr, c.opens);
        // Escape closes an opened editor so the next case starts without one. The flag is reset at
        // the end so the fixture's shutdown does not meet a collecting device.
        if (editor)
            QTest::keyClick(editor, Qt::Key_Escape);
    }
    flags->collecting = false;
}

TEST_F(MainWindowTest, MenuBarAndDeviceMenuItemsReachTheWindow)
{
    auto action = [&](const char *name) { return m_window->findChild<QAction *>(QString::fromLatin1(name)); };
    ASSERT_TRUE(action("mnConexaoBanco") && action("mnAgendarColetas") && action("mnFechar"));
    EXPECT_TRUE(action("mnConexaoBanco")->isVisible()) << "advanced mode shows the database connection";
    // Schedules need the scheduled collection mode, which this fixture's options do not set.
    EXPECT_FALSE(action("mnAgendarColetas")->isEnabled()) << "schedules need the scheduled collection mode";
    EXPECT_TRUE(action("mnFechar")->isEnabled()) << "enabled once the devices are loaded";

    m_window->selectCodes({m_codes[0]});
    // Device menu actions are named "pp" followed by the DeviceCommand number. findChild searches
    // submenus too, so actions inside "Data e Hora" are found.
    QAction *agora = m_window->deviceMenu()->findChild<QAction *>(
        QStringLiteral("pp%1").arg(int(DeviceCommand::DataHoraAtual)));
    ASSERT_TRUE(agora) << "inside the \"Data e Hora\" submenu";
    // Every window the program has for a device is reachable from its menu.
    for (const DeviceCommand c : {DeviceCommand::MensagensPadrao, DeviceCommand::Digitais, DeviceCommand::Funcoes,
                                  DeviceCommand::Feriados, DeviceCommand::Acionamentos, DeviceCommand::ListaAcesso})
        EXPECT_TRUE(m_window->deviceMenu()->findChild<QAction *>(QStringLiteral("pp%1").arg(int(c)))) << int(c);
    agora->trigger();
    EXPECT_TRUE(waitFor([&] { return m_window->statusText(0) == QStringLiteral("Data e hora enviadas com sucesso"); }))
        << m_window->statusText(0).toStdString();

    // "Firmware Upgrade" (advanced mode) opens one window, raised again on a second pick.
    ASSERT_TRUE(action("mnFirmwareUpgrade"));
    EXPECT_TRUE(action("mnFirmwareUpgrade")->isVisible());
    // Triggering twice must raise the same window, so exactly one TfrmFirmUpgrade exists
    // afterwards.
    action("mnFirmwareUpgrade")->trigger();
    action("mnFirmwareUpgrade")->trigger();
    const auto upgrades = m_window->findChildren<QDialog *>(QStringLiteral("TfrmFirmUpgrade"));
    ASSERT_EQ(upgrades.size(), 1);
    EXPECT_TRUE(upgrades.first()->isVisible());
    upgrades.first()->close();

    action("mnFechar")->trigger();
    EXPECT_TRUE(m_window->isShutDown());
}

TEST_F(MainWindowTest, BiometricScheduleMenuOpensItsWindowAndADeletedDeviceLeavesTheScheduler)
{
    biometrics::BiometriaService *bio = m_core->biometria();
    ASSERT_TRUE(bio);
    // Two weekly rows are stored and added to the service, so the scheduler starts with one entry
    // per device. The schedule window is modal, so whenModalOpens checks its tree while it is
    // open.
    const auto rows = bio->store().insertWeekly({m_codes[0], m_codes[1]}, QTime(8, 0), QStringLiteral("SEG"), 1);
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    for (const biometrics::AgendaBiometriaRow &row : rows.value)
        bio->addRow(row);

    bool opened = false;
    q9::test::whenModalOpens<biometrics::ui::TfrmAgendaBiometria>([&](biometrics::ui::TfrmAgendaBiometria &window) {
        opened = true;
        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("tvwEnvios"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->topLevelItemCount(), 2);
    });
    QAction *agendamento = m_window->findChild<QAction *>(QStringLiteral("mnAgendamentoBiometria"));
    ASSERT_TRUE(agendamento);
    agendamento->trigger();
    EXPECT_TRUE(opened);

    m_window->selectCodes({m_codes[0]});
    m_notifier.queueAnswer(core::BoxButton::Yes);
    // Deleting device 0 removes its registry record and its scheduler entry, leaving only device
    // 1's.
    m_window->executa(DeviceCommand::Excluir);
    ASSERT_EQ(m_core->registry()->record(m_codes[0]), nullptr);
    const QList<biometrics::TEventoEnvio> entries = bio->scheduler().Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].deviceCode, m_codes[1]);
}

TEST_F(MainWindowTest, RecordOutputMenuOpensTheEditorTheConfigurationsAndOneExportWizard)
{
    auto action = [&](const char *name) { return m_window->findChild<QAction *>(QString::fromLatin1(name)); };
    ASSERT_TRUE(action("mnEditorLayouts") && action("mnConfigSaida") && action("mnExportarRegistros"));
    // The modal windows are closed from inside their own loops.
    const auto closeModal = [](QString *title) {
        auto *poll = new QTimer(qApp);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, title] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                *title = modal->windowTitle();
                poll->deleteLater();
                static_cast<QDialog *>(modal)->reject();
            }
        });
        poll->start();
    };
    QString title;
    closeModal(&title);
    action("mnEditorLayouts")->trigger();
    EXPECT_EQ(title, QStringLiteral("Layouts de Saída"));
    closeModal(&title);
    action("mnConfigSaida")->trigger();
    EXPECT_EQ(title, QStringLiteral("Arquivos de Saída"));

    // The export wizard is not modal, so trigger() returns at once. A second trigger must not
    // create a second wizard.
    action("mnExportarRegistros")->trigger();
    action("mnExportarRegistros")->trigger();
    QList<QDialog *> wizards;
    for (QDialog *d : m_window->findChildren<QDialog *>()) {
        if (d->objectName() == QLatin1String("frmWizExportDBRegs"))
            wizards << d;
    }
    ASSERT_EQ(wizards.size(), 1) << "one wizard at a time";
    EXPECT_TRUE(wizards[0]->isVisible());
    EXPECT_FALSE(wizards[0]->isModal());
    wizards[0]->close();
}

TEST_F(MainWindowTest, DropOnTheDeviceListFollowsTheDropRulesAndSelectsTheConfigurationTarget)
{
    m_window->selectCodes({m_codes[0]});
    // The source list's first entry is the configuration copy, and its UserRole holds the
    // TipoCopia number the drag payload carries as text.
    auto *sources = m_window->findChild<QListWidget *>(QStringLiteral("lvData"));
    ASSERT_TRUE(sources);
    ASSERT_GT(sources->count(), 0);
    EXPECT_EQ(sources->item(0)->text(), QStringLiteral("Configurações"));
    EXPECT_EQ(sources->item(0)->data(Qt::UserRole).toInt(), int(operations::TipoCopia::Configuracao));

    QTreeView *view = list();
    const QModelIndex group = view->model()->index(0, 0);
    // A point 4 px inside the viewport's bottom-left, below the group's rows, which the assertion
    // confirms hits no item.
    const QPoint empty(4, view->viewport()->height() - 4);
    ASSERT_FALSE(view->indexAt(empty).isValid());
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-velmarq9-copy"),
                 QByteArray::number(int(operations::TipoCopia::Configuracao)));

    struct Case
    {
        QPoint at;
        bool accepted;
        QString status;
    };
    // Three hovers: empty space, the selected device (the configuration's source) and the other
    // device. Only the last is accepted, and it leaves the status empty.
    const Case cases[] = {
        {empty, false, QStringLiteral("Arraste e solte no equipamento de destino")},
        {view->visualRect(view->model()->index(0, 0, group)).center(), false,
         QStringLiteral("Este equipamento é a fonte da configuração")},
        {view->visualRect(view->model()->index(1, 0, group)).center(), true, QString()},
    };
    for (const Case &c : cases) {
        // The status is set to "antes" before each hover, so a hover that clears it shows as empty
        // rather than as the previous case's text.
        m_window->setStatusText(QStringLiteral("antes"));
        QDragEnterEvent hover(c.at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &hover);
        EXPECT_EQ(hover.isAccepted(), c.accepted) << c.status.toStdString();
        EXPECT_EQ(m_window->statusText(0), c.status);
    }

    // Dropping on the second device selects it as the target and sends the configuration. The send
    // is checked by its success text.
    QDropEvent drop(QPointF(cases[2].at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(m_window->selectedCodes(), QList<int>{m_codes[1]}) << "a configuration drop selects its target";
    EXPECT_TRUE(waitFor([&] { return m_window->statusText(0) == QStringLiteral("Configuração enviada com sucesso."); }, 30000))
        << m_window->statusText(0).toStdString();
}

TEST_F(MainWindowTest, CollectingEveryDeviceCollectsTheEligibleOnesAndNamesTheOthers)
{
    // The focused device is disconnected: it must not decide for the others.
    m_window->selectCodes({m_codes[1]});
    m_notifier.queueAnswer(core::BoxButton::Yes);
    m_window->executa(DeviceCommand::Conexao);
    ASSERT_FALSE(m_core->registry()->record(m_codes[1])->connected);
    // Cleared so the first box after mnColetarTodos is the one naming the devices left out.
    m_notifier.clear();

    auto *todos = m_window->findChild<QAction *>(QStringLiteral("mnColetarTodos"));
    ASSERT_TRUE(todos);
    todos->trigger();
    auto stored = [&] {
        const auto n = m_core->dm()->QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_EQUIP = ?"),
                                                {m_codes[0]});
        return n.ok ? n.value.toInt() : -1;
    };
    // Only the connected device 0 is collected. The disconnected focused device does not stop the
    // others, and it is the only one named in the box.
    ASSERT_TRUE(waitFor([&] { return stored() == 30; }, 30000)) << stored();
    ASSERT_FALSE(m_notifier.boxes().empty()) << "the device left out is named";
    const QString said = m_notifier.boxes().front().text;
    EXPECT_TRUE(said.contains(QStringLiteral("Portaria 2 - equipamento desconectado"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Portaria 1"))) << said.toStdString();
    EXPECT_TRUE(m_window->selectedCodes().isEmpty());
}

TEST_F(MainWindowTest, EachBalloonOfAFailedCollectionIsShownOnce)
{
    // Normal mode, and a device whose records have no output file to go to:
    // the store warns, and the failure is told by a balloon (no event log).
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_BL_ADVANCEDMODE = 0, KV00_BL_GRAVATXT = 1")).ok);
    ASSERT_TRUE(m_core->options()->LoadOptions(*m_core->dm()));
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("DELETE FROM KV14 WHERE KV14_NR_EQUIP = ?"), {m_codes[0]}).ok);
    q9::test::QueuedSpy finished(m_core->collections(), &collection::CollectionService::collectionFinished);
    m_window->selectCodes({m_codes[0]});
    m_window->executa(DeviceCommand::ColetarRegistros);
    ASSERT_TRUE(finished.waitFor(1, 30000));
    // Every balloon was posted to the GUI thread by the time the collection ended.
    QCoreApplication::sendPostedEvents();
    // Each balloon text is counted over all balloons. Both the missing-output warning and the
    // failure must appear exactly once, and the failure's title must be the device name.
    const QString noOutput = QStringLiteral("não possue um arquivo de saída");
    const QString failure = QStringLiteral("Falha ao gravar registros");
    int noOutputShown = 0, failureShown = 0;
    for (const auto &b : m_notifier.balloons()) {
        noOutputShown += b.text.contains(noOutput);
        if (b.text == failure) {
            ++failureShown;
            EXPECT_EQ(b.title, QStringLiteral("Portaria 1"));
        }
    }
    QStringList shown;
    for (const auto &b : m_notifier.balloons())
        shown << b.title + QStringLiteral(": ") + b.text;
    EXPECT_EQ(noOutputShown, 1) << shown.join(u'|').toStdString();
    EXPECT_EQ(failureShown, 1) << shown.join(u'|').toStdString();
}

TEST_F(MainWindowTest, TheRetryOfAFailedCollectionIsHeldUntilItsBalloonIsClicked)
{
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_BL_GRAVATXT = 1")).ok);
    ASSERT_TRUE(m_core->options()->LoadOptions(*m_core->dm()));
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("DELETE FROM KV14 WHERE KV14_NR_EQUIP = ?"), {m_codes[0]}).ok);
    // Counts the agenda's one-off entries for device 0, which are the retries added after a failed
    // collection.
    const auto oneOffs = [this] {
        int n = 0;
        for (const collection::TEventoColeta &e : m_core->agenda()->Entries())
            n += e.oneOff && e.deviceCode == m_codes[0];
        return n;
    };
    q9::test::QueuedSpy finished(m_core->collections(), &collection::CollectionService::collectionFinished);
    m_window->selectCodes({m_codes[0]});
    m_window->executa(DeviceCommand::ColetarRegistros);
    ASSERT_TRUE(finished.waitFor(1, 30000));
    QCoreApplication::sendPostedEvents();
    // The failure added one retry. The last balloon's click action cancels it, and calling that
    // action removes the retry.
    EXPECT_EQ(oneOffs(), 1);
    ASSERT_FALSE(m_notifier.balloons().empty());
    const auto &last = m_notifier.balloons().back();
    EXPECT_TRUE(last.text.endsWith(QStringLiteral("Clique aqui para cancelar reagendamentos..."))) << last.text.toStdString();
    ASSERT_TRUE(last.onClick);
    last.onClick();
    EXPECT_EQ(oneOffs(), 0);
}

TEST_F(MainWindowTest, MinimizingTheCollectionWindowShowsTheCollectingIconUntilItsCollectionEnds)
{
    // The collection window's own button.
    auto *minimizar = m_window->findChild<QPushButton *>(QStringLiteral("btnMinimizar"));
    ASSERT_TRUE(minimizar);
    q9::test::QueuedSpy finished(m_core->collections(), &collection::CollectionService::collectionFinished);
    m_window->selectCodes({m_codes[0]});
    m_window->executa(DeviceCommand::ColetarRegistros);
    // The tray shows the collecting icon only after the collection window's own minimize button,
    // not when the collection starts. It returns to the normal icon after collectionFinished.
    ASSERT_FALSE(m_window->tray()->collecting());
    QTest::mouseClick(minimizar, Qt::LeftButton);
    EXPECT_TRUE(m_window->tray()->collecting());
    ASSERT_TRUE(finished.waitFor(1, 30000));
    EXPECT_TRUE(waitFor([&] { return !m_window->tray()->collecting(); })) << "the program's icon comes back";
}

TEST_F(MainWindowTest, LoadingTheScheduleSaysSoWhenCollectionsAreScheduled)
{
    // Mode 3 is the scheduled collection mode. One KV25 row for the two days in "SEGTER" gives two
    // agenda entries.
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_FL_ONDETECTOFF = 3")).ok);
    ASSERT_TRUE(m_core->options()->LoadOptions(*m_core->dm()));
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("INSERT INTO KV25 (KV25_HR_COLETA, KV25_NR_EQUIP, KV25_ST_DIAS) "
                                                     "VALUES (?, ?, ?)"),
                                      {QTime(8, 0), m_codes[0], QStringLiteral("SEGTER")}).ok);
    QStringList shown;
    // The sink receives the status texts of loadSchedule: the preparing text first, then an empty
    // string that clears it. The sink is removed before checking.
    m_core->setStatusSink([&shown](const QString &text) { shown << text; });
    m_core->loadSchedule();
    m_core->setStatusSink({});
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Preparando Coletas Agendadas..."), QString()}))
        << "shown while the entries are added, cleared afterwards";
    EXPECT_EQ(m_core->agenda()->Entries().size(), 2);
}

TEST_F(MainWindowTest, TheReleaseBalloonOfACurrentDatabaseIsShownUntilItIsClicked)
{
    const QString key = QStringLiteral("Preferences/General/ShowRelease");
    // The post-show checks run once the shown window's event loop turns.
    ASSERT_TRUE(waitFor([&key] { return core::SettingsStore::user().integer(key, -1) == 1; }));
    m_window->tray()->clickBalloon();
    EXPECT_EQ(core::SettingsStore::user().integer(key, -1), 0);
}

TEST_F(MainWindowTest, DetailsShowTheAddressAndTheCaptionThePlatform)
{
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Velmar Q9 - Versão Linux"));
    m_window->selectCodes({m_codes[0]});
    auto *host = m_window->findChild<QLabel *>(QStringLiteral("lbHost"));
    ASSERT_TRUE(host);
    // The details label shows the device's IP and simulated port. lbSemCanal stays hidden because
    // the device has its channel.
    EXPECT_EQ(host->text(), QStringLiteral("IP:127.0.0.1:%1").arg(m_server.port(0)));
    auto *semCanal = m_window->findChild<QLabel *>(QStringLiteral("lbSemCanal"));
    ASSERT_TRUE(semCanal);
    EXPECT_TRUE(semCanal->isHidden()) << "the device has its channel";
}

TEST_F(MainWindowTest, ClosingSavesThePlacementTheLeftBarWidthAndTheLogHeight)
{
    m_window->resize(900, 640);
    auto *bars = qobject_cast<QSplitter *>(leftBar()->parentWidget());
    auto *centre = qobject_cast<QSplitter *>(logPanel()->parentWidget());
    ASSERT_TRUE(bars && centre);
    // A 40 px bar is raised to kMinLeftBarWidth. The sizes are then set to a 250 px bar and a 200
    // px log, the values closing must save.
    bars->setSizes({40, 600, 0});
    EXPECT_GE(leftBar()->width(), db::TQ9OptionsEx::kMinLeftBarWidth) << "the bar is never narrower";
    bars->setSizes({250, 600, 0});
    centre->setSizes({300, 200});
    const int width = leftBar()->width();
    const int height = logPanel()->height();
    ASSERT_EQ(width, 250);
    ASSERT_EQ(height, 200);

    m_window->mnFecharClick();
    ASSERT_TRUE(m_window->isShutDown());
    // New TQ9OptionsEx and TJanelaSave reads return what the shutdown stored: widths, normal mode
    // and the 900 × 640 size.
    const db::TQ9OptionsEx saved;
    EXPECT_EQ(saved.LeftBarWidth(), width);
    EXPECT_EQ(saved.PanelLogHeight(), height);
    const db::WindowPlacement placement = db::TJanelaSave::RestoreWindow(m_window->objectName());
    EXPECT_EQ(placement.mode, db::WindowPlacement::Mode::Normal);
    EXPECT_EQ(placement.geometry.size(), QSize(900, 640));
}

TEST_F(MainWindowTest, CartridgeImagesGoThroughTheProgramsDialogForUsbImages)
{
    ASSERT_TRUE(QDir().mkpath(m_env.path(QStringLiteral("copias"))));
    // The dialog kind remembers a file path. The save dialog must open in that file's folder.
    db::FileDialogs::remember(db::FileDialogs::UsbImages, m_env.path(QStringLiteral("copias/antiga.usbQ9")));
    m_window->selectCodes({m_codes[0]});
    ASSERT_TRUE(m_window->allowed(DeviceCommand::SalvarImagemUsb));
    test::FileDialogSeen seen;
    // An empty answer cancels the dialog, so nothing is sent and the status stays empty.
    test::answerNextFileDialog(seen, QString());
    m_window->executa(DeviceCommand::SalvarImagemUsb);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.title.toStdString(), "Selecionando arquivo para salvar imagem do cartucho USB...");
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.nameFilters.join(u'|').toStdString(), "Arquivo usbQ9 (*.usbQ9)");
    EXPECT_EQ(seen.directory.toStdString(), m_env.path(QStringLiteral("copias")).toStdString())
        << "where the last image was chosen";
    EXPECT_TRUE(m_window->statusText(0).isEmpty()) << "cancelled: nothing was sent";
}

// The options and sizes a user left behind at the last start.
class SavedLayoutMainWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // Written and synced before the base SetUp, which builds the window that reads them at
        // start.
        core::SettingsStore store = core::SettingsStore::user();
        store.setValue(QStringLiteral("OptionsEx/LeftBarWidth"), 240);
        store.setValue(QStringLiteral("OptionsEx/PanelLogHeight"), 210);
        // Saved once with no state recorded: the window opens maximised.
        store.setValue(QStringLiteral("Janelas/frmPrincipal/SizeDefault"), false);
        store.sync();
        m_optionsSql = QStringLiteral("UPDATE KV00 SET KV00_BL_LARGEICONS = 3");
        MainWindowTest::SetUp();
    }
};

TEST_F(SavedLayoutMainWindowTest, StartRestoresTheStateTheLeftBarTheLogHeightAndTheIconSize)
{
    EXPECT_TRUE(m_window->isMaximized());
    EXPECT_EQ(leftBar()->width(), 240);
    EXPECT_EQ(logPanel()->height(), 210);
    // The expected pixel size comes from StatusIconSize for the saved setting 3, and the list uses
    // that size square.
    const int size = db::TQ9Options::StatusIconSize(3);
    EXPECT_EQ(size, 76);
    EXPECT_EQ(list()->iconSize(), QSize(size, size));
}

// The rows of a language file that its shipped copy lacks: what a lookup added.
std::string addedRows(const QByteArray &file, const QByteArray &shipped)
{
    // Keeps each line of file that occurs nowhere in shipped. contains matches substrings, so a
    // line that is part of a shipped line counts as present.
    QByteArrayList added;
    for (const QByteArray &line : file.split('\n'))
        if (!shipped.contains(line))
            added << line;
    return added.join('\n').toStdString();
}

class EnglishMainWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which writes it to KV00_ST_IDIOMA before the services start.
        m_language = QStringLiteral("eng.xml");
        MainWindowTest::SetUp();
    }
};

TEST_F(EnglishMainWindowTest, WindowAndMenuSpeakTheChosenLanguage)
{
    // The title must differ from the untranslated caption and be the English text.
    EXPECT_NE(m_window->windowTitle(), TfrmPrincipal::untranslatedCaption());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Velmar Q9 - Linux Version"));
    m_window->selectCodes({m_codes[0]});
    const QStringList captions = menuCaptions();
    EXPECT_FALSE(captions.contains(QStringLiteral("Excluir")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Receber Informações")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Delete"))) << captions.join(u'|').toStdString();
}

TEST_F(EnglishMainWindowTest, TextsAreTranslatedOnceAndTheLanguageFileNeverGrows)
{
    const QString file = m_core->language()->languageFile();
    const QByteArray shipped = q9::test::fileBytes(QStringLiteral(VQ9_SHARE_DIR "/eng.xml"));
    // A missing shipped file would make the comparison meaningless. After start, the working
    // language file must still equal it byte for byte, which means no lookup added a row.
    ASSERT_FALSE(shipped.isEmpty());
    // The window, its status bar and its dialogs were translated once each.
    EXPECT_EQ(q9::test::fileBytes(file), shipped)
        << "a translation was looked up as a text of its own: " << addedRows(q9::test::fileBytes(file), shipped);

    m_window->selectCodes({m_codes[1]});
    m_notifier.queueAnswer(core::BoxButton::Yes);
    m_window->executa(DeviceCommand::Conexao);
    ASSERT_FALSE(m_core->registry()->record(m_codes[1])->connected);

    // The box that names the devices left out is filled with their names;
    // the service's notifier translates what it is given, as the desktop's does.
    QStringList lines;
    // Installed only around the trigger, so the box about the devices left out, filled with their
    // names, goes to this notifier. The language file must not change, which means the filled text
    // was not looked up as a key.
    core::HeadlessNotifier headless([&lines](const QString &line) { lines << line; });
    q9::test::QueuedSpy finished(m_core->collections(), &collection::CollectionService::collectionFinished);
    const QByteArray before = q9::test::fileBytes(file);
    core::Notifier::install(&headless);
    m_window->findChild<QAction *>(QStringLiteral("mnColetarTodos"))->trigger();
    core::Notifier::install(&m_notifier);
    ASSERT_TRUE(finished.waitFor(1, 30000)) << "the connected device is collected";
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The devices below were not collected.")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Portaria 2"))) << lines[0].toStdString();
    EXPECT_EQ(q9::test::fileBytes(file), before)
        << "a filled text was looked up: " << addedRows(q9::test::fileBytes(file), before);
}

// The windows an operator meets first, in English and in Spanish: no text they
// show may be a Portuguese text that has a translation, and the tour adds no
// row to the language file.
class LanguageTour : public MainWindowTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        // A serial third device lets the edit and speed dialogs of the serial kind be visited.
        // Mode 3 enables the scheduler menu.
        m_language = QString::fromLatin1(GetParam());
        m_withSerial = true;
        m_optionsSql = QStringLiteral("UPDATE KV00 SET KV00_FL_ONDETECTOFF = 3");
        MainWindowTest::SetUp();
        m_rows = languageRows(QStringLiteral(VQ9_SHARE_DIR "/") + m_language);
        ASSERT_FALSE(m_rows.isEmpty());
    }

    // Portuguese key -> translation, as the shipped file holds them.
    static QHash<QString, QString> languageRows(const QString &path)
    {
        // Reads the ID and TRADUCAO attributes of every ROW element. A file that cannot be opened
        // gives an empty hash, which SetUp's assertion reports. A repeated ID keeps the last
        // translation.
        QHash<QString, QString> rows;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("ROW"))
                rows.insert(xml.attributes().value(QLatin1String("ID")).toString(),
                            xml.attributes().value(QLatin1String("TRADUCAO")).toString());
        }
        return rows;
    }

    // Shown by `root`, or on one of its pages once that page is turned to.
    static bool shown(QWidget *w, QWidget *root)
    {
        // Walks from w up to root. A hidden ancestor hides w unless that ancestor is a page of a
        // QStackedWidget, whose texts count because the page shows when turned to. root itself is
        // not checked.
        for (QWidget *a = w; a && a != root; a = a->parentWidget())
            if (a->isHidden() && !qobject_cast<QStackedWidget *>(a->parentWidget()))
                return false;
        return true;
    }

    static QStringList textsOf(QWidget *root)
    {
        // Starts with the window title. Labels are reduced from rich text to plain text, and every
        // item of combos, tabs and model-backed headers is collected.
        QStringList texts{root->windowTitle()};
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (!shown(w, root))
                continue;
            if (auto *l = qobject_cast<QLabel *>(w))
                texts << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                texts << b->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                texts << g->title();
            else if (auto *c = qobject_cast<QComboBox *>(w))
                for (int i = 0; i < c->count(); ++i)
                    texts << c->itemText(i);
            else if (auto *t = qobject_cast<QTabWidget *>(w))
                for (int i = 0; i < t->count(); ++i)
                    texts << t->tabText(i);
            else if (auto *h = qobject_cast<QHeaderView *>(w); h && h->model())
                for (int i = 0; i < h->count(); ++i)
                    texts << h->model()->headerData(i, h->orientation()).toString();
        }
        return texts;
    }

    // Every text of `root` that is still its Portuguese key.
    void inspect(QWidget *root, const char *where)
    {
        ASSERT_TRUE(root) << where;
        for (QString t : textsOf(root)) {
            // Ampersands are removed and the text is trimmed. The text is then checked as it is
            // and without a trailing colon and its spaces: "Nome :" checks "Nome :" and "Nome". A
            // key mapped to itself is not reported, and each text is listed at most once.
            t = t.remove(QLatin1Char('&')).trimmed();
            for (const QString &key : {t, QString(t).remove(QRegularExpression(QStringLiteral("\\s*:$")))})
                if (m_rows.contains(key) && m_rows.value(key) != key) {
                    m_untranslated << QStringLiteral("%1: %2").arg(QLatin1String(where), key);
                    break;
                }
        }
    }

    // Calls `open`, which shows a modal window; inspects that window once it
    // is up and closes it, so `open` returns.
    void visitModal(const char *where, const std::function<void()> &open)
    {
        // A 20 ms timer looks for the modal widget open() shows. It inspects that widget once and
        // rejects it, so open() returns. open must show a QDialog, since only dialogs are rejected
        // here. The stack timer stops when it is destroyed.
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || seen)
                return;
            seen = true;
            inspect(w, where);
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        });
        poll.start();
        open();
        EXPECT_TRUE(seen) << where << " opened no window";
    }

    QHash<QString, QString> m_rows;
    QStringList m_untranslated;
};

TEST_P(LanguageTour, CollectionWizardEditSpeedAndSchedulerSpeakTheLanguage)
{
    const QString file = m_core->language()->languageFile();
    const QByteArray before = q9::test::fileBytes(file);

    // A collection, its window while it works and once it ended.
    q9::test::QueuedSpy finished(m_core->collections(), &collection::CollectionService::collectionFinished);
    m_window->selectCodes({m_codes[0]});
    m_window->executa(DeviceCommand::ColetarRegistros);
    ASSERT_TRUE(finished.waitFor(1, 30000));
    // The collection window is a top-level widget found by class name. The last match is kept, and
    // none found makes inspect's assertion fail.
    QWidget *coleta = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("q9::collection::ui::TfrmColetaMultipla"))
            coleta = w;
    inspect(coleta, "collection");

    // The wizard, every page of it.
    visitModal("wizard", [&] { m_window->findChild<QPushButton *>(QStringLiteral("btnNovo"))->click(); });

    // The edit and speed dialogs of the serial device.
    m_window->selectCodes({m_codes[2]});
    visitModal("edit", [&] { m_window->executa(DeviceCommand::Alterar); });
    visitModal("speed", [&] { m_window->executa(DeviceCommand::Velocidade); });

    // The scheduler (the options ask for scheduled collections).
    visitModal("scheduler", [&] { m_window->findChild<QAction *>(QStringLiteral("mnAgendarColetas"))->trigger(); });

    // The device menu of each device kind.
    for (const int code : m_codes) {
        m_window->selectCodes({code});
        for (const QString &caption : menuCaptions())
            if (m_rows.contains(caption) && m_rows.value(caption) != caption)
                m_untranslated << QStringLiteral("menu: ") + caption;
    }

    EXPECT_TRUE(m_untranslated.isEmpty()) << m_untranslated.join(u'\n').toStdString();
    // The tour must neither show an untranslated text that has a translation nor add a row to the
    // working language file.
    EXPECT_EQ(q9::test::fileBytes(file), before)
        << "a text was looked up that has no row: " << addedRows(q9::test::fileBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(EnglishAndSpanish, LanguageTour, ::testing::Values("eng.xml", "espan.xml"));

// A program whose access password, question and answer were set before it
// started: the deferred start locks it behind the login window.
class LockedMainWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The password and answer are stored as hashes. The forgotten-password test shows "
        // resposta " is accepted for this answer and "azul" is not.
        m_optionsSql = QStringLiteral("UPDATE KV00 SET KV00_BL_PASSREQUIRED = 1, KV00_ST_PASSWORD = '%1', "
                                      "KV00_ST_SECRETPERG = 'Cor?', KV00_ST_SECRETRESP = '%2'")
                           .arg(core::PasswordHash::make(QStringLiteral("Senha9")),
                                core::PasswordHash::make(QStringLiteral("RESPOSTA")));
        MainWindowTest::SetUp();
    }

    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QString::fromLatin1(name)); }

    // The dialogs that `fn` opened (closed again from inside their loops).
    QStringList dialogsOpenedBy(const std::function<void()> &fn)
    {
        // A zero-interval timer runs inside any nested loop fn starts. It records and rejects
        // every visible top-level dialog except the login, so fn returns. processEvents gives it
        // one more turn for a dialog fn opened without a loop. An empty list means fn opened
        // nothing.
        QStringList opened;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(w);
                if (dialog && dialog->isVisible() && dialog != m_window->login()) {
                    opened << dialog->objectName();
                    dialog->reject();
                }
            }
        });
        closer.start();
        fn();
        QCoreApplication::processEvents();
        closer.stop();
        return opened;
    }

    void typeAndEnter(const QString &text)
    {
        // The field is filled directly and the button clicked. A wrong password clears the field,
        // as the next test checks.
        auto *field = m_window->login()->findChild<QLineEdit *>(QStringLiteral("edtSenha"));
        ASSERT_TRUE(field);
        field->setText(text);
        QTest::mouseClick(m_window->login()->findChild<QPushButton *>(QStringLiteral("btnEntrar")), Qt::LeftButton);
    }
};

TEST_F(LockedMainWindowTest, WhileLockedNoMenuShortcutTrayItemOrSecondLaunchGivesAccess)
{
    ASSERT_TRUE(m_window->login()) << "the start asks for the password";
    EXPECT_TRUE(m_window->login()->isVisible());
    EXPECT_EQ(m_window->login()->windowTitle(), QStringLiteral("Login do VelmarQ9"));

    // Each of these actions, F8, a device command check, the close items and a second launch's
    // mostraJanela must give nothing while locked. Only the login comes forward.
    for (const char *menu : {"mnOpcoes", "mnConfigSaida", "mnEditorLayouts", "mnColetarTodos", "mnGerenciaBanco",
                             "mnFuncionarios", "mnAgendamentoBiometria"}) {
        ASSERT_TRUE(action(menu)) << menu;
        EXPECT_EQ(dialogsOpenedBy([&] { action(menu)->trigger(); }), QStringList()) << menu;
    }
    EXPECT_EQ(dialogsOpenedBy([&] { QTest::keyClick(m_window.get(), Qt::Key_F8); }), QStringList());
    m_window->selectCodes({m_codes[1]});
    EXPECT_FALSE(m_window->allowed(DeviceCommand::ReceberInformacoes)) << "no device command either";

    EXPECT_FALSE(m_window->tray()->finalizarAction()->isEnabled());
    EXPECT_FALSE(action("mnFechar")->isEnabled());
    m_window->toggleHideShow(); // hiding gives nothing away
    ASSERT_FALSE(m_window->isVisible());
    m_window->tray()->hideShowAction()->trigger();
    m_window->mostraJanela(); // what a second launch's RAISE runs
    EXPECT_FALSE(m_window->isVisible()) << "only the login window comes forward";
    EXPECT_TRUE(m_window->login()->isVisible());

    // "senha9" differs from the password only in case, so the comparison is case-sensitive.
    typeAndEnter(QStringLiteral("senha9"));
    EXPECT_EQ(m_window->login()->statusText(), QStringLiteral("Senha incorreta. Por favor tente novamente."));
    EXPECT_TRUE(m_window->login()->findChild<QLineEdit *>(QStringLiteral("edtSenha"))->text().isEmpty());
    EXPECT_TRUE(m_core->accessLock()->locked());

    // Held in a QPointer because the login dialog may be deleted when the right password unlocks.
    QPointer<QDialog> login = m_window->login();
    typeAndEnter(QStringLiteral("Senha9"));
    EXPECT_FALSE(m_core->accessLock()->locked());
    EXPECT_TRUE(!login || !login->isVisible());
    EXPECT_TRUE(m_window->tray()->finalizarAction()->isEnabled());
    m_window->mostraJanela();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(dialogsOpenedBy([&] { action("mnOpcoes")->trigger(); }), QStringList{QStringLiteral("frmOptions")});

    // "Bloquear Acesso" locks it again.
    ASSERT_TRUE(action("mnBloquear")->isEnabled());
    action("mnBloquear")->trigger();
    EXPECT_TRUE(m_core->accessLock()->locked());
    ASSERT_TRUE(m_window->login());
    EXPECT_TRUE(m_window->login()->isVisible());
    EXPECT_EQ(dialogsOpenedBy([&] { action("mnOpcoes")->trigger(); }), QStringList());
    // Nor the side bar of the window left on the screen.
    auto *funcionarios = m_window->findChild<QPushButton *>(QStringLiteral("btnFuncionarios"));
    ASSERT_TRUE(funcionarios);
    EXPECT_EQ(dialogsOpenedBy([&] { QTest::mouseClick(funcionarios, Qt::LeftButton); }), QStringList());
}

TEST_F(LockedMainWindowTest, ForgottenPasswordIsReplacedAfterTheSecretAnswer)
{
    ASSERT_TRUE(m_window->login());
    // A wrong answer shows nothing and changes nothing.
    m_notifier.queueInput(QStringLiteral("azul"));
    QTest::mouseClick(m_window->login()->findChild<QPushButton *>(QStringLiteral("btnEsqueci")), Qt::LeftButton);
    EXPECT_EQ(m_notifier.prompts(), QStringList{QStringLiteral("Cor?")});
    EXPECT_TRUE(m_window->login()->statusText().isEmpty());
    typeAndEnter(QStringLiteral("Nova1"));
    EXPECT_TRUE(m_core->accessLock()->locked());

    // The padded lowercase answer is accepted. The dialog then asks for a new password, which
    // unlocks when entered.
    m_notifier.queueInput(QStringLiteral(" resposta "));
    QTest::mouseClick(m_window->login()->findChild<QPushButton *>(QStringLiteral("btnEsqueci")), Qt::LeftButton);
    EXPECT_EQ(m_window->login()->statusText(), QStringLiteral("Digite a nova senha e pressione Entrar"));
    typeAndEnter(QStringLiteral("Nova1"));
    EXPECT_FALSE(m_core->accessLock()->locked());

    const auto stored = m_core->dm()->QueryText(QStringLiteral("SELECT KV00_ST_PASSWORD FROM KV00"));
    ASSERT_TRUE(stored.found);
    EXPECT_TRUE(core::PasswordHash::verify(QStringLiteral("Nova1"), stored.value));
    // Only a hash is stored: it verifies against the new password but does not contain its text.
    EXPECT_FALSE(stored.value.contains(QStringLiteral("Nova1")));
}

TEST_F(LockedMainWindowTest, ClosingTheLoginAsksAndEndsTheProgramOnlyOnYes)
{
    ASSERT_TRUE(m_window->login());
    // No keeps the login open. Yes, given through Escape, ends the program and emits finished.
    m_notifier.queueAnswer(core::BoxButton::No);
    m_window->login()->close();
    EXPECT_TRUE(m_window->login()->isVisible());
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Deseja realmente finalizar o Velmar Configurações Q9?"));

    QSignalSpy finished(m_window.get(), &TfrmPrincipal::finished);
    m_notifier.queueAnswer(core::BoxButton::Yes);
    QTest::keyClick(m_window->login(), Qt::Key_Escape);
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_TRUE(m_window->isShutDown());
}

TEST_F(MainWindowTest, OptionsDialogShowsItsTabsSavesAndTheWindowAppliesTheOptionsAgain)
{
    // Stored as 0 and reloaded before the dialog opens.
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_FL_LIBERACAOGIRO = 0")).ok);
    ASSERT_TRUE(m_core->options()->LoadOptions(*m_core->dm()));
    ASSERT_TRUE(logPanel()->isVisibleTo(m_window.get())) << "advanced mode at start";
    QStringList disabledTabs;
    bool ambos = false, pedido = false, statusEnabled = false;
    QTimer editor;
    editor.setInterval(0);
    // The timer fires inside abreOpcoes's dialog loop. It reads the tabs and release options once
    // the dialog is visible, turns advanced mode off and saves, which closes the dialog so
    // abreOpcoes returns.
    QObject::connect(&editor, &QTimer::timeout, [&] {
        auto *options = m_window->findChild<app::ui::TfrmOptions *>();
        if (!options || !options->isVisible())
            return;
        editor.stop();
        auto *tabs = options->findChild<QTabWidget *>(QStringLiteral("pgctrlOpcoes"));
        for (int i = 0; i < tabs->count(); ++i)
            if (!tabs->isTabEnabled(i))
                disabledTabs << tabs->tabText(i);
        ambos = options->findChild<QCheckBox *>(QStringLiteral("chkAmbosLados"))->isChecked();
        pedido = options->findChild<QRadioButton *>(QStringLiteral("rbLiberaPedido"))->isChecked();
        statusEnabled = options->findChild<QRadioButton *>(QStringLiteral("rbLiberaStatus"))->isEnabled();
        options->findChild<QCheckBox *>(QStringLiteral("chkAvancado"))->click();
        options->findChild<QPushButton *>(QStringLiteral("btnSalvar"))->click();
    });
    editor.start();
    m_window->abreOpcoes();

    EXPECT_EQ(disabledTabs, (QStringList{QStringLiteral("Atualizações"), QStringLiteral("Assistente")}));
    EXPECT_TRUE(ambos && pedido && statusEnabled) << "0 opens as both sides, by request";
    const auto giro = m_core->dm()->QueryValue(QStringLiteral("SELECT KV00_FL_LIBERACAOGIRO FROM KV00"));
    // The release value is saved even though it was not touched, and the stored 0 comes back as 4.
    // The window then applies the saved options: no log panel, and "Modo Normal" in status field
    // 1.
    EXPECT_EQ(giro.value.toInt(), 4) << "saved unchanged, 0 becomes 4";
    EXPECT_FALSE(m_core->options()->data().AdvancedMode);
    EXPECT_FALSE(logPanel()->isVisibleTo(m_window.get())) << "the window applied the saved options";
    EXPECT_EQ(m_window->statusText(1), QStringLiteral("Modo Normal"));
}

TEST_F(MainWindowTest, AFailedOptionsSaveKeepsTheDialogOpenAndSaysSo)
{
    QSqlQuery ddl(m_core->dm()->database());
    // A trigger that raises an exception on every KV00 update makes any save of the options row
    // fail.
    ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE EXCEPTION Q9_TEST_FAIL 'injected'")));
    ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE TRIGGER Q9_TEST_KV00 FOR KV00 BEFORE UPDATE AS "
                                        "BEGIN EXCEPTION Q9_TEST_FAIL; END")))
        << ddl.lastError().text().toStdString();
    app::ui::TfrmOptions options(*m_core->dm(), *m_core->options(), m_core->registry(), false, m_window.get());
    options.show();
    options.findChild<QCheckBox *>(QStringLiteral("chkAvancado"))->click();
    EXPECT_FALSE(options.salvar());
    EXPECT_TRUE(options.isVisible());
    EXPECT_EQ(options.statusText(), QStringLiteral("Falha ao salvar"));
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Falha ao salvar"));
    // The dialog stays open, reports the failure in its status and in a box, and the options held
    // in memory keep AdvancedMode.
    EXPECT_TRUE(m_core->options()->data().AdvancedMode) << "nothing changed in memory";
}


TEST_F(MainWindowTest, OptionsEditingAsksBeforeDroppingStorageAndFixesTheReleaseUnderReentryControl)
{
    app::ui::TfrmOptions options(*m_core->dm(), *m_core->options(), m_core->registry(), false, m_window.get());
    options.show();
    auto box = [&](const char *name) { return options.findChild<QCheckBox *>(QLatin1String(name)); };
    // Unchecking database storage while text output remains asks nothing. Unchecking text output
    // too would leave no storage, so a question comes. Any answer but Yes checks it again.
    box("chkGravaBanco")->click();
    EXPECT_TRUE(m_notifier.boxes().empty()) << "text output still stores the records";
    m_notifier.queueAnswer(core::BoxButton::No);
    box("chkGravaTxt")->click();
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("Não selecionar nenhuma forma de gravação impede consulta aos registros\rDeseja continuar assim mesmo?"));
    EXPECT_TRUE(box("chkGravaTxt")->isChecked()) << "anything but Yes checks it again";

    // With release by request, checking entry/exit forces reentry on, disables release by status
    // and shows one balloon. Unchecking entry/exit enables release by status again.
    options.findChild<QRadioButton *>(QStringLiteral("rbLiberaPedido"))->click();
    box("chkEntradaSaida")->click();
    EXPECT_TRUE(box("chkReentrada")->isChecked());
    EXPECT_FALSE(options.findChild<QRadioButton *>(QStringLiteral("rbLiberaStatus"))->isEnabled());
    ASSERT_EQ(m_notifier.balloons().size(), 1u);
    EXPECT_TRUE(m_notifier.balloons()[0].text.startsWith(QStringLiteral("Opção de liberação de acesso fixada")));
    box("chkEntradaSaida")->click();
    EXPECT_TRUE(options.findChild<QRadioButton *>(QStringLiteral("rbLiberaStatus"))->isEnabled());

    // The security set: a quote is refused, a question needs its answer.
    QPushButton *salvar = options.findChild<QPushButton *>(QStringLiteral("btnSalvar"));
    box("chkSenha")->click();
    EXPECT_FALSE(salvar->isEnabled()) << "a required password must be given";
    // The quote is refused with a box and removed from the field. A question without an answer
    // disables Save until the answer is typed.
    QTest::keyClicks(options.findChild<QLineEdit *>(QStringLiteral("edtSenha")), QStringLiteral("ab'c"));
    EXPECT_EQ(options.findChild<QLineEdit *>(QStringLiteral("edtSenha"))->text(), QStringLiteral("abc"));
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("O caracter ' não é permitido."));
    EXPECT_TRUE(salvar->isEnabled());
    QTest::keyClicks(options.findChild<QLineEdit *>(QStringLiteral("edtPergunta")), QStringLiteral("Cor?"));
    EXPECT_FALSE(salvar->isEnabled());
    QTest::keyClicks(options.findChild<QLineEdit *>(QStringLiteral("edtResposta")), QStringLiteral("Azul"));
    EXPECT_TRUE(salvar->isEnabled());
}

TEST_F(MainWindowTest, PadraoRestoresTheDefaultsAndStartModeZeroOnlyOnYes)
{
    ASSERT_TRUE(m_core->dm()->ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_NR_TEMPODISPLAY = 17")).ok);
    ASSERT_TRUE(m_core->options()->LoadOptions(*m_core->dm()));
    for (core::BoxButton answer : {core::BoxButton::No, core::BoxButton::Yes}) {
        // A new dialog on each pass. The start-mode writer is replaced by a counter. Only Yes
        // restores TempoDisplay from 17 to 5 in the database and in memory, writes the start mode
        // once and marks the dialog changed.
        app::ui::TfrmOptions options(*m_core->dm(), *m_core->options(), m_core->registry(), false, m_window.get());
        int startModeWrites = 0;
        options.setStartModeWriter([&] { return ++startModeWrites > 0; });
        m_notifier.queueAnswer(answer);
        options.padrao();
        const bool yes = answer == core::BoxButton::Yes;
        EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Deseja restaurar a configuração padrão?"));
        EXPECT_EQ(m_core->dm()->QueryValue(QStringLiteral("SELECT KV00_NR_TEMPODISPLAY FROM KV00")).value.toInt(),
                  yes ? 5 : 17);
        EXPECT_EQ(m_core->options()->data().TempoDisplay, yes ? 5 : 17);
        EXPECT_EQ(startModeWrites, yes ? 1 : 0);
        EXPECT_EQ(options.changed(), yes);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication is built first because the tests create widgets and run its event loop. It
    // also takes Qt's own options out of argv before gtest parses the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
