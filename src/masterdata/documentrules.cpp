/*
 * Cleans and validates document numbers: removing separators, zero padding, a digit-only test, and
 * check-digit validation for fncValidaCPF (11 digits), fncValidaCNPJ (14 digits) and fncValidaPIS.
 */
#include "documentrules.h"

#include <array>

namespace q9::masterdata {

namespace {

// Catches numbers made of one repeated digit: eleven 1s would pass the CPF check, since both of
// its sums are 45, giving digits 1 and 1.
bool allEqual(const QString &digits)
{
    for (QChar c : digits) {
        if (c != digits.front())
            return false;
    }
    return true;
}

int digit(const QString &digits, int index)
{
    return digits.at(index).digitValue();
}

// 11 - (sum mod 11), above 9 becomes 0.
int cnpjDigit(const QString &digits, const int *weights, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digit(digits, i) * weights[i];
    // Example: a sum of 25 gives 11 − 3 = 8; a sum of 22 gives 11, which becomes 0.
    const int k = 11 - sum % 11;
    return k > 9 ? 0 : k;
}

} // namespace

QString SemSeparadores(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('.')).remove(QLatin1Char('/')).remove(QLatin1Char('-'));
    return out;
}

QString PreencheZeros(const QString &digits, int width)
{
    return digits.rightJustified(width, QLatin1Char('0'));
}

bool SoDigitos(const QString &text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool fncValidaCPF(const QString &text)
{
    QString digits;
    // Spaces, dots and hyphens are skipped; any other non-digit refuses the number.
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    if (digits.size() != 11 || allEqual(digits))
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += digit(digits, i) * (i + 1);
    // Weights 1 to 9 on the first nine digits; a remainder of 10 becomes 0.
    const int r1 = sum % 11 % 10;
    sum = 0;
    // The second digit weights digits 1 to 8 by 1 to 8 and the first check digit by 9.
    for (int i = 1; i < 9; ++i)
        sum += digit(digits, i) * i;
    sum += 9 * r1;
    const int r2 = sum % 11 % 10;
    return digit(digits, 9) == r1 && digit(digits, 10) == r2;
}

bool fncValidaCNPJ(const QString &text)
{
    const QString digits = SemSeparadores(text);
    if (digits.size() != 14 || !SoDigitos(digits) || allEqual(digits))
        return false;
    // The first check digit uses the first 12 digits; the second uses the first 13, including the
    // first check digit.
    static const int w1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int w2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return digit(digits, 12) == cnpjDigit(digits, w1, 12) && digit(digits, 13) == cnpjDigit(digits, w2, 13);
}

bool fncValidaPIS(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    if (digits.isEmpty())
        return false;
    // A number not starting with 0 passes on a length of 12 alone, with no check digit tested.
    if (digits.at(0) != QLatin1Char('0'))
        return digits.size() == 12;
    // After the leading 0 is dropped, weights 2 to 9, then 2 and 3, apply from digit 9 back to
    // digit 0; a result above 9 becomes 0.
    digits.remove(0, 1);
    if (digits.size() != 11)
        return false;
    static const int weights[10] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digit(digits, 9 - i) * weights[i];
    int check = 11 - sum % 11;
    if (check > 9)
        check = 0;
    return digit(digits, 10) == check;
}

} // namespace q9::masterdata
