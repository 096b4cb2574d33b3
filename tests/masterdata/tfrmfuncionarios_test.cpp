// "Funcionários e Visitantes" and the employee dialog over the masterdata core
// and a real database, on the offscreen platform.
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"
#include "masterdata/ui/tfrmaddfuncionario.h"
#include "masterdata/ui/tfrmfuncionarios.h"
#include "biometrics/photostore.h"
#include "wizard/notifiertest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

QString badge(int n)
{
    return NormalizaMatricula(QString::number(n));
}

class FuncionariosWindow : public q9::test::NotifierDatabaseTest
{
protected:
    int employee(int n, const QString &nome, int empresa = 0)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA, KV02_ST_PIS) VALUES (?, ?, ?, ?)"),
            {badge(n), nome, empresa, kPisVazio}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok);
        return int(key.value);
    }
    int employer(const QString &name)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES (?, ?)"),
            {QStringLiteral("%1").arg(++m_employers, 6, 10, QLatin1Char('0')), name}, QStringLiteral("KV04_AT_COD"));
        EXPECT_TRUE(key.ok);
        return int(key.value);
    }
    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }

    int m_employers = 0;
};

TEST_F(FuncionariosWindow, GroupsLoadWhenOpenedAndDropsMoveEmployeesButNeverToTodos)
{
    const int acme = employer(QStringLiteral("Acme"));
    const int ana = employee(2, QStringLiteral("Ana"));
    employee(1, QStringLiteral("Caio"));
    ui::TfrmFuncionarios window(dm(), {}, false);
    window.show();
    auto *tree = child<QTreeWidget>(window, "tvwFuncionarios");
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Sem empresa"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Acme"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Todos"));
    QTreeWidgetItem *sem = window.groupItem(0);
    ASSERT_EQ(sem->childCount(), 1);
    EXPECT_EQ(sem->child(0)->text(0), QStringLiteral("Carregando funcionários. Favor aguardar"));

    QSignalSpy loaded(&window, &ui::TfrmFuncionarios::groupLoaded);
    sem->setExpanded(true);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    ASSERT_EQ(sem->childCount(), 2);
    EXPECT_EQ(sem->child(0)->text(0), badge(2) + QStringLiteral("     Ana")) << "sorted by name";

    // "Todos" is not an employer: nothing is written, nothing moves.
    window.moveToGroup({sem->child(0)}, window.groupItem(TItemGrupo::kTodos));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), -1), 0);
    EXPECT_EQ(sem->childCount(), 2);

    window.moveToGroup({sem->child(0)}, window.groupItem(acme));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_NR_EMPRESA FROM KV02 WHERE KV02_AT_COD = ?"), {ana}).toInt(), acme);
    EXPECT_EQ(sem->childCount(), 1);
    QTreeWidgetItem *acmeItem = window.groupItem(acme);
    EXPECT_TRUE(acmeItem->isExpanded());
    ASSERT_EQ(acmeItem->childCount(), 1) << "loaded once, not twice";
    EXPECT_EQ(acmeItem->child(0)->text(0), badge(2) + QStringLiteral("     Ana"));
}

TEST_F(FuncionariosWindow, ALargeGroupFillsASliceAtATimeAndAFilledGroupIsComplete)
{
    QList<q9::db::SqlStatement> rows;
    for (int i = 1; i <= 1201; ++i)
        rows.append({QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME) VALUES (?, ?)"),
                     {badge(i), QStringLiteral("Nome %1").arg(i, 4, 10, QLatin1Char('0'))}});
    ASSERT_TRUE(dm().ExecBatch(rows).ok);
    ui::TfrmFuncionarios window(dm(), {}, false);
    window.show();
    QSignalSpy loaded(&window, &ui::TfrmFuncionarios::groupLoaded);
    QTreeWidgetItem *sem = window.groupItem(0);
    sem->setExpanded(true);
    EXPECT_LT(sem->childCount(), 1201) << "the rest comes in later turns of the event loop";
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(loaded.count(), 1);
    ASSERT_EQ(sem->childCount(), 1201);
    EXPECT_EQ(sem->child(0)->text(0), badge(1) + QStringLiteral("     Nome 0001"));
    EXPECT_EQ(sem->child(1200)->text(0), badge(1201) + QStringLiteral("     Nome 1201"));
}

TEST_F(FuncionariosWindow, SearchFindsByNameAndF3GoesOn)
{
    employee(1, QStringLiteral("Maria Silva"));
    employee(2, QStringLiteral("Ana Maria"));
    ui::TfrmFuncionarios window(dm(), {}, true);
    window.show();
    auto *tree = child<QTreeWidget>(window, "tvwFuncionarios");
    tree->setCurrentItem(window.groupItem(0));
    m_notifier.queueInput(QStringLiteral("maria"));
    window.procura();
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(tree->currentItem()->text(0), badge(1) + QStringLiteral("     Maria Silva"));
    window.continuaBusca();
    EXPECT_EQ(tree->currentItem()->text(0), badge(2) + QStringLiteral("     Ana Maria"));
    m_notifier.queueInput(QStringLiteral("pedro"));
    window.procura();
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Funcionário não encontrado."));
}

TEST_F(FuncionariosWindow, InsertDialogRefusesABadPisThenAddsAndClears)
{
    EmployeeService service(dm());
    q9::biometrics::PhotoStore photos(dm());
    ui::TfrmAddFuncionario dialog(service, photos, {}, {});
    int saved = 0;
    QObject::connect(&dialog, &ui::TfrmAddFuncionario::saved, [&] { ++saved; });
    dialog.show();
    auto *pages = child<QTabWidget>(dialog, "pgFuncionario");
    EXPECT_FALSE(pages->isTabVisible(2)) << "no fingerprints page in insert mode";
    auto *matricula = child<QLineEdit>(dialog, "edtMatricula");
    auto *nome = child<QLineEdit>(dialog, "edtNome");
    auto *pis = child<QLineEdit>(dialog, "mskPis");
    QTest::keyClicks(matricula, QStringLiteral("7"));
    QTest::keyClicks(nome, QStringLiteral("Ze  da%Silva"));
    EXPECT_EQ(nome->text(), QStringLiteral("Ze daSilva"));
    pis->setFocus();
    pis->home(false);
    QTest::keyClicks(pis, QStringLiteral("012061866140"));
    QTest::mouseClick(child<QPushButton>(dialog, "btnSalvar"), Qt::LeftButton);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("PIS Inválido"));
    EXPECT_EQ(saved, 0);

    pis->setFocus();
    pis->selectAll();
    pis->home(false);
    QTest::keyClicks(pis, QStringLiteral("012061866141"));
    QTest::mouseClick(child<QPushButton>(dialog, "btnSalvar"), Qt::LeftButton);
    EXPECT_EQ(m_notifier.boxes().size(), 1u) << m_notifier.boxes().back().text.toStdString();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_ST_PIS FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(7)}).toString(),
              QStringLiteral("012061866141"));
    EXPECT_TRUE(matricula->text().isEmpty()) << "the form is cleared for the next one";
}

TEST_F(FuncionariosWindow, MultiEditWritesOnlyTheChangedControl)
{
    const int acme = employer(QStringLiteral("Acme"));
    employee(1, QStringLiteral("Ana"), acme);
    employee(2, QStringLiteral("Bia"));
    EmployeeService service(dm());
    q9::biometrics::PhotoStore photos(dm());
    ui::TfrmAddFuncionario dialog(service, photos, {}, {badge(1), badge(2)});
    dialog.show();
    EXPECT_FALSE(child<QLineEdit>(dialog, "edtNome")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, "edtNome")->text(), QStringLiteral("Campo desabilitado para edição"));
    auto *acesso = child<QComboBox>(dialog, "cbxAcesso");
    acesso->setCurrentIndex(1);
    emit acesso->activated(1);   // the operator's choice, "Bloqueado"
    QTest::mouseClick(child<QPushButton>(dialog, "btnSalvar"), Qt::LeftButton);
    EXPECT_TRUE(m_notifier.boxes().empty());
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_FL_ACESSO"), AcessoBloqueado), 2);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), acme), 1);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(2)}).toString(),
              QStringLiteral("Bia"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
