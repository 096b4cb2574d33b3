#pragma once

#include <QAbstractListModel>
#include <QList>

namespace q9::device {
class DeviceRegistry;
}

namespace q9::app {

// The device list: one row per registered device in the registry's order,
// following its signals. Renaming in place stores the new description.
class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        CodeRole = Qt::UserRole + 1, // device code (int)
        CommTypeRole,                // communication type, the list's group (int)
        GroupRole,                   // the group's caption (translated)
        StatusImageRole,             // fncImagemStatus (same as Qt::DecorationRole)
    };

    explicit DeviceListModel(device::DeviceRegistry &registry, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // EditRole: the trimmed text is stored (first 30 characters); an empty
    // text is refused with "A descrição desejada é inválida" and the old
    // caption stays.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int codeAt(int row) const { return row >= 0 && row < m_codes.size() ? m_codes.at(row) : 0; }
    int rowOf(int code) const { return int(m_codes.indexOf(code)); }
    QModelIndex indexOf(int code) const;

    // Message 1040: every row's status image again.
    void AtualizaImagens();

private:
    void onDeviceChanged(int code);
    void onDeviceRemoved(int code);
    void reload();
    QList<int> registryOrder() const;
    // Moves rows to the registry's order, keeping persistent indexes (the
    // selection, an open editor) on their devices.
    void followOrder();

    device::DeviceRegistry &m_registry;
    QList<int> m_codes;
};

} // namespace q9::app
