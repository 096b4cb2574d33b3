/*
 * Keeps a dialog's security codes as three-digit strings and converts them from stored text, from
 * the record the device sent, and back into the record to send. Every way in goes through
 * tresDigitos, so "7" and "007" are the same code. The constructor and adiciona both refuse
 * duplicates and stop at kMaximo.
 */
#include "devicesetup/codigosseguranca.h"

namespace q9::devicesetup {

namespace {
QString tresDigitos(int codigo)
{
    // Pads to three decimal digits with leading zeros: 7 gives "007", 42 gives "042", 255 stays
    // "255".
    return QStringLiteral("%1").arg(codigo, 3, 10, QLatin1Char('0'));
}
} // namespace

ListaCodigos::ListaCodigos(const QStringList &gravados)
{
    for (const QString &g : gravados) {
        bool ok = false;
        const int codigo = g.toInt(&ok);
        // An entry is dropped without notice if it does not parse, falls outside 0-255, repeats a
        // code already kept, or comes after the tenth; the kept entries stay in their order.
        if (ok && codigo >= 0 && codigo < 256 && !m_codigos.contains(tresDigitos(codigo))
            && m_codigos.size() < kMaximo)
            m_codigos.append(tresDigitos(codigo));
    }
}

ListaCodigos ListaCodigos::deRecebidos(const kernel::SCodigosSeguranca &codigos)
{
    QStringList gravados;
    for (const int c : codigos.Codigos)
        if (c >= 0)
            gravados.append(QString::number(c));
    return ListaCodigos(gravados);
}

ListaCodigos::Resultado ListaCodigos::adiciona(const QString &texto)
{
    const QString t = texto.trimmed();
    // The length check comes before parsing, so "0007" is Ignorado rather than 7, and signs or
    // spaces inside the text fail the digit test.
    if (t.isEmpty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
        return Resultado::Ignorado;
    const int codigo = t.toInt();
    if (codigo > 255)
        return Resultado::ForaDaFaixa;
    if (m_codigos.contains(tresDigitos(codigo)))
        return Resultado::Duplicado;
    if (!podeAdicionar())
        return Resultado::Cheia;
    m_codigos.append(tresDigitos(codigo));
    return Resultado::Adicionado;
}

void ListaCodigos::remove(const QStringList &codigos)
{
    for (const QString &c : codigos)
        m_codigos.removeAll(c);
}

kernel::SCodigosSeguranca ListaCodigos::paraEnvio() const
{
    kernel::SCodigosSeguranca s;
    // Writes only the first kMaximo slots; slots past the list's size keep whatever a
    // default-constructed record holds.
    for (int i = 0; i < m_codigos.size() && i < kMaximo; ++i)
        s.Codigos[size_t(i)] = m_codigos[i].toInt();
    return s;
}

} // namespace q9::devicesetup
