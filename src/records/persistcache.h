#pragma once

#include "records/outputappender.h"
#include "records/storedpacket.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace q9::records {

class PacketTimings;

// What a collection reads once for all its packets: the device's output
// configurations with their parsed layouts, the files that have a committed
// state, and the device's last stored packet, which each commit replaces
// with the packet it recorded. The device is held by the collection for as
// long, so nothing else records its packets meanwhile.
struct PersistCache
{
    std::optional<QList<OutputAppender::Output>> outputs;
    QSet<QString> registeredFiles;
    std::optional<StoredPacket> stored;
    PacketTimings *timings = nullptr;
};

} // namespace q9::records
