/*
 * Enrols fingerprints in two ways. One has the device library take three samples and stores the
 * first; the other stores a template the reader dialog already captured. Both save through
 * TemplateRepository. It also builds the choice box that opens an enrolment, and it identifies a
 * captured sample against the library's matching store.
 */
#include "biometrics/enrolment.h"

#include "biometrics/fingerprintreader.h"
#include "biometrics/templaterepository.h"
#include "core/translate.h"
#include "kernel/tkernel.h"

#include <array>

namespace q9::biometrics {

namespace {
// Templates taken on the reader dialog are of the reader's biometric type.
constexpr int kBiometriaLeitor = 3;
constexpr int kDedos = 10;
} // namespace

// The finger letters A to J are built from a character offset and not translated. The two type
// texts are translated here; caption and prompt are not.
EnrolmentChoice enrolmentChoice(int hamster)
{
    if (hamster == kHamsterLeitor) {
        QStringList letters;
        for (int i = 0; i < kDedos; ++i)
            letters << QString(QChar(u'A' + i));
        return {QStringLiteral("Dedo"), QStringLiteral("Selecione o dedo desejado"), letters};
    }
    return {QStringLiteral("Tipo"), QStringLiteral("Selecione o tipo desejado"),
            {core::Translate(QStringLiteral("Digital Tipo A")), core::Translate(QStringLiteral("Digital Tipo B"))}};
}

db::ExecResult EnrolFingerprint(kernel::TKernel &kernel, TemplateRepository &repo, const QString &matricula,
                                int dedo, bool master)
{
    // Filled by CadastraDigital. Only the first sample is saved; the other two are discarded.
    std::array<kernel::STemplateQ9, 3> samples;
    if (!kernel.CadastraDigital(matricula, dedo, samples, master))
        return db::ExecResult::failure(kernel::TKernel::DescricaoErro(kernel.UltimoErroGeral()));
    // The true argument is passed to every save in this file.
    return repo.SaveTemplateQ9(samples[0], true);
}

db::ExecResult SaveReaderTemplate(TemplateRepository &repo, const QString &matricula, int dedo, bool master,
                                  const QString &templateTexto)
{
    // Brace order follows kernel::STemplateQ9: registration, master, template text, biometric
    // type, then the finger as letter.
    return repo.SaveTemplateQ9({matricula, master, templateTexto, kBiometriaLeitor, dedo}, true);
}

FingerprintSearchOutcome BuscaDigital(FingerprintReader &reader, kernel::TKernel &kernel)
{
    FingerprintSearchOutcome out;
    QString sample;
    out.captured = reader.Captura(sample);
    QString matricula;
    // Identification runs only after a successful capture. When nothing matches, matricula stays
    // empty while captured is true.
    if (out.captured && kernel.IdentificaDigital(sample, matricula))
        out.matricula = matricula;
    return out;
}

} // namespace q9::biometrics
