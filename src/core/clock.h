#pragma once

#include <QDateTime>
#include <QMutex>

namespace q9::core {

// Source of "now" for every rule that depends on time, so schedulers and
// online decisions can be tested at any moment without waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    QDate today() const { return now().date(); }

    // The process-wide wall clock.
    static const Clock &system();
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that only moves when told; safe to read from several threads.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 1), QTime(8, 0)));

    QDateTime now() const override;
    void set(const QDateTime &moment);
    void advanceMs(qint64 ms);

private:
    mutable QMutex m_mutex;
    QDateTime m_now;
};

} // namespace q9::core
