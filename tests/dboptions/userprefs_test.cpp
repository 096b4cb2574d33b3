/*
 * Tests the per-user preference helpers: layout sizes in TQ9OptionsEx, window placement in
 * TJanelaSave, typed values in TPreference and file-dialog folders in FileDialogs, all kept in the
 * user SettingsStore. Each test first creates a q9::test::TestEnv and then expects default values,
 * so it relies on that environment for empty user settings. Persistence is shown by building new
 * objects or reading the store again, not by asking the object that wrote the value.
 */
#include "db/tjanelasave.h"
#include "db/tpreference.h"
#include "db/tq9optionsex.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace q9::db;

TEST(TQ9OptionsEx, WritesMissingDefaultsAndPersistsEverySetter)
{
    q9::test::TestEnv env;
    {
        // Scoped, so this object is gone before the second one reads the store.
        TQ9OptionsEx ex;
        EXPECT_EQ(ex.LeftBarWidth(), 113);
        EXPECT_EQ(ex.PanelLogHeight(), 143);
        EXPECT_EQ(ex.ListAccessHeight(), 184);
        // The constructor writes missing defaults into the store, not just into memory.
        EXPECT_TRUE(q9::core::SettingsStore::user().contains(QStringLiteral("OptionsEx/MsgEspecView")));
        // A setter stores its value at once. The new object below sees 200, while the untouched
        // width keeps 113.
        ex.SetPanelLogHeight(200);
    }
    TQ9OptionsEx again;
    EXPECT_EQ(again.PanelLogHeight(), 200);
    EXPECT_EQ(again.LeftBarWidth(), 113);
}

TEST(TQ9OptionsEx, RefusesALeftBarOrLogPanelBelowItsMinimum)
{
    q9::test::TestEnv env;
    TQ9OptionsEx ex;
    // One below each minimum is refused, and the earlier values stay.
    ex.SetLeftBarWidth(TQ9OptionsEx::kMinLeftBarWidth - 1);
    ex.SetPanelLogHeight(TQ9OptionsEx::kMinPanelLogHeight - 1);
    EXPECT_EQ(ex.LeftBarWidth(), 113);
    EXPECT_EQ(ex.PanelLogHeight(), 143);
    ex.SetLeftBarWidth(300);
    ex.SetPanelLogHeight(143);
    // New temporaries read from the store, which proves both setters wrote their values.
    EXPECT_EQ(TQ9OptionsEx().LeftBarWidth(), 300);
    EXPECT_EQ(TQ9OptionsEx().PanelLogHeight(), 143);
}

TEST(TJanelaSave, FirstOpeningKeepsDesignPlacementThenRestoresNormalSize)
{
    q9::test::TestEnv env;
    const QString form = QStringLiteral("TfrmFuncionarios");
    // The first opening keeps the design-time placement and records SizeDefault as true.
    EXPECT_EQ(TJanelaSave::RestoreWindow(form).mode, WindowPlacement::Mode::DesignTime);
    EXPECT_TRUE(q9::core::SettingsStore::user().boolean(QStringLiteral("Janelas/TfrmFuncionarios/SizeDefault")));

    // Closed maximised: the next opening is in normal state at the stored size.
    TJanelaSave::SaveWindow(form, QRect(10, 20, 640, 480), true);
    // Closed maximised, the window opens next time in normal state at the stored rectangle.
    const WindowPlacement placement = TJanelaSave::RestoreWindow(form);
    EXPECT_EQ(placement.mode, WindowPlacement::Mode::Normal);
    EXPECT_EQ(placement.geometry, QRect(10, 20, 640, 480));

    // SizeDefault false without a stored state: maximised, and that is recorded.
    q9::core::SettingsStore store = q9::core::SettingsStore::user();
    store.setValue(QStringLiteral("Janelas/Outra/SizeDefault"), false);
    store.sync();
    // SizeDefault false with no stored state opens maximised and writes Maximized as true.
    EXPECT_EQ(TJanelaSave::RestoreWindow(QStringLiteral("Outra")).mode, WindowPlacement::Mode::Maximized);
    EXPECT_TRUE(q9::core::SettingsStore::user().boolean(QStringLiteral("Janelas/Outra/Maximized")));

    // Close-forever reads false until it is set.
    EXPECT_FALSE(TJanelaSave::GetCloseForever(form));
    TJanelaSave::SetCloseForever(form, true);
    EXPECT_TRUE(TJanelaSave::GetCloseForever(form));
}

TEST(TPreference, ReadsMissingValuesAsEmptyAndRoundTripsEachType)
{
    q9::test::TestEnv env;
    // A missing integer reads as 0 and a missing string as empty.
    EXPECT_EQ(TPreference::ReadInteger(QStringLiteral("General"), QStringLiteral("ShowRelease")), 0);
    EXPECT_TRUE(TPreference::ReadString(QStringLiteral("X"), QStringLiteral("Y")).isEmpty());
    TPreference::WriteInteger(QStringLiteral("General"), QStringLiteral("ShowRelease"), 1);
    TPreference::WriteString(QStringLiteral("Busca"), QStringLiteral("Texto"), QStringLiteral("D'Ávila; 100%"));
    TPreference::WriteBool(QStringLiteral("Busca"), QStringLiteral("Ativo"), true);
    TPreference::WriteFloat(QStringLiteral("Busca"), QStringLiteral("Escala"), 1.25);
    EXPECT_EQ(TPreference::ReadInteger(QStringLiteral("General"), QStringLiteral("ShowRelease")), 1);
    EXPECT_EQ(TPreference::ReadString(QStringLiteral("Busca"), QStringLiteral("Texto")), QStringLiteral("D'Ávila; 100%"));
    EXPECT_TRUE(TPreference::ReadBool(QStringLiteral("Busca"), QStringLiteral("Ativo")));
    EXPECT_DOUBLE_EQ(TPreference::ReadFloat(QStringLiteral("Busca"), QStringLiteral("Escala")), 1.25);

    // IsExpanded on a missing key returns false and also writes the key.
    EXPECT_FALSE(TPreference::IsExpanded(QStringLiteral("Horarios")));
    EXPECT_TRUE(q9::core::SettingsStore::user().contains(QStringLiteral("Expanded/Horarios")));
    TPreference::SetExpanded(QStringLiteral("Horarios"), true);
    EXPECT_TRUE(TPreference::IsExpanded(QStringLiteral("Horarios")));
}

TEST(FileDialogs, StartsInTheKindsFolderUntilAChoiceIsRemembered)
{
    q9::test::TestEnv env;
    // Before any choice, kind 0 starts in "MeusLayouts/" under the user data directory.
    EXPECT_EQ(FileDialogs::startDirectory(0), env.userDataDir() + QStringLiteral("MeusLayouts/"));
    EXPECT_EQ(FileDialogs::filter(3), QStringLiteral("Arquivo hex (*.hex)"));
    // Remembering a path keeps its folder as the next start directory and its file name as the
    // last file name.
    FileDialogs::remember(0, env.path(QStringLiteral("outro/PadraoQ9.layQ9")));
    EXPECT_EQ(FileDialogs::startDirectory(0), env.path(QStringLiteral("outro")));
    EXPECT_EQ(FileDialogs::lastFileName(0), QStringLiteral("PadraoQ9.layQ9"));
    // Kinds 1 and 8 share ".txt" and therefore their remembered folder.
    EXPECT_EQ(FileDialogs::kind(99).extension, QStringLiteral(".txt"));
}
