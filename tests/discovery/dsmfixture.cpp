/*
 * Builds the shared setup for discovery tests. It provides a guard that keeps datagrams on
 * loopback, a module with a complete setting table, and client options that point at the emulator.
 * It also provides a discovery helper that clears the emulator log afterwards, and readers for
 * what the emulator received. The PrintTo overloads make gtest show log entries and strings as
 * readable text in failures.
 */
#include "discovery/dsmfixture.h"

#include <ostream>

namespace q9::test {

// EXPECT_TRUE records the failure without stopping the test, and the false result tells the caller
// not to send.
bool loopbackOnly(const QHostAddress &destination)
{
    const bool ok = destination.protocol() == QAbstractSocket::IPv4Protocol && destination.isLoopback();
    EXPECT_TRUE(ok) << "datagram to " << destination.toString().toStdString();
    return ok;
}

dsmsim::DsmModule dsmModule(const QString &ip, const QString &mac, const QString &version)
{
    dsmsim::DsmModule m;
    m.ip = ip;
    m.mac = mac;
    m.name1 = QStringLiteral("Portaria");
    m.name2 = QStringLiteral("Norte");
    m.version = version;
    // The ON and DN values match name1 and name2 above, so both views of the module agree.
    const std::pair<const char *, const char *> settings[] = {
        {"ON", "Portaria"}, {"DN", "Norte"}, {"FE", "x1"},   {"DH", "1"},   {"PN", "1001"},
        {"TP", "1"},        {"BU", "0"},     {"IB", "1"},    {"DL", "0"},   {"CT", "5"},
        {"RM", "2"},        {"CM", "3"},     {"DI", "0.0.0.0"}, {"DP", "20"},
        {"GI", "203.0.113.1"}, {"NM", "255.255.255.0"}, {"ND", "3"}, {"PW", ""},
        {"SI", "1"},        {"FC", "0"},     {"DT", "1"},    {"BR", "7"},   {"PR", "4"},
        {"BB", "1"},        {"SE", "1"},     {"RC", "0"},    {"OP", "1"},   {"NB", "8"},
        {"ML", "200"},      {"MD", "1"},     {"SA", "1"},    {"F1", "0"},   {"S1", "9"},
        {"U1", "1"},        {"E1", "2"},     {"P1", "1"},    {"IP", ""},    {"SF", "0"},
    };
    for (const auto &[code, value] : settings)
        m.settings.insert(QLatin1String(code), QLatin1String(value));
    // The table's empty "IP" entry is replaced by the module's own address.
    m.settings.insert(QStringLiteral("IP"), ip);
    return m;
}

discovery::DsmOptions DsmTest::options(const QString &mask) const
{
    discovery::DsmOptions o;
    // The only adapter is loopback, with the emulator's broadcast, so discovery never reaches a
    // real network.
    o.adapters = {{QStringLiteral("127.0.0.1"), mask, m_emulator.broadcastAddress()}};
    o.modulePort = m_emulator.port();
    // Port 0 lets the system pick a free listening port.
    o.listenPort = 0;
    o.listenAddress = QHostAddress::LocalHost;
    // Generous enough for a loaded machine: only the silent-module case waits them out.
    o.directTimeoutsMs = {250, 500, 1000};
    o.broadcastWaitMs = 300;
    // Zero pauses keep the tests from sleeping between queries and restarts.
    o.queryPauseMs = 0;
    o.restartPauseMs = 0;
    o.destinationGuard = loopbackOnly;
    return o;
}

std::unique_ptr<discovery::TVornQ9Dsm> DsmTest::discover(const discovery::DsmOptions &opts)
{
    auto dsm = std::make_unique<discovery::TVornQ9Dsm>(opts);
    EXPECT_TRUE(dsm->isOpen()) << dsm->errorString().toStdString();
    // The emulator log is cleared after this wait, so sent() later shows only what the test itself
    // caused.
    EXPECT_TRUE(dsm->Descobre(300));
    m_emulator.clearLog();
    return dsm;
}

QList<dsmsim::DsmLogEntry> DsmTest::sentLog() const
{
    return m_emulator.logAfterDrain();
}

QStringList DsmTest::sent() const
{
    QStringList texts;
    for (const dsmsim::DsmLogEntry &e : sentLog())
        texts << e.text;
    return texts;
}

} // namespace q9::test

// gtest finds these overloads by argument-dependent lookup and uses them to print values in
// failure messages.
void q9::dsmsim::PrintTo(const DsmLogEntry &entry, std::ostream *os)
{
    *os << entry.to.toStdString() << ": \"" << entry.text.toStdString() << '"';
}

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
