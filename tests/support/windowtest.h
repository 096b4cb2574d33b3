#pragma once

#include "core/notifier.h"
#include "support/testdatabase.h"

namespace q9::test {

// Base for window tests on a real database: boxes, balloons and input boxes
// go to a scripted notifier for the test's duration.
class WindowDatabaseTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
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
