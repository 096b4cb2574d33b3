/*
 * Turns a discovery answer's text into its MAC and two names, or into nothing.
 */
#include "discovery/dsmreply.h"

#include <QStringList>

namespace q9::discovery {

std::optional<DsmDiscoveryReply> DsmDiscoveryReply::parse(const QString &text)
{
    // Empty text or a bare "A" is not an answer.
    if (text.size() <= 1 || !text.startsWith(u'A'))
        return std::nullopt;
    constexpr int kFields = 6;
    QStringList fields = text.mid(1).split(u'/');
    // Extra fields are joined into the sixth: "Am/a/b/c/n1/x/y" gives Name2 "x/y".
    if (fields.size() > kFields)
        fields = fields.mid(0, kFields - 1) << fields.mid(kFields - 1).join(u'/');
    while (fields.size() < kFields)
        fields << QString();
    return DsmDiscoveryReply{fields[0], fields[4], fields[5]};
}

} // namespace q9::discovery
