#include "operations/progressdisplay.h"

namespace q9::operations {

namespace {

QString fill(QString templ, int a, int b)
{
    // The translated template may hold the two "%d" anywhere; replace in order.
    const int first = templ.indexOf(QLatin1String("%d"));
    if (first >= 0)
        templ.replace(first, 2, QString::number(a));
    const int second = templ.indexOf(QLatin1String("%d"));
    if (second >= 0)
        templ.replace(second, 2, QString::number(b));
    return templ;
}

} // namespace

ProgressView MontaProgresso(int bytes, int bytesMax, int packs, int pack,
                            QString (*translate)(const QString &))
{
    const auto tr = [translate](const QString &s) { return translate ? translate(s) : s; };
    ProgressView v;
    v.bytesMax = bytesMax;
    v.bytes = bytes;
    if (packs > 0) {
        v.packMax = packs;
        v.pack = pack;
    }
    v.lbBytes = bytes + bytesMax != 0 ? fill(tr(kBytesDe), bytes, bytesMax) : tr(kPorFavorAguarde);
    v.packVisible = packs + pack > 0;
    v.lbPacote = v.packVisible ? fill(tr(kPacoteDe), pack, packs) : tr(kSomenteUmPacote);
    return v;
}

} // namespace q9::operations
