#pragma once

#include "kernel/tkernel.h"
#include "simserver.h"

namespace q9::bench {

// A channel of the device library to emulated device `dev` over loopback TCP,
// connected and warmed up with a few beeps; -1 when it cannot be opened.
inline int openSimChannel(kernel::TKernel &kernel, sim::SimServer &sim, int dev)
{
    kernel::SComConfig cfg;
    cfg.TipoComunicacao = kernel::ComTcpIp;
    cfg.Tcpip.IP = QStringLiteral("127.0.0.1");
    cfg.Tcpip.Porta = sim.port(dev);
    int ti = -1;
    if (!kernel.AdicionaEquipamento(cfg, ti))
        return -1;
    for (int i = 0; i < 200; ++i)
        kernel.EnviaBip(ti, 0);
    return ti;
}

} // namespace q9::bench
