// "Envios de biometria agendadas" and its entry dialog over a real database
// and the scheduler on a manual clock, on the offscreen platform.
#include "biometrics/agendabiometriastore.h"
#include "biometrics/biometricscheduleeditor.h"
#include "biometrics/tbiometriaagendaevents.h"
#include "biometrics/ui/tfrmaddagengabiometria.h"
#include "biometrics/ui/tfrmagendabiometria.h"
#include "collection/tagendaevents.h"
#include "core/clock.h"
#include "core/notifier.h"
#include "device/devicetesthelpers.h"
#include "support/modaldialog.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::core::BoxButton;
using q9::test::countAll;
using Entry = ui::TfrmAddAgengaBiometria;

namespace {

// A missing widget is recorded as a non-fatal failure and null is returned. Callers that
// dereference the result at once rely on the name existing.
template <typename T>
T *child(QWidget &parent, const char *name)
{
    T *w = parent.findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Requires exactly one item with this text. The ASSERT_EQ returns only from this helper, so the
// caller goes on after a failure.
void check(QListWidget *list, const QString &text, bool on = true)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Returns null unless exactly one item anywhere in the tree has this text, so an ambiguous label
// is never picked silently.
QTreeWidgetItem *nodeNamed(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

class AgendaBiometriaWindow : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The notifier is installed before the skip check, so TearDown always has an install to
        // undo.
        q9::core::Notifier::install(&notifier);
        if (IsSkipped())
            return;
        portaria = q9::test::insertBareDevice(dm(), QStringLiteral("Portaria"));
        garagem = q9::test::insertBareDevice(dm(), QStringLiteral("Garagem"));
        ASSERT_TRUE(portaria > 0 && garagem > 0);
        // Retry files go in a "Biometria/" folder under the test environment's user data folder,
        // created here if it is absent.
        const QString folder = database().env().userDataDir() + QStringLiteral("Biometria/");
        ASSERT_TRUE(QDir().mkpath(folder));
        store = std::make_unique<AgendaBiometriaStore>(dm(), RetryFiles(folder));
        editor = std::make_unique<BiometricScheduleEditor>(*store, scheduler);
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of setup: the editor first, then the store it was built
        // on, then the notifier, then the base.
        editor.reset();
        store.reset();
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    QList<int> keysScheduled() const
    {
        QList<int> keys;
        for (const TEventoEnvio &e : scheduler.Entries())
            keys << e.rowKey;
        return keys;
    }

    q9::core::ScriptedNotifier notifier;
    // Members are built in this order: the clock, then the collection scheduler that reads it,
    // then the biometric scheduler on top. Reordering them would break that chain.
    q9::core::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(7, 0))};   // a Monday
    q9::collection::TAgendaEvents collection{clock};
    TBiometriaAgendaEvents scheduler{collection};
    std::unique_ptr<AgendaBiometriaStore> store;
    std::unique_ptr<BiometricScheduleEditor> editor;
    int portaria = 0, garagem = 0;
};

TEST_F(AgendaBiometriaWindow, NewEntryForTwoDevicesWritesBothRowsAndSchedulesEach)
{
    if (IsSkipped())
        return;
    ui::TfrmAgendaBiometria window(*editor);
    window.show();
    // Showing the window raises one warning balloon that stays for 60 seconds.
    ASSERT_EQ(notifier.balloons().size(), 1u);
    EXPECT_EQ(notifier.balloons()[0].kind, q9::core::BalloonKind::Warning);
    EXPECT_EQ(notifier.balloons()[0].seconds, 60);
    auto *tree = child<QTreeWidget>(window, "tvwEnvios");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->topLevelItemCount(), 0);

    // The handler is registered before the "Adicionar" click below opens the dialog modally, and
    // it runs inside that modal loop.
    q9::test::whenModalOpens<Entry>([&](Entry &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Adicionar envio agendado"));
        EXPECT_TRUE(child<QRadioButton>(dialog, "SendRadioButton")->isChecked());
        auto *ok = child<QPushButton>(dialog, "btnOk");
        auto *equip = child<QListWidget>(dialog, "chklbEquip");
        ASSERT_EQ(equip->count(), 2);
        // Nothing chosen: refused, the dialog stays.
        QTest::mouseClick(ok, Qt::LeftButton);
        // Pressing OK with no device chosen shows one box and leaves the dialog open.
        ASSERT_EQ(notifier.boxes().size(), 1u);
        EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Por favor selecione no mínimo um equipamento"));
        EXPECT_TRUE(dialog.isVisible());

        child<QCheckBox>(dialog, "chkTodosEquip")->click();
        check(child<QListWidget>(dialog, "chklstDias"), QStringLiteral("Segunda"));
        check(child<QListWidget>(dialog, "chklstDias"), QStringLiteral("Quarta"));
        child<QRadioButton>(dialog, "RecvRadioButton")->click();
        child<QTimeEdit>(dialog, "dtpTime")->setTime(QTime(8, 30));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    });
    QTest::mouseClick(child<QPushButton>(window, "btnAdicionar"), Qt::LeftButton);

    const auto rows = store->rows();
    // One row is written per chosen device, each with days "SEGQUA" and the weekly progress kind.
    ASSERT_EQ(rows.value.size(), 2);
    QList<int> keys;
    for (const AgendaBiometriaRow &row : rows.value) {
        EXPECT_EQ(row.days, QStringLiteral("SEGQUA"));
        EXPECT_EQ(row.entry.time, QTime(8, 30));
        EXPECT_EQ(row.entry.direction, 0);
        EXPECT_EQ(row.entry.progress, kProgressoSemanal);
        keys << row.entry.rowKey;
    }
    // One entry per day of each row, each carrying its own row's key.
    QList<int> scheduled = keysScheduled();
    std::sort(scheduled.begin(), scheduled.end());
    std::sort(keys.begin(), keys.end());
    // Each row key appears twice, once for its Monday entry and once for its Wednesday entry.
    EXPECT_EQ(scheduled, (QList<int>{keys[0], keys[0], keys[1], keys[1]}));

    ASSERT_EQ(tree->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(tree->topLevelItem(i)->childCount(), 1);
        // The tree holds one node per device, each with one child labelled with the time and the
        // day names joined by a backslash.
        EXPECT_EQ(tree->topLevelItem(i)->child(0)->text(0), QStringLiteral("08:30 - Seg\\Qua"));
    }
}

TEST_F(AgendaBiometriaWindow, MinuteTakenOnOneOfSeveralDevicesWritesNothing)
{
    if (IsSkipped())
        return;
    // Garagem already has a Tuesday 08:00 row.
    ASSERT_TRUE(store->insertWeekly({garagem}, QTime(8, 0), QStringLiteral("TER"), 1).ok);
    // Key 0 opens the dialog for a new entry.
    Entry dialog(*editor, 0, clock);
    dialog.show();
    child<QCheckBox>(dialog, "chkTodosEquip")->click();
    // All devices and all days at 08:00 clash with Garagem's Tuesday row.
    child<QCheckBox>(dialog, "chkTodosDias")->click();
    child<QTimeEdit>(dialog, "dtpTime")->setTime(QTime(8, 0));
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);

    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Você já possui um agendamento para este horário"));
    EXPECT_EQ(notifier.boxes()[0].kind, q9::core::BoxKind::InfoOk);
    EXPECT_TRUE(dialog.isVisible());
    // The clash on Garagem blocks Portaria's row as well, so only the existing row remains and
    // nothing is scheduled.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV39")), 1) << "Portaria, checked first, got no row either";
    EXPECT_TRUE(scheduler.Entries().isEmpty());
}

TEST_F(AgendaBiometriaWindow, EditKeepsTheRowsKeyProgressAndRetryFile)
{
    if (IsSkipped())
        return;
    const auto retry = store->insertFollowUp(portaria, QTime(10, 15), kProgressoArquivo, 1,
                                             {QStringLiteral("00000000000000000042")});
    ASSERT_TRUE(retry.ok);
    // The row is added to the scheduler here, so the edit must replace its entries rather than add
    // to them.
    scheduler.AddEntries(retry.value.entry, retry.value.days);
    const int key = retry.value.entry.rowKey;

    Entry dialog(*editor, key, clock);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Editar Agendamento"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkTodosEquip")->isHidden());
    EXPECT_EQ(child<QTimeEdit>(dialog, "dtpTime")->time(), QTime(10, 15));
    auto *equip = child<QListWidget>(dialog, "chklbEquip");
    ASSERT_EQ(equip->count(), 1);
    EXPECT_EQ(equip->item(0)->text(), QStringLiteral("Portaria"));
    EXPECT_EQ(equip->item(0)->checkState(), Qt::Checked);
    auto *dias = child<QListWidget>(dialog, "chklstDias");
    // Unchecking all seven days first leaves Saturday as the only day, whatever the row had
    // before.
    for (const char *day : {"Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado", "Domingo"})
        check(dias, QString::fromUtf8(day), false);
    check(dias, QStringLiteral("Sábado"));
    child<QTimeEdit>(dialog, "dtpTime")->setTime(QTime(11, 45));
    child<QRadioButton>(dialog, "RecvRadioButton")->click();
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // The same row is updated in place under its key. Time, days and direction change, while the
    // progress and the retry file stay, and the file can still be read.
    const auto row = store->row(key);
    ASSERT_TRUE(row.found);
    EXPECT_EQ(row.value.entry.time, QTime(11, 45));
    EXPECT_EQ(row.value.days, QStringLiteral("SAB"));
    EXPECT_EQ(row.value.entry.direction, 0);
    EXPECT_EQ(row.value.entry.progress, kProgressoArquivo);
    EXPECT_EQ(row.value.entry.file, retry.value.entry.file);
    EXPECT_TRUE(store->files().read(row.value.entry.file).has_value());
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV39")), 1);

    // The scheduler now holds a single Saturday entry for the row, with the kept progress and file
    // in place of its earlier entries.
    const QList<TEventoEnvio> entries = scheduler.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].rowKey, key);
    EXPECT_EQ(entries[0].time, QTime(11, 45));
    EXPECT_EQ(entries[0].dayCode, QStringLiteral("SAB"));
    EXPECT_EQ(entries[0].direction, 0);
    EXPECT_EQ(entries[0].progress, kProgressoArquivo);
    EXPECT_EQ(entries[0].file, retry.value.entry.file);
}

TEST_F(AgendaBiometriaWindow, DeleteRemovesTheRowByKeyAndLeavesTheOtherRowOfThatMinute)
{
    if (IsSkipped())
        return;
    const auto weekly = store->insertWeekly({portaria}, QTime(8, 0), QStringLiteral("SEG"), 1);
    // The follow-up row shares 08:00 on Portaria with the weekly row.
    const auto followUp = store->insertFollowUp(portaria, QTime(8, 0), 3, 1);
    ASSERT_TRUE(weekly.ok && followUp.ok);
    scheduler.AddEntries(weekly.value[0].entry, weekly.value[0].days);
    scheduler.AddEntries(followUp.value.entry, followUp.value.days);

    ui::TfrmAgendaBiometria window(*editor);
    auto *tree = child<QTreeWidget>(window, "tvwEnvios");
    auto *editButton = child<QPushButton>(window, "btnAlterar");
    auto *deleteButton = child<QPushButton>(window, "btnExcluir");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2) << "follow-up rows are listed too";
    // A device node enables neither button; two rows enable only "Excluir".
    tree->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(editButton->isEnabled());
    EXPECT_FALSE(deleteButton->isEnabled());
    tree->clearSelection();
    tree->topLevelItem(0)->child(0)->setSelected(true);
    tree->topLevelItem(0)->child(1)->setSelected(true);
    EXPECT_FALSE(editButton->isEnabled());
    EXPECT_TRUE(deleteButton->isEnabled());
    tree->clearSelection();

    // Only the weekly row carries the label "08:00 - Seg", so selecting it targets that row alone.
    QTreeWidgetItem *node = nodeNamed(tree, QStringLiteral("08:00 - Seg"));
    ASSERT_TRUE(node);
    node->setSelected(true);
    ASSERT_TRUE(editButton->isEnabled());
    // "Alterar" opens that row, not whichever row of the device has that time.
    bool opened = false;
    q9::test::whenModalOpens<Entry>([&](Entry &dialog) {
        opened = true;
        auto *dias = child<QListWidget>(dialog, "chklstDias");
        // Monday checked and Tuesday unchecked show that the weekly row was the one opened.
        EXPECT_EQ(dias->findItems(QStringLiteral("Segunda"), Qt::MatchExactly).first()->checkState(), Qt::Checked);
        EXPECT_EQ(dias->findItems(QStringLiteral("Terça"), Qt::MatchExactly).first()->checkState(), Qt::Unchecked);
    });
    QTest::mouseClick(editButton, Qt::LeftButton);
    EXPECT_TRUE(opened);
    // Answering No keeps both rows, and the confirmation is a warning whose default is No.
    notifier.queueAnswer(BoxButton::No);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Deseja realmente excluir a coleta?"));
    EXPECT_EQ(notifier.boxes()[0].kind, q9::core::BoxKind::WarningYesNoDefaultNo);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV39")), 2);

    notifier.queueAnswer(BoxButton::Yes);
    // Answering Yes deletes only the selected weekly row, by its key. The follow-up row of the
    // same minute stays in the store, the scheduler and the tree.
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    const auto rows = store->rows();
    ASSERT_EQ(rows.value.size(), 1);
    EXPECT_EQ(rows.value[0].entry.rowKey, followUp.value.entry.rowKey);
    for (int key : keysScheduled())
        EXPECT_EQ(key, followUp.value.entry.rowKey);
    // The seven entries left are the follow-up row's.
    EXPECT_EQ(scheduler.Entries().size(), 7);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);

    // The deleted row can no longer be opened for editing.
    notifier.clear();
    // A dialog opened on a deleted key reports a load error and disables OK.
    Entry gone(*editor, weekly.value[0].entry.rowKey, clock);
    EXPECT_FALSE(gone.loaded());
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Erro ao carregar interface da tela Nova Coleta."));
    EXPECT_FALSE(child<QPushButton>(gone, "btnOk")->isEnabled());
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication is created before gtest starts because the widget tests need it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
