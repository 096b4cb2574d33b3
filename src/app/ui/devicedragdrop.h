#pragma once

#include <QObject>
#include <QPoint>

class QListWidget;
class QTreeView;

namespace q9::device {
class DeviceRegistry;
class TThreadData;
}

namespace q9::app {
class DeviceCopy;
class DeviceMenuPolicy;
class GroupedListProxy;
}

namespace q9::app::ui {

class DeviceSelection;

// Dragging one of the selected device's data kinds from the details panel
// onto another device of the list. DeviceMenuPolicy says whether a drag may
// start, DropPolicy whether a drop is taken, DeviceCopy copies.
class DeviceDragDrop : public QObject
{
    Q_OBJECT
public:
    // Watches both views; `proxy` is the list's model.
    DeviceDragDrop(QListWidget &sources, QTreeView &list, const GroupedListProxy &proxy,
                   DeviceSelection &selection, const DeviceMenuPolicy &policy,
                   const device::DeviceRegistry &registry, DeviceCopy &copy, QObject *parent = nullptr);

    // Fills the drag sources with what `rec` offers.
    void showSources(const device::TThreadData &rec);

Q_SIGNALS:
    // The refusal while hovering over a device, or empty when accepted.
    void statusText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool sourcesEvent(QEvent *event);
    bool listEvent(QEvent *event);
    // Whether the source's data kind may go to the device under
    // `viewportPos` (0 for none); the refusal text when not.
    bool dropAccepted(const QPoint &viewportPos, int kind, int *targetCode, QString *refusal) const;
    void drop(int kind, int targetCode);

    QListWidget &m_sources;
    QTreeView &m_list;
    const GroupedListProxy &m_proxy;
    DeviceSelection &m_selection;
    const DeviceMenuPolicy &m_policy;
    const device::DeviceRegistry &m_registry;
    DeviceCopy &m_copy;
    QPoint m_dragStart;
};

} // namespace q9::app::ui
