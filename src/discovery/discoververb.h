#pragma once

#include <QStringList>
#include <QTextStream>

namespace q9::discovery {

// velmarq9 discover [--broadcast ADDR] [--port N] [--listen-port N] [--wait MS]
// Lists the serial-to-Ethernet modules that answer a discovery: one line per
// module with IP, MAC, both names and whether it is reached directly. `args`
// may start with the verb itself. 0 on success, 1 on a usage or socket error.
int runDiscoverVerb(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace q9::discovery
