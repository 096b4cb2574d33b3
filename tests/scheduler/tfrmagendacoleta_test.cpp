// "Coletas agendadas" and its entry dialog over the store and a real
// database, on the offscreen platform.
#include "../device/devicetesthelpers.h"
#include "core/notifier.h"
#include "collection/tagendaevents.h"
#include "collection/tagendaeventsstore.h"
#include "collection/ui/tfrmaddcoleta.h"
#include "collection/ui/tfrmagendacoleta.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace q9::collection;
using q9::core::BoxButton;

namespace {

using Editor = std::function<void(ui::TfrmAddColeta &)>;

// Runs edit on the entry dialog once it is open and modal, then closes it if
// edit left it open, so a failed expectation never hangs the test.
void whenEditorOpens(const Editor &edit)
{
    // The timer has no parent and deletes itself once it finds the dialog. It polls because the
    // click that opens the dialog blocks in the dialog's own event loop until the dialog closes,
    // so the timer must be armed before that click.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, edit] {
        // Until the dialog is shown modally this is null, or it is some other widget that the cast
        // rejects, and the timer keeps polling.
        auto *dialog = qobject_cast<ui::TfrmAddColeta *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopping before edit runs means edit runs once, even if it spins the event loop with
        // clicks.
        poll->stop();
        poll->deleteLater();
        edit(*dialog);
        // Rejecting ends the dialog's event loop, so the blocked click in the test returns.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

// This returns null when no item has exactly this text.
QListWidgetItem *itemNamed(QListWidget *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void check(QListWidget *list, const QString &text, bool on = true)
{
    QListWidgetItem *item = itemNamed(list, text);
    // An ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(item) << text.toStdString();
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

template <typename T>
T *child(QWidget &parent, const char *name)
{
    // EXPECT rather than ASSERT lets the helper return null; callers check the pointer before
    // using it.
    T *w = parent.findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

class AgendaWindow : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The notifier is installed before the skip check so TearDown's uninstall always has a
        // matching install.
        q9::core::Notifier::install(&notifier);
        if (IsSkipped())
            return;
        const QString ip = QStringLiteral("203.0.113.9");
        portaria = q9::test::insertBareDevice(dm(), QStringLiteral("Portaria"), 1, 1, 1, ip);
        garagem = q9::test::insertBareDevice(dm(), QStringLiteral("Garagem"), 1, 1, 2, ip);
        ASSERT_TRUE(portaria > 0 && garagem > 0);
    }
    void TearDown() override
    {
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    // This notifier records the balloons and message boxes shown, and answers questions from a
    // queue filled with queueAnswer.
    q9::core::ScriptedNotifier notifier;
    q9::core::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(7, 0))};
    TAgendaEvents agenda{clock};
    int portaria = 0, garagem = 0;
};

TEST_F(AgendaWindow, AddsEditsAndDeletesAnEntry)
{
    if (IsSkipped())
        return;
    TAgendaEventsStore store(dm(), &agenda);
    ui::TfrmAgendaColeta window(store, clock);
    window.show();
    // Opening the window shows exactly one warning balloon that lasts 60 seconds.
    ASSERT_EQ(notifier.balloons().size(), 1u);
    EXPECT_EQ(notifier.balloons()[0].kind, q9::core::BalloonKind::Warning);
    EXPECT_EQ(notifier.balloons()[0].seconds, 60);

    auto *tree = child<QTreeWidget>(window, "tvwAgenda");
    auto *addButton = child<QPushButton>(window, "btnAdicionar");
    auto *editButton = child<QPushButton>(window, "btnAlterar");
    auto *deleteButton = child<QPushButton>(window, "btnExcluir");
    ASSERT_TRUE(tree && addButton && editButton && deleteButton);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(editButton->isEnabled());
    // With nothing selected, the edit and delete buttons start disabled.
    EXPECT_FALSE(deleteButton->isEnabled());

    // New: nothing checked is refused and the dialog stays; then a valid entry.
    whenEditorOpens([&](ui::TfrmAddColeta &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nova Coleta"));
        auto *ok = child<QPushButton>(dialog, "btnOk");
        auto *dias = child<QListWidget>(dialog, "chklsDias");
        auto *equip = child<QListWidget>(dialog, "chklbEquip");
        ASSERT_TRUE(ok && dias && equip);
        EXPECT_EQ(equip->count(), 2);
        // Pressing OK with nothing checked shows the no-device message and leaves the dialog open.
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_EQ(notifier.boxes().size(), 1u);
        EXPECT_EQ(notifier.boxes()[0].text, TAgendaEventsStore::kSemEquipamento);
        EXPECT_TRUE(dialog.isVisible());

        check(equip, QStringLiteral("Portaria"));
        check(dias, QStringLiteral("Segunda"));
        check(dias, QStringLiteral("Quarta"));
        child<QTimeEdit>(dialog, "dtpTime")->setTime(QTime(8, 30));
        QTest::mouseClick(ok, Qt::LeftButton);
        // No second box appears: the valid entry saved and closed the dialog.
        EXPECT_EQ(notifier.boxes().size(), 1u);
        EXPECT_FALSE(dialog.isVisible());
    });
    // The tree then shows a device node with one child per schedule row.
    QTest::mouseClick(addButton, Qt::LeftButton);

    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *device = tree->topLevelItem(0);
    EXPECT_EQ(device->text(0), QStringLiteral("Portaria"));
    ASSERT_EQ(device->childCount(), 1);
    EXPECT_EQ(device->child(0)->text(0), QStringLiteral("08:30 - Seg\\Qua"));
    EXPECT_EQ(q9::test::countWhere(dm(), QStringLiteral("KV25"), QStringLiteral("KV25_NR_EQUIP"),
                                   portaria), 1);
    // One row with two days gives two scheduler entries.
    EXPECT_EQ(agenda.Entries().size(), 2);

    // A device node alone enables neither button.
    device->setSelected(true);
    EXPECT_FALSE(editButton->isEnabled());
    EXPECT_FALSE(deleteButton->isEnabled());
    tree->clearSelection();
    device->child(0)->setSelected(true);
    EXPECT_TRUE(editButton->isEnabled());
    EXPECT_TRUE(deleteButton->isEnabled());

    whenEditorOpens([&](ui::TfrmAddColeta &dialog) {
        // When editing, the all-devices checkbox is hidden and only the row's own device is
        // listed, already checked.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Editar Agendamento"));
        EXPECT_FALSE(child<QCheckBox>(dialog, "chkTodosEquip")->isVisible());
        auto *equip = child<QListWidget>(dialog, "chklbEquip");
        ASSERT_EQ(equip->count(), 1);
        EXPECT_EQ(equip->item(0)->checkState(), Qt::Checked);
        auto *dias = child<QListWidget>(dialog, "chklsDias");
        EXPECT_EQ(itemNamed(dias, QStringLiteral("Quarta"))->checkState(), Qt::Checked);
        check(dias, QStringLiteral("Segunda"), false);
        check(dias, QStringLiteral("Sexta"));
        child<QTimeEdit>(dialog, "dtpTime")->setTime(QTime(9, 5));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(editButton, Qt::LeftButton);

    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("09:05 - Qua\\Sex"));
    const auto rows = store.Lista();
    ASSERT_EQ(rows.value.size(), 1);
    EXPECT_EQ(rows.value[0].days, QStringLiteral("QUASEX"));
    EXPECT_EQ(rows.value[0].time, QTime(9, 5));
    // The row still has two days, Wednesday and Friday, so there are still two entries, now at the
    // new time.
    ASSERT_EQ(agenda.Entries().size(), 2);
    EXPECT_EQ(agenda.Entries()[0].time, QTime(9, 5));

    // Delete asks first; No keeps the row.
    tree->topLevelItem(0)->child(0)->setSelected(true);
    notifier.clear();
    // The queued answer is given to the confirmation box that delete shows.
    notifier.queueAnswer(BoxButton::No);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Deseja realmente excluir a coleta?"));
    EXPECT_EQ(notifier.boxes()[0].kind, q9::core::BoxKind::WarningYesNoDefaultNo);
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV25")), 1);

    tree->topLevelItem(0)->child(0)->setSelected(true);
    // Selecting the entry again and answering Yes deletes the row, its tree node and its scheduler
    // entries.
    notifier.queueAnswer(BoxButton::Yes);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV25")), 0);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(agenda.Entries().isEmpty());
}

TEST_F(AgendaWindow, AllDevicesAndAllDaysCheckEveryItem)
{
    if (IsSkipped())
        return;
    TAgendaEventsStore store(dm(), &agenda);
    // Code 0 opens the dialog for a new entry.
    ui::TfrmAddColeta dialog(store, 0, clock);
    child<QCheckBox>(dialog, "chkTodosEquip")->click();
    child<QCheckBox>(dialog, "chkTodosDias")->click();
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto rows = store.Lista();
    ASSERT_EQ(rows.value.size(), 2);
    EXPECT_EQ(rows.value[0].days, QStringLiteral("SEGTERQUAQUISEXSABDOM"));
    // The time left untouched defaults to the clock's 07:00.
    EXPECT_EQ(rows.value[0].time, QTime(7, 0));
    // Two devices times seven days gives 14 entries.
    EXPECT_EQ(agenda.Entries().size(), 14);
}

TEST_F(AgendaWindow, EditingAMissingRowSaysItCouldNotLoad)
{
    if (IsSkipped())
        return;
    TAgendaEventsStore store(dm(), &agenda);
    // No row has code 4711, so loading fails: the dialog shows the load-error box and disables OK.
    ui::TfrmAddColeta dialog(store, 4711, clock);
    EXPECT_FALSE(dialog.loaded());
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, TAgendaEventsStore::kErroCarregar);
    EXPECT_FALSE(child<QPushButton>(dialog, "btnOk")->isEnabled());
}

} // namespace

int main(int argc, char **argv)
{
    // A QApplication must exist before any widget is built, so this main takes the place of
    // gtest's default one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
