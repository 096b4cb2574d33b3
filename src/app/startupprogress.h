#pragma once

#include "core/errorlog.h"
#include "core/translate.h"

#include <QString>

namespace q9::app {

// Where the start sequence reports its steps: the splash window on the
// desktop, the log in service mode. Texts arrive untranslated.
class StartupProgress
{
public:
    virtual ~StartupProgress() = default;
    virtual void status(const QString &text) = 0;
    virtual void iniciaProgresso(int max) = 0;
    virtual void avancaProgresso(int pos) = 0;
};

// Headless start: each status text becomes one log line; progress is not logged.
class LoggedStartupProgress : public StartupProgress
{
public:
    void status(const QString &text) override { core::LogText(core::Translate(text)); }
    void iniciaProgresso(int) override {}
    void avancaProgresso(int) override {}
};

} // namespace q9::app
