#pragma once

#include "core/notifier.h"
#include "support/testdatabase.h"

namespace q9::test {

// A database test whose boxes and balloons are recorded instead of shown.
class NotifierDatabaseTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        core::Notifier::install(&m_notifier);
    }
    void TearDown() override
    {
        core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    core::ScriptedNotifier m_notifier;
};

} // namespace q9::test
