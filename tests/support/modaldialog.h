#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace q9::test {

// Runs `act` on the first modal dialog of type T once it is up (a button
// that opens it with exec() does not return before), and rejects it if `act`
// left it open, so a failed expectation never hangs the test.
template <typename T>
void whenModalOpens(std::function<void(T &)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

} // namespace q9::test
