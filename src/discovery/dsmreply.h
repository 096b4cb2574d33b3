#pragma once

#include <QString>
#include <optional>

namespace q9::discovery {

// A module's answer to the discovery "X": "A" then six fields cut at "/",
// of which the program keeps the MAC (1) and the two names (5, 6; the sixth
// is the rest of the text, slashes included).
struct DsmDiscoveryReply
{
    QString MAC;
    QString Name1;
    QString Name2;

    // std::nullopt for anything that is not a discovery answer.
    static std::optional<DsmDiscoveryReply> parse(const QString &text);
};

} // namespace q9::discovery
