// The employers of KV04 and their links, on a real database.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "masterdata/employerservice.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Builds a PessoaFisica employer with a valid punctuated CPF and an empty CEI. Passing {} as cpf
// gives an empty document.
class EmployerDb : public q9::test::DatabaseTest
{
protected:
    EmpresaInput input(const QString &numero, const QString &nome, const QString &cpf = QStringLiteral("111.444.777-35"))
    {
        return {numero, nome, PessoaFisica, cpf, {}};
    }
};

TEST_F(EmployerDb, SavesNewAndEditedEmployersWithUniqueNumbers)
{
    EmployerService service(dm());
    // Code 0 saves a new employer, and Salva returns the new row's code.
    const SaveOutcome first = service.Salva(0, input(QStringLiteral("7"), QStringLiteral("D'Ávila 100% Ltda; ok")));
    ASSERT_TRUE(first.ok) << first.aviso.toStdString();
    ASSERT_GT(first.code, 0);
    const SaveOutcome second = service.Salva(0, {QStringLiteral("8"), QStringLiteral("Beta"), PessoaJuridica,
                                                 QStringLiteral("11.222.333/0001-81"), QStringLiteral("12.345.67890/12")});
    ASSERT_TRUE(second.ok) << second.aviso.toStdString();

    // Another employer's number is refused; the row's own number is not.
    const SaveOutcome dup = service.Salva(second.code, input(QStringLiteral("000007"), QStringLiteral("Beta")));
    EXPECT_FALSE(dup.ok);
    EXPECT_EQ(dup.aviso, kNumeroExiste);
    EXPECT_EQ(service.Salva(0, input(QStringLiteral("7"), QStringLiteral("Gama"))).aviso, kNumeroExiste);
    // The row's own number is no conflict. The code stays the same and the doubled space in the
    // name is collapsed.
    const SaveOutcome edit = service.Salva(first.code, input(QStringLiteral("7"), QStringLiteral("Alfa  Nova")));
    ASSERT_TRUE(edit.ok) << edit.aviso.toStdString();
    EXPECT_EQ(edit.code, first.code);

    const auto rows = service.Carrega();
    ASSERT_TRUE(rows.ok);
    ASSERT_EQ(rows.value.size(), 2);
    // Stored forms: the number is padded to six digits, CPF and CNPJ keep only their digits, an
    // empty CEI becomes twelve zeros, and "12.345.67890/12" becomes its twelve digits.
    EXPECT_EQ(rows.value[0].Name, QStringLiteral("Alfa Nova"));
    EXPECT_EQ(rows.value[0].Numero, QStringLiteral("000007"));
    EXPECT_EQ(rows.value[0].Documento, QStringLiteral("11144477735"));
    EXPECT_EQ(rows.value[0].Cei, QStringLiteral("000000000000"));
    EXPECT_EQ(rows.value[1].TipoDoc, PessoaJuridica);
    EXPECT_EQ(rows.value[1].Documento, QStringLiteral("11222333000181"));
    EXPECT_EQ(rows.value[1].Cei, QStringLiteral("123456789012"));

    // A refused save writes nothing.
    EXPECT_EQ(service.Salva(0, input(QStringLiteral("9"), QStringLiteral("Delta"), {})).aviso, kCpfInvalido);
    // Still two employers after the refused save.
    EXPECT_EQ(service.Carrega().value.size(), 2);
}

TEST_F(EmployerDb, SavesTextsWithQuotesAndPercentIntact)
{
    EmployerService service(dm());
    // Unlike an employee's name, the employer's name keeps its '%'.
    const SaveOutcome out = service.Salva(0, input(QStringLiteral("1"), QStringLiteral("D'Ávila 100%; Ltda")));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV04_ST_EMPRESA FROM KV04 WHERE KV04_AT_COD = ?"), {out.code}).toString(),
              QStringLiteral("D'Ávila 100%; Ltda"));
}

TEST_F(EmployerDb, DeletingMovesEmployeesToNoEmployerAndUnlinksDevices)
{
    EmployerService service(dm());
    const int gone = service.Salva(0, input(QStringLiteral("1"), QStringLiteral("Some"))).code;
    const int stays = service.Salva(0, input(QStringLiteral("2"), QStringLiteral("Fica"))).code;
    ASSERT_GT(gone, 0);
    ASSERT_GT(stays, 0);
    // Two employees belong to gone and one to stays.
    for (int employer : {gone, gone, stays})
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_NR_EMPRESA) VALUES (?, ?)"),
                                 {QStringLiteral("Ana"), employer}).ok);
    // VinculaEmpresa links a device number to an employer through KV07.
    ASSERT_TRUE(VinculaEmpresa(dm(), 41, gone).ok);
    ASSERT_TRUE(VinculaEmpresa(dm(), 42, stays).ok);
    // At most one link per device: linking again moves it.
    ASSERT_TRUE(VinculaEmpresa(dm(), 42, gone).ok);
    ASSERT_TRUE(VinculaEmpresa(dm(), 42, stays).ok);
    // After three links device 42 still has a single KV07 row.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV07"), QStringLiteral("KV07_NR_EQUIPAMENTO"), 42), 1);

    // Deleting gone moves its two employees to employer 0, leaves the third with stays, drops
    // device 41's link and keeps 42 linked to stays.
    ASSERT_TRUE(service.Exclui({gone}).ok);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV04"), QStringLiteral("KV04_AT_COD"), gone), 0);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), gone), 0);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), 0), 2);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_NR_EMPRESA"), stays), 1);
    EXPECT_FALSE(EmpresaVinculada(dm(), 41).found);
    const auto linked = EmpresaVinculada(dm(), 42);
    ASSERT_TRUE(linked.found);
    EXPECT_EQ(linked.value, stays);
}

} // namespace
