// The options dialog's rules: how stored options fill its controls, what
// "Salvar" stores, and that the save is one transaction.
#include "app/optionseditor.h"
#include "core/passwordhash.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "kernel/records.h"
#include "support/testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace q9;
using app::OptionsEditor;
using app::OptionsForm;

namespace {

TEST(OptionsEditorRules, ReleaseChoiceFollowsLiberacaoGiroAndReentryControl)
{
    // giro and reentry are the stored LiberacaoGiro and ApbEntrySaida. release, bothSides and
    // fixed are what the opened form must show. savedUnchanged is the LiberacaoGiro that apply
    // writes back for an untouched form.
    struct Case { int giro; bool reentry; int release; bool bothSides; bool fixed; int savedUnchanged; };
    // Stored values are normalised on the way back: giro 0 saves as 4. With re-entry control on,
    // the release is always ByRequest and fixed, so giro 1 saves as 2 and giro 3 saves as 4.
    const Case cases[] = {
        {0, false, OptionsForm::ByRequest, true, false, 4},
        {1, false, OptionsForm::ByDatabaseStatus, false, false, 1},
        {2, false, OptionsForm::ByRequest, false, false, 2},
        {3, false, OptionsForm::ByDatabaseStatus, true, false, 3},
        {4, false, OptionsForm::ByRequest, true, false, 4},
        {0, true, OptionsForm::ByRequest, true, true, 4},
        {1, true, OptionsForm::ByRequest, false, true, 2},
        {2, true, OptionsForm::ByRequest, false, true, 2},
        {3, true, OptionsForm::ByRequest, true, true, 4},
        {4, true, OptionsForm::ByRequest, true, true, 4},
    };
    for (const Case &c : cases) {
        db::Q9OptionsData stored;
        stored.LiberacaoGiro = c.giro;
        stored.ApbEntrySaida = c.reentry;
        const OptionsForm form = OptionsEditor::open(stored, {}, false);
        const std::string at = "LiberacaoGiro " + std::to_string(c.giro) + (c.reentry ? " with" : " without") + " re-entry";
        EXPECT_EQ(form.release, c.release) << at;
        EXPECT_EQ(form.bothSides, c.bothSides) << at;
        EXPECT_EQ(form.releaseFixed(), c.fixed) << at;
        // Applying the untouched form shows which stored code the displayed choice maps back to.
        EXPECT_EQ(OptionsEditor::apply(form, stored).LiberacaoGiro, c.savedUnchanged) << at;
    }
}

TEST(OptionsEditorRules, ReentryControlIsOnlyWhatItsBoxesSay)
{
    db::Q9OptionsData stored;
    // A ten-minute block makes the time box open checked.
    stored.ApbTime = QTime(0, 10);
    OptionsForm form = OptionsEditor::open(stored, {}, false);
    EXPECT_TRUE(form.apbTimeChecked);
    EXPECT_TRUE(form.reentryOn());

    // Both boxes clear: off, whatever the picker shows.
    form.apbTimeChecked = false;
    // The picker shows an hour, but with both boxes clear the saved time is reset to 00:00:00.
    form.apbTime = QTime(1, 0);
    db::Q9OptionsData saved = OptionsEditor::apply(form, stored);
    EXPECT_FALSE(saved.ApbEnabled());
    EXPECT_EQ(saved.ApbTime, QTime(0, 0));

    // A time block of 00:00:00 is no block.
    form.apbTimeChecked = true;
    form.apbTime = QTime(0, 0);
    // A checked box with a zero time still does not enable re-entry control.
    EXPECT_FALSE(OptionsEditor::apply(form, stored).ApbEnabled());

    // The entry/exit box alone enables the control, even with a zero time.
    form.apbEntrySaida = true;
    saved = OptionsEditor::apply(form, stored);
    EXPECT_TRUE(saved.ApbEnabled());
    EXPECT_TRUE(saved.ApbEntrySaida);
}

TEST(OptionsEditorRules, SalvarNeedsAConsistentSecuritySet)
{
    // stored means a password and an answer are already saved for the form. The rows show the
    // rules: anything may be saved when no password is required. A password alone is enough. A
    // question needs an answer and vice versa. A question and answer without a password are
    // refused.
    struct Case { bool required; const char *password; const char *question; const char *answer; bool stored; bool expected; };
    const Case cases[] = {
        {false, "", "", "", false, true},
        {true, "", "", "", false, false},
        {true, "abc", "", "", false, true},
        {true, "abc", "Cor?", "", false, false},
        {true, "abc", "", "azul", false, false},
        {true, "", "Cor?", "azul", false, false},
        {true, "abc", "Cor?", "azul", false, true},
        // What is stored counts as given, though it is never shown.
        {true, "", "Cor?", "", true, true},
        {true, "", "", "", true, true},
    };
    for (const Case &c : cases) {
        OptionsForm f;
        f.passRequired = c.required;
        f.newPassword = QString::fromUtf8(c.password);
        f.question = QString::fromUtf8(c.question);
        f.newAnswer = QString::fromUtf8(c.answer);
        // One flag sets both hasPassword and hasAnswer.
        f.hasPassword = f.hasAnswer = c.stored;
        EXPECT_EQ(OptionsEditor::canSave(f), c.expected)
            << c.required << " '" << c.password << "' '" << c.question << "' '" << c.answer << "' " << c.stored;
    }
}

TEST(OptionsEditorRules, OnlyDevicesThatKeepRangesAreListed)
{
    struct Case { int model; int firmware; bool listed; };
    // In these rows VornV needs firmware 7100 or more, Senvia and Pravo are listed at any firmware
    // shown, and Afd is not listed even at 7200.
    const Case cases[] = {
        {kernel::ModeloVornV, 7099, false},
        {kernel::ModeloVornV, 7100, true},
        {kernel::ModeloSenvia, 7000, true},
        {kernel::ModeloPravo, 0, true},
        {kernel::ModeloAfd, 7200, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OptionsEditor::takesRanges(c.model, c.firmware), c.listed) << c.model << " " << c.firmware;
}

TEST(OptionsEditorRules, OnOracleABlankSecretIsEmptyButAStoredPasswordKeepsTheRequirement)
{
    db::Q9OptionsData stored;
    stored.PassRequired = true;
    stored.PasswordHash = core::PasswordHash::make(QStringLiteral("abc"));
    stored.SecretQuestion = QStringLiteral(" ");
    // Opened with true, the Oracle case the test name refers to.
    OptionsForm form = OptionsEditor::open(stored, {}, true);
    EXPECT_TRUE(form.passRequired);
    // A question made only of blanks opens as an empty field.
    EXPECT_TRUE(form.question.isEmpty());
    EXPECT_EQ(OptionsEditor::apply(form, stored).PasswordHash, stored.PasswordHash) << "an empty field keeps it";

    // A stored hash of a single blank counts as no password, so the requirement is dropped as
    // well.
    stored.PasswordHash = QStringLiteral(" ");
    form = OptionsEditor::open(stored, {}, true);
    EXPECT_FALSE(form.passRequired);
    EXPECT_FALSE(form.hasPassword);
}

// Each test gets the options loaded and two KV21 rows, keys 501 and 502, with ranges off.
class OptionsSaveTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_options.LoadOptions(dm()));
        for (int key : {501, 502})
            ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV21 (KV21_AT_COD, KV21_BL_FAIXA) VALUES (?, 0)"), {key}));
    }

    int ranges(int key)
    {
        const auto v = dm().QueryValue(QStringLiteral("SELECT KV21_BL_FAIXA FROM KV21 WHERE KV21_AT_COD = ?"), {key});
        EXPECT_TRUE(v.found);
        return v.value.toInt();
    }

    OptionsForm changedForm()
    {
        // The last value of each entry is the device's ranges box: 501 starts checked and 502
        // clear, matching the 1 and 0 that the save then writes.
        OptionsForm form = OptionsEditor::open(m_options.data(), {{1, 501, QStringLiteral("A"), true},
                                                                  {2, 502, QStringLiteral("B"), false}}, false);
        form.tempoDisplay = 17;
        // ByDatabaseStatus on both sides is stored as LiberacaoGiro 3, as the rules test above
        // shows.
        form.release = OptionsForm::ByDatabaseStatus;
        form.bothSides = true;
        // Language 2 is the one whose file ends in eng.xml, as checked after the save.
        form.language = 2;
        return form;
    }

    db::TQ9Options m_options;
};

TEST_F(OptionsSaveTest, SalvarStoresTheOptionsAndEachDevicesRanges)
{
    OptionsForm form = changedForm();
    ASSERT_TRUE(form.rangesOn) << "a device with ranges checks the main box";
    ASSERT_TRUE(OptionsEditor::save(dm(), m_options, form).ok);
    EXPECT_EQ(ranges(501), 1);
    EXPECT_EQ(ranges(502), 0);
    db::TQ9Options reread;
    ASSERT_TRUE(reread.LoadOptions(dm()));
    EXPECT_EQ(reread.data().TempoDisplay, 17);
    EXPECT_EQ(reread.data().LiberacaoGiro, 3);
    EXPECT_TRUE(reread.data().LanguageFile.endsWith(QStringLiteral("/eng.xml")));

    // Clearing the main box clears every device.
    form.rangesOn = false;
    // Clearing the main box writes 0 even for 501, whose own box stays checked.
    ASSERT_TRUE(OptionsEditor::save(dm(), m_options, form).ok);
    EXPECT_EQ(ranges(501), 0);
}

TEST_F(OptionsSaveTest, AFailedRangesUpdateSavesNothing)
{
    // The Embedded engine is Firebird, whose exception and trigger syntax the DDL below uses.
    if (database().engine() != test::TestEngine::Embedded)
        GTEST_SKIP() << "the injected failure is written for Firebird";
    QSqlQuery ddl(dm().database());
    ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE EXCEPTION Q9_TEST_FAIL 'injected'")));
    // The trigger raises only when the row for 502 is updated, so the failure comes after 501 may
    // already have been updated inside the same transaction.
    ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE TRIGGER Q9_TEST_KV21 FOR KV21 BEFORE UPDATE AS "
                                        "BEGIN IF (NEW.KV21_AT_COD = 502) THEN EXCEPTION Q9_TEST_FAIL; END")))
        << ddl.lastError().text().toStdString();
    const db::Q9OptionsData before = m_options.data();

    OptionsForm form = changedForm();
    // Checking 502 makes the save update its row and trip the trigger.
    form.devices[1].checked = true;
    EXPECT_FALSE(OptionsEditor::save(dm(), m_options, form).ok);

    // 501 is back at 0, so its update was rolled back together with the options.
    EXPECT_EQ(ranges(501), 0) << "the first device's update was taken back";
    db::TQ9Options reread;
    ASSERT_TRUE(reread.LoadOptions(dm()));
    EXPECT_EQ(reread.data().TempoDisplay, before.TempoDisplay);
    EXPECT_EQ(reread.data().LiberacaoGiro, before.LiberacaoGiro);
    // The failed save also leaves the TQ9Options object in memory as it was.
    EXPECT_EQ(m_options.data().TempoDisplay, before.TempoDisplay) << "the options in memory are unchanged";
    EXPECT_EQ(m_options.data().LanguageFile, before.LanguageFile);
}

} // namespace
