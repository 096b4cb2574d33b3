// "Empresas" over the employer service and a real database, on the offscreen platform.
#include "core/notifier.h"
#include "masterdata/employerservice.h"
#include "masterdata/ui/tfrmempresas.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

// Drives the TfrmEmpresas window on the offscreen platform through its named child widgets, backed
// by EmployerService on the test database. SetUp installs the ScriptedNotifier after the database
// is ready, so every message box is recorded in m_notifier.boxes(). TearDown uninstalls the
// notifier before the database goes away. The single test fills the form with a bad individual
// document, switches to the company type, and saves a valid one. It then opens a second window to
// check what was persisted and how the masks show it.
class EmpresasWindow : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        q9::core::Notifier::install(&m_notifier);
    }
    void TearDown() override
    {
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }
    q9::core::ScriptedNotifier m_notifier;
};

TEST_F(EmpresasWindow, SavesThroughTheCoreAndReloads)
{
    // Returns before touching the database when the fixture marked the test skipped.
    if (IsSkipped())
        return;
    EmployerService service(dm());
    {
        ui::TfrmEmpresas dialog(service);
        dialog.show();
        auto *numero = dialog.findChild<QLineEdit *>(QStringLiteral("edtNumero"));
        auto *razao = dialog.findChild<QLineEdit *>(QStringLiteral("edtRazao"));
        auto *juridica = dialog.findChild<QRadioButton *>(QStringLiteral("rbJuridica"));
        auto *documento = dialog.findChild<QLineEdit *>(QStringLiteral("mskDocumento"));
        auto *salvar = dialog.findChild<QPushButton *>(QStringLiteral("btnSalvar"));
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("lvEmpresas"));
        ASSERT_TRUE(numero && razao && juridica && documento && salvar && list);
        EXPECT_EQ(list->topLevelItemCount(), 0);

        QTest::keyClicks(numero, QStringLiteral("5"));
        // The double space is collapsed; the list shows "Padaria Sol".
        QTest::keyClicks(razao, QStringLiteral("Padaria  Sol"));
        // Under the default type, 11 digits are checked as a CPF and refused, so one box appears
        // and nothing is listed.
        QTest::keyClicks(documento, QStringLiteral("11144477799"));
        QTest::mouseClick(salvar, Qt::LeftButton);
        ASSERT_EQ(m_notifier.boxes().size(), 1u);
        EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("CPF inválido."));
        EXPECT_EQ(list->topLevelItemCount(), 0);

        juridica->click();
        // The mask leaves its literal characters in the text, so only the digits are checked for
        // emptiness.
        EXPECT_TRUE(documento->text().remove(QRegularExpression(QStringLiteral("[^0-9]"))).isEmpty())
            << "switching the type clears the document";
        documento->setFocus();
        // Moves the cursor to the start of the mask so the typed digits fill it from the first
        // position.
        documento->home(false);
        QTest::keyClicks(documento, QStringLiteral("11222333000181"));
        QTest::mouseClick(salvar, Qt::LeftButton);
        // The box count staying at 1 means the save raised no new message; the last box text is
        // printed to help diagnose a failure.
        EXPECT_EQ(m_notifier.boxes().size(), 1u) << m_notifier.boxes().back().text.toStdString();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        // The number typed as "5" is shown padded to six digits.
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("000005"));
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Padaria Sol"));
    }
    const auto rows = service.Carrega();
    ASSERT_TRUE(rows.ok);
    ASSERT_EQ(rows.value.size(), 1);
    // The document is stored as bare digits; the mask adds the punctuation only on display.
    EXPECT_EQ(rows.value[0].Documento, QStringLiteral("11222333000181"));
    EXPECT_EQ(rows.value[0].TipoDoc, PessoaJuridica);

    // A new window loads the row and shows it through the masks.
    ui::TfrmEmpresas again(service);
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("edtNumero"))->text(), QStringLiteral("000005"));
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("mskDocumento"))->text(), QStringLiteral("11.222.333/0001-81"));
    EXPECT_TRUE(again.findChild<QRadioButton *>(QStringLiteral("rbJuridica"))->isChecked());
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication has to exist before any widget is built.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
