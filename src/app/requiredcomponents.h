#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace q9::app {

// The files this build cannot start without, each looked for in its own
// folders in order: the language engine, Qt's Firebird driver, the Firebird
// client and the embedded engine. The device library is linked into the
// program, so it is no separate file.
class RequiredComponents
{
public:
    struct Component
    {
        QString fileName;
        QStringList dirs; // each ends with "/"
    };

    static QList<Component> table();
    // The first file of `table` found in none of its folders; empty when all are there.
    static QString firstMissing(const QList<Component> &table = RequiredComponents::table());
    // "Biblioteca requerida não encontrada: \r" + the file name, translated.
    static QString message(const QString &fileName);
    // Checks the table; on a missing file shows the message (kind 0), logs it
    // and returns false: the process must end.
    static bool Verifica(const QList<Component> &table = RequiredComponents::table());
};

} // namespace q9::app
