#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTimer>

namespace q9::test {

// What a modal file dialog showed when it opened.
struct FileDialogSeen
{
    bool opened = false;
    QString title;
    QString directory;
    QStringList nameFilters;
    QStringList selectedFiles;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
};

// Answers the next modal file dialog from inside its own event loop: records
// what it shows, then chooses `answer` (a path, or a bare name in the folder
// it shows) or cancels when `answer` is empty. Call it before the code that
// opens the dialog.
inline void answerNextFileDialog(FileDialogSeen &seen, const QString &answer, int ms = 5000)
{
    seen = {};
    // exec() shows the dialog, then runs its loop: look on every pass until it is there.
    auto *poll = new QTimer(qApp);
    poll->setInterval(0);
    const QDeadlineTimer deadline(ms);
    QObject::connect(poll, &QTimer::timeout, poll, [&seen, answer, poll, deadline] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!dialog)
            return; // never opened: `seen.opened` stays false
        seen.opened = true;
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        seen.nameFilters = dialog->nameFilters();
        seen.selectedFiles = dialog->selectedFiles();
        seen.acceptMode = dialog->acceptMode();
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(answer);
        // The dialog's own accept: it resolves the name and the default suffix.
        static_cast<QDialog *>(dialog)->accept();
    });
    poll->start();
}

} // namespace q9::test
