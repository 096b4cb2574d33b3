#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>

#include <ibase.h>

// Small helpers over the Firebird client library's status vectors and
// parameter blocks, for the code that calls it directly.
namespace q9::db::firebird {

inline QString statusText(const ISC_STATUS *status)
{
    QStringList parts;
    const ISC_STATUS *vector = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0)
        parts << QString::fromUtf8(buffer);
    if (parts.isEmpty())
        return QStringLiteral("Firebird error %1").arg(status[1]);
    return parts.join(QStringLiteral("; "));
}

// One database parameter block item; lengths are a single byte.
inline void appendDpb(QByteArray &dpb, char item, const QByteArray &value)
{
    dpb.append(item);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

// Whether the status vector holds any of the engine codes at any level.
inline bool holdsCode(const ISC_STATUS *status, std::initializer_list<ISC_STATUS> codes)
{
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2; // length, pointer
            continue;
        }
        if (kind == isc_arg_gds && std::find(codes.begin(), codes.end(), *p) != codes.end())
            return true;
        ++p;
    }
    return false;
}

} // namespace q9::db::firebird
