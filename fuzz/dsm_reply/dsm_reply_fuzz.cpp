// Module replies: any datagram is cut and cleaned into at most 50 bytes of
// text without noise bytes; a discovery answer keeps a MAC without "/"; every
// setting's coding is stable (what is written reads back to the same value).
#include "discovery/dsmconfig.h"
#include "discovery/dsmreply.h"
#include "discovery/dsmtransport.h"

#include <cstdlib>

using namespace q9::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = DsmTransport::cleanReply(datagram);
    if (text.size() > DsmTransport::kMaxReplyBytes || text.contains(u'@') || text.contains(QChar(0)))
        std::abort();

    if (const auto reply = DsmDiscoveryReply::parse(text)) {
        if (reply->MAC.contains(u'/') || !text.startsWith(u'A'))
            std::abort();
    }
    DsmFirmware::hasSecureSetting(text);

    for (int i = 0; i < TConfigTibbo::kCount; ++i) {
        TConfigTibbo config;
        config.decode(i, text);
        const QString written = config.encode(i);
        TConfigTibbo again;
        again.decode(i, written);
        if (again.encode(i) != written)
            std::abort();
    }
    return 0;
}
