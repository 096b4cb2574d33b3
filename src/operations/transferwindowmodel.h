#pragma once

#include "operations/progressdisplay.h"
#include "operations/progressmanager.h"

#include <QObject>
#include <QPointer>
#include <QSet>

namespace q9::operations {

// How a transfer opens and closes the transfer window. Called from operation
// workers; implementations hand the calls to the GUI thread.
class TransferWindowControl
{
public:
    virtual ~TransferWindowControl() = default;
    virtual void openFor(int deviceCode) = 0;
    virtual void closeFor(int deviceCode) = 0;
};

// The state behind "Transferência de Dados...": which devices are being
// served, whether the window may be closed, and the last progress shown. It
// is the progress target of every device it serves. Lives on the GUI thread;
// openFor/closeFor may be called from any thread and take effect there, in order.
class TransferWindowModel : public ProgressTarget, public TransferWindowControl
{
    Q_OBJECT
public:
    explicit TransferWindowModel(TProgressManager *progress = nullptr, QObject *parent = nullptr);

    void openFor(int deviceCode) override;
    void closeFor(int deviceCode) override;

    // The user may close the window only when no transfer runs.
    bool mayClose() const { return m_devices.isEmpty(); }
    QSet<int> devices() const { return m_devices; }
    const ProgressView &view() const { return m_view; }

    void Progresso(int bytes, int bytesMax, int packs, int pack) override;

Q_SIGNALS:
    void showRequested(int deviceCode);
    void closeRequested();
    void progressChanged();

private:
    void applyOpen(int deviceCode);
    void applyClose(int deviceCode);

    QPointer<TProgressManager> m_progress;
    QSet<int> m_devices;
    ProgressView m_view;
};

} // namespace q9::operations
