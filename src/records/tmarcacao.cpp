/*
 * Builds the 20-character registration kept for a punch; DefineSubstituto sets a replacement only
 * when, with blanks removed, some character other than "0" remains.
 */
#include "records/tmarcacao.h"

namespace q9::records {

QString PadLeft(const QString &text, int width, QChar fill)
{
    if (width <= 0)
        return {};
    // Width 3: "12345" keeps "345"; "7" becomes "007".
    if (text.size() >= width)
        return text.right(width);
    return QString(width - text.size(), fill) + text;
}

QString TMarcacao::MatriculaGravada() const
{
    return PadLeft(Substituto ? Substituicao : Registro.Matricula, kMatriculaLength, u'0');
}

void TMarcacao::DefineSubstituto(const QString &descripto)
{
    QString value = descripto;
    value.remove(u' ');
    QString significant = value;
    significant.remove(u'0');
    if (significant.isEmpty())
        return;
    Substituto = true;
    Substituicao = PadLeft(value, kMatriculaLength, u'0');
}

} // namespace q9::records
