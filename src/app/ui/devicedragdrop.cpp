/*
 * Drives copying by dragging an entry of the source list onto the device tree. `showSources` fills
 * that list from the focused device's record. Event filters on both viewports handle the gesture.
 * A press records the start point. A move past the drag distance starts a drag carrying the copy
 * kind, when the policy allows. Over the tree each enter, move and drop asks `dropAccepted`, which
 * maps the point to a device code and asks `DropPolicy` for a refusal text. An empty text accepts;
 * otherwise the text goes out through `statusText`. `drop` may select the target, then calls
 * `copia`.
 */
#include "app/ui/devicedragdrop.h"

#include "app/devicecopy.h"
#include "app/devicedetails.h"
#include "app/devicelistmodel.h"
#include "app/devicemenupolicy.h"
#include "app/droppolicy.h"
#include "app/groupedlistproxy.h"
#include "app/ui/deviceselection.h"
#include "device/deviceregistry.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>

namespace q9::app::ui {

namespace {

// A private format, so other drags pass on to the view untouched (`listEvent` returns false for
// them).
const char kDragMime[] = "application/x-velmarq9-copy";

QString dragMime()
{
    return QString::fromLatin1(kDragMime);
}

} // namespace

DeviceDragDrop::DeviceDragDrop(QListWidget &sources, QTreeView &list, const GroupedListProxy &proxy,
                               DeviceSelection &selection, const DeviceMenuPolicy &policy,
                               const device::DeviceRegistry &registry, DeviceCopy &copy, QObject *parent)
    : QObject(parent), m_sources(sources), m_list(list), m_proxy(proxy), m_selection(selection),
      m_policy(policy), m_registry(registry), m_copy(copy)
{
    m_sources.setDragEnabled(true);
    // Mouse and drag events arrive at the viewport, so the filters sit there.
    m_sources.viewport()->installEventFilter(this);
    m_list.setAcceptDrops(true);
    m_list.viewport()->setAcceptDrops(true);
    m_list.viewport()->installEventFilter(this);
}

void DeviceDragDrop::showSources(const device::TThreadData &rec)
{
    m_sources.clear();
    const QList<DragSource> sources = DeviceDetails::fontesArraste(rec, m_policy.advancedMode());
    for (const DragSource &s : sources) {
        auto *item = new QListWidgetItem(s.caption, &m_sources);
        // The kind travels as an int and becomes the drag payload.
        item->setData(Qt::UserRole, int(s.kind));
    }
}

bool DeviceDragDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sources.viewport())
        return sourcesEvent(event);
    if (watched == m_list.viewport())
        return listEvent(event);
    return QObject::eventFilter(watched, event);
}

bool DeviceDragDrop::sourcesEvent(QEvent *event)
{
    // The press point also picks the dragged item, so the item under the press is used, not the
    // one under the pointer.
    if (event->type() == QEvent::MouseButtonPress)
        m_dragStart = static_cast<QMouseEvent *>(event)->pos();
    if (event->type() != QEvent::MouseMove)
        return false;
    const auto *move = static_cast<QMouseEvent *>(event);
    // Without the left button or inside the drag distance, the event goes on to the list.
    if (!(move->buttons() & Qt::LeftButton)
        || (move->pos() - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Past the drag distance the move is ours, whether a drag starts or not.
    QListWidgetItem *item = m_sources.itemAt(m_dragStart);
    const device::TThreadData *rec = m_registry.record(m_selection.focusedCode());
    // No item, no focused device or a refusing policy: the move is consumed and no drag starts.
    if (!item || !rec
        || !m_policy.permiteArrastar(DeviceFacts::from(*rec),
                                     SelectionFacts::from(m_registry, m_selection.selectedCodes())))
        return true;
    auto *mime = new QMimeData;
    // The payload is the kind as decimal text, e.g. kind 3 becomes "3"; `listEvent` reads it back
    // with `toInt`.
    mime->setData(dragMime(), QByteArray::number(item->data(Qt::UserRole).toInt()));
    auto *drag = new QDrag(&m_sources);
    drag->setMimeData(mime);
    // `exec` returns when the drag ends.
    drag->exec(Qt::CopyAction);
    return true;
}

bool DeviceDragDrop::listEvent(QEvent *event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (!e->mimeData()->hasFormat(dragMime()))
            return false;
        const int kind = e->mimeData()->data(dragMime()).toInt();
        int target = 0;
        QString refusal;
        // Each move re-checks at the pointer, so the status text follows the hover; an accepted
        // spot clears it.
        if (dropAccepted(e->position().toPoint(), kind, &target, &refusal)) {
            Q_EMIT statusText(QString());
            e->acceptProposedAction();
        } else {
            Q_EMIT statusText(refusal);
            e->ignore();
        }
        // The view's own drag handling is skipped for this format.
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto *e = static_cast<QDropEvent *>(event);
        const int kind = e->mimeData()->data(dragMime()).toInt();
        int target = 0;
        QString refusal;
        // The drop point is checked again before anything is copied.
        if (dropAccepted(e->position().toPoint(), kind, &target, &refusal)) {
            e->acceptProposedAction();
            drop(kind, target);
        }
        return true;
    }
    return false;
}

bool DeviceDragDrop::dropAccepted(const QPoint &viewportPos, int kind, int *targetCode, QString *refusal) const
{
    const device::TThreadData *source = m_registry.record(m_selection.focusedCode());
    const QModelIndex under = m_proxy.mapToSource(m_list.indexAt(viewportPos));
    // A point outside any row gives target 0, judged by `DropPolicy` with no target record.
    const int target = under.isValid() ? under.data(DeviceListModel::CodeRole).toInt() : 0;
    // Without a focused device the refusal stays empty, so the status text is cleared while the
    // drop is refused.
    if (!source)
        return false;
    *targetCode = target;
    *refusal = DropPolicy::recusa(operations::TipoCopia(kind), *source, target ? m_registry.record(target) : nullptr);
    return refusal->isEmpty();
}

void DeviceDragDrop::drop(int kind, int targetCode)
{
    // The source is the device focused at drop time.
    const int sourceCode = m_selection.focusedCode();
    // For some kinds the target becomes the only selected device before the copy starts.
    if (DropPolicy::selecionaDestino(operations::TipoCopia(kind)))
        m_selection.selectCodes({targetCode});
    m_copy.copia(operations::TipoCopia(kind), sourceCode, targetCode);
}

} // namespace q9::app::ui
