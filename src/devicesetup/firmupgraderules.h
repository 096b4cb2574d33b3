#pragma once

#include <QString>

namespace q9::devicesetup {

// The upgrade window's rules, apart from its widgets.
struct FirmUpgradeRules
{
    // "Atualizar..." needs a firmware and, for serial, a port or, for TCP, an
    // IP text (a mask's bare dots count as text).
    static bool atualizarEnabled(bool serial, const QString &firmware, const QString &port, const QString &ip);
    // The status text for a progress step; empty when the step shows none
    // (only every tenth record is shown).
    static QString progressText(int maximum, int position);
};

} // namespace q9::devicesetup
