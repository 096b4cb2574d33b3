/*
 * Presents the registry's devices as a flat Qt list model whose rows hold only device codes,
 * reading each record from the registry whenever a role is asked for. The registry's signals drive
 * every change: an unknown code becomes a row insert, a known one a reorder plus repaint, a
 * removal a row removal, and a reload a full reset. Row order always comes from registryOrder, so
 * the model never sorts by itself.
 */
#include "app/devicelistmodel.h"

#include "app/devicedetails.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "device/deviceregistry.h"

#include <algorithm>

namespace q9::app {

// m_codes is built by calling registryOrder in the initializer list, which reads m_registry; this
// works only because m_registry is declared before m_codes, so that member order must stay.
DeviceListModel::DeviceListModel(device::DeviceRegistry &registry, QObject *parent)
    : QAbstractListModel(parent), m_registry(registry), m_codes(registryOrder())
{
    connect(&registry, &device::DeviceRegistry::deviceChanged, this, &DeviceListModel::onDeviceChanged);
    connect(&registry, &device::DeviceRegistry::devicesReloaded, this, &DeviceListModel::reload);
    connect(&registry, &device::DeviceRegistry::deviceRemoved, this, &DeviceListModel::onDeviceRemoved);
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_codes.size());
}

QModelIndex DeviceListModel::indexOf(int code) const
{
    const int row = rowOf(code);
    return row < 0 ? QModelIndex() : index(row);
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_codes.size())
        return {};
    const int code = m_codes.at(index.row());
    const device::TThreadData *rec = m_registry.record(code);
    // A code whose record is already gone shows as an empty row instead of failing.
    if (!rec)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return rec->description;
    case Qt::DecorationRole:
    case StatusImageRole:
        return rec->fncImagemStatus();
    case CodeRole:
        return code;
    case Qt::ToolTipRole:
        if (const std::optional<QString> semCanal = DeviceDetails::semCanal(*rec))
            return *semCanal;
        return {};
    case CommTypeRole:
        return rec->commType;
    case GroupRole:
        return DeviceDetails::grupo(rec->commType);
    default:
        return {};
    }
}

bool DeviceListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_codes.size())
        return false;
    const int code = m_codes.at(index.row());
    const QString text = value.toString().trimmed();
    // Whitespace-only input such as "   " trims to empty and is refused with a warning, leaving
    // the stored description untouched.
    if (text.isEmpty()) {
        core::fncMensagem(QStringLiteral("A descrição desejada é inválida"), core::BoxKind::WarningOk);
        return false;
    }
    // A failed store is logged with the device code and reported as false, so the view keeps the
    // old text.
    const db::ExecResult r = m_registry.GravaDescricao(code, text);
    if (!r.ok) {
        core::LogError(QStringLiteral("DeviceListModel"), r.error, QStringLiteral("GravaDescricao %1").arg(code));
        return false;
    }
    return true; // the registry's deviceChanged repaints and re-sorts the row
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(CodeRole, "code");
    names.insert(CommTypeRole, "commType");
    names.insert(GroupRole, "group");
    names.insert(StatusImageRole, "statusImage");
    return names;
}

void DeviceListModel::AtualizaImagens()
{
    // One dataChanged over rows 0 to n-1, limited to the two image roles; skipped for an empty
    // list, where index(-1) would be invalid.
    if (!m_codes.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_codes.size()) - 1), {Qt::DecorationRole, StatusImageRole});
}

QList<int> DeviceListModel::registryOrder() const
{
    // deviceRemoved comes before the registry drops the code from its order.
    QList<int> order = m_registry.codes();
    order.removeIf([this](int code) { return !m_registry.contains(code); });
    return order;
}

void DeviceListModel::onDeviceChanged(int code)
{
    const QList<int> order = registryOrder();
    if (!m_codes.contains(code)) {
        // A new device: insert it where the registry put it.
        const int row = int(order.indexOf(code));
        if (row < 0)
            return;
        QList<int> expected = m_codes;
        expected.insert(row, code);
        // Only an insertion at a single place can be signalled as one row insert: m_codes [3,9]
        // and order [3,7,9] give row 1 and match, but if the registry also moved another device
        // the lists differ and the model resets instead.
        if (expected != order)
            return reload();
        beginInsertRows({}, row, row);
        m_codes = order;
        endInsertRows();
        return;
    }
    followOrder();
    const int row = rowOf(code);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

void DeviceListModel::onDeviceRemoved(int code)
{
    const int row = rowOf(code);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_codes.removeAt(row);
    endRemoveRows();
}

void DeviceListModel::reload()
{
    // A reset drops every persistent index, so the selection and any open editor are lost; the
    // incremental paths above avoid that when they can.
    beginResetModel();
    m_codes = registryOrder();
    endResetModel();
}

void DeviceListModel::followOrder()
{
    const QList<int> order = registryOrder();
    if (order == m_codes)
        return;
    QList<int> a = order, b = m_codes;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // The sorted copies compare membership only; if a device was also added or dropped, a move
    // cannot express it and the model resets.
    if (a != b)
        return reload();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after.append(index(int(order.indexOf(m_codes.at(i.row()))), i.column()));
    m_codes = order;
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace q9::app
