/*
 * Builds the shared dialog for entering one weekly schedule: a time editor, a checkable weekday
 * list and a checkable device list, each list with a check-all box and a right-click menu. A
 * subclass fills the device list through showDevices for a new entry or showRow for an edited one,
 * or calls loadFailed, which turns Ok off. On Ok, ok() gathers the checked device codes as
 * integers and the checked day codes joined in list order. It has TAgendaEventsStore::Valida check
 * them, passes them to the subclass's save, and closes only when both succeed.
 */
#include "collection/ui/scheduleentrydialog.h"

#include "core/daycodes.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace q9::collection::ui {

using core::Translate;

namespace {

// The day list in stored order, with the code each item stands for.
struct Day { const char *name; const char *code; };
constexpr Day kDays[] = {
    {"Segunda", "SEG"}, {"Terça", "TER"}, {"Quarta", "QUA"}, {"Quinta", "QUI"},
    {"Sexta", "SEX"},   {"Sábado", "SAB"}, {"Domingo", "DOM"},
};

// Creates an item that the list owns, unchecked but user-checkable, with its code in Qt::UserRole,
// where checkedData reads it back.
QListWidgetItem *checkable(QListWidget *list, const QString &text, const QVariant &data)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, data);
    return item;
}

void setAllChecked(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Returns the Qt::UserRole data of the checked items in list order; an empty list when nothing is
// checked.
QVariantList checkedData(const QListWidget *list)
{
    QVariantList out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->data(Qt::UserRole);
    }
    return out;
}

// The pop-up on the list and the box that checks or unchecks every item.
void checkAllControls(QListWidget *list, QCheckBox *all)
{
    // A custom policy makes a right-click emit customContextMenuRequested instead of showing Qt's
    // default menu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [list](const QPoint &pos) {
        QMenu menu(list);
        menu.addAction(Translate(QStringLiteral("Marcar Todos")), list, [list] { setAllChecked(list, true); });
        menu.addAction(Translate(QStringLiteral("Desmarcar Todos")), list, [list] { setAllChecked(list, false); });
        // The menu lives on the stack, so exec blocks until an action is chosen or the menu is
        // dismissed, and the position is mapped from viewport to screen coordinates.
        menu.exec(list->viewport()->mapToGlobal(pos));
    });
    // Only a user click on the box reaches the list; nothing here feeds item changes back to the
    // box.
    QObject::connect(all, &QCheckBox::clicked, list, [list](bool checked) { setAllChecked(list, checked); });
}

} // namespace

ScheduleEntryDialog::ScheduleEntryDialog(const char *objectName, const QString &caption, const char *dayListName,
                                         bool editing, const core::Clock &clock, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);

    auto *group = new QGroupBox(Translate(QStringLiteral("Adicionar agendamento")), this);
    group->setObjectName(QStringLiteral("grpAdicionar"));
    // The time starts at the clock's current time; showRow overwrites it for an edited entry.
    m_dtpTime = new QTimeEdit(clock.now().time(), group);
    m_dtpTime->setObjectName(QStringLiteral("dtpTime"));
    m_dtpTime->setDisplayFormat(QStringLiteral("HH:mm"));

    m_days = new QListWidget(group);
    // The day list's object name comes from the caller, while every other widget here has a fixed
    // name.
    m_days->setObjectName(QLatin1String(dayListName));
    for (const Day &day : kDays)
        checkable(m_days, Translate(QString::fromUtf8(day.name)), QString::fromLatin1(day.code));
    auto *chkTodosDias = new QCheckBox(Translate(QStringLiteral("Todos os dias")), group);
    chkTodosDias->setObjectName(QStringLiteral("chkTodosDias"));
    checkAllControls(m_days, chkTodosDias);

    // Starts empty; showDevices or showRow fills it.
    m_devices = new QListWidget(group);
    m_devices->setObjectName(QStringLiteral("chklbEquip"));
    auto *chkTodosEquip = new QCheckBox(Translate(QStringLiteral("Todos os equipamentos")), group);
    chkTodosEquip->setObjectName(QStringLiteral("chkTodosEquip"));
    checkAllControls(m_devices, chkTodosEquip);
    // Editing shows a single device, so the check-all box for devices is hidden.
    chkTodosEquip->setHidden(editing);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(m_dtpTime);
    left->addWidget(m_days);
    left->addWidget(chkTodosDias);
    auto *right = new QVBoxLayout;
    right->addWidget(m_devices);
    right->addWidget(chkTodosEquip);
    columns->addLayout(left);
    columns->addLayout(right);
    group->setLayout(columns);

    auto *buttons = new QDialogButtonBox(this);
    m_btnOk = buttons->addButton(Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    QPushButton *cancel = buttons->addButton(Translate(QStringLiteral("Cancelar")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // Accept only through ok(): it decides whether the dialog may close.
    connect(m_btnOk, &QPushButton::clicked, this, &ScheduleEntryDialog::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Left empty here; it sits between the group and the buttons, where extras() lets subclasses
    // add controls.
    m_extras = new QVBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(m_extras);
    layout->addWidget(buttons);
}

void ScheduleEntryDialog::showDevices(const QString &className,
                                      const db::ReadResult<QList<EquipamentoAgenda>> &devices)
{
    // A failed read adds no devices and goes through loadFailed, which disables Ok.
    if (!devices) {
        loadFailed(className, devices.error);
        return;
    }
    // Set before the items are added; loaded() then reports true even when the store returned no
    // devices.
    m_loaded = true;
    for (const EquipamentoAgenda &device : devices.value)
        checkable(m_devices, device.description, device.code);
}

void ScheduleEntryDialog::showRow(const EquipamentoAgenda &device, const QString &days, const QTime &time)
{
    m_loaded = true;
    m_dtpTime->setTime(time);
    // Each day item whose code is among the split codes is checked; the others keep the unchecked
    // state from construction.
    const QStringList codes = core::DayCodes::split(days);
    for (int i = 0; i < m_days->count(); ++i) {
        QListWidgetItem *item = m_days->item(i);
        if (codes.contains(item->data(Qt::UserRole).toString()))
            item->setCheckState(Qt::Checked);
    }
    // Only the entry's own device is listed, and it is checked.
    checkable(m_devices, device.description, device.code)->setCheckState(Qt::Checked);
}

void ScheduleEntryDialog::loadFailed(const QString &className, const QString &error)
{
    // Disabling Ok keeps the user from saving a dialog whose data never arrived.
    m_loaded = false;
    m_btnOk->setEnabled(false);
    // Logged with the caller's class name and the method name "load".
    core::LogError(className, error, QStringLiteral("load"));
    core::fncMensagem(TAgendaEventsStore::kErroCarregar, core::BoxKind::ErrorOk);
}

void ScheduleEntryDialog::ok()
{
    // Ok stays disabled while the choice is validated and saved, and it is re-enabled before any
    // message or close.
    m_btnOk->setEnabled(false);
    QList<int> devices;
    for (const QVariant &code : checkedData(m_devices))
        devices << code.toInt();
    // Codes are joined without separators in list order: checking Sexta and Segunda gives
    // "SEGSEX".
    QString days;
    for (const QVariant &code : checkedData(m_days))
        days += code.toString();
    // Validation runs first; save is reached only for a valid choice, and its result replaces the
    // validation result.
    AgendaResultado result = TAgendaEventsStore::Valida(devices, days);
    if (result.ok)
        result = save(devices, days, m_dtpTime->time());
    m_btnOk->setEnabled(true);
    // A failed validation or save shows its text with its box kind and leaves the dialog open with
    // the user's choice intact.
    if (!result.ok) {
        core::fncMensagem(result.texto, result.kind);
        return;
    }
    accept();
}

} // namespace q9::collection::ui
