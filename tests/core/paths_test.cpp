/*
 * Checks where user data and settings live. In service mode the user data folder comes from the
 * machine settings file's UserDocsDir. Otherwise it is a per-user folder ending in Velmar. The
 * user settings file keeps registry-style keys, reads booleans back as integers and can remove a
 * whole group.
 */
#include "core/paths.h"
#include "core/processinfo.h"
#include "core/settingsstore.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace q9::core;

TEST(Paths, ServiceModeTakesTheStartupFilesDataDirectory)
{
    q9::test::TestEnv env;
    // The override is cleared so that userDataDir derives its folder from the process mode.
    Paths::overrideUserDataDir({});
    {
        // The store exists only in this block and is synced before ProcessInfo is set up.
        SettingsStore startup = SettingsStore::machine();
        startup.setValue(QStringLiteral("UserDocsDir"), env.path(QStringLiteral("svc")));
        ASSERT_TRUE(startup.sync());
    }
    ProcessInfo::init({QStringLiteral("service")});
    EXPECT_TRUE(ProcessInfo::isServiceMode());
    // The configured folder comes back with a trailing slash: svc becomes svc/.
    EXPECT_EQ(Paths::userDataDir(), env.path(QStringLiteral("svc/")));

    ProcessInfo::init({});
    EXPECT_FALSE(ProcessInfo::isServiceMode());
    EXPECT_TRUE(Paths::userDataDir().endsWith(QStringLiteral("/Velmar/")));

    // Arguments after service are read too, and xcleardatabasex asks for the database to be
    // cleared.
    ProcessInfo::init({QStringLiteral("service"), QStringLiteral("xcleardatabasex")});
    EXPECT_TRUE(ProcessInfo::clearDatabaseRequested());
    // The arguments are reset so the process-wide mode does not carry over into later tests.
    ProcessInfo::init({});
}

TEST(SettingsStore, KeepsRegistryStyleValuesInTheUserFile)
{
    q9::test::TestEnv env;
    SettingsStore user = SettingsStore::user();
    EXPECT_TRUE(user.path().startsWith(env.configDir()));
    user.setValue(QStringLiteral("DataBase/Embedded"), true);
    user.setValue(QStringLiteral("DataBase/DataBaseName"), QStringLiteral("velmar.fdb"));
    ASSERT_TRUE(user.sync());

    SettingsStore again = SettingsStore::user();
    EXPECT_TRUE(again.boolean(QStringLiteral("DataBase/Embedded")));
    // A stored true reads back as the integer 1.
    EXPECT_EQ(again.integer(QStringLiteral("DataBase/Embedded")), 1);
    EXPECT_TRUE(again.groupExists(QStringLiteral("DataBase")));
    // Removing a group name drops every key under it.
    again.remove(QStringLiteral("DataBase"));
    EXPECT_FALSE(again.groupExists(QStringLiteral("DataBase")));
    // A missing key yields the supplied fallback.
    EXPECT_EQ(again.integer(QStringLiteral("Missing"), 42), 42);
}
