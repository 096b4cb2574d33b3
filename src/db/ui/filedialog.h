#pragma once

#include "db/tpreference.h"

#include <QString>

class QWidget;

namespace q9::db::ui {

// The program's file dialog: every window opens and saves files through it,
// so each kind of file gets its filter, starts where the user last chose one
// of its kind (else in its folder under the user data directory) and
// remembers the new choice. Empty when the user cancels.
class FileDialog
{
public:
    // `caption` is already translated.
    static QString getOpenFileName(QWidget *parent, FileDialogs::Kind kind, const QString &caption);
    static QString getSaveFileName(QWidget *parent, FileDialogs::Kind kind, const QString &caption);
};

} // namespace q9::db::ui
