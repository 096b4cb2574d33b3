/*
 * Builds the program's reader from an environment variable: "none", trimmed and in any case, gives
 * no reader; anything else gives the emulated one.
 */
#include "biometrics/fingerprintreader.h"

#include "biometrics/emulatedfingerprintreader.h"

namespace q9::biometrics {

std::unique_ptr<FingerprintReader> createSystemFingerprintReader()
{
    const QString setting = qEnvironmentVariable("VELMARQ9_FINGERPRINT_READER").trimmed();
    if (setting.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return nullptr;
    auto reader = std::make_unique<EmulatedFingerprintReader>();
    const QStringList parts = setting.split(QLatin1Char(':'));
    // Only exactly three colon parts led by "emulated" place a finger; other text still returns a
    // reader.
    if (parts.size() == 3 && parts[0] == QLatin1String("emulated"))
        reader->ColocaDedo(parts[1], parts[2].toInt());
    return reader;
}

} // namespace q9::biometrics
