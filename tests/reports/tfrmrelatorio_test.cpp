// The report wizard over a real database: its last page for each report,
// the refusal without an employee, and a timesheet of everyone to PDF on
// an operation worker.
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "operations/operationpool.h"
#include "reports/ui/tfrmprinter.h"
#include "reports/ui/tfrmrelatorio.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using q9::reports::ui::TfrmRelatorio;

namespace {

// Looks a child widget up by object name and returns null when no child of that name and type
// exists, so a renamed widget makes the test crash on the dereference rather than fail an
// expectation.
template <typename T>
T *child(QWidget &w, const char *name)
{
    return w.findChild<T *>(QLatin1String(name));
}

// Each test gets a real database; SetUp returns early when the base fixture skipped, so the
// inserts never run against a missing database.
class TfrmRelatorioTest : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped())
            return;
        // Message boxes go to the scripted notifier instead of the screen; boxes() then lists
        // their texts in the order they were raised.
        q9::core::Notifier::install(&m_notifier);
        // Seeds one version row and a company numbered '3', which the company combo must show
        // zero-padded as "0003 - Acme".
        for (const char *sql : {"INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (1)",
                                "INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('3', 'Acme')"})
            ASSERT_TRUE(dm().ExecSQL(QLatin1String(sql)).ok);
    }
    void TearDown() override
    {
        // The global notifier is cleared before the member it points to is destroyed with the
        // fixture.
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }
    // Adds an employee with the company column fixed at 1; badge and name bind to the two
    // placeholders in order.
    void employee(const QString &badge, const QString &name)
    {
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA) "
                                                "VALUES (?, ?, 1)"),
                                 {badge, name})
                        .ok);
    }
    QStringList boxes() const
    {
        QStringList out;
        for (const auto &b : m_notifier.boxes())
            out << b.text;
        return out;
    }

    q9::core::ScriptedNotifier m_notifier;
};

TEST_F(TfrmRelatorioTest, LastPageFitsTheChosenReportAndAsksForAnEmployee)
{
    // The pool gets a factory that opens a fresh data module on the test database, so the wizard's
    // own dm() is not the one the report work uses.
    q9::operations::OperationPool pool([this] { return database().newDataModule(); }, 1);
    TfrmRelatorio wizard(dm(), pool);
    wizard.show();
    auto *avancar = child<QPushButton>(wizard, "btnAvancar");
    auto *voltar = child<QPushButton>(wizard, "btnVoltar");
    // Back stays disabled on the first two pages; two advances reach the last page, where the
    // forward button turns into "Concluir".
    EXPECT_FALSE(voltar->isEnabled());
    wizard.avancar();
    EXPECT_FALSE(voltar->isEnabled());
    wizard.avancar();
    EXPECT_EQ(avancar->text(), QStringLiteral("Concluir"));
    EXPECT_TRUE(voltar->isEnabled());
    // Defaults on the last page for the default report: a period, one employee, no "no period"
    // option and no "Liberado" choice.
    EXPECT_TRUE(child<QRadioButton>(wizard, "rbPeriodo")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(wizard, "rbIndividual")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(wizard, "rbSemPeriodo")->isEnabled()) << "the timesheet always has a period";
    EXPECT_FALSE(child<QRadioButton>(wizard, "rbLiberado")->isVisibleTo(&wizard));
    EXPECT_EQ(child<QComboBox>(wizard, "cbxEmpresa")->itemText(1), QStringLiteral("0003 - Acme"));

    // The end never before the start.
    auto *ini = child<QDateEdit>(wizard, "dtIni");
    // The start defaults to yesterday; moving the end five days earlier clamps it back to the
    // start date.
    auto *fim = child<QDateEdit>(wizard, "dtFim");
    EXPECT_EQ(ini->date(), QDate::currentDate().addDays(-1));
    fim->setDate(ini->date().addDays(-5));
    EXPECT_EQ(fim->date(), ini->date());

    // Nobody registered: nobody to choose.
    wizard.avancar();
    // With "individual" chosen and no employee registered, finishing raises exactly one message
    // and starts no work.
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("É necessário selecionar o funcionário")});
    EXPECT_FALSE(wizard.working());

    // Two steps back reach the report choice; picking the access report and returning to the last
    // page enables "no period" and shows "Liberado".
    wizard.voltar();
    wizard.voltar();
    child<QRadioButton>(wizard, "rbAcesso")->setChecked(true);
    wizard.avancar();
    wizard.avancar();
    EXPECT_TRUE(child<QRadioButton>(wizard, "rbSemPeriodo")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(wizard, "rbLiberado")->isVisibleTo(&wizard));
}

// Two employees, a timesheet for everyone and PDF output should give a two-page file, one sheet
// per employee.
TEST_F(TfrmRelatorioTest, TimesheetOfEveryoneGoesToOnePdfWithASheetEach)
{
    employee(QStringLiteral("00000000000000000001"), QStringLiteral("Ana"));
    employee(QStringLiteral("00000000000000000002"), QStringLiteral("Bruno"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ponto.pdf"));
    q9::operations::OperationPool pool([this] { return database().newDataModule(); }, 1);
    TfrmRelatorio wizard(dm(), pool);
    // Replaces the save dialog with a lambda returning a path inside the temporary directory,
    // which is removed with it.
    wizard.setPdfPathChooser([path] { return path; });
    wizard.show();
    wizard.avancar();
    wizard.avancar();
    child<QRadioButton>(wizard, "rbTodos")->setChecked(true);
    child<QRadioButton>(wizard, "rbPdf")->setChecked(true);
    // The spy exists before finishing so a quick reportFinished cannot be missed.
    QSignalSpy finished(&wizard, &TfrmRelatorio::reportFinished);
    wizard.avancar();
    // Right after finishing, before any event loop runs, the wizard is busy, forward is locked and
    // the progress bar is showing.
    EXPECT_TRUE(wizard.working());
    EXPECT_FALSE(child<QPushButton>(wizard, "btnAvancar")->isEnabled());
    auto *bar = child<QProgressBar>(wizard, "pbStatus");
    EXPECT_TRUE(bar->isVisible()) << "indexing shows its progress";
    // wait() runs the event loop for up to 60 s; the signal's first argument is the success flag.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(wizard.working());
    EXPECT_FALSE(bar->isVisible());

    // Counts pages with the external pdfinfo tool; if it is not installed, start fails and the
    // wait assertion fails.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
}

TEST(TfrmPrinterTest, CancelSetsTheFlagAndSaysSo)
{
    // A window for 3 copies; setPosition takes a zero-based index, so position 1 reads "2 de 3".
    q9::reports::ui::TfrmPrinter window(3);
    auto flag = window.cancelFlag();
    window.setPosition(1);
    auto *label = window.findChild<QLabel *>(QStringLiteral("lbProgresso"));
    EXPECT_EQ(label->text(), QStringLiteral("Imprimindo 2 de 3 ..."));
    auto *cancelar = window.findChild<QPushButton *>(QStringLiteral("btnCancelar"));
    // Cancelling sets the flag handle taken earlier, disables the button, and keeps
    // "Cancelando..." even when a later position arrives.
    cancelar->click();
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(cancelar->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Cancelando..."));
    window.setPosition(2);
    EXPECT_EQ(label->text(), QStringLiteral("Cancelando..."));
}

} // namespace

int main(int argc, char **argv)
{
    // The widgets need a QApplication, which must exist before any test builds a window.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
