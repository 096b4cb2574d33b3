#include "collection/ui/tfrmaddcoleta.h"

#include "core/daycodes.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "collection/tagendaeventsstore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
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

QListWidgetItem *checkable(QListWidget *list, const QString &text, const QVariant &data)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, data);
    return item;
}

} // namespace

TfrmAddColeta::TfrmAddColeta(TAgendaEventsStore &store, int code, const core::Clock &clock,
                             QWidget *parent)
    : QDialog(parent), m_store(store), m_code(code)
{
    setObjectName(QStringLiteral("frmAddColeta"));
    setWindowTitle(Translate(code == 0 ? QStringLiteral("Nova Coleta")
                                       : QStringLiteral("Editar Agendamento")));

    auto *group = new QGroupBox(Translate(QStringLiteral("Adicionar agendamento")), this);
    group->setObjectName(QStringLiteral("grpAdicionar"));
    m_dtpTime = new QTimeEdit(clock.now().time(), group);
    m_dtpTime->setObjectName(QStringLiteral("dtpTime"));
    m_dtpTime->setDisplayFormat(QStringLiteral("HH:mm"));

    m_chklsDias = new QListWidget(group);
    m_chklsDias->setObjectName(QStringLiteral("chklsDias"));
    for (const Day &day : kDays)
        checkable(m_chklsDias, Translate(QString::fromUtf8(day.name)), QString::fromLatin1(day.code));
    m_chkTodosDias = new QCheckBox(Translate(QStringLiteral("Todos os dias")), group);
    m_chkTodosDias->setObjectName(QStringLiteral("chkTodosDias"));

    m_chklbEquip = new QListWidget(group);
    m_chklbEquip->setObjectName(QStringLiteral("chklbEquip"));
    m_chkTodosEquip = new QCheckBox(Translate(QStringLiteral("Todos os equipamentos")), group);
    m_chkTodosEquip->setObjectName(QStringLiteral("chkTodosEquip"));

    for (QListWidget *list : {m_chklsDias, m_chklbEquip}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &pos) { showCheckMenu(list, pos); });
    }
    connect(m_chkTodosDias, &QCheckBox::clicked, this,
            [this](bool checked) { setAllChecked(m_chklsDias, checked); });
    connect(m_chkTodosEquip, &QCheckBox::clicked, this,
            [this](bool checked) { setAllChecked(m_chklbEquip, checked); });

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(m_dtpTime);
    left->addWidget(m_chklsDias);
    left->addWidget(m_chkTodosDias);
    auto *right = new QVBoxLayout;
    right->addWidget(m_chklbEquip);
    right->addWidget(m_chkTodosEquip);
    columns->addLayout(left);
    columns->addLayout(right);
    group->setLayout(columns);

    auto *buttons = new QDialogButtonBox(this);
    m_btnOk = buttons->addButton(Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    QPushButton *cancel =
        buttons->addButton(Translate(QStringLiteral("Cancelar")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // Accept only through ok(): it decides whether the dialog may close.
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmAddColeta::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    load();
}

void TfrmAddColeta::load()
{
    if (m_code == 0) {
        const auto devices = m_store.Equipamentos();
        m_loaded = devices.ok;
        for (const EquipamentoAgenda &device : devices.value)
            checkable(m_chklbEquip, device.description, device.code);
    } else {
        m_chkTodosEquip->hide();
        const auto row = m_store.Carrega(m_code);
        m_loaded = row.ok && row.found;
        if (m_loaded) {
            m_dtpTime->setTime(row.value.time);
            const QStringList codes = core::DayCodes::split(row.value.days);
            for (int i = 0; i < m_chklsDias->count(); ++i) {
                QListWidgetItem *item = m_chklsDias->item(i);
                if (codes.contains(item->data(Qt::UserRole).toString()))
                    item->setCheckState(Qt::Checked);
            }
            checkable(m_chklbEquip, row.value.deviceDescription, row.value.deviceCode)
                ->setCheckState(Qt::Checked);
        }
    }
    if (!m_loaded) {
        m_btnOk->setEnabled(false);
        core::fncMensagem(TAgendaEventsStore::kErroCarregar, core::BoxKind::ErrorOk);
    }
}

void TfrmAddColeta::setAllChecked(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmAddColeta::showCheckMenu(QListWidget *list, const QPoint &pos)
{
    QMenu menu(this);
    menu.addAction(Translate(QStringLiteral("Marcar Todos")), this,
                   [list] { setAllChecked(list, true); });
    menu.addAction(Translate(QStringLiteral("Desmarcar Todos")), this,
                   [list] { setAllChecked(list, false); });
    menu.exec(list->viewport()->mapToGlobal(pos));
}

QString TfrmAddColeta::checkedDays() const
{
    QString days;
    for (int i = 0; i < m_chklsDias->count(); ++i) {
        if (m_chklsDias->item(i)->checkState() == Qt::Checked)
            days += m_chklsDias->item(i)->data(Qt::UserRole).toString();
    }
    return days;
}

QList<int> TfrmAddColeta::checkedDevices() const
{
    QList<int> devices;
    for (int i = 0; i < m_chklbEquip->count(); ++i) {
        if (m_chklbEquip->item(i)->checkState() == Qt::Checked)
            devices << m_chklbEquip->item(i)->data(Qt::UserRole).toInt();
    }
    return devices;
}

void TfrmAddColeta::ok()
{
    m_btnOk->setEnabled(false);
    const QList<int> devices = checkedDevices();
    const QString days = checkedDays();
    AgendaResultado result = TAgendaEventsStore::Valida(devices, days);
    if (result.ok) {
        result = m_code == 0 ? m_store.Adiciona(devices, days, m_dtpTime->time())
                             : m_store.Altera(m_code, days, m_dtpTime->time());
    }
    m_btnOk->setEnabled(true);
    if (!result.ok) {
        core::fncMensagem(result.texto, result.kind);
        return;
    }
    accept();
}

} // namespace q9::collection::ui
