/*
 * Speaks the module protocol over DsmTransport. Descobre broadcasts "X" and lists each answer as a
 * TBroadCastItem, and later commands name a module by that item's Index. EnviaComando sends to a
 * direct module by unicast with retries; otherwise it selects the module by MAC with a broadcast
 * "W", sends the command and releases the module. receive is the single entry point for broadcast
 * datagrams and shares m_awaited, m_lastReply, m_hasReply and m_commandPending with the waits. The
 * settings passes build on this: a read pass of "V" and "G" queries, and a write pass of "S"
 * commands ending in the restart "E".
 */
#include "discovery/tvornq9dsm.h"

#include "core/errorlog.h"
#include "discovery/dsmreply.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>

namespace q9::discovery {

namespace {

const QString kClass = QStringLiteral("TVornQ9Dsm");
// Pass 0 of a settings pass is the version query, and each pass i above it handles setting i-1.
constexpr int kVersionQuery = 0;
constexpr int kFeIndex = 3;          // "FE" is read but never written
// Pass 38 handles setting index 37, the table's last entry, "SF".
constexpr int kSecureIndex = 38;     // "SF", only on firmware above 3.27

DsmOptions withAdapters(DsmOptions options)
{
    // Filled once here, so the subnet checks on found modules and the transport's broadcasts use
    // the same adapter list.
    if (options.adapters.isEmpty())
        options.adapters = systemBroadIPs();
    return options;
}

QString settingCode(int pass) // pass 1..38
{
    return QLatin1String(TConfigTibbo::codes()[pass - 1]);
}

} // namespace

TVornQ9Dsm::TVornQ9Dsm(DsmOptions options)
    : m_options(withAdapters(std::move(options)))
    , m_transport(m_options)
{
}

bool TVornQ9Dsm::Descobre(int listenMs, ItemFound onFound)
{
    // Every earlier item is dropped, so an index kept from a previous round no longer applies.
    m_awaited.clear();
    m_lastReply.clear();
    m_hasReply = false;
    // While this flag is set, receive ignores discovery answers; each command sets it and Descobre
    // resets it.
    m_commandPending = false;
    m_items.clear();
    m_onFound = std::move(onFound);
    // Replies to an earlier round would otherwise be listed as new modules.
    while (m_transport.hasPendingBroadcast())
        m_transport.readBroadcast(0);
    if (!m_transport.broadcast(QStringLiteral("X")))
        return false;
    Escuta(listenMs);
    return true;
}

void TVornQ9Dsm::Escuta(int ms)
{
    const QDeadlineTimer deadline(qMax(0, ms));
    while (const auto d = m_transport.readBroadcast(int(deadline.remainingTime())))
        receive(*d);
}

int TVornQ9Dsm::indexOfIp(const QString &ip) const
{
    // Compared as parsed addresses; returns the item's Index, or -1 when no item matches.
    const QHostAddress wanted(ip.trimmed());
    for (const TBroadCastItem &item : m_items) {
        if (QHostAddress(item.IP) == wanted)
            return item.Index;
    }
    return -1;
}

void TVornQ9Dsm::receive(const DsmDatagram &d)
{
    // While a command waits, any datagram from an awaited sender is its reply, whatever its text.
    if (m_awaited.contains(d.sender)) {
        m_lastReply = d.text;
        m_hasReply = true;
        return;
    }
    if (m_commandPending)
        return;
    const auto reply = DsmDiscoveryReply::parse(d.text);
    if (!reply)
        return;

    // A module heard through two adapters answers twice: one module, not two
    // sharing an address.
    for (const TBroadCastItem &known : std::as_const(m_items)) {
        // The same sender and MAC means the same module heard through a second adapter.
        if (known.IP == d.sender && known.MAC == reply->MAC)
            return;
    }

    TBroadCastItem item;
    item.IP = d.sender;
    item.MAC = reply->MAC;
    item.Name1 = reply->Name1;
    item.Name2 = reply->Name2;
    item.SameSubnet = isOnLocalSubnet(item.IP, m_options.adapters);
    item.Index = int(m_items.size());
    for (TBroadCastItem &other : m_items) {
        if (other.IP == item.IP) {
            other.Duplicate = true;
            item.Duplicate = true;
        }
    }
    m_items.append(item);
    if (m_onFound)
        m_onFound(item);
}

void TVornQ9Dsm::clearLastReply()
{
    // A late reply still queued would be taken for the next command's answer.
    while (m_transport.hasPendingBroadcast()) {
        // Routed through receive, so a late answer from the awaited module is seen and then
        // discarded below.
        if (const auto d = m_transport.readBroadcast(0))
            receive(*d);
    }
    m_lastReply.clear();
    m_hasReply = false;
}

bool TVornQ9Dsm::waitBroadcastReply()
{
    const QDeadlineTimer deadline(qMax(0, m_options.broadcastWaitMs));
    while (!m_hasReply) {
        const auto d = m_transport.readBroadcast(int(deadline.remainingTime()));
        if (!d)
            break;
        receive(*d);
    }
    return m_hasReply;
}

QString TVornQ9Dsm::selection(const TBroadCastItem &item, const QString &command)
{
    // Only the selected module's IP counts as the reply's sender.
    m_awaited = QStringList{item.IP};
    clearLastReply();
    // "W" plus the MAC selects the module; any reply other than exactly "A" means it was not
    // selected.
    if (!m_transport.broadcast(QStringLiteral("W") + item.MAC) || !waitBroadcastReply()
        || m_lastReply != QLatin1String("A"))
        return {};
    clearLastReply();
    if (!m_transport.broadcast(command))
        return {};
    if (command.startsWith(u'E'))
        return {}; // the module restarts: no answer, nothing to release
    if (!waitBroadcastReply())
        return {};
    const QString reply = m_lastReply;
    // The release's result is ignored, and the reply is returned even if the release did not go
    // out.
    m_transport.broadcast(QStringLiteral("W")); // releases the module
    return reply;
}

QString TVornQ9Dsm::direct(const TBroadCastItem &item, const QString &command)
{
    // One send per timeout entry: with {1000, 2000, 3000}, a silent module gets three sends,
    // waited on for 1, 2 and 3 s.
    for (const int timeoutMs : std::as_const(m_options.directTimeoutsMs)) {
        // Drops a late reply to the previous send so it is not taken as the answer to this one.
        m_transport.drainUnicast();
        if (!m_transport.sendTo(item.IP, command))
            return {};
        if (command.startsWith(u'E'))
            return {};
        if (const auto reply = m_transport.readUnicastFrom(item.IP, timeoutMs))
            return reply->text;
    }
    return {};
}

bool TVornQ9Dsm::EnviaComando(int index, const QString &command, QString *data)
{
    if (index < 0 || index >= m_items.size())
        return false;
    const TBroadCastItem &item = m_items.at(index);
    m_commandPending = true;
    const QString reply = item.direct() ? direct(item, command) : selection(item, command);
    // Both flags describe only this latest command and are what GravaBasico and writeConfig read
    // afterwards.
    m_lastRefused = reply == QLatin1String("D");
    m_lastAnswered = !reply.isEmpty();
    // The data is the reply after its leading "A"; any other reply, or none, is a failure.
    if (reply.startsWith(u'A')) {
        if (data)
            *data = reply.mid(1);
        return true;
    }
    if (data)
        data->clear();
    // An "E" restarts the module, which does not answer, so having no reply text counts as
    // success.
    return reply.isEmpty() && command.startsWith(u'E');
}

bool TVornQ9Dsm::sendAccepted(int index, const QString &command)
{
    QString data;
    if (!EnviaComando(index, command, &data))
        return false;
    // A direct module may answer "A" with data, but a selected one must answer exactly "A".
    return m_items.at(index).direct() || data.isEmpty();
}

bool TVornQ9Dsm::Autentica(int index, const QString &password)
{
    // Tried first without a password, so a module with none accepts a plain "L"; the password is
    // sent only if that fails.
    if (sendAccepted(index, QStringLiteral("L")))
        return true;
    if (password.isEmpty())
        return false;
    return sendAccepted(index, QStringLiteral("L") + password);
}

bool TVornQ9Dsm::PiscaLed(int index)
{
    return sendAccepted(index, QStringLiteral("B"));
}

bool TVornQ9Dsm::MudaIp(int index, const QString &newIp, const QString &password)
{
    if (index < 0 || index >= m_items.size())
        return false;
    const QHostAddress address(newIp.trimmed());
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const TBroadCastItem &item = m_items.at(index);
    m_commandPending = true;
    m_lastRefused = false;
    // Either address counts as the sender, since the module may already answer from its new one.
    m_awaited = QStringList{address.toString(), item.IP};
    clearLastReply();
    // Sent as "A<mac>/<password>/<ip>"; the module's entry in m_items keeps its old IP.
    if (!m_transport.broadcast(QStringLiteral("A%1/%2/%3").arg(item.MAC, password, address.toString()))
        || !waitBroadcastReply())
        return false;
    m_lastRefused = m_lastReply == QLatin1String("D");
    return m_lastReply.startsWith(u'A');
}

QString TVornQ9Dsm::ConsultaConexao(int index)
{
    if (index < 0 || index >= m_items.size())
        return {};
    m_commandPending = true;
    QString reply = selection(m_items.at(index), QStringLiteral("U|92"));
    if (!reply.startsWith(u'A'))
        return {};
    reply.remove(u'A');
    const QStringList parts = reply.split(u'/');
    return parts.value(0) + u':' + parts.value(1);
}

bool TVornQ9Dsm::LeConfigTibbo(int index, const QString &password, TConfigTibbo &config)
{
    if (!Autentica(index, password))
        return false;
    progress(0);
    QStringList replies;
    int failures = 0;
    for (int i = 0; i < kProgressTotal; ++i) {
        QString data;
        // The version data from pass 0 decides. On old or unreadable firmware the "SF" pass sends
        // nothing, and its empty text later decodes to 0.
        const bool skipped = i == kSecureIndex && !DsmFirmware::hasSecureSetting(replies.value(0));
        if (!skipped) {
            const QString query = i == kVersionQuery ? QStringLiteral("V")
                                                     : QStringLiteral("G") + settingCode(i);
            if (!EnviaComando(index, query, &data)) {
                data = QString();
                // A failed setting is marked unread, so a write pass leaves the module's value
                // alone; a failed "V" only counts toward the failure limit.
                if (i > kVersionQuery)
                    config.markUnread(i - 1);
                if (++failures > kToleratedFailures) {
                    q9::core::LogError(kClass, QStringLiteral("settings read aborted"), query);
                    return false;
                }
            }
        }
        replies << data;
        progress(i + 1);
        pause(m_options.queryPauseMs);
    }
    // The pass must end with an accepted "O" before any reply is decoded.
    if (!EnviaComando(index, QStringLiteral("O")))
        return false;
    // Decoding waits until every query is done, so an aborted read changes no value in config,
    // though unread marks may already be set.
    for (int i = 1; i < kProgressTotal; ++i) {
        if (!config.isUnread(i - 1))
            config.decode(i - 1, replies[i]);
    }
    return true;
}

TVornQ9Dsm::WriteOutcome TVornQ9Dsm::writeConfig(int index, const QString &password,
                                                 const TConfigTibbo &config)
{
    // A module that answers but refuses the login or "I" has a firmware too
    // old for this pass; one that never answers is simply not reachable.
    const auto refusedOrSilent = [this] {
        return m_lastAnswered ? WriteOutcome::Refused : WriteOutcome::NoAnswer;
    };
    if (!Autentica(index, password))
        return refusedOrSilent();
    if (!EnviaComando(index, QStringLiteral("I")))
        return refusedOrSilent();

    progress(0);
    int failures = 0;
    const auto failed = [&](const QString &command) {
        if (++failures <= kToleratedFailures)
            return false;
        q9::core::LogError(kClass, QStringLiteral("settings write aborted"), command.left(3));
        return true;
    };
    for (int i = 0; i < kProgressTotal; ++i) {
        bool send = i != kFeIndex;
        if (i == kSecureIndex) {
            // The version is asked again here, so the "SF" decision follows the firmware at write
            // time; a failed "V" within the limit skips "SF".
            QString version;
            if (!EnviaComando(index, QStringLiteral("V"), &version) && failed(QStringLiteral("V")))
                return WriteOutcome::Failed;
            send = DsmFirmware::hasSecureSetting(version);
        }
        // A setting whose read failed is not written, so its placeholder never replaces the
        // module's real value.
        if (i > kVersionQuery && config.isUnread(i - 1))
            send = false;
        if (send) {
            const QString command = i == kVersionQuery
                ? QStringLiteral("V")
                : QStringLiteral("S") + settingCode(i) + config.encode(i - 1);
            if (!EnviaComando(index, command) && failed(command))
                return WriteOutcome::Failed;
        }
        progress(i + 1);
        pause(m_options.queryPauseMs);
    }
    // Its result is ignored; the pause gives the module time to restart before anything else is
    // sent.
    EnviaComando(index, QStringLiteral("E"));
    pause(m_options.restartPauseMs);
    return WriteOutcome::Done;
}

bool TVornQ9Dsm::GravaConfigTibbo(int index, const QString &password, const TConfigTibbo &config)
{
    return writeConfig(index, password, config) == WriteOutcome::Done;
}

bool TVornQ9Dsm::LeBasico(int index, const QString &password, TTibboBasic &basic)
{
    TConfigTibbo config;
    if (!LeConfigTibbo(index, password, config))
        return false;
    basic = TTibboBasic::fromConfig(config);
    return true;
}

GravaBasicoResult TVornQ9Dsm::GravaBasico(int index, const QString &password, const TTibboBasic &basic)
{
    TConfigTibbo config;
    // m_lastRefused comes from the last command sent, so a "D" to the login reads as a refused
    // password.
    if (!LeConfigTibbo(index, password, config))
        return m_lastRefused ? GravaBasicoResult::PasswordRefused : GravaBasicoResult::Failed;
    // Applied over the full set read back, so settings the record does not cover are written back
    // unchanged.
    basic.applyTo(config, localIpFor(m_items.at(index)));
    switch (writeConfig(index, password, config)) {
    case WriteOutcome::Done:
        return GravaBasicoResult::Done;
    case WriteOutcome::Refused:
        return GravaBasicoResult::NeedsFirmwareUpdate;
    case WriteOutcome::NoAnswer:
    case WriteOutcome::Failed:
        break;
    }
    return GravaBasicoResult::Failed;
}

bool TVornQ9Dsm::RestauraBaud(int index, const QString &password)
{
    // "SBR7" is what a stored BaudCode of 8 (kStandardBaudCode) encodes to.
    if (!Autentica(index, password) || !sendAccepted(index, QStringLiteral("SBR%1").arg(7)))
        return false;
    EnviaComando(index, QStringLiteral("E"));
    pause(m_options.restartPauseMs);
    return true;
}

QString TVornQ9Dsm::localIpFor(const TBroadCastItem &item) const
{
    // A fixed localIp option wins; otherwise it is the adapter on the module's network, else the
    // first adapter, else empty text.
    if (!m_options.localIp.isEmpty())
        return m_options.localIp;
    const TBroadIP *adapter = adapterFor(item.IP, m_options.adapters);
    return adapter ? adapter->IP : QString();
}

void TVornQ9Dsm::progress(int done)
{
    if (m_progress)
        m_progress(kProgressTotal, done);
}

void TVornQ9Dsm::pause(int ms)
{
    // Blocks the calling thread; a zero or negative wait skips the sleep.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace q9::discovery
