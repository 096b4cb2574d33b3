// Tax document rules and the checks of "Salvar", without a database.
#include "masterdata/documentrules.h"
#include "masterdata/employerservice.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

TEST(DocumentRules, CpfNeedsElevenDigitsWithValidCheckDigits)
{
    struct Case { const char *text; bool valid; };
    const Case cases[] = {
        {"111.444.777-35", true},
        {"11144477735", true},
        {"111 444 777 35", true},
        {"111.444.777-36", false},  // wrong second digit
        {"111.444.777-45", false},  // wrong first digit
        {"111.111.111-11", false},  // check digits add up, but all equal
        {"00000000000", false},
        {"", false},                // an empty CPF is no CPF
        {"1114447773", false},      // ten digits
        {"111444777350", false},    // twelve digits
        {"111/444.777-35", false},  // "/" is no CPF separator
        {"111.444.777-3a", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fncValidaCPF(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(DocumentRules, CnpjNeedsFourteenDigitsWithValidCheckDigits)
{
    struct Case { const char *text; bool valid; };
    const Case cases[] = {
        {"11.222.333/0001-81", true},
        {"11222333000181", true},
        {"11.222.333/0001-82", false},
        {"11.222.333/0001-71", false},
        {"11111111111111", false},
        {"00000000000000", false},
        {"", false},
        {"1222333000181", false},    // thirteen digits
        {"112223330001810", false},  // fifteen digits
        {"11 222 333 0001 81", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fncValidaCNPJ(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(EmployerChecks, RefuseWhatCannotBeStored)
{
    struct Case { EmpresaInput input; QString refusal; };
    const auto in = [](const char *numero, const char *nome, int tipo, const char *doc, const char *cei) {
        return EmpresaInput{QString::fromUtf8(numero), QString::fromUtf8(nome), tipo, QString::fromUtf8(doc),
                            QString::fromUtf8(cei)};
    };
    const Case cases[] = {
        {in("12", "Padaria", PessoaFisica, "111.444.777-35", ""), {}},
        {in("12", "Padaria", PessoaJuridica, "11.222.333/0001-81", "12.345.67890/12"), {}},
        {in("12", "   ", PessoaFisica, "111.444.777-35", ""), kPreenchaRazaoSocial},
        {in("12", "Padaria", PessoaFisica, "", ""), kCpfInvalido},
        {in("12", "Padaria", PessoaJuridica, "  .   .   /    -  ", ""), kCnpjInvalido},
        {in("12", "Padaria", PessoaJuridica, "111.444.777-35", ""), kCnpjInvalido},
        {in("12", "Padaria", PessoaFisica, "11.222.333/0001-81", ""), kCpfInvalido},
        {in("12", "Padaria", PessoaFisica, "111.444.777-35", "1234567890123"), kCeiInvalido},
        {in("12a", "Padaria", PessoaFisica, "111.444.777-35", ""), kNumeroInvalido},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EmployerService::Valida(c.input), c.refusal) << c.input.documento.toStdString();

    EmpresaInput n;
    ASSERT_TRUE(EmployerService::Valida(in("12", "Padaria  do   Zé", PessoaJuridica, "11.222.333/0001-81",
                                           "12.345.67890/12"), &n).isEmpty());
    EXPECT_EQ(n.numero, QStringLiteral("000012"));
    EXPECT_EQ(n.razaoSocial, QStringLiteral("Padaria do Zé"));
    EXPECT_EQ(n.documento, QStringLiteral("11222333000181"));
    EXPECT_EQ(n.cei, QStringLiteral("123456789012"));
    // A CPF typed without its leading zeros is padded before the check.
    ASSERT_TRUE(EmployerService::Valida(in("1", "X", PessoaFisica, "1234567890", ""), &n).isEmpty());
    EXPECT_EQ(n.documento, QStringLiteral("01234567890"));
}

} // namespace
