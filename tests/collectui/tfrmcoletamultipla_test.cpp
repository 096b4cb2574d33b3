// "Coletas em execução", its panels and the event-file dialog, driven by the
// collection service against emulated devices.
#include "core/translate.h"
#include "db/tdmmain.h"
#include "devicememory.h"
#include "kernel/protocol/opcodes.h"
#include "collection/collectionservice.h"
#include "collection/escolhacoletaeventos.h"
#include "records/tvq9layout.h"
#include "collection/ui/tfrmcoletaeventos.h"
#include "collection/ui/tfrmcoletamultipla.h"
#include "collection/ui/tfrmcoletaoff.h"
#include "operations/progressmanager.h"
#include "transfer/simfleet.h"
#include "support/queuedspy.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

using namespace q9::records;
using namespace q9::collection;
using q9::core::BoxButton;
using q9::core::BoxKind;
using q9::kernel::protocol::Opcode;

namespace {

template <typename T>
T *child(QWidget *parent, const char *name)
{
    // A null parent gives nullptr and a failed expectation naming the child instead of a crash.
    T *w = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    EXPECT_TRUE(w) << name;
    return w;
}

// Every text a panel's status bar showed, kept after the panel is gone.
class StatusLog
{
public:
    // Must be built while the panel exists; messages shown before construction are not recorded.
    explicit StatusLog(ui::TfrmColetaOff *panel)
        : m_spy(child<QStatusBar>(panel, "stbStatus"), &QStatusBar::messageChanged) {}

    QStringList texts() const
    {
        QStringList list;
        for (const QList<QVariant> &args : m_spy)
            if (!args.at(0).toString().isEmpty())
                list.append(args.at(0).toString());
        return list;
    }

private:
    QSignalSpy m_spy;
};

// Two emulated devices; only Portaria is tied to an output layout through KV17 and KV14, so only
// its packets can be stored.
class CollectionWindow : public q9::test::SimFleetTest
{
protected:
    // Portaria: 250 records and an output file. Garagem: 30 records and no
    // output file, so its packets cannot be stored.
    void SetUpFleet() override
    {
        // Portaria holds 250 records and Garagem 30.
        m_simPortaria = addSimDevice(q9::kernel::ModeloVornII, 250);
        m_simGaragem = addSimDevice(q9::kernel::ModeloVornII, 30);
    }

    void SetUp() override
    {
        SimFleetTest::SetUp();
        // The base SetUp may skip or fail, and then the fleet must not be used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_portaria = registerDevice(m_simPortaria, QStringLiteral("Portaria"));
        m_garagem = registerDevice(m_simGaragem, QStringLiteral("Garagem"));
        ASSERT_GT(m_portaria, 0);
        ASSERT_GT(m_garagem, 0);
        const QString layout = database().env().path(QStringLiteral("padrao.layQ9"));
        // The layout file is written to disk first, because the KV17 row refers to it by path
        // along with the output file.
        ASSERT_TRUE(TVQ9Layout::SaveLayout(layout, TVQ9Layout::DefaultLayout()));
        // Returns the generated KV17_AT_COD, which the KV14 row needs to link the layout to
        // Portaria.
        const q9::db::ReadResult<qint64> key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, "
                           "KV17_ST_FUNCOES, KV17_FL_TIPOS, KV17_BL_NAOGIROU) VALUES ('t', ?, ?, '', 255, 1)"),
            {database().env().path(QStringLiteral("saida/Registros.txt")), layout}, QStringLiteral("KV17_AT_COD"));
        ASSERT_TRUE(key);
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                                 {key.value, m_portaria}));
        // The options lambda reads m_options on each call, so changing it inside a test affects
        // later collections, as the mode loop below relies on.
        m_service = std::make_unique<CollectionService>(
            m_kernel, *m_registry, *m_pool, [this] { return m_options; }, m_clock);
        m_window = std::make_unique<ui::TfrmColetaMultipla>(*m_service, *m_registry, dm(), m_clock);
    }

    void TearDown() override
    {
        // The window goes before the service it was built over.
        m_window.reset();
        m_pool.reset();   // the workers end before the service goes
        m_service.reset();
        SimFleetTest::TearDown();
    }

    // Portaria's collection, its first delete held back until release() so
    // that what the test does lands while the first packet is in hand. Its
    // panel, once the delete is held; `m_heldEnd` counts its end.
    ui::TfrmColetaOff *startHeld()
    {
        q9::sim::SimFault hold;
        hold.kind = q9::sim::SimFault::Hold;
        // Holds the server's answer to the first ApagaPacote until release(), so the first
        // packet's delete is still pending.
        hold.opcode = quint16(Opcode::ApagaPacote);
        m_server.addFault(m_simPortaria, hold);
        q9::test::QueuedSpy held(&m_server, &q9::sim::SimServer::answerHeld);
        // Created before add() so that the end of the collection cannot come before the spy
        // exists.
        m_heldEnd = std::make_unique<QSignalSpy>(m_service.get(), &CollectionService::collectionFinished);
        // Returns null if add() is refused or nothing is held within 30 seconds; the isEmpty check
        // covers a hold that came before wait() began.
        if (!m_window->add(m_portaria, false) || !(held.wait(30000) || !held.isEmpty()))
            return nullptr;
        return m_window->panel(m_portaria);
    }

    // Exactly one held answer must be released.
    void release() { EXPECT_EQ(m_server.releaseHeld(m_simPortaria), 1); }

    bool waitFinished(QSignalSpy &finished, int count)
    {
        return QTest::qWaitFor([&] { return finished.size() >= count; }, 60000);
    }

    int rows(int code)
    {
        // Number of KV22 rows stored for the device code.
        return dm().RecordCount(QStringLiteral("SELECT KV22_AT_COD FROM KV22 WHERE KV22_NR_EQUIP = ?"), {code}).value;
    }

    int onDevice(int sim)
    {
        // Stays -1 if withMemory never runs the callback.
        int n = -1;
        m_server.withMemory(sim, [&n](q9::sim::DeviceMemory &m) { n = m.QuantidadeRegistros(); });
        return n;
    }

    QStringList logTexts(const QSignalSpy &log) const
    {
        QStringList list;
        for (const QList<QVariant> &args : log)
            list.append(args.at(1).toString());
        return list;
    }

    q9::db::Q9OptionsData m_options;   // normal mode: the event log is hidden
    int m_simPortaria = 0;
    int m_simGaragem = 0;
    int m_portaria = 0;
    int m_garagem = 0;
    std::unique_ptr<CollectionService> m_service;
    std::unique_ptr<ui::TfrmColetaMultipla> m_window;
    std::unique_ptr<QSignalSpy> m_heldEnd;
};

TEST_F(CollectionWindow, TwoDevicesCollectInTheirOwnPanelsAndTheWindowClosesAfterTheLast)
{
    // The body must not run when the fixture was skipped.
    if (IsSkipped())
        return;
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    ASSERT_TRUE(m_window->add(m_portaria, false));
    ASSERT_TRUE(m_window->add(m_garagem, false));
    // A device already collecting gets no second panel, so add() returns false.
    EXPECT_FALSE(m_window->add(m_portaria, false));   // already collecting: no second panel
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Coletas em execução"));

    const QList<ui::TfrmColetaOff *> panels = m_window->panels();
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(panels[0]->code(), m_portaria);   // stacked in order of arrival
    EXPECT_EQ(child<QLabel>(panels[0], "lbCaption")->text(), QStringLiteral("Coleta Offline - [Portaria]"));
    EXPECT_EQ(child<QLabel>(panels[1], "lbCaption")->text(), QStringLiteral("Coleta Offline - [Garagem]"));
    // Abort stays disabled until packets flow.
    EXPECT_FALSE(child<QPushButton>(panels[0], "btnAbort")->isEnabled());   // until the packets flow
    EXPECT_TRUE(m_window->collectionsRunning());
    StatusLog portaria(panels[0]);
    StatusLog garagem(panels[1]);

    // Both collections end: Portaria's 250 records arrive in three packets; Garagem fails to store
    // and its 30 records stay on the device.
    ASSERT_TRUE(waitFinished(finished, 2));
    EXPECT_TRUE(portaria.texts().contains(QStringLiteral("Recebendo 3 de 3 pacotes...")));
    EXPECT_TRUE(portaria.texts().contains(QStringLiteral("Apagando registros...")));
    ASSERT_FALSE(garagem.texts().isEmpty());
    EXPECT_EQ(garagem.texts().last(), QStringLiteral("Falha ao coletar registros"));
    // Log lines join the device name and the text with " / ".
    EXPECT_TRUE(logTexts(log).contains(QStringLiteral("Portaria / Coleta concluída com sucesso")));
    EXPECT_TRUE(logTexts(log).contains(QStringLiteral("Garagem / Falha ao gravar registros")));
    EXPECT_EQ(rows(m_portaria), 250);
    EXPECT_EQ(onDevice(m_simGaragem), 30);

    // Each panel goes when its collection ends; the window one timer period later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->panels().isEmpty(); }, 5000));
    // With every panel gone no collection counts as running.
    EXPECT_FALSE(m_window->collectionsRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window->isVisible(); }, 5000));
}

TEST_F(CollectionWindow, TheServicesOwnTextsGoThroughTheLanguage)
{
    if (IsSkipped())
        return;
    // Maps only the two service strings and returns any other unchanged; it is removed right after
    // CollectAutomatic, so the translated texts must have been emitted during that call.
    q9::core::installTranslator([](const QString &text) {
        if (text == QStringLiteral("Executando coleta automática..."))
            return QStringLiteral("Ejecutando colecta automática...");
        if (text == QStringLiteral("Coleta Automática: "))
            return QStringLiteral("Colecta Automática: ");
        return text;
    });
    QSignalSpy status(m_service.get(), &CollectionService::mainStatusChanged);
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    m_service->CollectAutomatic(m_portaria);
    q9::core::installTranslator({});
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.first().at(0).toString(), QStringLiteral("Ejecutando colecta automática..."));
    ASSERT_FALSE(log.isEmpty());
    // The log line is the translated prefix followed by the device name.
    EXPECT_EQ(log.first().at(1).toString(), QStringLiteral("Colecta Automática: Portaria"));
    ASSERT_TRUE(waitFinished(finished, 1));
}

TEST_F(CollectionWindow, WhileTheWindowIsHiddenTheStatusGoesToBalloonsNamingTheDevice)
{
    if (IsSkipped())
        return;
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    ASSERT_TRUE(m_window->add(m_portaria, false));
    // Hidden right after starting, so every later status goes to balloons titled with the device
    // name.
    m_window->hide();
    ASSERT_TRUE(waitFinished(finished, 1));
    QStringList shown;
    for (const auto &b : m_notifier.balloons()) {
        EXPECT_EQ(b.title, QStringLiteral("Portaria"));
        shown.append(b.text);
    }
    // The first of the three packets that Portaria's records take.
    EXPECT_TRUE(shown.contains(QStringLiteral("Recebendo 1 de 3 pacotes...")));
}

TEST_F(CollectionWindow, AFailedCollectionReachesANormalModeUserByABalloonNamingTheDevice)
{
    if (IsSkipped())
        return;
    // Normal mode expects one error balloon; advanced mode expects none.
    const struct Case {
        bool advanced;
        std::size_t balloons;   // error balloons; the advanced mode shows the event log instead
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.advanced ? "advanced mode" : "normal mode");
        // Read through the options lambda when the collection starts.
        m_options.AdvancedMode = c.advanced;
        m_notifier.clear();
        // New spies each iteration so one case's signals do not count in the next.
        QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
        QSignalSpy log(m_service.get(), &CollectionService::logLine);
        ASSERT_TRUE(m_service->AddCollection(m_garagem, false));
        ASSERT_TRUE(waitFinished(finished, 1));
        ASSERT_TRUE(logTexts(log).contains(QStringLiteral("Garagem / Falha ao gravar registros")));
        // Balloons reach the notifier through the event loop.
        QCoreApplication::sendPostedEvents();
        std::vector<q9::core::ScriptedNotifier::Balloon> errors;
        for (const auto &b : m_notifier.balloons())
            if (b.kind == q9::core::BalloonKind::Error)
                errors.push_back(b);
        ASSERT_EQ(errors.size(), c.balloons);
        if (!errors.empty()) {
            EXPECT_EQ(errors[0].title, QStringLiteral("Garagem"));
            EXPECT_EQ(errors[0].text, QStringLiteral("Falha ao gravar registros"));
        }
    }
}

TEST_F(CollectionWindow, FinalizarStopsEveryCollectionAfterThePacketInHand)
{
    if (IsSkipped())
        return;
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    // Portaria's collection is stopped with its first delete pending.
    ASSERT_TRUE(startHeld());

    // Finalizar marks the panel aborted at once without asking, as the empty box list at the end
    // shows.
    QTest::mouseClick(child<QPushButton>(m_window.get(), "btnFinalizar"), Qt::LeftButton);
    EXPECT_TRUE(m_window->panel(m_portaria)->aborted());
    // The held delete completes, and the collection stops after that packet: 100 records stored
    // and 150 left on the device.
    release();
    ASSERT_TRUE(waitFinished(*m_heldEnd, 1));
    const auto outcome = m_heldEnd->first().at(1).value<CollectionOutcome>();
    EXPECT_TRUE(outcome.abortada);
    // A user abort asks for no rescheduling.
    EXPECT_EQ(outcome.reagendarMinutos, 0);
    EXPECT_TRUE(logTexts(log).contains(QStringLiteral("Portaria / Coleta Interrompida pelo usuário")));
    EXPECT_EQ(rows(m_portaria), 100);
    EXPECT_EQ(onDevice(m_simPortaria), 150);
    EXPECT_TRUE(m_notifier.boxes().empty());   // the window's button asks nothing
}

TEST_F(CollectionWindow, ThePanelsAbortButtonAsksAndOnlyYesStops)
{
    if (IsSkipped())
        return;
    ui::TfrmColetaOff *panel = startHeld();
    ASSERT_TRUE(panel);
    auto *abort = child<QPushButton>(panel, "btnAbort");
    ASSERT_TRUE(abort->isEnabled());
    StatusLog status(panel);

    // No leaves the collection running and the button enabled.
    m_notifier.queueAnswer(BoxButton::No);
    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    // The question is padded with 20 spaces, and No is the default.
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QString(20, QLatin1Char(' '))
                  + QStringLiteral("Deseja realmente abortar a coleta?\rOs registros já recebidos foram apagados do "
                                   "equipamento e estão salvos."));
    EXPECT_EQ(m_notifier.boxes()[0].kind, BoxKind::WarningYesNoDefaultNo);
    EXPECT_FALSE(panel->aborted());
    EXPECT_TRUE(abort->isEnabled());

    // Yes marks the panel aborted and disables the button so it cannot be asked again.
    m_notifier.queueAnswer(BoxButton::Yes);
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_TRUE(panel->aborted());
    EXPECT_FALSE(abort->isEnabled());
    // A step already under way when the user answered still reports.
    Q_EMIT m_service->statusChanged(m_portaria, QStringLiteral("Apagando registros..."));
    release();
    ASSERT_TRUE(waitFinished(*m_heldEnd, 1));
    EXPECT_TRUE(m_heldEnd->first().at(1).value<CollectionOutcome>().abortada);
    EXPECT_EQ(rows(m_portaria), 100);
    // "Cancelando..." is the panel's last word: later status texts are not shown.
    ASSERT_FALSE(status.texts().isEmpty());
    EXPECT_EQ(status.texts().last(), QStringLiteral("Cancelando..."));
}

TEST_F(CollectionWindow, TheLibrarysProgressOfTheDeviceMovesItsPanelsByteBar)
{
    if (IsSkipped())
        return;
    q9::operations::TProgressManager progress(m_kernel, *m_registry);
    // The progress manager is connected before startHeld(), so the panel already sees it when it
    // is created.
    m_service->setProgress(&progress);
    ui::TfrmColetaOff *panel = startHeld();
    ASSERT_TRUE(panel);
    auto *bytes = child<QProgressBar>(panel, "pgbrBytes");
    // Raised on the library's own thread, as while a packet arrives.
    const int channel = m_registry->record(m_portaria)->threadIndex;
    // Emitted from another thread and awaited; the bar's update then comes through the event loop,
    // hence the wait for 37 of 3600.
    std::async(std::launch::async, [&] { Q_EMIT m_kernel.OnProgresso(channel, 37, 3600, 0, 1); }).wait();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes->value() == 37; }, 5000));
    EXPECT_EQ(bytes->maximum(), 3600);
    release();
    ASSERT_TRUE(waitFinished(*m_heldEnd, 1));
}

TEST_F(CollectionWindow, ClosingOnlyHidesAndTheProgramMayNotCloseWhileCollecting)
{
    if (IsSkipped())
        return;
    ui::TfrmColetaOff *panel = startHeld();
    ASSERT_TRUE(panel);
    // Escape is refused while the panel's collection runs, so the panel stays.
    QTest::keyClick(panel, Qt::Key_Escape);   // refused while collecting
    EXPECT_EQ(m_window->panel(m_portaria), panel);

    // close() only hides, and the collection keeps running.
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_window->collectionsRunning());
    EXPECT_FALSE(m_window->allowsShutdown());
    // One box after close() and allowsShutdown(): the warning, padded with 9 spaces, with an OK
    // button.
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QString(9, QLatin1Char(' '))
                  + QStringLiteral("Existem coletas em andamento.\rFinalize a coleta antes de fechar o programa."));
    EXPECT_EQ(m_notifier.boxes()[0].kind, BoxKind::WarningOk);

    release();
    ASSERT_TRUE(waitFinished(*m_heldEnd, 1));
    EXPECT_EQ(rows(m_portaria), 250);   // hiding the window stopped nothing
    EXPECT_TRUE(m_window->allowsShutdown());
    // Once nothing runs, allowsShutdown() shows no further box.
    EXPECT_EQ(m_notifier.boxes().size(), 1u);
}

TEST(EscolhaColetaEventos, ABlankFileIsAcceptedOnlyWithAGeneratedName)
{
    struct Case { const char *arquivo; bool dinamico; bool aceito; };
    // A blank or whitespace-only file is accepted only with nomeDinamico; any real path is
    // accepted, spaces included.
    const Case cases[] = {
        {"", false, false}, {"   ", false, false}, {"", true, true}, {"/tmp/afd 1.txt", false, true},
    };
    for (const Case &c : cases) {
        EscolhaColetaEventos e;
        e.arquivo = QString::fromUtf8(c.arquivo);
        e.nomeDinamico = c.dinamico;
        EXPECT_EQ(e.arquivoInformado(), c.aceito) << c.arquivo << ' ' << c.dinamico;
    }
}

// A device that keeps an AFD: its manual collection asks the dialog first.
class EventCollectionWindow : public CollectionWindow
{
protected:
    void SetUpFleet() override
    {
        // Portaria keeps an AFD with 20 events; Garagem holds no records.
        m_simPortaria = addSimDevice(q9::kernel::ModeloAfd, 20);
        m_simGaragem = addSimDevice(q9::kernel::ModeloVornII, 0);
    }
};

TEST_F(EventCollectionWindow, TheDialogsChoiceIsCollectedAndStoredForTheDevice)
{
    if (IsSkipped())
        return;
    ASSERT_TRUE(m_window->add(m_portaria, false));
    // For this device add() opens the dialog first, and the collection starts only after Coletar.
    EXPECT_FALSE(m_service->isCollecting(m_portaria));   // not before the dialog's answer
    ui::TfrmColetaEventos *dialog = m_window->eventDialog(m_portaria);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Coleta Eventos - [Portaria]"));
    auto *dinamico = child<QCheckBox>(dialog, "chkDinamicName");
    auto *arquivo = child<QLineEdit>(dialog, "edtArquivoSaida");
    // With no stored choice the generated name is checked and the file field disabled.
    EXPECT_TRUE(dinamico->isChecked());   // never collected
    EXPECT_FALSE(arquivo->isEnabled());
    EXPECT_EQ(child<QDateEdit>(dialog, "dtpData")->date(), QDate(2024, 2, 13));   // 30 days back

    // Unchecking enables the field; Coletar with a blank path is then refused with a box and the
    // dialog stays open.
    dinamico->click();
    EXPECT_TRUE(arquivo->isEnabled());
    QTest::mouseClick(child<QPushButton>(dialog, "btnColetar"), Qt::LeftButton);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Selecione um arquivo de saída."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(m_service->isCollecting(m_portaria));

    const QString path = database().env().path(QStringLiteral("afd/portaria.txt"));
    arquivo->setText(path);
    // chkDontChangePath stores this path for the device in KV38.
    child<QCheckBox>(dialog, "chkDontChangePath")->click();   // store this path
    child<QCheckBox>(dialog, "chkDataHora")->click();         // every event
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    QTest::mouseClick(child<QPushButton>(dialog, "btnColetar"), Qt::LeftButton);
    // The panel appears at once with abort enabled, unlike a packet collection, which waits for
    // packets.
    ASSERT_TRUE(m_window->panel(m_portaria));
    EXPECT_TRUE(child<QPushButton>(m_window->panel(m_portaria), "btnAbort")->isEnabled());
    ASSERT_TRUE(waitFinished(finished, 1));
    EXPECT_TRUE(logTexts(log).contains(QStringLiteral("Portaria / Coleta concluída. 20 eventos coletados.")));
    EXPECT_GT(QFileInfo(path).size(), 0);

    const q9::db::QueryResult kv38 = dm().OpenQuery(
        QStringLiteral("SELECT KV38_ST_CAMINHO, KV38_BL_NOME_DINAMICO FROM KV38 WHERE KV38_NR_EQUIP = ?"), {m_portaria});
    ASSERT_EQ(kv38.rowCount(), 1);
    EXPECT_EQ(kv38.value(0, QStringLiteral("KV38_ST_CAMINHO")).toString(), path);
    // The path is stored with the generated-name flag 0.
    EXPECT_EQ(kv38.integer(0, QStringLiteral("KV38_BL_NOME_DINAMICO")), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->panels().isEmpty(); }, 5000));

    // The next dialog offers what was stored; cancelling starts nothing.
    ASSERT_TRUE(m_window->add(m_portaria, false));
    // The second dialog comes back with the stored path and the generated name off.
    dialog = m_window->eventDialog(m_portaria);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(child<QCheckBox>(dialog, "chkDinamicName")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "edtArquivoSaida")->text(), path);
    // Cancelling starts no collection and leaves no panel.
    QTest::mouseClick(child<QPushButton>(dialog, "btnCancelar"), Qt::LeftButton);
    EXPECT_EQ(m_service->runningCount(), 0);
    EXPECT_TRUE(m_window->panels().isEmpty());
}

TEST_F(EventCollectionWindow, AbortingAnEventCollectionAsksThenTheLibraryEndsItAsCancelled)
{
    if (IsSkipped())
        return;
    q9::sim::SimFault hold;   // the file's start is held so the abort lands mid-collection
    hold.kind = q9::sim::SimFault::Hold;
    hold.opcode = quint16(Opcode::AfdInicio);
    m_server.addFault(m_simPortaria, hold);
    q9::test::QueuedSpy held(&m_server, &q9::sim::SimServer::answerHeld);
    QSignalSpy finished(m_service.get(), &CollectionService::collectionFinished);
    QSignalSpy log(m_service.get(), &CollectionService::logLine);
    // true means scheduled, so no dialog opens and the panel appears at once.
    ASSERT_TRUE(m_window->add(m_portaria, true));   // scheduled: no dialog
    EXPECT_FALSE(m_window->eventDialog(m_portaria));
    ui::TfrmColetaOff *panel = m_window->panel(m_portaria);
    ASSERT_TRUE(panel);
    StatusLog status(panel);
    // The AfdInicio answer is held, so the abort comes before the file starts.
    ASSERT_TRUE(held.wait(30000) || !held.isEmpty());

    m_notifier.queueAnswer(BoxButton::Yes);
    QTest::mouseClick(child<QPushButton>(panel, "btnAbort"), Qt::LeftButton);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    // The AFD question has no padding and no second sentence, unlike the packet collection's.
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Deseja realmente abortar a coleta?"));
    EXPECT_EQ(m_notifier.boxes()[0].kind, BoxKind::WarningYesNoDefaultNo);
    // "Cancelando..." shows as soon as Yes is answered, before the held answer is released.
    EXPECT_TRUE(status.texts().contains(QStringLiteral("Cancelando...")));
    release();
    ASSERT_TRUE(waitFinished(finished, 1));
    EXPECT_TRUE(logTexts(log).contains(QStringLiteral("Portaria / Coleta cancelada."))) << logTexts(log).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->panels().isEmpty(); }, 5000));
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication for the whole run, built before googletest starts.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
