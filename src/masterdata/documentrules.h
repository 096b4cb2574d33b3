#pragma once

#include <QString>

namespace q9::masterdata {

// Check-digit rules of the Brazilian tax documents. Both need the exact
// number of digits (11 / 14): a short or empty document never passes.
bool fncValidaCPF(const QString &text);
bool fncValidaCNPJ(const QString &text);
// PIS: only a number that starts with "0" carries a check digit; any other
// needs its 12 digits and nothing more.
bool fncValidaPIS(const QString &text);

// The text without the display separators ".", "/" and "-".
QString SemSeparadores(const QString &text);
// Left-padded with "0" to `width`.
QString PreencheZeros(const QString &digits, int width);
bool SoDigitos(const QString &text);

} // namespace q9::masterdata
