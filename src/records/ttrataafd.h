#pragma once

#include <QDateTime>
#include <QString>

namespace q9::records::afd {

// Reads an AFD file written by a collection to find its last event.
class TTrataAFD
{
public:
    // The date and time of the last type 2-5 record in file order (not the
    // latest date); null when there is none or the file does not exist. A
    // conversion error stops the scan and is shown in an information box; the
    // records read before it still count.
    static QDateTime LastEventDate(const QString &path);
};

} // namespace q9::records::afd
