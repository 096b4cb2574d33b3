#pragma once

// An emulated online clock over 127.0.0.1 whose requests the online manager
// answers from the test database.
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "online/tvmanageronline.h"
#include "support/queuedspy.h"
#include "transfer/simfleet.h"

#include <gtest/gtest.h>
#include <memory>

namespace q9::test {

class OnlineFleetTest : public SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        sim::SimDeviceConfig c;
        c.modelo = kernel::ModeloVornV;
        c.modo = 1;
        m_sim = m_server.addDevice(c);
    }
    void TearDown() override
    {
        m_online.reset();
        SimFleetTest::TearDown();
    }

    // Registers the clock with access control by the database and starts
    // the online manager on it; the clock's time is the test clock's.
    void startOnline()
    {
        m_device = registerDevice(m_sim, QStringLiteral("Portaria"));
        ASSERT_GT(m_device, 0);
        const device::TThreadData rec = snapshot(m_device);
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_FL_CTRLACESSO = 2 WHERE KV21_AT_COD = ?"),
                                 {rec.configKey}).ok);
        ASSERT_TRUE(m_registry->reload(m_device));
        db::Q9OptionsData o;
        o.GravaTxt = false;
        o.AutoCadastro = false;
        o.ServerDateTime = true;
        m_options.setData(o);
        m_online = std::make_unique<online::TVManagerOnline>(
            m_kernel, *m_registry, m_options, [this] { return database().newDataModule(); }, m_clock);
    }

    // The answer to one request of the badge, waited for on the emulator's signal.
    kernel::SResposta ask(const QString &badge)
    {
        const auto before = m_server.answers(m_sim).size();
        QueuedSpy served(&m_server, &sim::SimServer::requestServed);
        kernel::SRegistro r;
        r.Matricula = badge;
        m_server.requestOnline(m_sim, r);
        while (m_server.answers(m_sim).size() == before && served.wait(10000))
            served.clear();
        const auto answers = m_server.answers(m_sim);
        EXPECT_EQ(answers.size(), before + 1);
        return answers.isEmpty() ? kernel::SResposta{} : answers.last();
    }

    int m_sim = -1;
    int m_device = 0;
    db::TQ9Options m_options;
    std::unique_ptr<online::TVManagerOnline> m_online;
};

} // namespace q9::test
