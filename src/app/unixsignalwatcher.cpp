/*
 * Blocks the chosen signals in the thread mask and reads them from a signalfd watched by a
 * QSocketNotifier, so each one reaches the owner's event loop as signalReceived. blockEarly and
 * the constructor only add to the mask. unblockInChild removes the set that the last constructor
 * stored in s_signals.
 */
#include "app/unixsignalwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace q9::app {

// Shared by every watcher: each constructor replaces it, and unblockInChild reads it.
std::vector<int> UnixSignalWatcher::s_signals;

namespace {
sigset_t maskOf(const std::vector<int> &signalNumbers)
{
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : signalNumbers)
        sigaddset(&mask, sig);
    return mask;
}
} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent)
{
    s_signals.assign(signalNumbers.begin(), signalNumbers.end());
    const sigset_t mask = maskOf(s_signals);
    // Threads started from now on inherit the mask.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    // Nonblocking, so readSignals can drain the queue until read fails. If this fails, the signals
    // stay blocked and no notifier exists, so none is ever delivered.
    m_fd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignals);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void UnixSignalWatcher::blockEarly(std::initializer_list<int> signalNumbers)
{
    const sigset_t mask = maskOf(std::vector<int>(signalNumbers));
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

void UnixSignalWatcher::unblockInChild()
{
    const sigset_t mask = maskOf(s_signals);
    pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
}

void UnixSignalWatcher::readSignals()
{
    signalfd_siginfo info;
    // Each successful read returns one whole siginfo. A short read, or EAGAIN once the queue is
    // empty, ends the loop.
    while (::read(m_fd, &info, sizeof(info)) == ssize_t(sizeof(info)))
        Q_EMIT signalReceived(int(info.ssi_signo));
}

} // namespace q9::app
