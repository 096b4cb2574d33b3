// "Funcionários e Visitantes" and the employee dialog over the masterdata core
// and a real database, on the offscreen platform.
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"
#include "masterdata/ui/tfrmaddfuncionario.h"
#include "masterdata/ui/tfrmfuncionarios.h"
#include "biometrics/emulatedfingerprintreader.h"
#include "biometrics/enrolment.h"
#include "biometrics/photostore.h"
#include "biometrics/templaterepository.h"
#include "biometrics/ui/tfrmcadsuprema.h"
#include "db/tq9options.h"
#include "kernel/tkernel.h"
#include "wizard/notifiertest.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Tests the employee window TfrmFuncionarios and the employee dialog TfrmAddFuncionario on the
// offscreen platform. Rows are inserted directly into KV02 and KV04, and the scripted notifier
// supplies the operator's input, choices and answers. badge gives the normalized form of a number,
// which the tests compare with what the windows show and store. FuncionariosWindow covers grouping
// by employer, slice loading, search, insert and multi-edit. FingerprintPage adds options, a
// kernel and an emulated reader factory for enrolment, deletion, the master alert and search by
// finger. Modal dialogs are driven through whenModal, which must be armed before the action that
// opens the dialog.
QString badge(int n)
{
    return NormalizaMatricula(QString::number(n));
}

class FuncionariosWindow : public q9::test::NotifierDatabaseTest
{
protected:
    int employee(int n, const QString &nome, int empresa = 0)
    {
        // Inserts the employee with kPisVazio as PIS and returns the KV02_AT_COD key. The default
        // empresa 0 puts the employee in the "Sem empresa" group, which is groupItem(0).
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA, KV02_ST_PIS) VALUES (?, ?, ?, ?)"),
            {badge(n), nome, empresa, kPisVazio}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok);
        return int(key.value);
    }
    int employer(const QString &name)
    {
        // Numbers count up per fixture and are padded to six digits, so the first employer is
        // "000001".
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES (?, ?)"),
            {QStringLiteral("%1").arg(++m_employers, 6, 10, QLatin1Char('0')), name}, QStringLiteral("KV04_AT_COD"));
        EXPECT_TRUE(key.ok);
        return int(key.value);
    }
    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        // Looks a child up by object name; it returns null when no child has that name.
        return w.findChild<T *>(QLatin1String(name));
    }

    int m_employers = 0;
};

// The employee dialog's "Digitais" page and the fingerprint search, with the
// device library's matching store and the emulated USB reader.
class FingerprintPage : public FuncionariosWindow
{
protected:
    void SetUp() override
    {
        FuncionariosWindow::SetUp();
        // An ASSERT inside SetUp only leaves SetUp, so the rest of the setup is skipped explicitly
        // when the base fixture skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_options.LoadOptions(dm()));
    }
    void setReaderKind(int hamster)
    {
        // Works on a copy of the options data and writes it back, so only the reader kind changes.
        auto d = m_options.data();
        d.Hamster = hamster;
        m_options.setData(d);
    }
    // The reader the windows get: this finger on its sensor.
    q9::biometrics::FingerprintTools tools(const QString &matricula = {}, int dedo = 0)
    {
        // The factory captures the badge and finger by value. Every reader it makes has that
        // finger on its sensor; an empty badge gives a reader with no finger.
        return {&m_kernel,
                [matricula, dedo] {
                    auto reader = std::make_unique<q9::biometrics::EmulatedFingerprintReader>();
                    if (!matricula.isEmpty())
                        reader->ColocaDedo(matricula, dedo);
                    return std::unique_ptr<q9::biometrics::FingerprintReader>(std::move(reader));
                },
                &dm(), &m_options};
    }
    void storeTemplate(const QString &matricula, int dedo, bool master)
    {
        // Stores a type-3 template for the badge whose content is "T" followed by the finger
        // number, marked master or not.
        ASSERT_TRUE(q9::biometrics::TemplateRepository(dm())
                        .SaveTemplateQ9({matricula, master, QStringLiteral("T%1").arg(dedo), 3, dedo}, true));
    }
    // The next modal dialog, once it runs.
    template <typename Dialog>
    static void whenModal(std::function<void(Dialog *)> act)
    {
        // singleShot(0) fires on the next turn of the event loop, which is inside the dialog's own
        // loop once it runs modally, so it has to be armed before the click. The ASSERT inside the
        // lambda only leaves the lambda.
        QTimer::singleShot(0, [act] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            act(dialog);
        });
    }
    static QStringList captions(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    q9::db::TQ9Options m_options;
    q9::kernel::TKernel m_kernel;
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
    // A group that has not been expanded holds only a placeholder child.
    EXPECT_EQ(sem->child(0)->text(0), QStringLiteral("Carregando funcionários. Favor aguardar"));

    QSignalSpy loaded(&window, &ui::TfrmFuncionarios::groupLoaded);
    sem->setExpanded(true);
    // Loading may finish before the spy waits, so an earlier emission is accepted first.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    ASSERT_EQ(sem->childCount(), 2);
    // Each item reads badge, five spaces, then name. Ana comes first although her badge is 2,
    // because the children are sorted by name.
    EXPECT_EQ(sem->child(0)->text(0), badge(2) + QStringLiteral("     Ana")) << "sorted by name";

    // "Todos" is not an employer: nothing is written, nothing moves.
    window.moveToGroup({sem->child(0)}, window.groupItem(TItemGrupo::kTodos));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), -1), 0);
    EXPECT_EQ(sem->childCount(), 2);

    // The drop updates Ana's KV02_NR_EMPRESA, takes her out of "Sem empresa" and expands the
    // target. The target loads from the database after the write, so she appears exactly once.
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
    // 1201 rows go in one batch; the names are padded to four digits so that name order matches
    // number order.
    for (int i = 1; i <= 1201; ++i)
        rows.append({QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME) VALUES (?, ?)"),
                     {badge(i), QStringLiteral("Nome %1").arg(i, 4, 10, QLatin1Char('0'))}});
    ASSERT_TRUE(dm().ExecBatch(rows).ok);
    ui::TfrmFuncionarios window(dm(), {}, false);
    window.show();
    QSignalSpy loaded(&window, &ui::TfrmFuncionarios::groupLoaded);
    QTreeWidgetItem *sem = window.groupItem(0);
    sem->setExpanded(true);
    // Right after expanding, only a first slice has been inserted. groupLoaded fires once, when
    // the last slice is in.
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
    // The queued text answers the prompt raised by procura, and the lowercase "maria" still
    // matches. continuaBusca moves on to the next match from the current item.
    m_notifier.queueInput(QStringLiteral("maria"));
    window.procura();
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(tree->currentItem()->text(0), badge(1) + QStringLiteral("     Maria Silva"));
    window.continuaBusca();
    EXPECT_EQ(tree->currentItem()->text(0), badge(2) + QStringLiteral("     Ana Maria"));
    m_notifier.queueInput(QStringLiteral("pedro"));
    window.procura();
    ASSERT_FALSE(m_notifier.boxes().empty());
    // A search with no match reports it in a box.
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Funcionário não encontrado."));
}

TEST_F(FuncionariosWindow, InsertDialogRefusesABadPisThenAddsAndClears)
{
    EmployeeService service(dm());
    q9::biometrics::PhotoStore photos(dm());
    // The empty last argument is the list of badges to edit, which puts the dialog in insert mode.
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
    // The name field collapses double spaces and drops "%".
    EXPECT_EQ(nome->text(), QStringLiteral("Ze daSilva"));
    pis->setFocus();
    pis->home(false);
    // This PIS is refused with "PIS Inválido" and saved is not emitted; the accepted value below
    // differs only in its last digit.
    QTest::keyClicks(pis, QStringLiteral("012061866140"));
    QTest::mouseClick(child<QPushButton>(dialog, "btnSalvar"), Qt::LeftButton);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("PIS Inválido"));
    EXPECT_EQ(saved, 0);

    pis->setFocus();
    // The cursor is moved home so the new digits replace the masked contents from the start.
    pis->selectAll();
    pis->home(false);
    QTest::keyClicks(pis, QStringLiteral("012061866141"));
    QTest::mouseClick(child<QPushButton>(dialog, "btnSalvar"), Qt::LeftButton);
    EXPECT_EQ(m_notifier.boxes().size(), 1u) << m_notifier.boxes().back().text.toStdString();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_ST_PIS FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(7)}).toString(),
              QStringLiteral("012061866141"));
    // After a save the form is cleared for the next insert.
    EXPECT_TRUE(matricula->text().isEmpty()) << "the form is cleared for the next one";
}

TEST_F(FuncionariosWindow, MultiEditWritesOnlyTheChangedControl)
{
    const int acme = employer(QStringLiteral("Acme"));
    employee(1, QStringLiteral("Ana"), acme);
    employee(2, QStringLiteral("Bia"));
    EmployeeService service(dm());
    q9::biometrics::PhotoStore photos(dm());
    // Two badges put the dialog in multi-edit mode, where the name field is disabled and shows a
    // fixed text.
    ui::TfrmAddFuncionario dialog(service, photos, {}, {badge(1), badge(2)});
    dialog.show();
    EXPECT_FALSE(child<QLineEdit>(dialog, "edtNome")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, "edtNome")->text(), QStringLiteral("Campo desabilitado para edição"));
    auto *acesso = child<QComboBox>(dialog, "cbxAcesso");
    acesso->setCurrentIndex(1);
    // activated is emitted only on user interaction, not by setCurrentIndex, so it is emitted by
    // hand to count as the operator's change.
    emit acesso->activated(1);   // the operator's choice, "Bloqueado"
    QTest::mouseClick(child<QPushButton>(dialog, "btnSalvar"), Qt::LeftButton);
    EXPECT_TRUE(m_notifier.boxes().empty());
    // Both employees are blocked, while Ana's employer and Bia's name are left as they were, so
    // untouched fields are not written.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_FL_ACESSO"), AcessoBloqueado), 2);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), acme), 1);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(2)}).toString(),
              QStringLiteral("Bia"));
}

TEST_F(FingerprintPage, EnrolmentStoresOneRowPerFingerAndExcluirDeletesOnlySelected)
{
    const int ana = employee(7, QStringLiteral("Ana"));
    employee(8, QStringLiteral("Bia"));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                             {ana, badge(77)}));
    storeTemplate(badge(77), 0, false);  // a reference's finger is his too
    storeTemplate(badge(8), 0, false);   // someone else's is not

    EmployeeService service(dm());
    q9::biometrics::PhotoStore photos(dm());
    ui::TfrmAddFuncionario dialog(service, photos, {}, {badge(7)});
    setReaderKind(1);
    // Reader kind 1, with finger 2 of badge 7 on the emulated sensor.
    dialog.setFingerprints(tools(badge(7), 2));
    dialog.show();
    auto *pages = child<QTabWidget>(dialog, "pgFuncionario");
    auto *list = child<QListWidget>(dialog, "lstDigitais");
    pages->setCurrentIndex(2);
    EXPECT_EQ(captions(list), QStringList{QStringLiteral("A - Normal - ") + badge(77)});

    // Reader kinds 0 and 1: the device library takes three samples; one row.
    m_notifier.queueChoice(1);
    child<QPushButton>(dialog, "btnCadastrarDigital")->click();
    EXPECT_EQ(m_notifier.choiceItems(), (QStringList{QStringLiteral("Digital Tipo A"), QStringLiteral("Digital Tipo B")}));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT COUNT(*) FROM KV23 WHERE KV23_ST_MATRICULA = ? AND KV23_BL_ALFAA = 1"),
                      {badge(7)}).toInt(), 1);

    // Reader kind 2: a finger chosen among ten, captured in the reader dialog.
    setReaderKind(2);
    // Choice index 3 of the ten offered stores finger 3, listed as "D".
    m_notifier.queueChoice(3);
    whenModal<q9::biometrics::ui::TfrmCadSuprema>([](q9::biometrics::ui::TfrmCadSuprema *reader) {
        reader->setPause(0);
        // A verified capture saves and any other capture rejects, so the modal dialog always
        // closes.
        QObject::connect(reader, &q9::biometrics::ui::TfrmCadSuprema::captureFinished, reader,
                         [reader](bool verified) { verified ? reader->salvar() : reader->reject(); });
        reader->capturar();
    });
    child<QPushButton>(dialog, "btnCadastrarDigital")->click();
    EXPECT_EQ(m_notifier.choiceItems().size(), 10);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV23_FL_BIOMETRIA FROM KV23 WHERE KV23_ST_MATRICULA = ? AND KV23_BL_ALFAA = 3"),
                      {badge(7)}).toInt(), 3);
    ASSERT_EQ(captions(list), (QStringList{QStringLiteral("A - Normal - ") + badge(77), QStringLiteral("B - Normal - ") + badge(7),
                                           QStringLiteral("D - Normal - ") + badge(7)}));

    // "Excluir": No keeps everything, Yes deletes the selected finger only.
    list->item(1)->setSelected(true);
    // Answering No leaves all three fingers in place.
    m_notifier.queueAnswer(q9::core::BoxButton::No);
    child<QPushButton>(dialog, "btnExcluirDigitais")->click();
    EXPECT_EQ(list->count(), 3);
    list->item(1)->setSelected(true);
    m_notifier.queueAnswer(q9::core::BoxButton::Yes);
    // The Delete key reaches the list only while the dialog is the active window; it asks the same
    // confirmation as the button.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Deseja realmente excluir as digitais?"));
    EXPECT_EQ(captions(list), (QStringList{QStringLiteral("A - Normal - ") + badge(77), QStringLiteral("D - Normal - ") + badge(7)}));
    // KV23 drops from four rows to three: badge 77's A, badge 8's A and badge 7's D remain.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT COUNT(*) FROM KV23")).toInt(), 3);
}

TEST_F(FingerprintPage, MasterAlertFollowsTheFingerprintRows)
{
    struct Case
    {
        int tipo;
        QList<bool> masters;   // one stored finger per entry
        QString alerta;        // empty: the box is hidden
    };
    // Master users are alerted when they have no fingers, when none of their fingers is master, or
    // when some are normal. A master user whose fingers are all master sees no alert, and neither
    // does a normal user.
    const Case cases[] = {
        {UsuarioMaster, {}, QStringLiteral("Este usuário não possui digitais")},
        {UsuarioMaster, {false, false}, QStringLiteral("Este usuário não possui digitais MASTER")},
        {UsuarioMaster, {true, false}, QStringLiteral("Este usuário possui digitais NORMAIS")},
        {UsuarioMaster, {true, true}, {}},
        {UsuarioNormal, {}, {}},
    };
    EmployeeService service(dm());
    q9::biometrics::PhotoStore photos(dm());
    // Each case gets a fresh badge from 101 upward, so templates from one case never count in
    // another.
    int n = 100;
    for (const Case &c : cases) {
        ++n;
        const int key = employee(n, QStringLiteral("Pessoa %1").arg(n));
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV02 SET KV02_FL_TPUSER = ? WHERE KV02_AT_COD = ?"), {c.tipo, key}));
        for (int i = 0; i < c.masters.size(); ++i)
            storeTemplate(badge(n), i, c.masters[i]);
        // The dialog is never shown; isHidden reports the label's own visibility as set while the
        // dialog was built.
        ui::TfrmAddFuncionario dialog(service, photos, {}, {badge(n)});
        auto *alerta = child<QLabel>(dialog, "lbAlertaMaster");
        EXPECT_EQ(alerta->isHidden(), c.alerta.isEmpty()) << n;
        if (!c.alerta.isEmpty()) {
            EXPECT_EQ(alerta->text(), c.alerta) << n;
        }
    }
}

TEST_F(FingerprintPage, SearchByFingerOpensTheEnrolledEmployeeAndSaysWhenNoneMatches)
{
    const int ana = employee(7, QStringLiteral("Ana"));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                             {ana, badge(77)}));
    q9::biometrics::TemplateRepository repo(dm());
    ASSERT_TRUE(q9::biometrics::EnrolFingerprint(m_kernel, repo, badge(7), 1, false));
    ASSERT_TRUE(q9::biometrics::EnrolFingerprint(m_kernel, repo, badge(77), 4, false));
    const auto stored = repo.ofType(3);
    ASSERT_EQ(stored.value.size(), 2);
    for (const auto &t : stored.value)
        ASSERT_TRUE(m_kernel.CarregaTemplate(t.Template));

    ui::TfrmFuncionarios window(dm(), {}, false);
    QString opened;
    // Each whenModal call handles one dialog, so it is re-armed before every search.
    const auto expectEditorFor = [&] {
        whenModal<ui::TfrmAddFuncionario>([&opened](ui::TfrmAddFuncionario *editor) {
            opened = child<QLineEdit>(*editor, "edtMatricula")->text();
            editor->reject();
        });
    };
    // The owner's finger, then the finger enrolled under his reference: both open him.
    for (const auto &[finger, dedo] : {std::pair{badge(7), 1}, std::pair{badge(77), 4}}) {
        opened.clear();
        const auto fingers = tools(finger, dedo);
        window.setFingerprints(fingers);
        // Yes answers the "Deseja editar o registro?" box, which opens the editor.
        m_notifier.queueAnswer(q9::core::BoxButton::Yes);
        expectEditorFor();
        window.procuraDigital(*fingers.readers());
        ASSERT_FALSE(m_notifier.boxes().empty());
        EXPECT_EQ(m_notifier.boxes().back().text,
                  QStringLiteral("Colaborador encontrado com a matrícula: ") + finger + QStringLiteral("\rDeseja editar o registro?"));
        EXPECT_EQ(opened, badge(7));
    }

    // Finger 2 of badge 7 was never enrolled, so the search reports that no fingerprint was found.
    const auto nobody = tools(badge(7), 2); // a finger nobody enrolled
    window.setFingerprints(nobody);
    window.procuraDigital(*nobody.readers());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Digital não encontrada."));
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication has to exist before any widget is built.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
