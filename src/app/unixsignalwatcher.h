#pragma once

#include <QObject>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace q9::app {

// Turns SIGTERM/SIGINT into a Qt signal on the thread that owns the watcher.
// The signals are blocked in every thread and read from a signalfd, so they
// never interrupt a library's own threads (the embedded database engine does
// not survive an interrupted wait) and shutdown runs through the normal
// sequence instead of inside a handler. Create it before any other thread.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // Blocks the signals in the calling thread before any other thread
    // exists (QApplication starts some of its own): call it first in main().
    static void blockEarly(std::initializer_list<int> signalNumbers);
    // Child processes must not inherit the blocked signals.
    static void unblockInChild();

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void readSignals();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    static std::vector<int> s_signals;
};

} // namespace q9::app
