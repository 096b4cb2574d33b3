#pragma once

#include "discovery/tvornq9dsm.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace q9::discovery {

// Runs one TVornQ9Dsm on a thread of its own for a window: jobs run there in
// order, their continuations back on this object's (GUI) thread, and
// discovery answers arrive as signals while the discovery still listens.
class DsmSession : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<void(TVornQ9Dsm &dsm)>;

    explicit DsmSession(DsmOptions options, QObject *parent = nullptr);
    ~DsmSession() override; // waits for the running job; drops queued ones

    // `done` runs on this object's thread after `job`, unless `context` is gone.
    void run(Job job, QObject *context, std::function<void()> done);
    // Clears the list and listens for `listenMs`: itemFound per module, then
    // discoveryFinished.
    void discover(int listenMs = 2500);

Q_SIGNALS:
    void itemFound(const q9::discovery::TBroadCastItem &item);
    void discoveryFinished(bool ok);
    void progress(int total, int done);

private:
    DsmOptions m_options;
    std::unique_ptr<QThread> m_thread;
    QObject *m_worker = nullptr;          // lives on m_thread
    std::atomic<bool> m_closing{false};
    std::unique_ptr<TVornQ9Dsm> m_dsm;    // made, used and destroyed on m_thread
};

} // namespace q9::discovery

Q_DECLARE_METATYPE(q9::discovery::TBroadCastItem)
