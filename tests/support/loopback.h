#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace q9::test {

// A TCP port on 127.0.0.1 that nobody listens on right now (for a listener
// the code under test opens itself); 0 when none could be had.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

} // namespace q9::test
