/*
 * Converts configuration fields to and from their stored column forms: letter sets, five-digit
 * passwords, concatenated three-digit indices and clamped counters. Readers fall back to a neutral
 * value instead of failing, except SenhaParaBanco, which reports a refusal and then leaves its
 * output untouched.
 */
#include "config/configcodec.h"

namespace q9::config {

QString SensorParaTexto(const kernel::SSensor &sensor)
{
    QString text;
    if (sensor.Ativo)
        text += QLatin1Char('H');
    if (sensor.Porta)
        text += QLatin1Char('P');
    if (sensor.Botao)
        text += QLatin1Char('B');
    for (int i = 0; i < 5; ++i) {
        if (sensor.Rele[i])
            text += QChar(u'1' + i);
    }
    return text;
}

kernel::SSensor TextoParaSensor(const QString &text)
{
    kernel::SSensor sensor;
    // Each flag only checks whether its letter appears, so order, repeats and other characters do
    // not matter, and empty text clears every flag.
    sensor.Ativo = text.contains(QLatin1Char('H'));
    sensor.Porta = text.contains(QLatin1Char('P'));
    sensor.Botao = text.contains(QLatin1Char('B'));
    for (int i = 0; i < 5; ++i)
        sensor.Rele[i] = text.contains(QChar(u'1' + i));
    return sensor;
}

QString SenhaDoBanco(qint64 stored)
{
    // Out-of-range values show as no password; 42 becomes "00042".
    if (stored < 0 || stored > 99999)
        stored = 0;
    return QStringLiteral("%1").arg(stored, 5, 10, QLatin1Char('0'));
}

bool SenhaParaBanco(const QString &senha, int &stored)
{
    const QString text = senha.trimmed();
    if (text.isEmpty()) {
        stored = 0;
        return true;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    // Any five digits: which values a device model takes is the dialog's
    // check, not the column's.
    if (!ok || text.size() != 5 || value < 0)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    stored = value;
    return true;
}

QList<int> DigitosSelecionados(const QString &text, int numDigitos)
{
    QList<int> indices;
    // Steps of three, so "0000021" reads [0, 2] and drops the lone "1"; a repeated index keeps its
    // first place.
    for (int i = 0; i + 3 <= text.size(); i += 3) {
        bool ok = false;
        const int index = text.mid(i, 3).toInt(&ok);
        if (ok && index >= 0 && index < numDigitos && !indices.contains(index))
            indices << index;
    }
    return indices;
}

QString TextoDigitosSelecionados(const QList<int> &indices)
{
    QString text;
    for (const int index : indices) {
        if (index >= 0 && index <= 999)
            text += QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
    }
    return text;
}

int AutoOffParaBanco(bool autoOff, int tempo)
{
    // Tempo is clamped to 0..255; autoOff with tempo 0 stores 0, which reads back as off.
    return autoOff ? qBound(0, tempo, 255) : 0;
}

void AutoOffDoBanco(qint64 stored, bool &autoOff, int &tempo)
{
    autoOff = stored > 0;
    tempo = stored > 0 ? int(qMin<qint64>(stored, 255)) : 0;
}

int AutoOnDoBanco(qint64 stored)
{
    return stored >= 0 && stored <= 2 ? int(stored) : 0;
}

bool EmpresasAtivas(const kernel::SConfiguracao &cfg)
{
    QString first = cfg.Empresas[0];
    // Every '0' is removed and the rest trimmed, so "000" and "0 0" both count as off.
    first.remove(QLatin1Char('0'));
    return !first.trimmed().isEmpty();
}

} // namespace q9::config
