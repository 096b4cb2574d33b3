// Arbitrary bytes into the frame decoder, fed in pieces whose sizes come from
// the input itself; every decoded frame must re-encode to itself, and its
// payload is read as each record kind (the reader must refuse, not crash).
#include "kernel/protocol/frame.h"
#include "kernel/protocol/payload.h"

#include <cstdlib>

using namespace q9::kernel;
using namespace q9::kernel::protocol;

namespace {

void readAll(const QByteArray &p)
{
    SConfiguracao cfg;
    unpack(p, cfg);
    QList<SRegistro> regs;
    unpack(p, regs);
    SResposta r;
    quint32 id = 0;
    unpack(p, id, r);
    QList<SItemAcesso> items;
    unpack(p, items);
    QStringList h;
    QList<SEscala> e;
    unpack(p, h, e);
    QList<SUsuarioFuncoesEsp> esp;
    unpack(p, esp);
    QByteArray chunk;
    int n = 0;
    bool last = false;
    unpack(p, chunk, n, last);
    SControlador c;
    unpack(p, c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int step = 1 + data[0] % 64;
    FrameDecoder d;
    const QByteArrayView all(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (qsizetype i = 0; i < all.size(); i += step) {
        d.feed(all.sliced(i, qMin<qsizetype>(step, all.size() - i)));
        if (d.bufferedBytes() > kHeaderSize + kMaxPayload + kTrailerSize + step)
            abort();
        for (const Frame &f : d.takeFrames()) {
            const QByteArray again = encodeFrame(f);
            FrameDecoder check;
            check.feed(again);
            const QList<Frame> back = check.takeFrames();
            if (back.size() != 1 || !(back[0] == f))
                abort();
            readAll(f.payload);
        }
    }
    // The raw input as a payload too.
    readAll(all.toByteArray());
    return 0;
}
