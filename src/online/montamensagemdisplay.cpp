/*
 * Builds the two 16-character display lines of an online answer: each line's text is chosen by a
 * style code, then cut or blank-padded to 16, and the two are joined first line first. Dates use
 * fixed Brazilian Portuguese short names with their dots removed, and greetings and fixed texts
 * pass through translation. AplicaEstiloMensagem rewrites only the first line of a stored specific
 * message and keeps its second.
 */
#include "online/montamensagemdisplay.h"

#include "core/translate.h"
#include "db/tq9options.h"

#include <QLocale>

namespace q9::online {

namespace {

// The device shows the program's own language for dates, whatever the
// desktop's locale, with three-letter names ("qui", "mar"): Qt writes them
// with a dot, which a 16-character line cannot spare.
QString diaCurto(const QDate &date)
{
    // Static, so the locale is built once on first call and reused by later calls.
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale.dayName(date.dayOfWeek(), QLocale::ShortFormat).remove(QLatin1Char('.'));
}

QString mesCurto(const QDate &date)
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale.monthName(date.month(), QLocale::ShortFormat).remove(QLatin1Char('.'));
}

QString linha(int estilo, const QString &propria, int decisao, const QString &nome,
              const QDateTime &dataHora, const QString &cracha)
{
    // A denial shows "Negado" on both lines whatever their styles, because MontaMensagemDisplay
    // passes the same decision to each.
    if (decisao == kernel::RespostaNegado)
        return core::Translate(QStringLiteral("Negado"));
    switch (estilo) {
    case 0:
        if (decisao == kernel::RespostaSaida)
            return core::Translate(QStringLiteral("Lib. Saida"));
        if (decisao == kernel::RespostaAmbos)
            return core::Translate(QStringLiteral("Lib. Ambos"));
        return core::Translate(QStringLiteral("Lib. Entrada"));
    case 1:
        return nome;
    case 2:
        return ZerosEsquerda(cracha, kLinhaDisplay);
    case 3:
        return Saudacao(dataHora.time());
    case 4:
        // Day name, day number, month name and two-digit year; %3 and %4 are filled by one
        // two-argument call.
        return QStringLiteral("%1, %2 %3 %4")
            .arg(diaCurto(dataHora.date()))
            .arg(dataHora.date().day())
            .arg(mesCurto(dataHora.date()), dataHora.toString(QStringLiteral("yy")));
    case 5:
        return propria;
    default:
        return {};
    }
}

} // namespace

QString LinhaDisplay(const QString &text)
{
    // E.g. "Lib. Entrada" (12 characters) gets 4 trailing blanks; a 20-character name loses its
    // last 4.
    return text.left(kLinhaDisplay).leftJustified(kLinhaDisplay, QLatin1Char(' '));
}

QString ZerosEsquerda(const QString &text, int width)
{
    // E.g. badge "123" at width 16 becomes 13 zeros followed by "123".
    return text.right(width).rightJustified(width, QLatin1Char('0'));
}

QString Saudacao(const QTime &time)
{
    if (time.hour() < 12)
        return core::Translate(QStringLiteral("Bom Dia"));
    if (time.hour() < 18)
        return core::Translate(QStringLiteral("Boa Tarde"));
    return core::Translate(QStringLiteral("Boa Noite"));
}

QString MontaMensagemDisplay(int decisao, const QString &nome, const QDateTime &dataHora,
                             const QString &cracha, const db::Q9OptionsData &options)
{
    return LinhaDisplay(linha(options.MsgUpStyle, options.MsgUp, decisao, nome, dataHora, cracha))
           + LinhaDisplay(linha(options.MsgDownStyle, options.MsgDown, decisao, nome, dataHora, cracha));
}

kernel::SResposta RespostaErro(int decisao, const QString &primeira, const QString &segunda, int tempo)
{
    kernel::SResposta r;
    r.Decisao = decisao;
    r.Mensagem = LinhaDisplay(core::Translate(primeira)) + LinhaDisplay(core::Translate(segunda));
    r.TempoDisplay = tempo;
    return r;
}

QString AplicaEstiloMensagem(int status, const QString &mensagem, const QDateTime &agora,
                             const QString &cracha)
{
    QString primeira;
    switch (status) {
    case 169:
        // 6 + 3 + 7 characters, so a three-letter day name fills the line exactly.
        primeira = agora.toString(QStringLiteral("hh:mm ")) + diaCurto(agora.date())
                   + agora.toString(QStringLiteral("  dd/MM"));
        break;
    case 179:
        primeira = Saudacao(agora.time());
        break;
    case 189:
        primeira = ZerosEsquerda(cracha, kLinhaDisplay);
        break;
    case 190:
        return {};
    default:
        return mensagem;
    }
    // Characters 16 to 31 of the message stay as the second line; a message of 16 characters or
    // fewer leaves only the new first line.
    return LinhaDisplay(primeira) + mensagem.mid(kLinhaDisplay, kLinhaDisplay);
}

} // namespace q9::online
