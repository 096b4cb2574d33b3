/*
 * Inserts a fixed set of rows into each table that format sizing counts, so that a test can
 * compare the sized result with kContagemSemeada. Every insert goes through one lambda that fails
 * the test with the offending SQL. Rows tied to a device use deviceCode, plus one activation under
 * deviceCode + 1000 that the count must skip.
 */
#include "devicesetup/seedcadastros.h"

#include "db/tdmmain.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace q9::test {

// Nothing is deleted first, so the counts hold only when these tables start empty; seeding twice
// would double them.
void SeedCadastros(db::TdmMain &dm, int deviceCode)
{
    // ASSERT_TRUE inside a lambda returns only from the lambda, so a failed insert is reported but
    // the later inserts still run.
    auto exec = [&dm](const QString &sql, const QVariantList &params = {}) {
        const db::ExecResult r = dm.ExecSQL(sql, params);
        ASSERT_TRUE(r.ok) << r.error.toStdString() << " " << sql.toStdString();
    };
    // Twelve distinct holidays, one week apart: i = 11 gives 2025-01-01 plus 77 days, 2025-03-19.
    for (int i = 0; i < 12; ++i)
        exec(QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, 'F')"),
             {QDate(2025, 1, 1).addDays(i * 7)});
    // Seven activations for this device at distinct times, 08:00 through 08:06.
    for (int i = 0; i < 7; ++i)
        exec(QStringLiteral("INSERT INTO KV13 (KV13_NR_EQUIP, KV13_HR_HORARIO, KV13_NR_DIAS, KV13_NR_TEMPO) "
                            "VALUES (?, ?, 127, 3)"),
             {deviceCode, QTime(8, i)});
    // Activations of another device are not this one's.
    exec(QStringLiteral("INSERT INTO KV13 (KV13_NR_EQUIP, KV13_HR_HORARIO, KV13_NR_DIAS, KV13_NR_TEMPO) "
                        "VALUES (?, ?, 127, 3)"),
         {deviceCode + 1000, QTime(9, 0)});
    // Thirty employees with registrations "1000" to "1029".
    for (int i = 0; i < 30; ++i)
        exec(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA) VALUES (?)"), {QString::number(1000 + i)});
    // Five periods, from 08:00–09:00 up to 12:00–13:00.
    for (int i = 0; i < 5; ++i)
        exec(QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, '12345')"),
             {QTime(8 + i, 0), QTime(9 + i, 0)});
    for (int i = 0; i < 3; ++i)
        exec(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES ('H')"));
    // Schedule 1 links four periods and schedules 2 and 3 one each, giving the "at most 4 periods"
    // count.
    for (const auto &[horario, periodo] : {std::pair{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {3, 5}})
        exec(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"), {horario, periodo});
    for (int i = 0; i < 2; ++i)
        exec(QStringLiteral("INSERT INTO KV08 (KV08_ST_DESCRICAO) VALUES ('E')"));
    // Scale 1 spans 10 days, scale 2 crosses a month and a leap day: 13 days.
    for (const auto &[escala, dia] : {std::pair{1, QDate(2024, 1, 1)}, {1, QDate(2024, 1, 10)},
                                      {2, QDate(2024, 2, 20)}, {2, QDate(2024, 2, 25)}, {2, QDate(2024, 3, 3)}})
        exec(QStringLiteral("INSERT INTO KV24 (KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO) VALUES (?, ?, 1)"),
             {escala, dia});
    // Four functions for this device, with shortcuts 0 to 3.
    for (int i = 0; i < 4; ++i)
        exec(QStringLiteral("INSERT INTO KV12 (KV12_NR_EQUIP, KV12_FL_ATALHO, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, "
                            "KV12_ST_MSG, KV12_NR_TEMPO, KV12_BL_ISFNCESPEC) VALUES (?, ?, 1, 1, 'M', 2, 0)"),
             {deviceCode, i});
    // Message 1 has two users and message 2 one, so there are 2 messages with at most 2 users.
    for (const auto &[msg, func] : {std::pair{1, 1}, {1, 2}, {2, 3}})
        exec(QStringLiteral("INSERT INTO KV20 (KV20_NR_MSGESPEC, KV20_NR_FUNC) VALUES (?, ?)"), {msg, func});
}

} // namespace q9::test
