/*
 * Builds fixed-width AFD field text and holds the employer and employee fields. Each setter passes
 * its text through one of the AfdText rules, so stored values already have their line width.
 */
#include "records/afdfields.h"

namespace q9::records::afd {

namespace AfdText {

namespace {

bool inRange(char16_t c, char16_t lo, char16_t hi)
{
    return c >= lo && c <= hi;
}

QString fit(QString text, int width)
{
    // Cut first, then padded: "ABC" at width 5 gives "ABC  ".
    if (text.size() > width)
        text.truncate(width);
    return text.leftJustified(width, QLatin1Char(' '));
}

} // namespace

bool isAllowedNameChar(QChar ch)
{
    const char16_t c = ch.unicode();
    // Blank through "z" covers digits, punctuation and both cases, but not "{", "|", "}" or "~".
    if (inRange(c, 32, 122))
        return true;
    // À-Ä Ç È-Ï Ñ-Ö Ù-Ü and their lower-case forms; Windows-1252 agrees with
    // Unicode in this range.
    return inRange(c, 0xC0, 0xC4) || c == 0xC7 || inRange(c, 0xC8, 0xCF)
        || inRange(c, 0xD1, 0xD6) || inRange(c, 0xD9, 0xDC) || inRange(c, 0xE0, 0xE4)
        || c == 0xE7 || inRange(c, 0xE8, 0xEF) || inRange(c, 0xF1, 0xF6)
        || inRange(c, 0xF9, 0xFC);
}

QString digitsField(const QString &text, int width)
{
    QString out;
    out.reserve(text.size());
    // "12.345.678/0001-90" gives the 14 digits "12345678000190"; letters and other characters are
    // kept.
    for (const QChar c : text) {
        if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-')
            && c != QLatin1Char(' '))
            out.append(c);
    }
    if (out.size() > width)
        return out.right(width);
    return out.rightJustified(width, QLatin1Char('0'));
}

QString nameField(const QString &text, int width)
{
    QString out = text;
    for (QChar &c : out) {
        if (!isAllowedNameChar(c))
            c = QLatin1Char(' ');
    }
    // Upper-casing every allowed character keeps the length (no ß in the set).
    return fit(out, width).toUpper();
}

QString plainField(const QString &text, int width)
{
    QString out = text;
    for (QChar &c : out) {
        if (!inRange(c.unicode(), 32, 122))
            c = QLatin1Char(' ');
    }
    // Only "a" to "z" change case here, so the width is kept.
    return fit(out, width).toUpper();
}

} // namespace AfdText

void TEmpregador::setIdentifierKindFromAfd(QChar afdCode)
{
    // Any other code leaves m_kind as it was.
    if (afdCode == QLatin1Char('1'))
        m_kind = QLatin1Char('2');
    else if (afdCode == QLatin1Char('2'))
        m_kind = QLatin1Char('1');
}

QChar TEmpregador::afdIdentifierKind() const
{
    if (m_kind == QLatin1Char('1'))
        return QLatin1Char('2');
    if (m_kind == QLatin1Char('2'))
        return QLatin1Char('1');
    // Also covers the null QChar of a kind never set.
    return QLatin1Char('0');
}

QChar TUsuarioEquipamento::operationLetter() const
{
    switch (m_operation) {
    case 2: return QLatin1Char('I');
    case 3: return QLatin1Char('A');
    case 4: return QLatin1Char('E');
    default: return QLatin1Char(' ');
    }
}

void TUsuarioEquipamento::setPis(const QString &text)
{
    const QString t = text.trimmed();
    // "123" gives "000000000123"; only blanks are trimmed, and other non-digits are kept.
    m_pis = t.size() > kPisWidth ? t.right(kPisWidth) : t.rightJustified(kPisWidth, QLatin1Char('0'));
}

} // namespace q9::records::afd
