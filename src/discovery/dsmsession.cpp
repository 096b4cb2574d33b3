/*
 * Gives a window a worker thread that owns one lazily built TVornQ9Dsm. run queues each job to
 * m_worker on that thread and posts its continuation back to the GUI thread. The destructor stops
 * new work, frees the protocol object on its own thread and then joins the thread.
 */
#include "discovery/dsmsession.h"

#include <QThread>

namespace q9::discovery {

DsmSession::DsmSession(DsmOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_thread(std::make_unique<QThread>())
{
    qRegisterMetaType<TBroadCastItem>();
    m_thread->setObjectName(QStringLiteral("dsm"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

DsmSession::~DsmSession()
{
    // Set first, so jobs still queued return at once instead of running against a closing session.
    m_closing = true;
    // The protocol object's sockets belong to the session thread: free them there.
    QMetaObject::invokeMethod(m_worker, [this] { m_dsm.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void DsmSession::run(Job job, QObject *context, std::function<void()> done)
{
    // Checked on the GUI thread; a destroyed context drops only the continuation, not the job.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(m_worker, [this, job = std::move(job), guard, done = std::move(done)] {
        if (m_closing)
            return;
        if (!m_dsm) {
            m_dsm = std::make_unique<TVornQ9Dsm>(m_options);
            // Emitted from the worker thread; Qt's default connection queues it to receivers on
            // the GUI thread.
            m_dsm->setProgress([this](int total, int d) { Q_EMIT progress(total, d); });
        }
        job(*m_dsm);
        // Back on the GUI thread; `this` outlives every job (the destructor waits).
        QMetaObject::invokeMethod(this, [guard, done] {
            if (guard && done)
                done();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void DsmSession::discover(int listenMs)
{
    // Shared so the worker can write the result and the continuation, which is queued after the
    // job, can read it.
    auto ok = std::make_shared<bool>(false);
    run([this, listenMs, ok](TVornQ9Dsm &dsm) {
            *ok = dsm.Descobre(listenMs, [this](const TBroadCastItem &item) { Q_EMIT itemFound(item); });
        },
        this, [this, ok] { Q_EMIT discoveryFinished(*ok); });
}

} // namespace q9::discovery
