/*
 * Runs DeviceCommands against the simulated fleet from SimFleetTest and checks what reaches the
 * user: status texts, event-log lines, message boxes, signals and emulator memory. Commands run on
 * worker channels, and each ends with one batchFinished. waitForBatch counts these, so every
 * started command needs one wait before the next check. One device reports through statusText,
 * several through EventLog lines. Queued notifier answers drive the confirmation boxes.
 * Rs485CommandsTest reuses the fixture with two devices sharing one serial line.
 */
#include "app/devicecommands.h"
#include "app/eventlog.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "operations/transfererror.h"
#include "devicememory.h"
#include "i18n/tvq9idioma.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "support/testenv.h"
#include "transfer/simfleet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace q9;
using app::DeviceCommand;
using app::DeviceCommands;
using app::EventLog;
using app::EventLogLine;

namespace {

class DeviceCommandsTest : public test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        // Fleet indices 0 and 1. The second argument is the record count the tests rely on: 5 for
        // Alfa and none for Beta.
        addSimDevice(kernel::ModeloVornII, 5);
        addSimDevice(kernel::ModeloVornII, 0);
    }

    void SetUp() override
    {
        SimFleetTest::SetUp();
        // If the base fixture skipped or failed, the pointers stay null. Resetting null pointers
        // in TearDown does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_log = std::make_unique<EventLog>(m_clock);
        // The send clock is separate from m_clock, so the time sent to devices is fixed, while log
        // timestamps use m_clock.
        m_commands = std::make_unique<DeviceCommands>(*m_registry, m_kernel, *m_pool, *m_log, m_sendClock);
        // The spies are attached before any command runs, so no signal is missed.
        m_status = std::make_unique<QSignalSpy>(m_commands.get(), &DeviceCommands::statusText);
        m_finished = std::make_unique<QSignalSpy>(m_commands.get(), &DeviceCommands::batchFinished);
    }

    void TearDown() override
    {
        // The spies are dropped before the object they watch, and the commands before the base
        // fixture's teardown, which owns what DeviceCommands was built from.
        m_finished.reset();
        m_status.reset();
        m_commands.reset();
        SimFleetTest::TearDown();
    }

    // Waits for the last command's last device to report on this (the GUI)
    // thread: each command ends with one batchFinished.
    void waitForBatch()
    {
        // m_batches is the running total expected; after the third command it is 3. The second
        // check catches an extra batchFinished that arrived during the wait.
        ++m_batches;
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_finished->size() >= m_batches; }, 20000));
        EXPECT_EQ(m_finished->size(), m_batches) << "a command ended twice";
    }

    QStringList statusTexts() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *m_status)
            out << args.at(0).toString();
        return out;
    }

    // Sorted: devices on separate channels finish in any order.
    QStringList logTexts() const
    {
        QStringList out;
        for (const EventLogLine &l : m_log->lines()) {
            // Every log line these commands write must carry the Result colour.
            EXPECT_EQ(l.colour, EventLogLine::Result) << l.text.toStdString();
            // The timestamp prefix is as long as its pattern: 15 characters.
            out << l.text.mid(QStringLiteral("HH:NN:SS:ZZZ - ").size());
        }
        out.sort();
        return out;
    }

    // The time the command sends, apart from the emulator's own clock.
    core::ManualClock m_sendClock{QDateTime(QDate(2025, 12, 24), QTime(17, 30, 15))};
    std::unique_ptr<EventLog> m_log;
    std::unique_ptr<DeviceCommands> m_commands;
    std::unique_ptr<QSignalSpy> m_status;
    std::unique_ptr<QSignalSpy> m_finished;
    qsizetype m_batches = 0;
};

} // namespace

TEST_F(DeviceCommandsTest, OneDeviceReportsInTheStatusBarSeveralInTheLog)
{
    // Alfa and Beta take fleet indices 0 and 1. A zero id means registration failed.
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    const int beta = registerDevice(1, QStringLiteral("Beta"));
    ASSERT_TRUE(alfa && beta);

    ASSERT_TRUE(m_commands->DataHoraAtual({alfa}));
    waitForBatch();
    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral("Data e hora enviadas com sucesso")});
    EXPECT_TRUE(m_log->lines().isEmpty());
    QDateTime onDevice;
    // The emulator's clock for device 0 must equal the fixed send time, not the emulator's own
    // time.
    m_server.withMemory(0, [&](sim::DeviceMemory &m) { onDevice = m.now(); });
    EXPECT_EQ(onDevice, m_sendClock.now()); // the injected clock's time reached the device

    ASSERT_TRUE(m_commands->DataHoraAtual({alfa, beta}));
    waitForBatch();
    // The two-device command adds no status text, so the count stays at the first command's 1.
    EXPECT_EQ(statusTexts().size(), 1);
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("Alfa - Data e hora enviadas com sucesso"),
                                  QStringLiteral("Beta - Data e hora enviadas com sucesso")}));
}

TEST_F(DeviceCommandsTest, BeepsReachTheDeviceAndARefusalIsReported)
{
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    ASSERT_TRUE(alfa);
    // The emulator refuses the next beep: only a request that reached it fails.
    m_server.addFault(0, {sim::SimFault::Refuse, quint16(kernel::protocol::Opcode::EnviaBip), 1, 0,
                          kernel::ErroParametro});
    // false asks for the denied beep, which the fault refuses. true asks for the granted beep, and
    // its success resets the last error to 0.
    ASSERT_TRUE(m_commands->Bip({alfa}, false));
    waitForBatch();
    // The GUI thread's "Resultado da última operação" sees the worker's code.
    EXPECT_EQ(q9::operations::UltimoErroDoEquipamento(alfa), kernel::ErroParametro);
    ASSERT_TRUE(m_commands->Bip({alfa}, true));
    waitForBatch();
    EXPECT_EQ(q9::operations::UltimoErroDoEquipamento(alfa), 0);
    EXPECT_EQ(statusTexts(), (QStringList{QStringLiteral("Falha ao enviar Bip negado"),
                                          QStringLiteral("Bip liberado enviado com sucesso")}));
    EXPECT_TRUE(m_log->lines().isEmpty());
}

TEST_F(DeviceCommandsTest, ResultTextsAppearInTheLoadedLanguage)
{
    // A copy: the translator adds what it misses to the file it reads.
    test::TestEnv env;
    const QString english = env.path(QStringLiteral("eng.xml"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VQ9_LANG_DIR "/eng.xml"), english));
    // The engine library is loaded from its build path. The copied English file is opened and
    // installed as the active translation, so the Portuguese result texts come back in English, in
    // command order.
    i18n::TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    ASSERT_TRUE(idioma.LoadLanguage(english));
    idioma.install();
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    ASSERT_TRUE(alfa);

    ASSERT_TRUE(m_commands->Bip({alfa}, true));
    waitForBatch();
    ASSERT_TRUE(m_commands->Bip({alfa}, false));
    waitForBatch();
    ASSERT_TRUE(m_commands->DataHoraAtual({alfa}));
    waitForBatch();
    EXPECT_EQ(statusTexts(), (QStringList{QStringLiteral("Access-granted beep sent successfully"),
                                          QStringLiteral("Access-denied beep sent successfully"),
                                          QStringLiteral("Date and time sent successfully")}));
}

TEST_F(DeviceCommandsTest, ReceivingInformationStoresTheCountAndAsksForACollection)
{
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    const int beta = registerDevice(1, QStringLiteral("Beta"));
    ASSERT_TRUE(alfa && beta);
    QSignalSpy collect(m_commands.get(), &DeviceCommands::collectRequested);

    // The callable returns the collection mode. With 0, no collection is requested even though
    // Alfa holds 5 records.
    m_commands->setModoColeta([] { return 0; });
    ASSERT_TRUE(m_commands->ReceberInformacoes({alfa}));
    waitForBatch();
    EXPECT_EQ(m_registry->record(alfa)->recordCount, 5);
    EXPECT_EQ(collect.size(), 0);
    // A single device gets a progress text before the result.
    EXPECT_EQ(statusTexts(), (QStringList{QStringLiteral("Recebendo informações..."),
                                          QStringLiteral("Informações recebidas")}));

    m_commands->setModoColeta([] { return 2; }); // collect when records exist
    ASSERT_TRUE(m_commands->ReceberInformacoes({alfa, beta}));
    waitForBatch();
    // With mode 2, only Alfa asks for a collection, since it holds 5 records; Beta holds 0.
    ASSERT_EQ(collect.size(), 1);
    EXPECT_EQ(collect.at(0).at(0).toInt(), alfa);
    EXPECT_EQ(m_registry->record(beta)->recordCount, 0);
    EXPECT_EQ(logTexts().size(), 2);

    // Only connected devices are asked.
    m_notifier.queueAnswer(core::BoxButton::Yes);
    m_registry->AlternaConexao({beta}, beta);
    ASSERT_FALSE(m_registry->record(beta)->connected);
    EXPECT_FALSE(m_commands->ReceberInformacoes({beta}));
}

TEST_F(DeviceCommandsTest, FailuresReachTheUserAsTheirTexts)
{
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    const int beta = registerDevice(1, QStringLiteral("Beta"));
    ASSERT_TRUE(alfa && beta);
    // Beta's channel gets these response settings, and device 1 drops requests, so Beta fails
    // while Alfa succeeds.
    m_kernel.DefineTempoResposta(m_registry->record(beta)->threadIndex, 300, 600);
    m_server.addFault(1, {sim::SimFault::Drop, 0, -1});

    ASSERT_TRUE(m_commands->ReceberInformacoes({alfa, beta}));
    waitForBatch();
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("Alfa - Informações recebidas"),
                                  QStringLiteral("Beta - Falha ao receber informações")}));

    // Yes answers the recovery question. A single device gets a status text that names it.
    m_notifier.queueAnswer(core::BoxButton::Yes);
    ASSERT_TRUE(m_commands->RecuperarRegistros({beta}));
    waitForBatch();
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Falha ao recuperar registros em: Beta"));
}

TEST_F(DeviceCommandsTest, RecoveringRecordsAsksFirst)
{
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    const int beta = registerDevice(1, QStringLiteral("Beta"));
    ASSERT_TRUE(alfa && beta);

    // No makes the call return false without starting a batch, so there is no wait. One InfoYesNo
    // box is recorded.
    m_notifier.queueAnswer(core::BoxButton::No);
    EXPECT_FALSE(m_commands->RecuperarRegistros({alfa}));
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes().front().text,
              QStringLiteral("Deseja realmente restaurar as últimas batidas deste equipamento?"));
    EXPECT_EQ(m_notifier.boxes().front().kind, core::BoxKind::InfoYesNo);

    m_notifier.queueAnswer(core::BoxButton::Yes);
    ASSERT_TRUE(m_commands->RecuperarRegistros({alfa, beta}));
    waitForBatch();
    // The text names the device: no prefix.
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("Registros recuperados no equipamento: Alfa"),
                                  QStringLiteral("Registros recuperados no equipamento: Beta")}));
}

TEST_F(DeviceCommandsTest, FormattingIsRefusedWhileTheDeviceHoldsRecordsOrDoesNotAnswer)
{
    const int alfa = registerDevice(0, QStringLiteral("Alfa")); // 5 records
    const int beta = registerDevice(1, QStringLiteral("Beta")); // none
    ASSERT_TRUE(alfa && beta);
    QSignalSpy liberada(m_commands.get(), &DeviceCommands::formatacaoLiberada);
    const QString question = QStringLiteral(
        "Estas configurações causam perda dos dados presentes no equipamento\rDeseja realmente alterar estas configurações?");

    // Traced: Alfa's 5 records stop the call before any question. Beta answers No to the question.
    // Beta then answers Yes, which emits formatacaoLiberada. Finally, Beta's dropped request gives
    // the communication box without a question, so the device is checked before asking. Every
    // call, refused or not, still ends one batch.
    ASSERT_TRUE(m_commands->FormatarEquipamento(alfa));
    waitForBatch();
    m_notifier.queueAnswer(core::BoxButton::No);
    ASSERT_TRUE(m_commands->FormatarEquipamento(beta));
    waitForBatch();
    m_notifier.queueAnswer(core::BoxButton::Yes);
    ASSERT_TRUE(m_commands->FormatarEquipamento(beta));
    waitForBatch();
    m_kernel.DefineTempoResposta(m_registry->record(beta)->threadIndex, 300, 600);
    m_server.addFault(1, {sim::SimFault::Drop, 0, -1});
    ASSERT_TRUE(m_commands->FormatarEquipamento(beta));
    waitForBatch();

    QStringList boxes;
    for (const auto &box : m_notifier.boxes()) {
        boxes << box.text;
        EXPECT_EQ(box.kind, box.text == question ? core::BoxKind::WarningYesNoDefaultNo : core::BoxKind::WarningOk);
    }
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Existem registros no equipamento!\rOperação cancelada."), question,
                                  question,
                                  QStringLiteral("Não foi possível comunicar com o equipamento!\rOperação cancelada.")}));
    ASSERT_EQ(liberada.size(), 1);
    EXPECT_EQ(liberada.at(0).at(0).toInt(), beta);
}

TEST_F(DeviceCommandsTest, CartridgeBackupOfAClockWritesTheImage)
{
    const int alfa = registerDevice(0, QStringLiteral("Alfa"));
    ASSERT_TRUE(alfa);
    // passoCartucho is static and depends only on the link type and the command. A TCP/IP clock
    // with the load command still gets a backup with a save dialog, and confirmaCartucho asks
    // nothing.
    const app::CartridgeStep step = DeviceCommands::passoCartucho(kernel::ComTcpIp, DeviceCommand::CarregarImagemUsb);
    // A clock's slot is always backed up, whichever item was used.
    EXPECT_EQ(step.operation, app::CartridgeStep::BackupCartucho);
    EXPECT_TRUE(step.saveDialog);
    EXPECT_TRUE(DeviceCommands::confirmaCartucho(step));
    EXPECT_TRUE(m_notifier.boxes().empty());

    const QString file = database().env().path(QStringLiteral("cartucho.img"));
    // The recorder logs the transfer window calls: it opens and then closes for the device id.
    test::WindowRecorder window;
    m_commands->setTransferWindow(&window);
    ASSERT_TRUE(m_commands->ImagemCartucho(alfa, DeviceCommand::CarregarImagemUsb, file));
    waitForBatch();
    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral("Backup USB executado com sucesso")});
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(window.calls(), (QStringList{QStringLiteral("abre %1").arg(alfa), QStringLiteral("fecha %1").arg(alfa)}));
}

TEST_F(DeviceCommandsTest, UsbCartridgeImageGoesOutAndAMismatchedOneIsRefusedWithTheSizeBox)
{
    const QString folder = database().env().path(QStringLiteral("cartucho"));
    ASSERT_TRUE(QDir().mkpath(folder));
    device::NovoEquipamento n;
    n.nome = QStringLiteral("Cartucho");
    n.tipoCom = kernel::ComUsb;
    n.modelo = kernel::ModeloVornII;
    n.numeros = {1};
    // A USB cartridge device with number 1 is created in the database. Its port is then pointed at
    // a folder, and the registry reloads it.
    const auto created = device::CriaEquipamento(dm(), n);
    ASSERT_TRUE(created.ok && created.value.size() == 1) << created.error.toStdString();
    const int usb = created.value[0];
    // The cartridge's mount point.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_PORTA = ? WHERE KV01_AT_COD = ?"), {folder, usb}).ok);
    ASSERT_TRUE(m_registry->CarregaEquipamentos(usb));

    const QString image = database().env().path(QStringLiteral("usb.img"));
    ASSERT_TRUE(m_commands->ImagemCartucho(usb, DeviceCommand::SalvarImagemUsb, image));
    waitForBatch();
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Backup USB executado com sucesso"));
    EXPECT_GT(QFileInfo(image).size(), 0);

    // A cartridge of another memory size cannot take the image.
    QFile memory(folder + QStringLiteral("/memoria"));
    ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
    memory.write("523768");
    memory.close();
    ASSERT_TRUE(m_commands->ImagemCartucho(usb, DeviceCommand::CarregarImagemUsb, image));
    waitForBatch();
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Falha durante restauração USB"));
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes().front().text,
              QStringLiteral("Tamanho da imagem incompatível com a capacidade de memória do cartucho"));
    EXPECT_EQ(m_notifier.boxes().front().kind, core::BoxKind::InfoOk);

    QFile::remove(folder + QStringLiteral("/memoria"));
    // Without memoria the restore succeeds, and the box count stays 1.
    ASSERT_TRUE(m_commands->ImagemCartucho(usb, DeviceCommand::CarregarImagemUsb, image));
    waitForBatch();
    EXPECT_EQ(statusTexts().last(), QStringLiteral("Restauração USB executada com sucesso"));
    EXPECT_EQ(m_notifier.boxes().size(), 1u);
}

TEST(CartridgeSteps, UsbCartridgesAreSavedOrRestoredAfterAQuestion)
{
    core::ScriptedNotifier notifier;
    // Installs a scripted notifier globally so confirmaCartucho's question can be answered and
    // recorded.
    core::Notifier::install(&notifier);
    const app::CartridgeStep save = DeviceCommands::passoCartucho(kernel::ComUsb, DeviceCommand::SalvarImagemUsb);
    EXPECT_EQ(save.operation, app::CartridgeStep::BackupUsb);
    EXPECT_EQ(save.dialogCaption, QStringLiteral("Selecionando arquivo para salvar imagem do USB..."));
    const app::CartridgeStep load = DeviceCommands::passoCartucho(kernel::ComUsb, DeviceCommand::CarregarImagemUsb);
    EXPECT_EQ(load.operation, app::CartridgeStep::RestauraUsb);
    // A restore opens a file rather than saving one. The No answer makes confirmaCartucho return
    // false.
    EXPECT_FALSE(load.saveDialog);
    notifier.queueAnswer(core::BoxButton::No);
    EXPECT_FALSE(DeviceCommands::confirmaCartucho(load));
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes().front().text,
              QStringLiteral("Esta operação irá sobrescrever todos os dados contidos no cartucho.\rDeseja prosseguir?"));
    // The local notifier goes out of scope, so it is uninstalled before later tests could reach
    // it.
    core::Notifier::install(nullptr);
}

namespace {

// Two devices on one RS-485 line behind a pseudo-terminal: one channel.
class Rs485CommandsTest : public DeviceCommandsTest
{
protected:
    void SetUpFleet() override
    {
        // Both devices are serial on the same line, with numbers 3 and 5 holding 4 and 7 records.
        sim::SimDeviceConfig a;
        a.serial = true;
        a.line = QStringLiteral("linha");
        a.modelo = kernel::ModeloVornII;
        a.modo = 0;
        a.numero = 3;
        a.registros = 4;
        sim::SimDeviceConfig b = a;
        b.numero = 5;
        b.registros = 7;
        m_server.addDevice(a);
        m_server.addDevice(b);
    }
};

} // namespace

TEST_F(Rs485CommandsTest, EachDeviceIsSelectedOnTheLineBeforeItsCommand)
{
    // Ids come back in number order, and both devices share one threadIndex, meaning one channel.
    const QList<int> line = registerRs485Line({3, 5});
    ASSERT_EQ(line.size(), 2);
    const int d3 = line[0], d5 = line[1];
    ASSERT_EQ(m_registry->record(d3)->number, 3);
    ASSERT_EQ(m_registry->record(d3)->threadIndex, m_registry->record(d5)->threadIndex);

    // Device 5 first: without the selection it would be answered by device 3.
    ASSERT_TRUE(m_commands->ReceberInformacoes({d5, d3}));
    waitForBatch();
    // Each count matches that device's own records (7 and 4), so every command reached the
    // selected device.
    EXPECT_EQ(m_registry->record(d5)->recordCount, 7);
    EXPECT_EQ(m_registry->record(d3)->recordCount, 4);
}
