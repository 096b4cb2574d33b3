#include "biometrics/enrolment.h"

#include "biometrics/templaterepository.h"
#include "kernel/tkernel.h"

#include <array>

namespace q9::biometrics {

db::ExecResult EnrolFingerprint(kernel::TKernel &kernel, TemplateRepository &repo, const QString &matricula,
                                int dedo, bool master)
{
    std::array<kernel::STemplateQ9, 3> samples;
    if (!kernel.CadastraDigital(matricula, dedo, samples, master))
        return db::ExecResult::failure(kernel::TKernel::DescricaoErro(kernel.UltimoErroGeral()));
    return repo.SaveTemplateQ9(samples[0], true);
}

} // namespace q9::biometrics
