#pragma once

#include <QString>

namespace q9::masterdata {

inline constexpr int kTamanhoMatricula = 20;
inline constexpr int kTamanhoNome = 52;
inline const QString kPisVazio = QStringLiteral("000000000000");

// The input rules of the employee dialog, in one place for the windows and the service.

// Digits left-padded to 20; empty stays empty. More than 20 digits are kept
// (and refused by the caller): cutting them could merge two people.
QString NormalizaMatricula(const QString &text);
// As a badge, but a number made only of zeros is no number: empty.
QString NormalizaDescripto(const QString &text);
// True for 1 to 20 digits, not all zeros.
bool MatriculaValida(const QString &text);
// The 12 PIS digits: separators dropped, left-padded, a longer number keeps its last 12.
QString NormalizaPis(const QString &text);
QString MascaraPis(const QString &pis12);
bool PisVazio(const QString &pis);
// The name as it may be stored: allowed characters only, no "%", single
// spaces, at most 52 characters.
QString LimpaNome(const QString &text);
bool CaractereDeNomePermitido(QChar c);
// The same filter for the other name-like texts (an employer's legal name, a
// device's place), with their own length and, for the place, "%" allowed.
QString FiltraTextoNome(const QString &text, int maximo, bool aceitaPorcento = false);
// A reference typed in the "Ref. Auxiliares" page: invalid when nothing but "." and "0".
bool ReferenciaValida(const QString &text);

// Choice-list index ("Liberado", "Bloqueado", "Horário", "Escala") and KV02_FL_ACESSO.
int AcessoDoIndice(int index);
int IndiceDoAcesso(int acesso);

} // namespace q9::masterdata
