/*
 * Builds the shared list window for a weekly schedule: a header-less tree with one node per device
 * and, under it, one node per schedule row, plus Adicionar, Alterar, Excluir and Fechar buttons.
 * reload() clears the tree and rebuilds it from the subclass's nodes(). Each selection change runs
 * updateButtons, which enables buttons from the keys of the selected schedule nodes. Adding and
 * editing go through the subclass's openEditor and reload only after a save; deleting asks first,
 * calls removeRows and always reloads. The base constructor never calls reload, so the tree stays
 * empty until a subclass does.
 */
#include "collection/ui/scheduletreedialog.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::collection::ui {

using core::Translate;

namespace {
// Device nodes hold 0; schedule nodes their row's key.
constexpr int kKeyRole = Qt::UserRole;
// Schedule nodes also carry ScheduleNode::data here; device nodes leave it unset.
constexpr int kDataRole = Qt::UserRole + 1;
} // namespace

ScheduleTreeDialog::ScheduleTreeDialog(const char *objectName, const QString &caption, const char *treeName,
                                       QString warning, QWidget *parent)
    : QDialog(parent), m_warning(std::move(warning))
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QLatin1String(treeName));
    m_tree->setHeaderHidden(true);
    // Extended selection lets several rows be picked for one delete.
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &ScheduleTreeDialog::updateButtons);

    auto *buttons = new QHBoxLayout;
    // Creates a button owned by the dialog, wires its click to the given member and appends it to
    // the row; only Alterar and Excluir are kept, because updateButtons toggles them.
    const auto button = [this, buttons](const char *name, const QString &text, void (ScheduleTreeDialog::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button("btnAdicionar", Translate(QStringLiteral("Adicionar")), &ScheduleTreeDialog::addEntry);
    m_btnAlterar = button("btnAlterar", Translate(QStringLiteral("Alterar")), &ScheduleTreeDialog::editEntry);
    m_btnExcluir = button("btnExcluir", Translate(QStringLiteral("Excluir")), &ScheduleTreeDialog::deleteEntries);
    buttons->addStretch();
    button("btnFechar", Translate(QStringLiteral("Fechar")), &QDialog::accept);

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_tree);
    m_layout->addLayout(buttons);
}

void ScheduleTreeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The warning balloon shows on the first showing only; later shows of the same dialog skip it.
    if (m_warned)
        return;
    m_warned = true;
    core::Notifier::instance().showBalloon(QString(), m_warning, core::BalloonKind::Warning, 60);
}

void ScheduleTreeDialog::reload()
{
    // Cleared before reading, so a failed read leaves an empty tree rather than stale keys.
    m_tree->clear();
    QString error;
    const std::optional<QList<ScheduleNode>> rows = nodes(error);
    if (!rows) {
        core::LogError(QString::fromLatin1(metaObject()->className()), error, QStringLiteral("reload"));
        core::fncMensagem(TAgendaEventsStore::kErroGravar, core::BoxKind::ErrorOk);
    }
    // A device node is started whenever the device code differs from the previous row's. Rows for
    // devices 3, 3, 5, 3 give three device nodes, so nodes() must return rows grouped by device.
    // The null test covers a first row whose device code is 0.
    QTreeWidgetItem *device = nullptr;
    int deviceCode = 0;
    for (const ScheduleNode &row : rows.value_or(QList<ScheduleNode>())) {
        if (!device || row.deviceCode != deviceCode) {
            deviceCode = row.deviceCode;
            device = new QTreeWidgetItem(m_tree, {row.deviceName});
            device->setData(0, kKeyRole, 0);
            device->setExpanded(true);
        }
        auto *node = new QTreeWidgetItem(device, {row.text});
        node->setData(0, kKeyRole, row.key);
        node->setData(0, kDataRole, row.data);
    }
    // Clearing drops the selection, so the buttons are recomputed.
    updateButtons();
}

QList<int> ScheduleTreeDialog::selectedKeys() const
{
    QList<int> keys;
    for (const QTreeWidgetItem *item : m_tree->selectedItems()) {
        // Device nodes hold key 0 and are skipped, so only schedule rows are counted.
        if (const int key = item->data(0, kKeyRole).toInt(); key > 0)
            keys << key;
    }
    return keys;
}

void ScheduleTreeDialog::updateButtons()
{
    const QList<int> keys = selectedKeys();
    // Selecting one schedule node and its device node gives one key but two items, so Alterar
    // stays off while Excluir is on.
    m_btnAlterar->setEnabled(keys.size() == 1 && m_tree->selectedItems().size() == 1);
    m_btnExcluir->setEnabled(!keys.isEmpty());
}

void ScheduleTreeDialog::addEntry()
{
    if (openEditor(0))
        reload();
}

void ScheduleTreeDialog::editEntry()
{
    const QList<int> keys = selectedKeys();
    // The size is checked again because editEntry is public and can be called without the button.
    if (keys.size() == 1 && openEditor(keys.first()))
        reload();
}

void ScheduleTreeDialog::deleteEntries()
{
    const QList<int> keys = selectedKeys();
    if (keys.isEmpty())
        return;
    if (core::fncMensagem(QStringLiteral("Deseja realmente excluir a coleta?"), core::BoxKind::WarningYesNoDefaultNo)
        != core::BoxButton::Yes)
        return;
    const AgendaResultado result = removeRows(keys);
    if (!result.ok)
        core::fncMensagem(result.texto, result.kind);
    // Reloads whether or not removeRows succeeded, so the tree is reread from the store.
    reload();
}

} // namespace q9::collection::ui
