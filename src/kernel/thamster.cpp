/*
 * Simulates a fingerprint reader on top of TemplateStore. ColocaDedo places a virtual finger, and
 * each Captura produces a new synthetic sample of it with a quality score. After RetiraDedo
 * empties the registration, captures fail. Verifica and GravaImagem work on template texts: one
 * compares a stored template with a fresh capture, the other rebinds a template to another
 * registration.
 */
#include "kernel/thamster.h"

#include "kernel/templatestore.h"

#include <cstdlib>

namespace q9::kernel {

THamster::THamster(QObject *parent)
    : QObject(parent)
{
}

void THamster::ColocaDedo(const QString &matricula, int dedo)
{
    m_matricula = matricula;
    m_dedo = dedo;
}

void THamster::RetiraDedo()
{
    m_matricula.clear();
}

bool THamster::DefineBrilho(int brilho)
{
    if (brilho < 0 || brilho > 255)
        return false;
    m_brilho = brilho;
    return true;
}

bool THamster::DefineSensibilidade(int sensibilidade)
{
    if (sensibilidade < 0 || sensibilidade > 7)
        return false;
    m_sensibilidade = sensibilidade;
    return true;
}

bool THamster::Captura(QString &templateTexto)
{
    // Reset first so a failed capture reports quality 0; a successful one at brightness 120 and
    // sensitivity 6 scores 100 - 10 - 12 = 78.
    m_qualidade = 0;
    if (m_matricula.isEmpty())
        return false;
    // The sample counter is never reset, so each capture differs slightly from the last, even for
    // the same finger.
    ++m_amostra;
    templateTexto = TemplateStore::sintetico(m_matricula, m_dedo, m_amostra);
    // Best at the reader's defaults (brightness 100, sensitivity 4).
    m_qualidade = qBound(0, 100 - std::abs(m_brilho - 100) / 2 - std::abs(m_sensibilidade - 4) * 6, 100);
    if (m_janela) {
        const auto d = TemplateStore::decode(templateTexto);
        // A binary greyscale PGM of 32 by 32 pixels; each pixel repeats feature (x + y) mod 32,
        // scaled by brightness over 100 and clamped to 255.
        QByteArray pgm("P5 32 32 255\n");
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int f = quint8(d->features.at((x + y) % d->features.size()));
                pgm.append(char(qBound(0, f * m_brilho / 100, 255)));
            }
        Q_EMIT OnImagem(pgm);
    }
    return true;
}

bool THamster::Verifica(const QString &templateTexto)
{
    const auto ref = TemplateStore::decode(templateTexto);
    QString sample;
    if (!ref || !Captura(sample))
        return false;
    const auto now = TemplateStore::decode(sample);
    // The threshold is a fixed 80, apart from the store's level; two samples of one finger score
    // at least 88, so they pass.
    return now && TemplateStore::similaridade(*ref, *now) >= 80;
}

bool THamster::GravaImagem(const QString &templateTexto, const QString &matricula, bool master,
                           QString &templateGravado)
{
    Q_UNUSED(master); // the master flag travels in STemplateQ9 beside the text
    auto d = TemplateStore::decode(templateTexto);
    if (!d || matricula.isEmpty())
        return false;
    d->matricula = matricula;
    // Finger id and features are kept, so the result still matches samples of the first finger,
    // now with sample number 0.
    templateGravado = TemplateStore::encode(*d);
    return true;
}

} // namespace q9::kernel
