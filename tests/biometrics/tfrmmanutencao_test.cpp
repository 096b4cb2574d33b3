// "Manutenção de Digitais" offscreen over a real database and the emulator:
// sending and cancelling, receiving, deleting one finger, the backup of a
// type-1 device, and the retry row a failed send leaves.
#include "biometrics/agendabiometriastore.h"
#include "biometrics/fingerprintmaintenance.h"
#include "biometrics/tbiometriaagendaevents.h"
#include "biometrics/templaterepository.h"
#include "biometrics/ui/tfrmmanutencao.h"
#include "collection/tagendaevents.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "devicememory.h"
#include "fingerprintfixtures.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "support/queuedspy.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::core::BoxButton;
using q9::kernel::STemplateQ9;
using Opcode = q9::kernel::protocol::Opcode;
using q9::test::matricula;
using q9::test::synthetic;

namespace {

// Fixture over the fingerprint fleet base, where emulated device 0 is registered as m_code; each
// test builds the form and its model through open().
class Manutencao : public q9::test::FingerprintFleetTest
{
protected:
    void TearDown() override
    {
        // The form owns the model through setParent, so resetting the form first deletes both
        // before the base tears down the registry, pool and server they use.
        m_form.reset();
        FingerprintFleetTest::TearDown();
    }

    // The device's biometric type, then the window over it.
    void open(int tipo)
    {
        // Sets the biometric type in KV21 for device m_code's configuration, then reloads the
        // registry so the model sees it; type 1 shows the backup button, type 3 hides it.
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_NR_BIOMETRIA = ? WHERE KV21_AT_COD = "
                                                "(SELECT KV01_NR_CONFIG FROM KV01 WHERE KV01_AT_COD = ?)"),
                                 {tipo, m_code}));
        ASSERT_TRUE(m_registry->reload(m_code));
        // Schedule rows the model writes are forwarded into m_scheduler, which the failed-send
        // test then inspects.
        ScheduleSink sink{[this](const AgendaBiometriaRow &row) { m_scheduler.AddEntries(row.entry, row.days); }, {}};
        // A raw pointer, because ownership passes to the form through setParent below.
        m_model = new FingerprintMaintenance({*m_registry, m_kernel, *m_pool, dm()}, m_code, m_clock,
                                             RetryFiles(m_dir.path()), sink);
        // No delay between retries, so the refused attempts run back to back instead of waiting.
        m_model->setRetryDelay({});
        m_form = std::make_unique<ui::TfrmManutencao>(*m_model, false);
        m_model->setParent(m_form.get());
        m_form->show();
        // abre() starts loading after the form is shown; idle() waits for that load to end.
        m_model->abre();
        idle();
    }

    // The model works asynchronously, and ocupado() stays true while a load or transfer runs; this
    // gives it up to 20 seconds.
    void idle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !m_model->ocupado(); }, 20000)); }

    template<typename W>
    W *child(const char *name)
    {
        W *w = m_form->findChild<W *>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void click(const char *button) { child<QPushButton>(button)->click(); }
    QString status() { return child<QLabel>("lbStatus")->text(); }

    // Clicks the group "Todos" and waits for its templates.
    void listAll()
    {
        auto *groups = child<QListWidget>("lvGrupos");
        for (int i = 0; i < groups->count(); ++i) {
            if (groups->item(i)->data(Qt::UserRole).toInt() == -1) {
                QTest::mouseClick(groups->viewport(), Qt::LeftButton, {},
                                  groups->visualItemRect(groups->item(i)).center());
                break;
            }
        }
        idle();
    }

    void showDeviceTab()
    {
        auto *tabs = child<QTabWidget>("pgctrl");
        // Index 1 is the device tab; showing it makes the model read the device's list.
        tabs->setCurrentIndex(1);
        idle();
    }

    void seed(int employees, int tipo)
    {
        // Employee n gets fingers 0 and 1, neither a master, so seed(5, 3) stores ten type-3
        // templates.
        for (int n = 1; n <= employees; ++n) {
            ASSERT_TRUE(m_repo->SaveTemplateQ9(synthetic(n, 0, false, tipo), true));
            ASSERT_TRUE(m_repo->SaveTemplateQ9(synthetic(n, 1, false, tipo), true));
        }
    }

    // The templates currently held by emulated device 0.
    QList<STemplateQ9> onDevice() { return q9::test::templatesOn(m_server, 0); }

    QStringList storedKeys()
    {
        // One key per KV23 row: the matricula's last two chars, finger, master flag and biometric
        // type, sorted, so employee 2's master of finger 0 on type 1 reads "02/0/1/1".
        const auto q = dm().OpenQuery(QStringLiteral(
            "SELECT KV23_ST_MATRICULA, KV23_BL_ALFAA, KV23_BL_MASTER, KV23_FL_BIOMETRIA FROM KV23 "
            "ORDER BY KV23_ST_MATRICULA, KV23_BL_ALFAA, KV23_BL_MASTER"));
        QStringList out;
        for (int i = 0; i < q.rowCount(); ++i)
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(q.text(i, "KV23_ST_MATRICULA").right(2), q.text(i, "KV23_BL_ALFAA"),
                            q.text(i, "KV23_BL_MASTER"), q.text(i, "KV23_FL_BIOMETRIA"));
        return out;
    }

    // The agenda runs on the fixture's clock; m_scheduler over it collects the retry entries that
    // the sink passes on.
    q9::collection::TAgendaEvents m_collection{m_clock};
    TBiometriaAgendaEvents m_scheduler{m_collection};
    FingerprintMaintenance *m_model = nullptr;
    std::unique_ptr<ui::TfrmManutencao> m_form;
};

TEST_F(Manutencao, CancellingAfterTheThirdTemplateLeavesExactlyThreeOnTheDevice)
{
    // Five employees give the ten rows listed below.
    seed(5, 3);
    open(3);
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Manutenção de Digitais - [Portaria]"));
    EXPECT_TRUE(child<QPushButton>("btnBackup")->isHidden()) << "only for biometric type 1";
    listAll();
    ASSERT_EQ(child<QTableWidget>("lvBanco")->rowCount(), 10);

    // The third template's answer waits until the user has cancelled.
    m_server.addFault(0, {q9::sim::SimFault::Hold, quint16(Opcode::EnviaTemplate), 1, 0, 0, 0, 2});
    // Records each answer the server holds back under the Hold fault added above.
    q9::test::QueuedSpy held(&m_server, &q9::sim::SimServer::answerHeld);
    // Nothing selected: all of them, or the selected group's.
    auto *groups = child<QListWidget>("lvGrupos");
    auto *banco = child<QTableWidget>("lvBanco");
    QListWidgetItem *todos = groups->currentItem();
    ASSERT_NE(todos, nullptr);
    groups->clearSelection();
    m_notifier.clear();
    // With nothing selected the model asks whether to send every user, and No starts no transfer.
    m_notifier.queueAnswer(BoxButton::No);
    click("btnEnviar");
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Deseja enviar todos os usuários?"));
    EXPECT_FALSE(m_model->ocupado());
    // With the group selected it asks instead whether to present the group and send it; Yes
    // selects every listed row and starts.
    todos->setSelected(true);
    m_notifier.queueAnswer(BoxButton::Yes);
    click("btnEnviar");
    ASSERT_EQ(m_notifier.boxes().size(), 2u);
    EXPECT_EQ(m_notifier.boxes()[1].text,
              QStringLiteral("Deseja apresentar os funcionários deste grupo e enviá-los?"));
    // Waits until the server holds the third template's answer, so the cancel lands mid-transfer.
    ASSERT_TRUE(held.waitFor(1, 10000));
    EXPECT_EQ(banco->selectionModel()->selectedRows().size(), 10) << "every listed template was selected";
    // The template's bar lies over the row being sent, the third.
    auto *bar = child<QProgressBar>("pgbrTemplate");
    EXPECT_TRUE(bar->isVisible());
    // The progress bar is moved onto the row being sent, index 2, the third template.
    EXPECT_EQ(bar->geometry().center().y(), banco->visualRect(banco->model()->index(2, 0)).center().y());
    EXPECT_FALSE(child<QPushButton>("btnApagar")->isEnabled()) << "the other buttons wait for the transfer";
    EXPECT_TRUE(child<QPushButton>("btnCancelar")->isEnabled());
    // The cancel is answered while the answer is held; once released, that template completes and
    // the model stops, leaving three on the device.
    m_notifier.queueAnswer(BoxButton::Yes); // "Deseja realmente cancelar o processo?"
    click("btnCancelar");
    // Exactly one answer was waiting.
    EXPECT_EQ(m_server.releaseHeld(0), 1);
    idle();

    EXPECT_EQ(onDevice(), (QList<STemplateQ9>{synthetic(1, 0, false, 3), synthetic(1, 1, false, 3),
                                              synthetic(2, 0, false, 3)}));
    EXPECT_EQ(status(), QStringLiteral("Abortado pelo usuário"));
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV39")), 0) << "a cancel is no failure";
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(Manutencao, ReceivedTemplatesAreStoredAndDeletingOneFingerLeavesTheOther)
{
    m_server.withMemory(0, [](q9::sim::DeviceMemory &m) {
        for (int n = 1; n <= 2; ++n) {
            // The device starts with four templates: fingers 0 and 1 of employees 1 and 2.
            m.EnviaTemplate(synthetic(n, 0, false, 3));
            m.EnviaTemplate(synthetic(n, 1, false, 3));
        }
    });
    open(3);
    showDeviceTab();
    auto *device = child<QTableWidget>("lvEquipamento");
    ASSERT_EQ(device->rowCount(), 4);
    // The tab title shows the device's capacity minus its four stored templates.
    const QString space = QStringLiteral("Equipamento (Espaço livre para %1 usuários)")
                              .arg(q9::sim::DeviceMemory::kBioCapacity - 4);
    EXPECT_EQ(child<QTabWidget>("pgctrl")->tabText(1), space);

    // Every device row is selected, so all four are received.
    device->selectAll();
    m_notifier.queueAnswer(BoxButton::Yes); // stamp the received templates
    click("btnReceber");
    idle();
    EXPECT_EQ(status(), QStringLiteral("Concluído com sucesso!"));
    // The received templates are stored as non-master type-3 rows, one per finger.
    EXPECT_EQ(storedKeys(), (QStringList{"01/0/0/3", "01/1/0/3", "02/0/0/3", "02/1/0/3"}));

    child<QTabWidget>("pgctrl")->setCurrentIndex(0);
    listAll();
    auto *banco = child<QTableWidget>("lvBanco");
    ASSERT_EQ(banco->rowCount(), 4);
    // Column 2 shows the finger as a letter: 0 is A and 1 is B.
    EXPECT_EQ(banco->item(0, 2)->text(), QStringLiteral("A"));
    // Deleting row 0 removes only employee 1's finger 0; that employee's other finger stays
    // stored.
    banco->selectRow(0);
    m_notifier.queueAnswer(BoxButton::Yes); // "…excluir as digitais selecionadas do backup?"
    click("btnApagar");
    idle();
    EXPECT_EQ(status(), QStringLiteral("Concluído"));
    EXPECT_EQ(storedKeys(), (QStringList{"01/1/0/3", "02/0/0/3", "02/1/0/3"}));
    // The list reloads after the delete, so employee 1's remaining finger B moves up to row 0.
    EXPECT_EQ(banco->rowCount(), 3);
    EXPECT_EQ(banco->item(0, 2)->text(), QStringLiteral("B"));
}

TEST_F(Manutencao, BackupOfATypeOneDevicePullsEveryTemplateIntoTheDatabase)
{
    // Two people with two fingers and a master: the device counts two users
    // but holds five templates.
    m_server.withMemory(0, [](q9::sim::DeviceMemory &m) {
        for (int n = 1; n <= 2; ++n) {
            m.EnviaTemplate(synthetic(n, 0, false, 1));
            m.EnviaTemplate(synthetic(n, 1, false, 1));
        }
        m.EnviaTemplate(synthetic(2, 0, true, 1));
    });
    // Type 1 is the only type that shows the backup button.
    open(1);
    ASSERT_FALSE(child<QPushButton>("btnBackup")->isHidden());
    // The backup reads every template, masters included, which is why the device list shows five
    // rows although the device counts two users.
    click("btnBackup");
    idle();
    EXPECT_EQ(status(), QStringLiteral("Concluído com sucesso!"));
    EXPECT_EQ(storedKeys(), (QStringList{"01/0/0/1", "01/1/0/1", "02/0/0/1", "02/0/1/1", "02/1/0/1"}));
    EXPECT_EQ(child<QTableWidget>("lvEquipamento")->rowCount(), 5);
    // The master's stored blob converts back to the same template text it was sent with.
    const auto q = dm().OpenQuery(QStringLiteral("SELECT KV23_BN_TEMPLATE FROM KV23 WHERE KV23_BL_MASTER = 1"));
    ASSERT_EQ(q.rowCount(), 1);
    EXPECT_EQ(templateText(q.value(0, "KV23_BN_TEMPLATE")), synthetic(2, 0, true, 1).Template);
}

TEST_F(Manutencao, AFailedSendLeavesARetryFileARowAndASchedulerEntryTwoMinutesOn)
{
    // Six employees with two fingers each.
    seed(6, 3); // 12 templates
    open(3);
    listAll();
    // The fifth template (employee 3's first) is refused four times.
    m_server.addFault(0, {q9::sim::SimFault::Refuse, quint16(Opcode::EnviaTemplate), 4, 0,
                          q9::kernel::ErroOperacaoRecusada, 0, 4});
    auto *banco = child<QTableWidget>("lvBanco");
    // All twelve are selected; the refusals stop the send after four templates, employees 1 and 2.
    banco->selectAll();
    click("btnEnviar");
    idle();
    EXPECT_EQ(status(), QStringLiteral("Falha na operação"));
    EXPECT_EQ(onDevice().size(), 4);

    // One retry row, whose file lists the employees still to send, 3 to 6, once each rather than
    // once per template.
    const auto rows = AgendaBiometriaStore(dm(), RetryFiles(m_dir.path())).rows();
    ASSERT_TRUE(rows.ok);
    ASSERT_EQ(rows.value.size(), 1);
    const TEventoEnvio retry = rows.value[0].entry;
    // A send that is to be retried from its file records direction 1 and progress
    // kProgressoArquivo.
    EXPECT_EQ(retry.direction, 1);
    EXPECT_EQ(retry.progress, kProgressoArquivo);
    EXPECT_EQ(retry.time, QTime(8, 7));
    EXPECT_EQ(RetryFiles(m_dir.path()).read(retry.file),
              (QStringList{matricula(3), matricula(4), matricula(5), matricula(6)}));
    ASSERT_FALSE(m_scheduler.Entries().isEmpty());
    // The last scheduler entry refers to this same row through rowKey.
    EXPECT_EQ(m_scheduler.Entries().constLast().rowKey, retry.rowKey);

    // Too little room on a type-3 device: the box, and every selected
    // registration waits in a retry file.
    m_server.withMemory(0, [](q9::sim::DeviceMemory &m) { m.setBioStorageCapacity(5); });
    banco->clearSelection();
    // Two rows per employee: rows 0, 5, 6 and 11 belong to employees 1, 3, 4 and 6, the ones the
    // second retry file lists.
    for (int r : {0, 5, 6, 11})
        banco->selectionModel()->select(banco->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Cleared so the space box is index 0.
    m_notifier.clear();
    click("btnEnviar");
    idle();
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text,
              QStringLiteral("Não existe espaço suficiente para estas digitais\rPor favor selecione novamente"));
    const auto after = AgendaBiometriaStore(dm(), RetryFiles(m_dir.path())).rows();
    ASSERT_EQ(after.value.size(), 2);
    EXPECT_EQ(RetryFiles(m_dir.path()).read(after.value[1].entry.file),
              (QStringList{matricula(1), matricula(3), matricula(4), matricula(6)}));
    // Nothing more reached the device.
    EXPECT_EQ(onDevice().size(), 4);
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication alive before any test builds a form.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
