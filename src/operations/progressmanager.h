#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>

namespace q9::kernel {
class TKernel;
}

namespace q9::device {
class DeviceRegistry;
}

namespace q9::operations {


// Something that shows a device's transfer progress (the transfer window's
// model, a collection panel). Lives on the GUI thread.
class ProgressTarget : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Progresso(int bytes, int bytesMax, int packs, int pack) = 0;
};

// Routes the library's progress events to the progress target of the device
// whose channel reported them. Lives on the GUI thread: the library raises
// OnProgresso on its own thread, so the connection is queued and targets are
// only touched here.
class TProgressManager : public QObject
{
    Q_OBJECT
public:
    // (device code, threadIndex) in the order of the device list.
    using DeviceList = std::function<QList<QPair<int, int>>()>;

    TProgressManager(kernel::TKernel &kernel, device::DeviceRegistry &registry, QObject *parent = nullptr);
    TProgressManager(kernel::TKernel &kernel, DeviceList devices, QObject *parent = nullptr);

    // A target that is destroyed clears itself.
    void setTarget(int deviceCode, ProgressTarget *target);
    void clearTarget(int deviceCode);
    ProgressTarget *target(int deviceCode) const;

    // The first device of the list on this channel that has a target gets the
    // event; none: ignored. Public so the handler can be driven directly.
    void OnProgresso(int threadIndex, int byte, int byteMax, int buffer, int bufferMax);

private:
    DeviceList m_devices;
    QHash<int, QPointer<ProgressTarget>> m_targets;
};

} // namespace q9::operations
