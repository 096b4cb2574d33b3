#pragma once

#include "core/notifier.h"
#include "masterdata/employeeservice.h"

#include <QString>

namespace q9::masterdata {

// The result of a write on schedules, periods or scales: on refusal `aviso`
// (one of the program's texts) says why and nothing was written; on a
// database failure `erroBanco` holds the engine's text.
struct HorarioOutcome
{
    bool ok = false;
    int code = 0;             // the key of the row created
    QString aviso;
    QString erroBanco;
    core::BoxKind kind = core::BoxKind::WarningOk;

    explicit operator bool() const { return ok; }
    // The text as a box shows it, translated.
    QString shown() const;

    static HorarioOutcome success(int code = 0) { return {true, code, {}, {}, core::BoxKind::InfoOk}; }
    static HorarioOutcome refused(const QString &aviso, core::BoxKind kind = core::BoxKind::WarningOk)
    {
        return {false, 0, aviso, {}, kind};
    }
    static HorarioOutcome dbFailure(const QString &error)
    {
        return {false, 0, kProblemasBanco, error, core::BoxKind::ErrorOk};
    }
};

} // namespace q9::masterdata
