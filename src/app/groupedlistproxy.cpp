/*
 * Presents a flat source model as groups of children. Each distinct integer value of a chosen role
 * in column 0 becomes a top-level row, in ascending order, and the source rows that carry that
 * value become its children in source order. rebuild derives both the group list and the reverse
 * table from source row to (group, position). Every structural change in the source runs rebuild
 * inside a model reset, as does a data change that moves a row into another group. Indexes encode
 * their level in internalId, which index, parent, the mapping functions and the data accessors all
 * decode.
 */
#include "app/groupedlistproxy.h"

#include <map>

namespace q9::app {

namespace {
// internalId 0 marks a group row; a child carries its group's index + 1.
constexpr quintptr kGroupId = 0;
} // namespace

GroupedListProxy::GroupedListProxy(QObject *parent) : QAbstractItemModel(parent) {}

// Changing the role or the captions resets the whole tree, because the grouping itself may change.
void GroupedListProxy::setGroups(int groupRole, const QStringList &groupNames)
{
    beginResetModel();
    m_groupRole = groupRole;
    m_groupNames = groupNames;
    rebuild();
    endResetModel();
}

void GroupedListProxy::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // Connections to the previous source are dropped first, so its signals no longer reset this
    // model.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        // Inserted, removed or moved rows and layout changes shift positions throughout
        // m_position, so each of them rebuilds the tree.
        auto reset = [this] {
            beginResetModel();
            rebuild();
            endResetModel();
        };
        connect(m_source, &QAbstractItemModel::modelReset, this, reset);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, reset);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, reset);
        connect(m_source, &QAbstractItemModel::rowsMoved, this, reset);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, reset);
        connect(m_source, &QAbstractItemModel::dataChanged, this,
                &GroupedListProxy::sourceDataChanged);
    }
    rebuild();
    endResetModel();
}

int GroupedListProxy::groupKey(int sourceRow) const
{
    // Only column 0 is read, and toInt turns a missing or non-numeric value into 0, so such rows
    // join the group with key 0.
    return m_source->index(sourceRow, 0).data(m_groupRole).toInt();
}

void GroupedListProxy::rebuild()
{
    m_groups.clear();
    m_position.clear();
    if (!m_source)
        return;
    // std::map keeps keys sorted, so groups come out in ascending key order and keys without rows
    // never appear. For example, keys [2, 0, 2] for rows 0..2 give group 0 = key 0 with row 1 and
    // group 1 = key 2 with rows 0 and 2, so m_position = [(1,0), (0,0), (1,1)].
    std::map<int, QVector<int>> byKey;
    const int rows = m_source->rowCount();
    for (int r = 0; r < rows; ++r)
        byKey[groupKey(r)].append(r);
    m_position.resize(rows);
    for (auto &[key, list] : byKey) {
        const int g = int(m_groups.size());
        for (int i = 0; i < list.size(); ++i)
            m_position[list[i]] = {g, i};
        m_groups.append(Group{key, std::move(list)});
    }
}

void GroupedListProxy::sourceDataChanged(const QModelIndex &from, const QModelIndex &to,
                                         const QList<int> &roles)
{
    // Rows past the table are ignored. Each changed row is forwarded as its own dataChanged, since
    // neighbouring source rows may sit in different groups.
    for (int r = from.row(); r <= to.row(); ++r) {
        if (r >= m_position.size())
            break;
        // A device that changed group moves: rebuild.
        if (m_groups[m_position[r].first].key != groupKey(r)) {
            // The reset ends the loop at once, because the rebuilt tree already reflects every
            // row's new data.
            beginResetModel();
            rebuild();
            endResetModel();
            return;
        }
        const QModelIndex proxy = mapFromSource(m_source->index(r, 0));
        Q_EMIT dataChanged(proxy, proxy, roles);
    }
}

QModelIndex GroupedListProxy::mapToSource(const QModelIndex &proxy) const
{
    if (!proxy.isValid() || proxy.internalId() == kGroupId || !m_source)
        return {};
    // internalId minus one is the group index, and row() is the position within that group.
    const Group &g = m_groups.at(int(proxy.internalId() - 1));
    return m_source->index(g.rows.at(proxy.row()), 0);
}

QModelIndex GroupedListProxy::mapFromSource(const QModelIndex &source) const
{
    if (!source.isValid() || source.row() >= m_position.size())
        return {};
    const auto [g, row] = m_position.at(source.row());
    // Children of group g carry g + 1, so a child in group 0 gets internalId 1 and never clashes
    // with the group id 0.
    return createIndex(row, 0, quintptr(g + 1));
}

bool GroupedListProxy::isGroup(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == kGroupId;
}

QModelIndex GroupedListProxy::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists. An invalid parent asks for a group row, and a group parent asks for
    // one of its children.
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_groups.size() ? createIndex(row, 0, kGroupId) : QModelIndex();
    // Children have no children of their own.
    if (parent.internalId() != kGroupId || parent.row() >= m_groups.size())
        return {};
    return row < m_groups[parent.row()].rows.size()
               ? createIndex(row, 0, quintptr(parent.row() + 1))
               : QModelIndex();
}

QModelIndex GroupedListProxy::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kGroupId)
        return {};
    // A child's parent is the group row at its internalId minus one.
    return createIndex(int(child.internalId() - 1), 0, kGroupId);
}

int GroupedListProxy::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    // Child rows are leaves and report no rows.
    if (parent.internalId() == kGroupId && parent.row() < m_groups.size())
        return int(m_groups[parent.row()].rows.size());
    return 0;
}

int GroupedListProxy::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant GroupedListProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == kGroupId) {
        if (role != Qt::DisplayRole)
            return {};
        const int key = m_groups.at(index.row()).key;
        // A group shows the caption indexed by its key, or the key as a number when no caption
        // exists; key 7 with three names shows "7". Roles other than display return nothing.
        return key >= 0 && key < m_groupNames.size() ? m_groupNames.at(key) : QString::number(key);
    }
    return mapToSource(index).data(role);
}

bool GroupedListProxy::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex source = mapToSource(index);
    // Group rows map to no source index, so editing one returns false.
    return source.isValid() && m_source->setData(source, value, role);
}

Qt::ItemFlags GroupedListProxy::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group rows are enabled but cannot be selected or edited.
    if (index.internalId() == kGroupId)
        return Qt::ItemIsEnabled;
    return m_source->flags(mapToSource(index));
}

} // namespace q9::app
