#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

namespace q9::test {

// Records a signal's arguments on the test's own thread. The library emits
// from its I/O thread; a QSignalSpy would be written there and read here, so
// the calls are queued to this object instead.
class Recorder : public QObject
{
public:
    template<typename Obj, typename... Args>
    Recorder(Obj *sender, void (Obj::*signal)(Args...))
    {
        connect(sender, signal, this,
                [this](std::decay_t<Args>... a) { m_calls.append(QVariantList{QVariant::fromValue(a)...}); },
                Qt::QueuedConnection);
    }

    // Waits until n calls were recorded.
    bool waitFor(int n, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (m_calls.size() < n && t.elapsed() < ms)
            QTest::qWait(5);
        QCoreApplication::processEvents();
        return m_calls.size() >= n;
    }
    qsizetype size() const { return m_calls.size(); }
    const QVariantList &at(qsizetype i) const { return m_calls.at(i); }

private:
    QList<QVariantList> m_calls;
};

} // namespace q9::test
