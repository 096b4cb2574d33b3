/*
 * Normalizes and checks the employee dialog's inputs: badges, PIS, names, references and the
 * access choice. Private helpers keep only the ASCII digits and test for all zeros. Badges and
 * descrypto badges are padded to kTamanhoMatricula.
 */
#include "masterdata/employeerules.h"

#include "masterdata/documentrules.h"
#include "masterdata/tfuncionario.h"

namespace q9::masterdata {

namespace {

QString digitsOf(const QString &text)
{
    QString d;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d.append(c);
    }
    return d;
}

bool allZeros(const QString &digits)
{
    // Also true for empty text, so callers test emptiness on their own.
    return QString(digits).remove(QLatin1Char('0')).isEmpty();
}

const int kAcessos[4] = {AcessoLiberado, AcessoBloqueado, AcessoHorario, AcessoEscala};

} // namespace

QString NormalizaMatricula(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return t.rightJustified(kTamanhoMatricula, QLatin1Char('0'));
}

QString NormalizaDescripto(const QString &text)
{
    QString t = text;
    // Every space is removed, not only those at the ends. For example, " 12 3" becomes "123", then
    // 17 zeros plus "123".
    t.remove(QLatin1Char(' '));
    if (t.isEmpty() || (SoDigitos(t) && allZeros(t)))
        return {};
    return t.rightJustified(kTamanhoMatricula, QLatin1Char('0'));
}

bool MatriculaValida(const QString &text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t.size() <= kTamanhoMatricula && SoDigitos(t) && !allZeros(t);
}

QString NormalizaPis(const QString &text)
{
    const QString d = digitsOf(text);
    // Example: "123.45678.90/1" keeps 11 digits and becomes "012345678901". A 14-digit number
    // keeps its last 12.
    return d.size() > 12 ? d.right(12) : d.rightJustified(12, QLatin1Char('0'));
}

QString MascaraPis(const QString &pis12)
{
    const QString p = NormalizaPis(pis12);
    // Groups the digits as 4, 5, 2 and 1: "012345678901" becomes "0123.45678.90/1", the form that
    // fncValidaPIS receives.
    return p.left(4) + QLatin1Char('.') + p.mid(4, 5) + QLatin1Char('.') + p.mid(9, 2) + QLatin1Char('/') + p.mid(11, 1);
}

bool PisVazio(const QString &pis)
{
    return allZeros(digitsOf(pis));
}

bool CaractereDeNomePermitido(QChar c)
{
    static const QString accented = QStringLiteral("ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜàáâãäçèéêëìíîïñòóôõöùúûü");
    if (c == QLatin1Char('%'))
        return false;
    // Allows printable ASCII from space to "z" (digits, punctuation, letters) plus the listed
    // accented letters. "{", "|", "}" and "~" fall outside.
    return (c >= QLatin1Char(' ') && c <= QLatin1Char('z')) || accented.contains(c);
}

QString LimpaNome(const QString &text)
{
    return FiltraTextoNome(text, kTamanhoNome);
}

QString FiltraTextoNome(const QString &text, int maximo, bool aceitaPorcento)
{
    QString out;
    for (QChar c : text) {
        if (!CaractereDeNomePermitido(c) && !(aceitaPorcento && c == QLatin1Char('%')))
            continue;
        // Runs of spaces collapse to one, but a leading space survives and the service trims it.
        // The cut to maximo happens after filtering.
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out.append(c);
    }
    return out.left(maximo);
}

bool ReferenciaValida(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('.')).remove(QLatin1Char('0')).remove(QLatin1Char(' '));
    return !t.isEmpty() && SoDigitos(text.trimmed()) && text.trimmed().size() <= kTamanhoMatricula;
}

int AcessoDoIndice(int index)
{
    // An out-of-range index falls back to AcessoLiberado, and IndiceDoAcesso maps an unknown value
    // to 0, the index of AcessoLiberado.
    return index >= 0 && index < 4 ? kAcessos[index] : AcessoLiberado;
}

int IndiceDoAcesso(int acesso)
{
    for (int i = 0; i < 4; ++i) {
        if (kAcessos[i] == acesso)
            return i;
    }
    return 0;
}

} // namespace q9::masterdata
