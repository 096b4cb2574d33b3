#pragma once

#include "db/sqlresult.h"

#include <QString>

namespace q9::kernel {
class TKernel;
}

namespace q9::biometrics {

class TemplateRepository;

// Enrolment through the device library's reader (reader kinds 0 and 1). The
// reader takes three samples of one finger; they share one key (registration,
// type, letter, master), so storing each would leave only the last. One row
// is stored: the first sample, the one the other two were matched against.
db::ExecResult EnrolFingerprint(kernel::TKernel &kernel, TemplateRepository &repo, const QString &matricula,
                                int dedo, bool master);

} // namespace q9::biometrics
