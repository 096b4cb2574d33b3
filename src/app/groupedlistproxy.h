#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <QVector>

namespace q9::app {

// Shows a flat list model as a two-level tree: one parent row per group (in
// group order, empty groups left out) holding the rows whose group role
// names it. Data changes pass through without a reset, so selections and
// in-place edits survive status updates; rows added or removed rebuild it.
class GroupedListProxy : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit GroupedListProxy(QObject *parent = nullptr);

    // groupNames[i] is the caption of group i; the role's value selects it.
    void setGroups(int groupRole, const QStringList &groupNames);
    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return m_source; }

    QModelIndex mapToSource(const QModelIndex &proxy) const;
    QModelIndex mapFromSource(const QModelIndex &source) const;
    bool isGroup(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Group
    {
        int key = 0;
        QVector<int> rows; // source rows
    };
    void rebuild();
    void sourceDataChanged(const QModelIndex &from, const QModelIndex &to,
                           const QList<int> &roles);
    int groupKey(int sourceRow) const;

    QPointer<QAbstractItemModel> m_source;
    int m_groupRole = Qt::UserRole;
    QStringList m_groupNames;
    QVector<Group> m_groups;
    QVector<QPair<int, int>> m_position; // source row -> (group, row in group)
};

} // namespace q9::app
