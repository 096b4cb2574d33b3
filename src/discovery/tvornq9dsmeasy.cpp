/*
 * Puts one module's baud-rate setting back by its IP address: it runs discovery, finds the reply's
 * index, reads the basic settings to learn the module's stored password, then calls RestauraBaud
 * with it. The instance overload builds a short-lived protocol object from its options, and the
 * static overload reuses the caller's object.
 */
#include "discovery/tvornq9dsmeasy.h"

#include "core/errorlog.h"
#include "discovery/tvornq9dsm.h"

namespace q9::discovery {

TVornQ9DsmEasy::TVornQ9DsmEasy(DsmOptions options, int discoveryMs)
    : m_options(std::move(options))
    , m_discoveryMs(discoveryMs)
{
}

bool TVornQ9DsmEasy::Configura(const QString &ip, const QString &password)
{
    TVornQ9Dsm dsm(m_options);
    return Configura(dsm, ip, password, m_discoveryMs);
}

bool TVornQ9DsmEasy::Configura(TVornQ9Dsm &dsm, const QString &ip, const QString &password, int discoveryMs)
{
    if (!dsm.Descobre(discoveryMs))
        return false;
    // The index points into the list that Descobre just filled. A value of -1 means no reply came
    // from that IP.
    const int index = dsm.indexOfIp(ip);
    if (index < 0) {
        q9::core::LogError(QStringLiteral("TVornQ9DsmEasy"), QStringLiteral("module not found"), ip);
        return false;
    }
    TTibboBasic basic;
    if (!dsm.LeBasico(index, password, basic))
        return false;
    // The module may hold another password than the one typed: use its own.
    return dsm.RestauraBaud(index, basic.Password);
}

} // namespace q9::discovery
