/*
 * Holds the module dialog's decisions as plain functions: the row caption and icon, checks on a
 * typed IP, when "Ok" is enabled, and the TTibboBasic built from the form. It also maps a write
 * result to a message box, keeps a password across dialogs, and tells whether this computer's
 * address came from DHCP.
 */
#include "discovery/dsmmanagerrules.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

namespace q9::discovery {

namespace {
// One value for the whole program run, shared by every dialog, with no guard against other
// threads.
QString g_rememberedPassword;
}

QString DsmManagerRules::caption(const TBroadCastItem &item)
{
    return item.IP + QStringLiteral(" - ") + item.Name1 + u'/' + item.Name2;
}

int DsmManagerRules::image(const TBroadCastItem &item, const QList<TBroadCastItem> &listed)
{
    if (!item.direct())
        return 0;
    for (const TBroadCastItem &other : listed) {
        // Rows are told apart by Index, so the item itself never counts; two modules answering
        // from one IP both get 0.
        if (other.Index != item.Index && other.IP == item.IP)
            return 0;
    }
    return 1;
}

QString DsmManagerRules::checkNewIp(const QString &typed, const QString &current,
                                    const QStringList &otherIps)
{
    // Surrounding spaces are dropped, and comparisons are made on parsed addresses rather than on
    // text.
    const QHostAddress address(typed.trimmed());
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return QStringLiteral("O IP digitado é inválido");
    if (address == QHostAddress(current))
        return QStringLiteral("Não é permitido usar o IP atual");
    for (const QString &ip : otherIps) {
        if (address == QHostAddress(ip))
            return QStringLiteral("IP está sendo usado por outro equipamento.");
    }
    return {};
}

bool DsmManagerRules::okEnabled(bool selected, bool direct, const DsmForm &form)
{
    if (!selected || !direct)
        return false;
    // With the standard port there is no port text to check.
    if (!form.CustomPort)
        return true;
    bool ok = false;
    const int port = form.Port.toInt(&ok);
    // Empty or non-numeric port text fails toInt, so "Ok" stays off; "0" and "65536" are refused
    // too.
    return ok && port >= 1 && port <= 65535;
}

TTibboBasic DsmManagerRules::basic(const DsmForm &form)
{
    TTibboBasic b;
    b.FirstName = form.FirstName.left(TTibboBasic::kNameLength);
    b.SecondName = form.SecondName.left(TTibboBasic::kNameLength);
    b.Password = form.NewPassword.left(TTibboBasic::kPasswordLength);
    b.PasswordEnabled = !b.Password.isEmpty();
    b.Secure = form.Secure;
    b.DHCP = form.DHCP;
    // The port text is expected to have passed okEnabled's 1..65535 check before this cast to
    // quint16.
    b.Port = form.CustomPort ? quint16(form.Port.toUInt()) : quint16(TTibboBasic::kStandardPort);
    // Both codes use TTibboBasic's plus-one coding: 4 is written as "3" and 8 as "7".
    b.BaudCode = form.Upgrade ? kUpgradeBaudCode : kStandardBaudCode;
    return b;
}

DsmManagerRules::Outcome DsmManagerRules::outcome(GravaBasicoResult result)
{
    switch (result) {
    // Only the two failures keep the dialog open; the firmware notice still accepts it.
    case GravaBasicoResult::PasswordRefused:
        return {QStringLiteral("Não foi possível configurar o conversor!\rVerifique se a senha está correta"),
                core::BoxKind::WarningOk, false};
    case GravaBasicoResult::Failed:
        return {QStringLiteral("Falha na conexão!"), core::BoxKind::WarningOk, false};
    case GravaBasicoResult::NeedsFirmwareUpdate:
        return {QStringLiteral("O firmware do Tibbo precisa ser atualizado!"), core::BoxKind::InfoOk, true};
    case GravaBasicoResult::Done:
        break;
    }
    // Done has no text to show and closes the dialog.
    return {QString(), core::BoxKind::InfoOk, true};
}

QString DsmManagerRules::rememberedPassword()
{
    return g_rememberedPassword;
}

void DsmManagerRules::rememberPassword(const QString &password)
{
    g_rememberedPassword = password;
}

bool DsmManagerRules::localUsesDhcp(const QStringList &leaseDirs)
{
    // dhclient and NetworkManager name their lease files *.lease(s); systemd-networkd
    // keeps one file per interface in a folder called "leases".
    for (const QString &path : leaseDirs) {
        const QDir dir(path);
        // In a folder named "leases" every file counts; elsewhere only names ending in ".lease" or
        // ".leases" count.
        const bool anyFile = dir.dirName() == QLatin1String("leases");
        const QFileInfoList files = dir.entryInfoList(QDir::Files);
        for (const QFileInfo &file : files) {
            const bool lease = anyFile || file.fileName().endsWith(QLatin1String(".lease"))
                || file.fileName().endsWith(QLatin1String(".leases"));
            // An empty file is not taken as a lease, and a missing folder lists no files, so it
            // counts as no DHCP.
            if (lease && file.size() > 0)
                return true;
        }
    }
    return false;
}

QStringList DsmManagerRules::defaultLeaseDirs()
{
    return {QStringLiteral("/run/systemd/netif/leases"), QStringLiteral("/var/lib/dhcp"),
            QStringLiteral("/var/lib/NetworkManager"), QStringLiteral("/var/lib/dhclient")};
}

} // namespace q9::discovery
