#pragma once

#include "discovery/tvornq9dsm.h"
#include "dsmemulator.h"

#include <gtest/gtest.h>
#include <memory>

namespace q9::test {

// Fails the test for any datagram leaving 127.0.0.0/8 and refuses to send it.
bool loopbackOnly(const QHostAddress &destination);

// A module with every setting at a value its coding reads and writes back unchanged.
dsmsim::DsmModule dsmModule(const QString &ip, const QString &mac, const QString &version = "3.28");

// The module emulator on 127.255.255.255 and a client bound to 127.0.0.1
// whose only adapter is 127.0.0.1 with `mask`.
class DsmTest : public ::testing::Test
{
protected:
    void TearDown() override { m_emulator.stop(); }

    int add(const dsmsim::DsmModule &module) { return m_emulator.addModule(module); }
    void start() { ASSERT_TRUE(m_emulator.start()); }

    discovery::DsmOptions options(const QString &mask = QStringLiteral("255.255.255.0")) const;
    // Discovers for a short while; the emulator log starts empty afterwards.
    std::unique_ptr<discovery::TVornQ9Dsm> discover(const discovery::DsmOptions &opts);
    std::unique_ptr<discovery::TVornQ9Dsm> discover() { return discover(options()); }

    // Everything the emulator received from calls that have returned, even
    // releases and restarts that were sent without waiting for an answer.
    QList<dsmsim::DsmLogEntry> sentLog() const;
    QStringList sent() const;

    dsmsim::DsmEmulator m_emulator;
};

} // namespace q9::test

namespace q9::dsmsim {
void PrintTo(const DsmLogEntry &entry, std::ostream *os);
}
QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *os);
QT_END_NAMESPACE
