#pragma once

#include "kernel/records.h"

#include <QDateTime>
#include <QString>

namespace q9::db {
struct Q9OptionsData;
}

namespace q9::online {

constexpr int kLinhaDisplay = 16;

// Display lines of the online answer: two lines of 16 characters, first line first.

// Right-padded with blanks to 16; a longer text keeps its first 16.
QString LinhaDisplay(const QString &text);
// Left-padded with "0" to `width`; a longer text keeps its last `width`.
QString ZerosEsquerda(const QString &text, int width);
// "Bom Dia" before noon, "Boa Tarde" until 17:59, else "Boa Noite" (translated).
QString Saudacao(const QTime &time);

// Both lines for a decision by the options' line styles.
QString MontaMensagemDisplay(int decisao, const QString &nome, const QDateTime &dataHora,
                             const QString &cracha, const db::Q9OptionsData &options);

// An error answer: the two texts as the two lines.
kernel::SResposta RespostaErro(int decisao, const QString &primeira, const QString &segunda,
                               int tempo);

// A specific message's first line replaced by its style code: 169 the time
// and date, 179 the greeting, 189 the badge, 190 no message at all.
QString AplicaEstiloMensagem(int status, const QString &mensagem, const QDateTime &agora,
                             const QString &cracha);

} // namespace q9::online
