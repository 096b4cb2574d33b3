#pragma once

#include "kernel/records.h"

#include <QString>

namespace q9::test {

// What a registered GPRS device's channel is given: listen on 127.0.0.1:port
// and take the caller whose greeting names `numero`.
inline kernel::SComConfig gprsChannel(quint16 port, int numero)
{
    kernel::SComConfig cfg;
    cfg.TipoComunicacao = kernel::ComGprs;
    cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
    cfg.PortaTcp = port;
    cfg.Serial.Numero = numero;
    return cfg;
}

} // namespace q9::test
