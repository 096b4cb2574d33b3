#pragma once

#include "discovery/dsmtransport.h"

#include <QString>

namespace q9::discovery {

class TVornQ9Dsm;

// Finds one module by its IP and puts its baud-rate setting back to the
// program's standard, e.g. after a firmware upgrade. Blocking: worker thread.
class TVornQ9DsmEasy
{
public:
    static constexpr int kDiscoveryMs = 2500;

    explicit TVornQ9DsmEasy(DsmOptions options = {}, int discoveryMs = kDiscoveryMs);

    bool Configura(const QString &ip, const QString &password);
    // The same on a protocol object that already exists (e.g. a DsmSession's).
    static bool Configura(TVornQ9Dsm &dsm, const QString &ip, const QString &password,
                          int discoveryMs = kDiscoveryMs);

private:
    DsmOptions m_options;
    int m_discoveryMs;
};

} // namespace q9::discovery
