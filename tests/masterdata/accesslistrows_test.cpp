// The rows of a device's access list and the ranges of badges, on a real database.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "device/tthreaddata.h"
#include "masterdata/accessentries.h"
#include "masterdata/accesslistrows.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// The number is padded to 20 characters with leading zeros, so 150 becomes seventeen zeros
// followed by "150". This matches how KV02_ST_MATRICULA is compared in the tests below.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

class AccessRowsDb : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every test in this fixture runs with ranges turned on for device 7.
        m_device.configuration.Faixa = true;
    }

    // The employee row gets the padded badge, the name "E" plus the number, and the given access
    // and schedule codes. The function returns the new KV02_AT_COD, after a non-fatal failure if
    // the insert failed.
    int employee(int number, int acesso, int horario = 0)
    {
        const auto k = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, KV02_NR_HORARIO) "
                           "VALUES (?, ?, ?, ?)"),
            {badge(number), QStringLiteral("E%1").arg(number), acesso, horario}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(k.ok) << k.error.toStdString();
        return int(k.value);
    }

    // Only the lines are returned; a load error fails the test without stopping it.
    QList<LinhaAcesso> rows()
    {
        const auto r = CarregaLinhas(dm(), m_device, -1);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.value.linhas;
    }

    // Device code 7 is the device under test; the range test uses code 8 as the other device.
    q9::device::TThreadData m_device{7};
};

TEST_F(AccessRowsDb, ShowingAGroupNeverWritesAndAMissingScheduleReadsAsDenied)
{
    const int gone = employee(1, AcessoHorario, 4242); // schedule deleted meanwhile
    employee(2, 0);                                    // an unknown code
    employee(3, AcessoLiberado);

    // The assertions by index rely on the rows coming in badge order 1, 2, 3.
    const QList<LinhaAcesso> shown = rows();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].Acesso, AcessoNegado);
    EXPECT_EQ(shown[1].Acesso, AcessoNegado);
    EXPECT_EQ(shown[2].Acesso, AcessoLiberado);
    // The stored assignment is untouched.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_NR_HORARIO FROM KV02 WHERE KV02_AT_COD = ?"), {gone}).toInt(), 4242);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_FL_ACESSO FROM KV02 WHERE KV02_AT_COD = ?"), {gone}).toInt(),
              AcessoHorario);
}

TEST_F(AccessRowsDb, RangesOfOneDeviceNeverOverlapAndBreakByKey)
{
    LinhaAcesso model;
    model.Acesso = AcessoLiberado;
    model.Listado = true;
    // The first range, 100 to 200, belongs to device 7.
    ASSERT_TRUE(CriaFaixa(dm(), m_device.code, QStringLiteral("100"), QStringLiteral("200"), model).result);
    // The same badges on another device are that device's business.
    ASSERT_TRUE(CriaFaixa(dm(), 8, QStringLiteral("150"), QStringLiteral("250"), model).result);

    struct Case
    {
        int first;
        int last;
        QString refusal;
    };
    // An end equal to the start is refused just like an end below it. Only device 7's 100-200
    // range counts as overlapping, not device 8's 150-250. The range 201-300 starts right after
    // 200 and is accepted, so touching ranges are allowed.
    const Case cases[] = {
        {300, 300, kFaixaFinalMenor},
        {300, 250, kFaixaFinalMenor},
        {150, 250, kFaixaInvade}, // its start lies inside
        {50, 150, kFaixaInvade},  // its end lies inside
        {50, 250, kFaixaInvade},  // it covers the whole
        {120, 180, kFaixaInvade}, // it lies inside
        {201, 300, QString()},
    };
    for (const Case &c : cases) {
        const NovaFaixa r = CriaFaixa(dm(), m_device.code, QString::number(c.first), QString::number(c.last), model);
        EXPECT_EQ(r.recusa, c.refusal) << c.first << "-" << c.last;
    }
    // Only 100-200 and 201-300 were stored for device 7.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV36"), QStringLiteral("KV36_NR_EQUIP"), m_device.code), 2);

    employee(100, AcessoNegado);
    employee(150, AcessoNegado);
    employee(250, AcessoNegado);
    QList<LinhaAcesso> shown = rows();
    // Badge 250 also folds into a range, so three employees give two rows.
    ASSERT_EQ(shown.size(), 2); // the range stands for 100 and 150
    ASSERT_TRUE(shown[0].IsRange);
    EXPECT_EQ(shown[0].MatriculaInicial, badge(100));
    EXPECT_EQ(shown[1].IsRange, true); // 250 lies in 201-300

    // Menu settings write the range's own row.
    ASSERT_TRUE(AplicaAjuste(dm(), m_device.code, shown, {0}, [](LinhaAcesso &r) {
        r.Acesso = AcessoNegado;
        r.Tipo = 2;
        r.VerificaDigital = true;
    }));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV36_FL_ACESSO FROM KV36 WHERE KV36_AT_COD = ?"), {shown[0].Code}).toInt(),
              AcessoNegado);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV36_BL_VERDIG FROM KV36 WHERE KV36_AT_COD = ?"), {shown[0].Code}).toInt(),
              0); // a visitor never verifies

    // Breaking the 100-200 range leaves device 7 with 201-300 only and does not touch device 8's
    // range.
    ASSERT_TRUE(QuebraFaixa(dm(), shown[0].Code));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV36"), QStringLiteral("KV36_NR_EQUIP"), m_device.code), 1);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV36"), QStringLiteral("KV36_NR_EQUIP"), 8), 1);
    // Badges 100 and 150 now show as their own rows, next to the 201-300 range that still covers
    // 250.
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(AccessRowsDb, BadgesBeyondTheDigitCapacityAreLeftOut)
{
    m_device.configuration.NumDigitos = 6;
    m_device.configuration.Digitos = QStringLiteral("123"); // one selected-digit group
    // Only 12345 stays in the list; 123456 is dropped and counted in foraDaCapacidade instead.
    employee(12345, AcessoLiberado);
    employee(123456, AcessoLiberado);
    const auto r = CarregaLinhas(dm(), m_device, -1);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.linhas.size(), 1);
    EXPECT_EQ(r.value.linhas[0].Matricula, badge(12345));
    EXPECT_EQ(r.value.foraDaCapacidade, 1);
}

} // namespace
