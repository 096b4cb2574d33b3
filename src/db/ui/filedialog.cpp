/*
 * Both public calls share one modal QFileDialog set up from FileDialogs for the given file kind:
 * its filter, start directory, default suffix and last file name. An accepted path is stored back
 * through FileDialogs::remember. A cancel returns an empty string and records nothing.
 */
#include "db/ui/filedialog.h"

#include <QFileDialog>

namespace q9::db::ui {

namespace {
QString choose(QWidget *parent, FileDialogs::Kind kind, const QString &caption, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, FileDialogs::startDirectory(kind), FileDialogs::filter(kind));
    dialog.setAcceptMode(mode);
    // Open accepts only existing files, while save accepts any name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A name typed without extension still becomes a file of this kind.
    dialog.setDefaultSuffix(FileDialogs::kind(kind).extension.mid(1));
    const QString last = FileDialogs::lastFileName(kind);
    if (!last.isEmpty())
        dialog.selectFile(last);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    FileDialogs::remember(kind, chosen);
    return chosen;
}
} // namespace

QString FileDialog::getOpenFileName(QWidget *parent, FileDialogs::Kind kind, const QString &caption)
{
    return choose(parent, kind, caption, QFileDialog::AcceptOpen);
}

QString FileDialog::getSaveFileName(QWidget *parent, FileDialogs::Kind kind, const QString &caption)
{
    return choose(parent, kind, caption, QFileDialog::AcceptSave);
}

} // namespace q9::db::ui
