/*
 * Builds the two composed texts of the fingerprint windows from the keys in the header.
 */
#include "biometrics/biometrictexts.h"

#include "core/translate.h"

namespace q9::biometrics::texts {

QString templateCorrompida(const QString &matricula, const QString &letra, bool master)
{
    const QString quote = QStringLiteral("\"");
    return core::TranslateFill(kTemplateCorrompida,
                               {matricula, quote + letra + quote, core::Translate(master ? kMaster : kNormal)});
}

// Values 0 to 9 become a letter and anything else its digits, e.g. 2 gives "C" and 12 gives "12".
QString letraDedo(int dedo)
{
    return dedo >= 0 && dedo <= 9 ? QString(QChar(u'A' + dedo)) : QString::number(dedo);
}

} // namespace q9::biometrics::texts
