/*
 * Rules for the firmware upgrade window: when "Atualizar..." is enabled, and the progress text.
 */
#include "devicesetup/firmupgraderules.h"

#include "core/translate.h"

#include <QLocale>
#include <cmath>

namespace q9::devicesetup {

bool FirmUpgradeRules::atualizarEnabled(bool serial, const QString &firmware, const QString &port, const QString &ip)
{
    if (firmware.isEmpty())
        return false;
    return serial ? !port.isEmpty() : !ip.isEmpty();
}

QString FirmUpgradeRules::progressText(int maximum, int position)
{
    // A position that is not a multiple of ten gives no text; position 0 does give one.
    if (position % 10 != 0)
        return {};
    // The percentage is rounded to two decimals: maximum 300 and position 100 give 33.33. A
    // maximum of zero or less, or a position past the maximum, shows 0.
    const double percent = maximum <= 0 || maximum < position ? 0.0 : std::round(position * 10000.0 / maximum) / 100.0;
    return QLocale().toString(percent, 'f', 2) + QStringLiteral("% ")
           + core::Translate(QStringLiteral("da gravação de memória concluído"));
}

} // namespace q9::devicesetup
