#include "masterdata/displaymessage.h"

#include "core/translate.h"

#include <QLocale>

namespace q9::masterdata {

QList<int> DisplayMessage::estilosPadrao()
{
    return {EstiloDesativada, EstiloHoraData, EstiloPersonalizado};
}

QList<int> DisplayMessage::estilosEntradaSaida()
{
    return {EstiloDesativada, EstiloMatricula, EstiloHoraData, EstiloPersonalizado, EstiloSaudacao};
}

QString DisplayMessage::nomeEstilo(int estilo)
{
    switch (estilo) {
    case EstiloMatricula: return QStringLiteral("Matrícula");
    case EstiloHoraData: return QStringLiteral("Hora/Data");
    case EstiloPersonalizado: return QStringLiteral("Personalizado");
    case EstiloSaudacao: return QStringLiteral("Saudação");
    // Any code other than the four named styles, EstiloDesativada included, is named Desativada.
    default: return QStringLiteral("Desativada");
    }
}

QString DisplayMessage::previewLinha1(int estilo, const QString &linha1, const QDateTime &agora)
{
    switch (estilo) {
    case EstiloPersonalizado: return linha1;
    case EstiloHoraData: {
        static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
        // A trailing dot on the short day name is removed; at 14:05 on a Tuesday, day 03 of month
        // 09, the line reads "14:05  ter 03/09", exactly 16 characters.
        const QString dia = locale.dayName(agora.date().dayOfWeek(), QLocale::ShortFormat).remove(QLatin1Char('.'));
        return agora.toString(QStringLiteral("hh:mm  ")) + dia + agora.toString(QStringLiteral(" dd/MM"));
    }
    case EstiloSaudacao: {
        const int h = agora.time().hour();
        // Before 12 h gives Bom Dia, 12 to 17 h Boa Tarde, 18 h onward Boa Noite, each passed
        // through core::Translate.
        return core::Translate(h < 12 ? QStringLiteral("Bom Dia") : h < 18 ? QStringLiteral("Boa Tarde")
                                                                            : QStringLiteral("Boa Noite"));
    }
    case EstiloMatricula: return QStringLiteral("0000000000000001");
    default: return {};
    }
}

QString DisplayMessage::filtraLinha(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Filtering comes before the cut to 16, so removed characters take up no room.
        if (c.category() != QChar::Other_Control && c != QLatin1Char('\''))
            out.append(c);
    }
    return out.left(kLinhaDisplay);
}

QString DisplayMessage::alinha(const QString &text, Alinhamento a)
{
    const QString t = text.trimmed().left(kLinhaDisplay);
    switch (a) {
    case Alinhamento::Direita: return t.rightJustified(kLinhaDisplay);
    case Alinhamento::Centro: {
        // The odd blank goes to the right.
        const int left = (kLinhaDisplay - int(t.size())) / 2;
        // Example: "ABC" gets (16 − 3) / 2 = 6 blanks before it and 7 after.
        return QString(QString(left, QLatin1Char(' ')) + t).leftJustified(kLinhaDisplay);
    }
    default: return t.leftJustified(kLinhaDisplay);
    }
}

QString DisplayMessage::textoArmazenado(int estilo, const QString &linha1, const QString &linha2)
{
    const QString first = estilo == EstiloPersonalizado ? linha1.left(kLinhaDisplay) : QString();
    return first.leftJustified(kLinhaDisplay) + linha2.left(kLinhaDisplay).leftJustified(kLinhaDisplay);
}

int DisplayMessage::duracao(int segundos)
{
    // 0 or a negative value becomes 1; 300 becomes 255.
    return qBound(1, segundos, 255);
}

} // namespace q9::masterdata
