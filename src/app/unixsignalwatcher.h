#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

namespace q9::app {

// Turns SIGTERM/SIGINT into a queued Qt signal on the thread that owns the
// watcher (self-pipe), so shutdown runs through the normal sequence instead
// of inside a signal handler.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace q9::app
