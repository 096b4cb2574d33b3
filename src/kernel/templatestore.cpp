/*
 * Builds reproducible synthetic fingerprint templates, packs them into a CRC-checked base64 text,
 * and matches them in a store guarded by one mutex. sintetico derives 32 feature bytes from a
 * CRC-32 of registration and finger, and encode writes them out. decode checks length, tag and CRC
 * before carrega loads a template or identifica uses one as a probe. identifica scans the store
 * under the lock for the highest score at or above the threshold set by setNivel, and may stop
 * early once the clock passes the time limit.
 */
#include "kernel/templatestore.h"

#include "kernel/errorcodes.h"
#include "kernel/protocol/crc32.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <cstdlib>

namespace q9::kernel {

namespace {

constexpr int kFeatures = 32;
// The clock is read once per this many templates: a comparison is far
// cheaper than reading it.
constexpr int kTemplatesPorLeitura = 64;

quint32 fingerIdOf(const QString &matricula, int dedo)
{
    return protocol::crc32((matricula + QLatin1Char(':') + QString::number(dedo)).toUtf8());
}

// xorshift: the same finger id always gives the same features.
quint32 next(quint32 &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

} // namespace

QString TemplateStore::sintetico(const QString &matricula, int dedo, int amostra)
{
    Decoded d;
    d.matricula = matricula;
    d.fingerId = fingerIdOf(matricula, dedo);
    // OR-ing in 1 keeps both xorshift states non-zero; a zero state would stay zero and give
    // all-zero features.
    quint32 s = d.fingerId | 1;
    quint32 noise = (d.fingerId ^ quint32(amostra) * 2654435761u) | 1;
    for (int i = 0; i < kFeatures; ++i) {
        int v = int(next(s) & 0xFF);
        if (amostra)
            v += int(next(noise) % 7) - 3; // a new sample is slightly different
        d.features.append(char(qBound(0, v, 255)));
    }
    return encode(d, amostra);
}

QString TemplateStore::encode(const Decoded &d, int amostra)
{
    QByteArray b("Q9T1");
    char buf[4];
    qToBigEndian(d.fingerId, buf);
    b.append(buf, 4);
    b.append(char(amostra & 0xFF));
    // Features are padded with zero bytes or cut to exactly 32, which keeps the fixed part of the
    // layout at 43 bytes.
    b.append(d.features.leftJustified(kFeatures, '\0', true));
    // Cut to 1000 bytes so the length fits the u16 field with room to spare.
    const QByteArray m = d.matricula.toUtf8().left(1000);
    char len[2];
    qToBigEndian(quint16(m.size()), len);
    b.append(len, 2);
    b.append(m);
    qToBigEndian(protocol::crc32(b), buf);
    b.append(buf, 4);
    return QString::fromLatin1(b.toBase64());
}

std::optional<TemplateStore::Decoded> TemplateStore::decode(const QString &texto)
{
    const auto r = QByteArray::fromBase64Encoding(texto.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    const QByteArray &b = *r;
    // 4 tag + 4 id + 1 sample + 32 features + 2 length = 43, so the smallest valid text decodes to
    // 47 bytes, with an empty registration.
    constexpr int fixed = 4 + 4 + 1 + kFeatures + 2;
    if (b.size() < fixed + 4 || !b.startsWith("Q9T1"))
        return std::nullopt;
    const int mlen = qFromBigEndian<quint16>(b.constData() + fixed - 2);
    // An exact size check, so trailing bytes are refused as well as short input.
    if (b.size() != fixed + mlen + 4)
        return std::nullopt;
    if (qFromBigEndian<quint32>(b.constData() + fixed + mlen) != protocol::crc32(QByteArrayView(b).first(fixed + mlen)))
        return std::nullopt;
    Decoded d;
    d.fingerId = qFromBigEndian<quint32>(b.constData() + 4);
    // Offset 9 skips the tag, id and sample byte; the sample number is not returned.
    d.features = b.mid(9, kFeatures);
    d.matricula = QString::fromUtf8(b.mid(fixed, mlen));
    return d;
}

int TemplateStore::similaridade(const Decoded &a, const Decoded &b)
{
    if (a.features.size() != b.features.size() || a.features.isEmpty())
        return 0;
    int diff = 0;
    for (qsizetype i = 0; i < a.features.size(); ++i)
        diff += std::abs(int(quint8(a.features[i])) - int(quint8(b.features[i])));
    // Integer division: a summed difference of 330 over 32 features gives a mean of 10 and a score
    // of 80, the default threshold; a mean of 50 or more scores 0.
    const int mean = diff / int(a.features.size()); // 0 .. 255
    return qMax(0, 100 - mean * 2);
}

void TemplateStore::limpa()
{
    std::lock_guard lock(m_mutex);
    m_templates.clear();
}

int TemplateStore::carrega(const QString &texto)
{
    auto d = decode(texto);
    if (!d)
        return ErroTemplateCorrompido;
    std::lock_guard lock(m_mutex);
    // Duplicates are not checked, so loading the same text twice stores two entries.
    if (m_templates.size() >= m_capacidade)
        return ErroLimiteTemplates;
    m_templates.append(std::move(*d));
    return ErroNenhum;
}

int TemplateStore::quantidade() const
{
    std::lock_guard lock(m_mutex);
    return int(m_templates.size());
}

void TemplateStore::setNivel(int nivel)
{
    std::lock_guard lock(m_mutex);
    // Level 5 gives 60 + 20 = 80; levels run from 64 at level 1 to 96 at level 9, and out-of-range
    // levels are clamped to 1..9 first.
    m_limiar = qBound(50, 60 + qBound(1, nivel, 9) * 4, 96);
}

void TemplateStore::setTempoLimite(int segundos)
{
    std::lock_guard lock(m_mutex);
    m_tempoLimiteMs = qMax(0, segundos) * qint64(1000);
}

void TemplateStore::setRelogio(std::function<qint64()> relogio)
{
    std::lock_guard lock(m_mutex);
    m_relogio = std::move(relogio);
}

std::optional<QString> TemplateStore::identifica(const QString &texto, int *erro) const
{
    if (erro)
        *erro = ErroNenhum;
    const auto probe = decode(texto);
    if (!probe)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto agora = [&] { return m_relogio ? m_relogio() : elapsed.elapsed(); };
    const qint64 inicio = m_tempoLimiteMs > 0 ? agora() : 0;
    int best = -1;
    const Decoded *found = nullptr;
    for (qsizetype i = 0; i < m_templates.size(); ++i) {
        // The clock is first read after 64 templates and then every 64, so a search may run up to
        // 63 comparisons past the limit before it stops.
        if (m_tempoLimiteMs > 0 && i > 0 && i % kTemplatesPorLeitura == 0 && agora() - inicio >= m_tempoLimiteMs) {
            if (!found && erro)
                *erro = ErroTempoEsgotado;
            break;
        }
        const Decoded &t = m_templates[i];
        const int s = similaridade(*probe, t);
        // Strictly greater, so among equal scores the template loaded earliest wins.
        if (s >= m_limiar && s > best) {
            best = s;
            found = &t;
        }
    }
    if (!found)
        return std::nullopt;
    // found points into m_templates, which stays valid because the lock is still held while the
    // registration is copied out.
    return found->matricula;
}

} // namespace q9::kernel
