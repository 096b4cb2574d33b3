#pragma once

#include "db/schema/dbresult.h"

#include <QString>

namespace q9::db {

class TdmMain;

// A verified copy of the database taken before its schema changes. Embedded:
// the file is copied beside itself with the connection closed and the copy
// compared byte for byte. Servers: the engine's dump tool (gbak, mysqldump)
// writes into the user data directory; its password goes through the
// environment, never the command line.
class DatabaseBackup
{
public:
    struct Result
    {
        bool ok = false;
        QString path;
        QString failure;
    };

    // label goes into the file name (the version being upgraded); an
    // embedded copy already taken under that label is kept and reused.
    static Result Make(TdmMain &dm, const QString &label);
    // An embedded Firebird file (copied) rather than a server (dumped).
    static bool isEmbedded(TdmMain &dm);

    // A name beside `file` that no file has yet: file + "." + label + [.n] + suffix.
    static QString uniqueSibling(const QString &file, const QString &label, const QString &suffix);
    // True when both files hold the same bytes.
    static bool sameContent(const QString &a, const QString &b, QString *error);

private:
    static Result copyEmbedded(TdmMain &dm, const QString &label);
    static Result dumpServer(TdmMain &dm, const QString &label);
};

} // namespace q9::db
