#pragma once

#include <QList>
#include <QObject>
#include <QVariant>
#include <QTest>
#include <type_traits>

namespace q9::test {

// A signal spy for signals raised on other threads (the device library's
// reader, the emulator, the operation workers). QSignalSpy appends on the
// emitting thread with no lock while the test thread reads the list, and
// may be destroyed while a late emission runs; this one records on the
// test thread through a queued connection, which Qt drops once it is gone.
class QueuedSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template<typename Sender, typename... Args>
    QueuedSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(
            sender, signal, this,
            [this](Args... args) { append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...}); },
            Qt::QueuedConnection);
    }

    // True once `n` signals were recorded, within `ms`.
    bool waitFor(qsizetype n, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return size() >= n; }, ms);
    }

    // True once a signal arrives after the call, within `ms`.
    bool wait(int ms = 5000)
    {
        const qsizetype before = size();
        return QTest::qWaitFor([&] { return size() > before; }, ms);
    }
};

} // namespace q9::test
