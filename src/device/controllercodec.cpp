/*
 * Converts a controller's reader relays, sensor settings and facility codes to and from the short
 * texts they are stored as, each reader taking back what its writer produces; DescricaoControlador
 * names new controller rows, e.g. index 0 gives "Controlador 01".
 */
#include "device/controllercodec.h"

namespace q9::device {

QString LeitoraParaTexto(const std::array<bool, 3> &reles)
{
    QString text;
    for (int i = 0; i < 3; ++i) {
        // Digit i+1 is added for each driven relay: relays {true, false, true} give "13".
        if (reles[i])
            text += QChar(u'1' + i);
    }
    return text;
}

std::array<bool, 3> TextoParaLeitora(const QString &text)
{
    std::array<bool, 3> reles{};
    for (int i = 0; i < 3; ++i)
        reles[i] = text.contains(QChar(u'1' + i));
    return reles;
}

QString SensorControladorParaTexto(const kernel::SSensorControlador &sensor)
{
    QString text;
    if (sensor.Ativo)
        text += QLatin1Char('H');
    text += sensor.Tipo != 0 ? QLatin1Char('B') : QLatin1Char('P');
    return text + LeitoraParaTexto(sensor.Rele);
}

kernel::SSensorControlador TextoParaSensorControlador(const QString &text)
{
    kernel::SSensorControlador sensor;
    sensor.Ativo = text.contains(QLatin1Char('H'));
    // Any text without "P" reads as type 1, so "HB12" gives Tipo 1 while "P3" gives Tipo 0.
    sensor.Tipo = text.contains(QLatin1Char('P')) ? 0 : 1;
    sensor.Rele = TextoParaLeitora(text);
    return sensor;
}

QStringList TextoParaFacility(const QString &text)
{
    QStringList codes;
    // Only whole groups of three are taken: "00125" gives just "001".
    for (int i = 0; i + 3 <= text.size(); i += 3)
        codes << text.mid(i, 3);
    return codes;
}

QString FacilityParaTexto(const QStringList &codes)
{
    QString text;
    for (int i = 0; i < codes.size() && i < kMaxFacility; ++i) {
        // Codes are trimmed first; the size check then sends "0007" to 256 although its value is
        // 7, while "7" becomes "007".
        const QString code = codes.at(i).trimmed();
        bool ok = false;
        const int value = code.toInt(&ok);
        // The devices take codes 0-255; anything else becomes the out-of-range marker 256.
        if (ok && value >= 0 && value < 256 && code.size() <= 3)
            text += code.rightJustified(3, QLatin1Char('0'));
        else
            text += QStringLiteral("256");
    }
    return text;
}

QString DescricaoControlador(int index)
{
    return QStringLiteral("Controlador %1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

} // namespace q9::device
