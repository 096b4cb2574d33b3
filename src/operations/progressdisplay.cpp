/*
 * Builds the progress view's limits and labels from byte and packet counts. Texts go through the
 * given translate function, or stay as they are when it is null.
 */
#include "operations/progressdisplay.h"

#include "core/translate.h"

namespace q9::operations {

ProgressView MontaProgresso(int bytes, int bytesMax, int packs, int pack,
                            QString (*translate)(const QString &))
{
    const auto translated = [translate](const QString &s) { return translate ? translate(s) : s; };
    ProgressView v;
    v.bytesMax = bytesMax;
    v.bytes = bytes;
    if (packs > 0) {
        v.packMax = packs;
        v.pack = pack;
    }
    // When both byte counts are zero, the wait text is shown instead of "0 of 0".
    v.lbBytes = bytes + bytesMax != 0
                    ? core::FillText(translated(kBytesDe), {QString::number(bytes), QString::number(bytesMax)})
                    : translated(kPorFavorAguarde);
    // For example, packs 3 and pack 1 shows the packet label, while both at zero shows the
    // single-packet text.
    v.packVisible = packs + pack > 0;
    v.lbPacote = v.packVisible
                     ? core::FillText(translated(kPacoteDe), {QString::number(pack), QString::number(packs)})
                     : translated(kSomenteUmPacote);
    return v;
}

} // namespace q9::operations
