/*
 * Runs the reader's capture and verify calls and keeps the captured sample until it is bound.
 * capture() clears the earlier state and keeps the sample only when the reader's quality reaches
 * the minimum. verify() checks a fresh reading against that sample and sets the verified flag only
 * when its quality also passes. bind() hands the sample to the reader only after such a
 * verification.
 */
#include "biometrics/readerenrolment.h"

#include "biometrics/fingerprintreader.h"

namespace q9::biometrics {

ReaderEnrolment::ReaderEnrolment(FingerprintReader &reader)
    : m_reader(reader)
{
}

bool ReaderEnrolment::settingsValid() const
{
    const int brilho = m_reader.Brilho();
    const int sensibilidade = m_reader.Sensibilidade();
    // For example, a brightness of 300 or a sensitivity of 8 makes the settings invalid.
    return brilho >= 0 && brilho <= 255 && sensibilidade >= 0 && sensibilidade <= 7;
}

ReaderStep ReaderEnrolment::qualityStep(int minQuality, const QString &okStatus) const
{
    const int quality = m_reader.Qualidade();
    // A quality of 35 against a minimum of 40 fails the step but still reports 35 and sets
    // lowQuality.
    if (quality < minQuality)
        return {false, texts::kPoucaQualidade, quality, true};
    return {true, okStatus, quality, false};
}

ReaderStep ReaderEnrolment::capture(int minQuality)
{
    m_verified = false;
    m_template.clear();
    QString sample;
    if (!m_reader.Captura(sample))
        return {false, texts::kFalhaCaptura};
    const ReaderStep step = qualityStep(minQuality, texts::kRecoloque);
    if (step.ok)
        m_template = sample;
    return step;
}

ReaderStep ReaderEnrolment::verify(int minQuality)
{
    m_verified = false;
    if (m_template.isEmpty() || !m_reader.Verifica(m_template))
        return {false, texts::kFalhaVerificacao};
    const ReaderStep step = qualityStep(minQuality, texts::kCadastrado);
    m_verified = step.ok;
    return step;
}

std::optional<QString> ReaderEnrolment::bind(const QString &matricula, bool master)
{
    QString bound;
    if (!m_verified || !m_reader.GravaImagem(m_template, matricula, master, bound))
        return std::nullopt;
    return bound;
}

} // namespace q9::biometrics
