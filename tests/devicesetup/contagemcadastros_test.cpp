// Automatic sizing reads the same counts on every engine.
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "devicesetup/contagemcadastros.h"
#include "devicesetup/seedcadastros.h"
#include "support/testdatabase.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace q9;

namespace {
// DatabaseTest supplies dm(); the fixture adds nothing.
class ContagemCadastros : public test::DatabaseTest
{
};
} // namespace

TEST_F(ContagemCadastros, CountsEverySectorAndTheLongestScale)
{
    // On an empty database, diasEscala is 1 and feriados 0, so a device with no scale still counts
    // one day.
    device::TThreadData device(5);
    device.configuration.Modelo = kernel::ModeloVornII;
    db::ReadResult<devicesetup::ContagemSetores> empty = devicesetup::ContaCadastros(dm(), device);
    ASSERT_TRUE(empty.ok) << empty.error.toStdString();
    EXPECT_EQ(empty.value.diasEscala, 1); // no scale day
    EXPECT_EQ(empty.value.feriados, 0);

    // Seeding for this device code yields exactly the counts kept in kContagemSemeada.
    test::SeedCadastros(dm(), device.code);
    const db::ReadResult<devicesetup::ContagemSetores> counts = devicesetup::ContaCadastros(dm(), device);
    ASSERT_TRUE(counts.ok) << counts.error.toStdString();
    EXPECT_EQ(counts.value, test::kContagemSemeada);

    // A device with specific functions counts users and their largest group.
    for (const auto &[func, fnc] : {std::pair{1, 1}, {1, 2}, {1, 3}, {2, 1}})
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV26 (KV26_NR_FNCESPEC, KV26_NR_FUNC) VALUES (?, ?)"),
                                 {fnc, func})
                        .ok);
    // With FuncsEspec, the four rows give two users (1 and 2) and a largest group of three
    // functions for user 1. funcoes reads 0.
    device.configuration.FuncsEspec = true;
    const db::ReadResult<devicesetup::ContagemSetores> especificas = devicesetup::ContaCadastros(dm(), device);
    ASSERT_TRUE(especificas.ok);
    EXPECT_EQ(especificas.value.usuariosFuncEsp, 2);
    EXPECT_EQ(especificas.value.funcoesPorUsuario, 3);
    EXPECT_EQ(especificas.value.funcoes, 0);
}
