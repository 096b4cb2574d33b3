// The database maintenance wizard over a real embedded database.
#include "core/notifier.h"
#include "db/databasewizardpath.h"
#include "db/tdmmain.h"
#include "db/ui/tfrmgerenciabancodados.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace q9::db;

namespace {

// Pages 0 and 5 bound the path, and the ticks given on page 1 choose the pages in between. Those
// pages are visited in ascending order although they were given as {4, 2}.
TEST(DatabaseWizardPath, VisitsTheTickedPagesInOrderAndStartsOverOnPageOne)
{
    DatabaseWizardPath path;
    EXPECT_EQ(path.next(0, {}), 1);
    EXPECT_EQ(path.next(1, {4, 2}), 2);
    EXPECT_EQ(path.next(2, {}), 4);
    EXPECT_EQ(path.next(4, {}), 5);
    EXPECT_EQ(path.back(5), 4);
    EXPECT_EQ(path.back(4), 2);
    EXPECT_EQ(path.back(2), 1);
    // Going back to page 1 discards the pages chosen earlier, leaving only 1 and 5.
    EXPECT_EQ(path.pages(), QList<int>({1, 5}));
    // Ticking again on page 1 now counts; with nothing more the end follows.
    EXPECT_EQ(path.next(1, {3}), 3);
    EXPECT_EQ(path.next(3, {}), 5);
    // Back from page 1 leads to page 0, the start.
    EXPECT_EQ(path.back(1), 0);
}

class MaintenanceWindow : public q9::test::DatabaseTest
{
protected:
    // Returns early when the base SetUp skipped the test, so on an unavailable engine no notifier
    // is installed and no row is written.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (::testing::Test::IsSkipped())
            return;
        // The scripted notifier collects message boxes, and the tests read their text through
        // boxes().
        q9::core::Notifier::install(&m_notifier);
        // Version 7076 makes the version page report the database as current.
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (7076)")));
    }
    void TearDown() override
    {
        // Uninstalling before the base teardown keeps the global notifier from pointing at
        // m_notifier after the fixture is gone.
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }
    // Each action check box is found by the object name chkAcao followed by its page number.
    QCheckBox *action(ui::TfrmGerenciaBancoDados &w, int page)
    {
        return w.findChild<QCheckBox *>(QStringLiteral("chkAcao%1").arg(page));
    }

    q9::core::ScriptedNotifier m_notifier;
};

TEST_F(MaintenanceWindow, GoesThroughTheChosenPagesAndShowsTheVersion)
{
    // The second argument, empty here, holds the stop and resume callbacks that optimisation uses.
    ui::TfrmGerenciaBancoDados window(dm(), {});
    auto *next = window.findChild<QPushButton *>(QStringLiteral("btnAvancar"));
    window.avancar();
    EXPECT_EQ(window.currentPage(), 1);
    // Next stays disabled on page 1 until at least one action is ticked.
    EXPECT_FALSE(next->isEnabled());
    action(window, 3)->setChecked(true);
    action(window, 2)->setChecked(true);
    EXPECT_TRUE(next->isEnabled());
    // Although page 3 is ticked before page 2, page 2 comes first.
    window.avancar();
    ASSERT_EQ(window.currentPage(), 2);
    window.verificar();
    auto *result = window.findChild<QListWidget *>(QStringLiteral("lstResultado"));
    EXPECT_EQ(result->item(result->count() - 1)->text(), QStringLiteral("Processo concluído com sucesso."));
    EXPECT_TRUE(window.findChild<QPushButton *>(QStringLiteral("btnSalvar"))->isEnabled());
    window.avancar();
    ASSERT_EQ(window.currentPage(), 3);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lblVersao"))->text(),
              QStringLiteral("A versão do seu banco de dados é 7076\nBanco de dados está atualizado."));
    window.avancar();
    // After the last chosen page the wizard moves to page 5, where Next turns into Fechar.
    EXPECT_EQ(window.currentPage(), 5);
    EXPECT_EQ(next->text(), QStringLiteral("Fechar"));
}

TEST_F(MaintenanceWindow, OptimisationStopsTheProducersAndResumesThemWithTheRecordsKept)
{
    if (database().engine() != q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "embedded only";
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA) VALUES ('1')")));
    int stopped = 0;
    int resumed = 0;
    // The first callback counts stops and agrees to stop; the second counts resumes.
    ui::TfrmGerenciaBancoDados window(dm(), {[&] {
                                                  ++stopped;
                                                  return true;
                                              },
                                              [&] { ++resumed; }});
    EXPECT_TRUE(action(window, 4)->isEnabled());
    QSignalSpy finished(&window, &ui::TfrmGerenciaBancoDados::optimisationFinished);
    window.executar();
    // The wizard finishes optimisation later, so the test waits up to 60 s for the signal; its
    // first argument is the success flag.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(resumed, 1);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Otimização do Banco de Dados executada com sucesso"));
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT * FROM KV22")).value, 20);
    // Producers that cannot stop leave the database alone.
    ui::TfrmGerenciaBancoDados refused(dm(), {[] { return false; }, [&] { ++resumed; }});
    QSignalSpy refusedDone(&refused, &ui::TfrmGerenciaBancoDados::optimisationFinished);
    refused.executar();
    ASSERT_EQ(refusedDone.count(), 1);
    EXPECT_FALSE(refusedDone.at(0).at(0).toBool());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Erro durante execução da otimização do Banco de Dados"));
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication must exist before any window is built.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
