#pragma once

#include <QString>

namespace q9::operations {

// What the transfer window shows for one progress event: the bytes of the
// current block and, for multi-block transfers, the block count. Texts are
// untranslated; the window passes them through Translate.
struct ProgressView
{
    int bytesMax = 0;
    int bytes = 0;
    bool packVisible = false;
    int packMax = 0;
    int pack = 0;
    QString lbBytes;   // "Bytes %d de %d" filled in, or "Por favor aguarde..."
    QString lbPacote;  // "Pacote %d de %d" filled in, or "Somente um pacote"
};

inline const QString kBytesDe = QStringLiteral("Bytes %d de %d");
inline const QString kPorFavorAguarde = QStringLiteral("Por favor aguarde...");
inline const QString kPacoteDe = QStringLiteral("Pacote %d de %d");
inline const QString kSomenteUmPacote = QStringLiteral("Somente um pacote");

// The display rules of the transfer window for (bytes, bytesMax, packs, pack).
// `translate` is applied to the templates before the numbers are placed, so
// a translated "%d" template still receives them.
ProgressView MontaProgresso(int bytes, int bytesMax, int packs, int pack,
                            QString (*translate)(const QString &) = nullptr);

} // namespace q9::operations
