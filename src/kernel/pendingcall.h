#pragma once

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace q9::kernel {

// One request handed from a caller's thread to the channel's I/O thread; the
// caller waits on it, the I/O thread finishes it exactly once.
struct PendingCall {
    quint16 opcode = 0;
    QByteArray request;
    quint8 address = 0;
    int timeoutMs = 3000;
    // Set before the call is started; runs on the finishing thread, once,
    // unless a waiter gave up first.
    std::function<void()> onFinished;

    // Returns false when the call was already finished (late answer after a
    // time-out, or the reverse).
    bool finish(int status, QByteArray answer = {})
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_done)
                return false;
            m_done = true;
            m_status = status;
            m_answer = std::move(answer);
            m_cv.notify_all();
        }
        if (onFinished)
            onFinished();
        return true;
    }

    // Waits at most ms; a call that did not finish by then is finished with
    // `status` (the I/O thread's own time-out normally comes first).
    void wait(int ms, int status)
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; })) {
            m_done = true;
            m_status = status;
        }
    }

    // Finished already: before it was sent, that means its caller gave up
    // waiting and reported the failure, so it must never reach the device.
    bool finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }

    int status() const
    {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    QByteArray answer() const
    {
        std::lock_guard lock(m_mutex);
        return m_answer;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    int m_status = 0;
    QByteArray m_answer;
};

} // namespace q9::kernel
