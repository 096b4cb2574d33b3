/*
 * Keeps the release balloon's on/off flag in the "General" preferences: isDue reports and seeds
 * it, turnOff clears it.
 */
#include "app/releaseannouncement.h"

#include "db/tpreference.h"

namespace q9::app {

namespace {
const QString kSection = QStringLiteral("General");
const QString kName = QStringLiteral("ShowRelease");
} // namespace

bool ReleaseAnnouncement::isDue()
{
    if (db::TPreference::Exists(kSection, kName) && db::TPreference::ReadInteger(kSection, kName) == 0)
        return false;
    // Any value but 0, or none, is rewritten as 1, so the balloon shows until turnOff.
    db::TPreference::WriteInteger(kSection, kName, 1);
    return true;
}

void ReleaseAnnouncement::turnOff()
{
    db::TPreference::WriteInteger(kSection, kName, 0);
}

} // namespace q9::app
