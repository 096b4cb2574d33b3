// Employees of KV02 with their references, groups and the cascade delete, on a real database.
#include "biometrics/photostore.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "masterdata/employeedeleter.h"
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"
#include "masterdata/employeetree.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::test::countAll;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Expected values are built through NormalizaMatricula, the same as stored badges. That is why "7"
// and "0007" both give badge(7), which the "badge taken" case below relies on.
QString badge(int n)
{
    return NormalizaMatricula(QString::number(n));
}

// insere reports a refused insert as a failed expectation but still returns out.code, so callers
// also assert that the code is positive.
class EmployeeDb : public q9::test::DatabaseTest
{
protected:
    // Only badge, name and PIS are set. Every other field keeps its TFuncionario default, which
    // the tests rely on for no employer, no descrypto and no references.
    TFuncionario pessoa(const QString &matricula, const QString &nome, const QString &pis = {})
    {
        TFuncionario f;
        f.Matricula = matricula;
        f.Nome = nome;
        f.Pis = pis;
        return f;
    }
    int insere(const TFuncionario &f)
    {
        const FuncionarioOutcome out = EmployeeService(dm()).Insere(f);
        EXPECT_TRUE(out.ok) << out.shown().toStdString();
        return out.code;
    }
    // An ASSERT inside a void helper returns only from the helper. A failed statement marks the
    // test as failed, but the caller keeps running.
    void sql(const QString &statement, const QVariantList &params = {})
    {
        const auto r = dm().ExecSQL(statement, params);
        ASSERT_TRUE(r.ok) << statement.toStdString() << ": " << r.error.toStdString();
    }
};

TEST_F(EmployeeDb, InsertChecksEachRuleInTurnAndWritesNothingOnRefusal)
{
    EmployeeService service(dm());
    // Ana's PIS is punctuated. samePis below has the same digits without punctuation, so the
    // uniqueness check must compare digits only.
    TFuncionario ana = pessoa(QStringLiteral("7"), QStringLiteral("Ana D'Ávila 100%; ok"), QStringLiteral("0120.61866.14/1"));
    ana.Descripto = QStringLiteral("55");
    ana.Referencias = {QStringLiteral("100"), QStringLiteral("200")};
    ana.Empresa = 3;
    const int anaCode = insere(ana);
    ASSERT_GT(anaCode, 0);
    // The name keeps the quote and the semicolon but loses the '%'.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(7)})
                  .toString(),
              QStringLiteral("Ana D'Ávila 100; ok"));
    // One KV37 row per reference, both keyed by Ana's new code.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV37"), QStringLiteral("KV37_NR_USUARIO"), anaCode), 2);

    // Each case pairs an input with the expected warning key and the values that warning names;
    // valores is empty when the warning names none.
    struct Case
    {
        const char *name;
        TFuncionario input;
        QString aviso;
        QStringList valores;
    };
    // badPis has Ana's PIS digits with only the last one changed and fails the check digit.
    // samePis keeps her digits and hits the uniqueness rule instead.
    TFuncionario badPis = pessoa(QStringLiteral("8"), QStringLiteral("Bia"), QStringLiteral("012061866140"));
    TFuncionario zeros = pessoa(QStringLiteral("000"), QStringLiteral("Bia"));
    // Twenty-one digits is refused as an invalid badge, just like a badge made only of zeros.
    TFuncionario tooLong = pessoa(QStringLiteral("123456789012345678901"), QStringLiteral("Bia"));
    // "0007" normalizes to Ana's badge 7, so it counts as taken.
    TFuncionario existing = pessoa(QStringLiteral("0007"), QStringLiteral("Bia"));
    // "200" is one of Ana's references, so the warning names her badge as its owner.
    TFuncionario asReference = pessoa(QStringLiteral("200"), QStringLiteral("Bia"));
    TFuncionario samePis = pessoa(QStringLiteral("8"), QStringLiteral("Bia"), QStringLiteral("012061866141"));
    TFuncionario sameDescripto = pessoa(QStringLiteral("8"), QStringLiteral("Bia"));
    // "0055" collides with Ana's "55", so descrypto values are compared after normalizing leading
    // zeros.
    sameDescripto.Descripto = QStringLiteral("0055");
    TFuncionario refIsBadge = pessoa(QStringLiteral("8"), QStringLiteral("Bia"));
    refIsBadge.Referencias = {QStringLiteral("7")};
    TFuncionario refTwice = pessoa(QStringLiteral("8"), QStringLiteral("Bia"));
    // "9" and "09" are the same reference twice in one input. valores names that reference and the
    // badge being inserted, badge(8). refIsBadge instead names Ana's badge 7 twice, once as the
    // reference and once as its owner.
    refTwice.Referencias = {QStringLiteral("9"), QStringLiteral("09")};
    const Case cases[] = {
        {"pis check digit", badPis, kPisInvalido, {}},
        {"only zeros", zeros, kMatriculaInvalida, {}},
        {"21 digits", tooLong, kMatriculaInvalida, {}},
        {"badge taken", existing, kMatriculaExistente, {}},
        {"badge is a reference", asReference, kMatriculaReferencia, {badge(7)}},
        {"pis taken", samePis, kPisExistente, {}},
        {"descrypto taken", sameDescripto, kDescriptoExistente, {}},
        {"reference is a badge", refIsBadge, kReferenciaCadastrada, {badge(7), badge(7)}},
        {"reference twice", refTwice, kReferenciaCadastrada, {badge(9), badge(8)}},
    };
    // All cases run against one service and one database, so SCOPED_TRACE tags each failure with
    // its case name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FuncionarioOutcome out = service.Insere(c.input);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.aviso, c.aviso);
        EXPECT_EQ(out.valores, c.valores);
    }
    // After the nine refusals only Ana's employee row and her two references remain, so none of
    // the refused inserts left a row behind.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV02")), 1);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV37")), 2);

    // Horário without a schedule sends the operator to the "Acesso" page, silently.
    TFuncionario semHorario = pessoa(QStringLiteral("8"), QStringLiteral("Bia"));
    // Acesso asks for a schedule, but Horario keeps its default, which counts as no schedule.
    semHorario.Acesso = AcessoHorario;
    const FuncionarioOutcome out = service.Insere(semHorario);
    // The missing schedule is reported through the semHorario flag alone: no warning text and no
    // insert.
    EXPECT_TRUE(out.semHorario);
    EXPECT_TRUE(out.aviso.isEmpty());
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV02")), 1);

    // An empty PIS is stored as "no PIS" and never conflicts with another one.
    EXPECT_GT(insere(pessoa(QStringLiteral("8"), QStringLiteral("Bia"))), 0);
    EXPECT_GT(insere(pessoa(QStringLiteral("9"), QStringLiteral("Caio"))), 0);
    // Exactly Bia and Caio hold kPisVazio; Ana's row keeps her real PIS.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_ST_PIS"), kPisVazio), 2);
}

TEST_F(EmployeeDb, LoadsTheRowWithItsReferences)
{
    TFuncionario f = pessoa(QStringLiteral("42"), QStringLiteral("Rui"), QStringLiteral("999999999999"));
    // Access mode, relays and the block flag with its dates are all read back from the saved row
    // below.
    f.Acesso = AcessoBloqueado;
    f.Reles = QStringLiteral("13");
    f.Bloqueio = true;
    f.BloqIni = QDate(2024, 1, 2);
    f.BloqFim = QDate(2024, 2, 3);
    f.Referencias = {QStringLiteral("4200")};
    ASSERT_GT(insere(f), 0);
    // Carrega looks the employee up by the normalized badge.
    const auto loaded = EmployeeService(dm()).Carrega(badge(42));
    ASSERT_TRUE(loaded.found);
    EXPECT_EQ(loaded.value.Nome, QStringLiteral("Rui"));
    EXPECT_EQ(loaded.value.Pis, QStringLiteral("999999999999"));
    EXPECT_EQ(loaded.value.Acesso, AcessoBloqueado);
    EXPECT_EQ(loaded.value.Reles, QStringLiteral("13"));
    EXPECT_TRUE(loaded.value.Bloqueio);
    EXPECT_EQ(loaded.value.BloqIni, QDate(2024, 1, 2));
    EXPECT_EQ(loaded.value.BloqFim, QDate(2024, 2, 3));
    // The reference "4200" comes back normalized like a badge.
    EXPECT_EQ(loaded.value.Referencias, QStringList{badge(4200)});
}

TEST_F(EmployeeDb, MultiEditOfAThousandChangesOnlyAccessAndSchedule)
{
    // These are the columns compared before and after. KV02_FL_ACESSO and KV02_NR_HORARIO are left
    // out because they are the two the edit is meant to change.
    const QString columns = QStringLiteral(
        "KV02_ST_MATRICULA, KV02_ST_MATRICULA_DESCRIPTO, KV02_ST_PIS, KV02_ST_NOME, KV02_NR_EMPRESA, KV02_FL_TPUSER, "
        "KV02_BL_DENTRO, KV02_ST_ACIONARELES, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND, KV02_DT_DENTRO");
    QList<q9::db::SqlStatement> seed;
    QStringList badges;
    // Values vary with i so that a stray write to any compared column would show. Descrypto is set
    // only on every third row. PIS is i padded with '1' to 12 digits, so i = 5 gives
    // "111111111115". Employer is i % 4, and the dates spread over 28 days.
    for (int i = 1; i <= 1000; ++i) {
        badges.append(badge(i));
        // Every seeded row starts with access 126 and schedule 0, both of which the edit must
        // replace.
        seed.append({QStringLiteral("INSERT INTO KV02 (") + columns + QStringLiteral(", KV02_FL_ACESSO, KV02_NR_HORARIO) "
                                                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {badge(i), i % 3 ? QString() : badge(i + 5000), QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('1')),
                      QStringLiteral("Nome %1").arg(i), i % 4, i % 3, i % 2, i % 2 ? QStringLiteral("12") : QString(),
                      i % 2, QDate(2024, 1, 1 + i % 28), QDate(2024, 3, 1 + i % 28),
                      QDateTime(QDate(2024, 5, 1 + i % 28), QTime(8, i % 60)), 126, 0}});
    }
    // One more employee, not selected, must stay as he is.
    seed.append({QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME) VALUES (?, ?)"),
                 {badge(99999), QStringLiteral("Fora")}});
    // ExecBatch writes all 1001 rows in one call. The select orders by badge so the before and
    // after row lists line up.
    ASSERT_TRUE(dm().ExecBatch(seed).ok);
    const QString select = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM KV02 ORDER BY KV02_ST_MATRICULA");
    const q9::db::QueryResult before = dm().OpenQuery(select);
    ASSERT_TRUE(before.ok);

    TFuncionario change;
    change.Acesso = AcessoHorario;
    change.Horario = 17;
    // The controls a multi-edit disables are ignored even if marked.
    change.Nome = QStringLiteral("Todos iguais");
    change.Empresa = 99;   // not marked: not written
    int calls = 0;
    int lastDone = 0;
    // Altera takes the badge list, a template employee, the mask of fields to write and a progress
    // callback given the count done and the total.
    const FuncionarioOutcome out = EmployeeService(dm()).Altera(
        badges, change, Campos(Campo::Acesso | Campo::Horario | Campo::Nome), [&](int done, int total) {
            ++calls;
            lastDone = done;
            EXPECT_EQ(total, 1000);
        });
    ASSERT_TRUE(out.ok) << out.shown().toStdString();
    // The callback fires at least once, and its last report is 1000 of 1000.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(lastDone, 1000);

    const q9::db::QueryResult after = dm().OpenQuery(select);
    ASSERT_TRUE(after.ok);
    // All twelve compared columns match row by row, including name and employer, for the selected
    // rows and the extra one alike.
    EXPECT_EQ(after.rows, before.rows);
    // Exactly 1000 rows carry schedule 17 and the new access, so the unselected row was not
    // touched. Its access reads back as AcessoLiberado, the value it got from an insert that named
    // no KV02_FL_ACESSO.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_HORARIO"), 17), 1000);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_FL_ACESSO"), AcessoHorario), 1000);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_FL_ACESSO FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(99999)})
                  .toInt(),
              AcessoLiberado);
}

TEST_F(EmployeeDb, SingleEditChecksPisAndDescryptoAgainstOthersOnly)
{
    TFuncionario a = pessoa(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("999999999999"));
    a.Descripto = QStringLiteral("11");
    TFuncionario b = pessoa(QStringLiteral("2"), QStringLiteral("Bia"), QStringLiteral("888888888888"));
    ASSERT_GT(insere(a), 0);
    ASSERT_GT(insere(b), 0);
    EmployeeService service(dm());
    // edit starts as a copy of Bia's own data, so only the marked field can cause a conflict.
    TFuncionario edit = b;
    edit.Descripto = QStringLiteral("11");
    // Descrypto "11" belongs to Ana, so Bia's edit is refused.
    EXPECT_EQ(service.Altera({badge(2)}, edit, Campo::Descripto).aviso, kDescriptoExistente);
    edit.Pis = QStringLiteral("999999999999");
    // The mask now holds only Campo::Pis. The "11" still in edit is not checked again, and the
    // refusal comes from Ana's PIS.
    EXPECT_EQ(service.Altera({badge(2)}, edit, Campo::Pis).aviso, kPisExistente);
    // Her own values are no conflict.
    TFuncionario own = a;
    own.Nome = QStringLiteral("Ana  Maria");
    // Ana's unchanged descrypto and PIS are compared only against other rows. The doubled space in
    // her name is collapsed on save.
    ASSERT_TRUE(service.Altera({badge(1)}, own, Campos(Campo::Descripto | Campo::Pis | Campo::Nome)).ok);
    EXPECT_EQ(service.Carrega(badge(1)).value.Nome, QStringLiteral("Ana Maria"));
    // Bia's descrypto is still empty, so neither refused edit wrote anything.
    EXPECT_EQ(service.Carrega(badge(2)).value.Descripto, QString());
}

TEST_F(EmployeeDb, ReferencesAddedInEditModeAreUniqueAcrossBadgesAndReferences)
{
    const int ana = insere(pessoa(QStringLiteral("1"), QStringLiteral("Ana")));
    const int bia = insere(pessoa(QStringLiteral("2"), QStringLiteral("Bia")));
    EmployeeService service(dm());
    // AdicionaReferencia takes the owner's code, the owner's badge and the raw reference text.
    ASSERT_TRUE(service.AdicionaReferencia(ana, badge(1), QStringLiteral("10")).ok);
    const FuncionarioOutcome taken = service.AdicionaReferencia(bia, badge(2), QStringLiteral("10"));
    EXPECT_EQ(taken.aviso, kReferenciaCadastrada);
    // valores names the normalized reference and the badge of its current owner, Ana.
    EXPECT_EQ(taken.valores, (QStringList{badge(10), badge(1)}));
    // Another employee's badge, Ana's "1", is refused as a reference as well.
    EXPECT_EQ(service.AdicionaReferencia(bia, badge(2), QStringLiteral("1")).aviso, kReferenciaCadastrada);
    // "0.0" is rejected as invalid rather than read as a number.
    EXPECT_EQ(service.AdicionaReferencia(bia, badge(2), QStringLiteral("0.0")).aviso, kReferenciaInvalida);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV37")), 1);
    // Only the owner's reference goes.
    ASSERT_TRUE(service.RemoveReferencias(bia, {badge(10)}).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV37")), 1);
    ASSERT_TRUE(service.RemoveReferencias(ana, {badge(10)}).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV37")), 0);
}

TEST_F(EmployeeDb, GroupsListEmployersBetweenTheFixedGroupsAndDropsNeverWriteTodos)
{
    // Zeta is inserted first with the lower number, Alfa second.
    sql(QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('000001', 'Zeta')"));
    sql(QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('000002', 'Alfa')"));
    EmployeeTree tree(dm());
    const auto groups = tree.Grupos();
    ASSERT_TRUE(groups.ok);
    ASSERT_EQ(groups.value.size(), 4);
    EXPECT_EQ(groups.value[0].Code, TItemGrupo::kSemEmpresa);
    EXPECT_EQ(groups.value[1].Name, QStringLiteral("Alfa"));
    EXPECT_EQ(groups.value[3].Code, TItemGrupo::kTodos);
    const int alfa = groups.value[1].Code;

    const int caio = insere(pessoa(QStringLiteral("3"), QStringLiteral("Caio")));
    const int ana = insere(pessoa(QStringLiteral("9"), QStringLiteral("Ana")));
    // Code 0 lists employees without an employer. The flag switches the order: false puts Ana
    // (badge 9) first and true puts Caio (badge 3) first, which fits name order versus badge
    // order.
    EXPECT_EQ(tree.Funcionarios(0, false).value.first().Code, ana);
    EXPECT_EQ(tree.Funcionarios(0, true).value.first().Code, caio);

    const MoveOutcome toTodos = tree.MoveParaGrupo({caio}, TItemGrupo::kTodos);
    EXPECT_TRUE(toTodos.refused);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), -1), 0);

    // moved lists the codes in the order they were passed.
    const MoveOutcome moved = tree.MoveParaGrupo({caio, ana}, alfa);
    ASSERT_TRUE(moved.result.ok);
    EXPECT_EQ(moved.moved, (QList<int>{caio, ana}));
    EXPECT_EQ(tree.Funcionarios(alfa, true).value.size(), 2);
    EXPECT_TRUE(tree.Funcionarios(0, true).value.isEmpty());
    EXPECT_EQ(tree.Funcionarios(TItemGrupo::kTodos, true).value.size(), 2);
}

// One employee has rows in every table the cascade touches, and another has her own copies, so a
// delete can be checked both for what it removes and for what it leaves.
class EmployeeCascade : public EmployeeDb
{
protected:
    // Ana with a reference, a fingerprint on each number, a device list, a
    // message and a specific function, and two photos: one hers only, one
    // that Bia's row names too. Bia has her own rows that must stay.
    void seedAna()
    {
        TFuncionario a = pessoa(QStringLiteral("1"), QStringLiteral("Ana"));
        a.Referencias = {QStringLiteral("11")};
        m_ana = insere(a);
        m_bia = insere(pessoa(QStringLiteral("2"), QStringLiteral("Bia")));
        ASSERT_GT(m_ana, 0);
        // KV23 fingerprints are keyed by badge text, not by code: one for Ana's badge, one for her
        // reference 11 and one for Bia. That is why rowsNaming leaves KV23 out.
        for (const QString &b : {badge(1), badge(11), badge(2)})
            sql(QStringLiteral("INSERT INTO KV23 (KV23_ST_MATRICULA, KV23_BN_TEMPLATE, KV23_DT_LASTEDIT) VALUES (?, ?, ?)"),
                {b, QByteArray("tpl"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
        // Both employees get the same device, message and function numbers, so only the owner
        // column tells their rows apart.
        for (int who : {m_ana, m_bia}) {
            sql(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, 5)"), {who});
            sql(QStringLiteral("INSERT INTO KV20 (KV20_NR_MSGESPEC, KV20_NR_FUNC) VALUES (3, ?)"), {who});
            sql(QStringLiteral("INSERT INTO KV26 (KV26_NR_FNCESPEC, KV26_NR_FUNC) VALUES (4, ?)"), {who});
        }
        // The photo folder sits under the test environment's user data directory and is created
        // before the files are written.
        m_folder = database().env().userDataDir() + QStringLiteral("Fotos/");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_own = m_folder + QStringLiteral("Fto_1.bmp");
        m_shared = m_folder + QStringLiteral("Fto_2.bmp");
        for (const QString &p : {m_own, m_shared}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Only the files' existence is checked, so two bytes of content are enough.
            f.write("BM");
        }
        sql(QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"), {m_ana, m_own});
        sql(QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"), {m_ana, m_shared});
        // m_shared is named by KV29 rows of both Ana and Bia.
        sql(QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"), {m_bia, m_shared});
    }
    // Counts rows by code over six tables. After seeding Ana has 1 + 1 + 1 + 1 + 1 + 2 = 7 and Bia
    // has 1 + 0 + 1 + 1 + 1 + 1 = 5.
    int rowsNaming(int who)
    {
        return countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_AT_COD"), who)
               + countWhere(dm(), QStringLiteral("KV37"), QStringLiteral("KV37_NR_USUARIO"), who)
               + countWhere(dm(), QStringLiteral("KV10"), QStringLiteral("KV10_NR_USER"), who)
               + countWhere(dm(), QStringLiteral("KV20"), QStringLiteral("KV20_NR_FUNC"), who)
               + countWhere(dm(), QStringLiteral("KV26"), QStringLiteral("KV26_NR_FUNC"), who)
               + countWhere(dm(), QStringLiteral("KV29"), QStringLiteral("KV29_NR_FUNCIONARIO"), who);
    }

    int m_ana = 0;
    int m_bia = 0;
    QString m_folder;
    QString m_own;
    QString m_shared;
};

TEST_F(EmployeeCascade, DeleteRemovesEveryRowNamingTheEmployeeAndOnlyHisPhotoFiles)
{
    seedAna();
    // PhotoStore is given the same folder the photos were written to.
    q9::biometrics::PhotoStore photos(dm(), m_folder);
    int progressCalls = 0;
    // Exclui takes a list of codes and an optional progress callback, whose arguments are ignored
    // here.
    const auto r = EmployeeDeleter(dm(), photos).Exclui({m_ana}, [&](int, int) { ++progressCalls; });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(progressCalls, 0);
    EXPECT_EQ(rowsNaming(m_ana), 0);
    // Ana loses both fingerprints, the one under her badge and the one under her reference, while
    // Bia keeps hers.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV23")), 1) << "fingerprints of badge and reference go";
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV23"), QStringLiteral("KV23_ST_MATRICULA"), badge(2)), 1);
    EXPECT_EQ(rowsNaming(m_bia), 5);
    EXPECT_FALSE(QFile::exists(m_own));
    // Ana's own photo file is deleted, but the shared one stays on disk because a remaining KV29
    // row still names it.
    EXPECT_TRUE(QFile::exists(m_shared)) << "Bia's row still names it";
}

TEST_F(EmployeeCascade, AFailedStepRemovesNothing)
{
    seedAna();
    // A refusal on the sixth table of the cascade, after five have been emptied.
    if (database().engine() == q9::test::TestEngine::MariaDb) {
        sql(QStringLiteral("CREATE TRIGGER Q9_TEST_KV26 BEFORE DELETE ON KV26 FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected'"));
    } else {
        // PSQL bodies go to the engine as they are, past the data module's rewriting.
        QSqlQuery ddl(dm().database());
        ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE EXCEPTION Q9_TEST_FAIL 'injected'")));
        ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE TRIGGER Q9_TEST_KV26 FOR KV26 BEFORE DELETE AS "
                                            "BEGIN EXCEPTION Q9_TEST_FAIL; END")))
            << ddl.lastError().text().toStdString();
    }
    q9::biometrics::PhotoStore photos(dm(), m_folder);
    const auto r = EmployeeDeleter(dm(), photos).Exclui({m_ana});
    EXPECT_FALSE(r.ok);
    // Ana still has all seven rows, so the deletes already done on the first five tables did not
    // persist once KV26 refused.
    EXPECT_EQ(rowsNaming(m_ana), 7);   // KV02, KV37, KV10, KV20, KV26 and two photos
    // All three fingerprints remain.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV23")), 3);
    // Her own photo file is still on disk after the failed delete.
    EXPECT_TRUE(QFile::exists(m_own));
}

} // namespace
