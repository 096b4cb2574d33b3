#pragma once

#include "biometrics/fingerprintreader.h"
#include "db/sqlresult.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace q9::db {
class TdmMain;
class TQ9Options;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::biometrics {

class TemplateRepository;

// What the employee dialog and the employees window need for fingerprints.
// Without a kernel nothing is enrolled or searched; without a reader
// factory (or when it gives none) there is no USB reader.
struct FingerprintTools
{
    kernel::TKernel *kernel = nullptr;
    FingerprintReaderFactory readers;
    db::TdmMain *dm = nullptr;
    db::TQ9Options *options = nullptr;  // reader kind and minimum quality
};

// Reader kinds of KV00_FL_HAMSTER: 0 and 1 enrol through the device library,
// 2 through the reader dialog.
constexpr int kHamsterLeitor = 2;

// The selection box that opens an enrolment: the template type A or B for
// reader kinds 0 and 1, a finger A to J for kind 2. The chosen index is the
// letter. Items are shown texts; caption and prompt are still to translate.
struct EnrolmentChoice
{
    QString caption;
    QString prompt;
    QStringList items;
};
EnrolmentChoice enrolmentChoice(int hamster);

// Enrolment through the device library's reader (reader kinds 0 and 1). The
// reader takes three samples of one finger; they share one key (registration,
// type, letter, master), so storing each would leave only the last. One row
// is stored: the first sample, the one the other two were matched against.
db::ExecResult EnrolFingerprint(kernel::TKernel &kernel, TemplateRepository &repo, const QString &matricula,
                                int dedo, bool master);

// A template the reader dialog bound to the registration (reader kind 2).
db::ExecResult SaveReaderTemplate(TemplateRepository &repo, const QString &matricula, int dedo, bool master,
                                  const QString &templateTexto);

// The fingerprint search: a sample from the reader identified in the device
// library's matching store.
struct FingerprintSearchOutcome
{
    bool captured = false;
    std::optional<QString> matricula; // the registration found
};
FingerprintSearchOutcome BuscaDigital(FingerprintReader &reader, kernel::TKernel &kernel);

} // namespace q9::biometrics
