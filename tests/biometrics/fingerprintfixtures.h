#pragma once

// Templates the tests store and send: synthetic ones of numbered people.
#include "biometrics/templaterepository.h"
#include "devicememory.h"
#include "kernel/records.h"
#include "kernel/templatestore.h"
#include "simserver.h"
#include "transfer/simfleet.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace q9::test {

inline QString matricula(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Person n's template of finger `dedo` (sample 1 for a master, else 0).
inline kernel::STemplateQ9 synthetic(int n, int dedo, bool master, int tipo = 3)
{
    return {matricula(n), master, kernel::TemplateStore::sintetico(matricula(n), dedo, master ? 1 : 0), tipo, dedo};
}

// Every template the emulated device holds, in its list order.
inline QList<kernel::STemplateQ9> templatesOn(sim::SimServer &server, int sim)
{
    QList<kernel::STemplateQ9> out;
    server.withMemory(sim, [&](sim::DeviceMemory &m) {
        for (const auto &u : m.listaUsuariosBio()) {
            kernel::STemplateQ9 t;
            m.RecebeTemplate(u.Chave, &t);
            out << t;
        }
    });
    return out;
}

// A database with the template table, one emulated device "Portaria" on
// 127.0.0.1 and a folder for retry files.
class FingerprintFleetTest : public SimFleetTest
{
protected:
    void SetUp() override
    {
        SimFleetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_repo = std::make_unique<biometrics::TemplateRepository>(dm());
        m_code = registerDevice(0, QStringLiteral("Portaria"));
        ASSERT_GT(m_code, 0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<biometrics::TemplateRepository> m_repo;
    int m_code = 0;
};

} // namespace q9::test
