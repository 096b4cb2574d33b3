#pragma once

#include "core/notifier.h"
#include "discovery/tvornq9dsm.h"

#include <QString>
#include <QStringList>

namespace q9::discovery {

// What the module dialog's controls hold when "Ok" is pressed.
struct DsmForm
{
    QString FirstName;
    QString SecondName;
    QString NewPassword;   // the chosen password; empty: none
    bool Secure = false;
    bool DHCP = false;
    bool CustomPort = false;
    QString Port;
    bool Upgrade = false;  // opened by the firmware upgrade
};

// The rules of the module dialog, apart from its widgets.
class DsmManagerRules
{
public:
    static constexpr int kUpgradeBaudCode = 4;
    static constexpr int kStandardBaudCode = 8;

    // "IP - Name1/Name2".
    static QString caption(const TBroadCastItem &item);
    // 1 for a direct module whose IP no other row shows, else 0.
    static int image(const TBroadCastItem &item, const QList<TBroadCastItem> &listed);

    // Empty when `typed` may become the module's new IP, else the refusal text.
    static QString checkNewIp(const QString &typed, const QString &current, const QStringList &otherIps);
    static bool okEnabled(bool selected, bool direct, const DsmForm &form);
    static TTibboBasic basic(const DsmForm &form);

    struct Outcome
    {
        QString text;           // empty: nothing to show
        core::BoxKind kind = core::BoxKind::InfoOk;
        bool accept = false;    // the dialog closes with its result
    };
    static Outcome outcome(GravaBasicoResult result);

    // The password last typed into the password box, kept for the program's run
    // (the firmware upgrade needs it after the dialog has gone). GUI thread only.
    static QString rememberedPassword();
    static void rememberPassword(const QString &password);

    // True when this computer took an address from DHCP: a secure module only
    // talks to one fixed peer address. `leaseDirs` hold the DHCP clients' leases.
    static bool localUsesDhcp(const QStringList &leaseDirs = defaultLeaseDirs());
    static QStringList defaultLeaseDirs();
};

} // namespace q9::discovery
