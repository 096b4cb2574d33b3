// Tax document rules and the checks of "Salvar", without a database.
#include "masterdata/documentrules.h"
#include "masterdata/employeerules.h"
#include "masterdata/employeetree.h"
#include "masterdata/employerservice.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

// Dots, a hyphen and spaces are accepted around the digits. After that, exactly eleven digits with
// both check digits right are required, and eleven equal digits are refused.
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

// Unlike the CPF, the CNPJ is refused with spaces as separators.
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

// Valida returns an empty string when the input is accepted, and otherwise the refusal constant of
// the first failed check. The document is checked as the kind given by tipo. A valid CPF under
// PessoaJuridica is therefore refused as a CNPJ, and a valid CNPJ under PessoaFisica as a CPF. A
// CEI of thirteen digits is refused, while the twelve digits of "12.345.67890/12" are accepted.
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

    // The overload with a pointer also writes the normalised input. The number is padded to six
    // digits, repeated spaces in the name become one, and the document and CEI keep only their
    // digits.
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

// Dots and the slash are stripped before the digits are counted.
TEST(EmployeeRules, PisCheckDigitOnlyWhenItStartsWithZero)
{
    struct Case { const char *text; bool valid; };
    const Case cases[] = {
        {"0120.61866.14/1", true},
        {"012061866141", true},
        {"012061866140", false},    // wrong check digit
        {"0123.45678.90/0", true},  // 11 - 0 = 11 becomes 0
        {"999999999999", true},     // no leading zero: twelve digits, no check
        {"99999999999", false},     // eleven
        {"000000000000", true},     // "no PIS" is never refused
        {"01206186614", false},     // too short once the zero is dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(fncValidaPIS(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(EmployeeRules, BadgesPisAndNamesAreNormalisedAsStored)
{
    // Badges are padded to 20 digits; MatriculaValida refuses all zeros, any non-digit, and more
    // than 20 digits.
    EXPECT_EQ(NormalizaMatricula(QStringLiteral("7")), QStringLiteral("00000000000000000007"));
    EXPECT_FALSE(MatriculaValida(QStringLiteral("0000")));
    EXPECT_FALSE(MatriculaValida(QStringLiteral("123456789012345678901"))) << "21 digits are refused, not cut";
    EXPECT_FALSE(MatriculaValida(QStringLiteral("12a")));
    EXPECT_TRUE(MatriculaValida(QStringLiteral("12345678901234567890")));
    // Spaces are removed, and an all-zero result becomes an empty string.
    EXPECT_EQ(NormalizaDescripto(QStringLiteral(" 000 ")), QString());
    EXPECT_EQ(NormalizaDescripto(QStringLiteral("1 2")), QStringLiteral("00000000000000000012"));
    // An empty PIS becomes twelve zeros, and a longer one keeps its last twelve digits, so
    // "99123456789012" gives "123456789012".
    EXPECT_EQ(NormalizaPis(QString()), QStringLiteral("000000000000"));
    EXPECT_EQ(NormalizaPis(QStringLiteral("1234.56789.01/2")), QStringLiteral("123456789012"));
    EXPECT_EQ(NormalizaPis(QStringLiteral("99123456789012")), QStringLiteral("123456789012"));
    // The mask groups the digits 4, 5, 2 and 1.
    EXPECT_EQ(MascaraPis(QStringLiteral("012061866141")), QStringLiteral("0120.61866.14/1"));
    // LimpaNome collapses repeated spaces and drops "%", tabs and braces, while ";" and the
    // apostrophe stay. The result is cut to 52 characters.
    EXPECT_EQ(LimpaNome(QStringLiteral("José  d'Ávila 100%;\t{X}")), QStringLiteral("José d'Ávila 100;X"));
    EXPECT_EQ(LimpaNome(QString(60, QLatin1Char('a'))).size(), 52);
    // A legal name takes the same characters, up to 150; a device's place keeps "%".
    EXPECT_EQ(FiltraTextoNome(QStringLiteral("Pão  & Cia 50%{~}"), 150), QStringLiteral("Pão & Cia 50"));
    EXPECT_EQ(FiltraTextoNome(QString(200, QLatin1Char('a')), 150).size(), 150);
    // Passing true keeps "%", while "|" is still dropped.
    EXPECT_EQ(FiltraTextoNome(QStringLiteral("Sala  100%|"), 100, true), QStringLiteral("Sala 100%"));
    // A reference of all zeros is refused.
    EXPECT_FALSE(ReferenciaValida(QStringLiteral("000")));
    EXPECT_TRUE(ReferenciaValida(QStringLiteral("0100")));
    EXPECT_EQ(AcessoDoIndice(3), 128);
    EXPECT_EQ(IndiceDoAcesso(2), 2);
    EXPECT_EQ(IndiceDoAcesso(127), 1);
}

TEST(EmployeeSearch, NumberMatchesWholeBadgeAndTextPrefersEarliestInName)
{
    // Each node is a 20-digit badge, five spaces and the name.
    const QStringList nodes = {
        QStringLiteral("00000000000000000012     Maria Silva"),
        QStringLiteral("00000000000000000120     Ana Maria"),
        QStringLiteral("00000000000000000300     Mariana"),
        QStringLiteral("00000000000000000400     Joana Maria"),
    };
    // A number is padded and compared with the whole badge, so "12" finds index 0 ("...012") and
    // not "...120".
    EXPECT_EQ(ProcuraFuncionario(nodes, QStringLiteral("120")), 1);
    EXPECT_EQ(ProcuraFuncionario(nodes, QStringLiteral("12")), 0);
    EXPECT_EQ(ProcuraFuncionario(nodes, QStringLiteral("999")), -1);
    // The text search ignores case.
    EXPECT_EQ(ProcuraFuncionario(nodes, QStringLiteral("maria")), 0) << "earliest in the name part";
    EXPECT_EQ(ProcuraFuncionario(nodes, QStringLiteral("mariana")), 2) << "an equal name wins at once";
    EXPECT_EQ(ProcuraFuncionario(nodes, QStringLiteral("pedro")), -1);
    // F3 goes on after the selection and wraps; back at the start it stops.
    EXPECT_EQ(ProximoFuncionario(nodes, QStringLiteral("maria"), 0), 1);
    EXPECT_EQ(ProximoFuncionario(nodes, QStringLiteral("maria"), 3), 0);
    EXPECT_EQ(ProximoFuncionario(nodes, QStringLiteral("joana"), 3), -1);
}

} // namespace
