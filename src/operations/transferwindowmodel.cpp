/*
 * Keeps the transfer window's state. openFor and closeFor are queued to applyOpen and applyClose
 * on the model's thread, which keep the set of served devices and register the model as their
 * progress target. Progresso rebuilds the view the window shows.
 */
#include "operations/transferwindowmodel.h"

#include "core/translate.h"
#include "operations/progressmanager.h"

#include <QMetaObject>

namespace q9::operations {

TransferWindowModel::TransferWindowModel(TProgressManager *progress, QObject *parent)
    : ProgressTarget(parent), m_progress(progress)
{
    m_view = MontaProgresso(0, 0, 0, 0, &core::Translate);
}

void TransferWindowModel::openFor(int deviceCode)
{
    // Queued even on the own thread, so open and close keep their order.
    QMetaObject::invokeMethod(this, [this, deviceCode] { applyOpen(deviceCode); }, Qt::QueuedConnection);
}

void TransferWindowModel::closeFor(int deviceCode)
{
    QMetaObject::invokeMethod(this, [this, deviceCode] { applyClose(deviceCode); }, Qt::QueuedConnection);
}

void TransferWindowModel::applyOpen(int deviceCode)
{
    m_devices.insert(deviceCode);
    if (m_progress)
        m_progress->setTarget(deviceCode, this);
    m_view = MontaProgresso(0, 0, 0, 0, &core::Translate);
    Q_EMIT progressChanged();
    Q_EMIT showRequested(deviceCode);
}

void TransferWindowModel::applyClose(int deviceCode)
{
    // A close for a device never opened, or already closed, does nothing. For example, open 3,
    // open 5, close 3 keeps the window; close 5 empties the set and requests the close.
    if (!m_devices.remove(deviceCode))
        return;
    // Cleared only while still this model, leaving a target set later by others in place.
    if (m_progress && m_progress->target(deviceCode) == this)
        m_progress->clearTarget(deviceCode);
    if (m_devices.isEmpty())
        Q_EMIT closeRequested();
}

void TransferWindowModel::Progresso(int bytes, int bytesMax, int packs, int pack)
{
    m_view = MontaProgresso(bytes, bytesMax, packs, pack, &core::Translate);
    Q_EMIT progressChanged();
}

} // namespace q9::operations
