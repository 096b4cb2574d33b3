// Storing an online punch: whatever keeps the text output from being written
// (no output file, a layout that cannot be read), the punch reaches the
// database and the user is told.
#include "core/clock.h"
#include "db/tdmmain.h"
#include "online/gravaregistroonline.h"
#include "device/tthreaddata.h"
#include "records/deferredoutput.h"
#include "records/persistcache.h"
#include "support/testdatabase.h"

namespace q9::online {
namespace {

// Device code shared by the TThreadData the store sees, the KV22 count and the KV14 link of the
// second test, so all three refer to the same device.
constexpr int kEquip = 4;

class GravaRegistroOnlineTest : public test::DatabaseTest
{
protected:
    // One balloon the store raised, kept so a test can check its text, kind and duration in
    // seconds.
    struct Balao
    {
        QString text;
        core::BalloonKind kind;
        int seconds;
    };

    // Builds a fresh store for each call, so balloons go to m_baloes and the punch carries the
    // fixture clock's time; the DeferredOutput and cache live only for this call.
    GravacaoOnline grava(const db::Q9OptionsData &options)
    {
        PersistOnlineStore store(m_clock, [this](const QString &text, core::BalloonKind kind, int seconds) {
            m_baloes.push_back({text, kind, seconds});
        });
        device::TThreadData device(kEquip);
        device.description = QStringLiteral("Portaria");
        records::TMarcacao punch;
        punch.Registro.Matricula = QStringLiteral("00000000000000000042");
        punch.Registro.DataHora = m_clock.now();
        punch.NumeroEquipamento = 1;
        records::DeferredOutput held;
        records::PersistCache cache;
        // As a burst stores it: the rows, then the lines.
        const GravacaoOnline rows = store.GravaRegistroOnline(dm(), device, options, punch, cache);
        // A failed row store returns at once and the text step never runs; otherwise the text
        // step's result is what the test sees.
        if (!rows.ok)
            return rows;
        return store.GravaTextoOnline(dm(), device, options, punch, held, cache);
    }

    int linhasKv22()
    {
        return dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_EQUIP = ?"), {kEquip})
            .value.toInt();
    }

    // A manual clock, so the punch time does not depend on when the test runs.
    core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(9, 0))};
    std::vector<Balao> m_baloes;
};

// With text output on, database output off and no KV14 link for kEquip, the punch is still stored
// and a 10-second warning says so; the second call turns the database on, so the same missing file
// gives the shorter message.
TEST_F(GravaRegistroOnlineTest, DeviceWithoutOutputFileStoresInTheDatabase)
{
    db::Q9OptionsData o;
    o.GravaTxt = true;
    o.GravaBanco = false;
    ASSERT_TRUE(grava(o).ok);
    EXPECT_EQ(linhasKv22(), 1);
    ASSERT_EQ(m_baloes.size(), 1u);
    EXPECT_EQ(m_baloes[0].text, QStringLiteral("O Equipamento: Portaria, não possue um arquivo de saída "
                                               "Registro gravado em banco por segurança."));
    EXPECT_EQ(m_baloes[0].kind, core::BalloonKind::Warning);
    EXPECT_EQ(m_baloes[0].seconds, 10);

    m_baloes.clear();
    o.GravaBanco = true;
    ASSERT_TRUE(grava(o).ok);
    // Rows accumulate across the two calls: 1 after the first, 2 after the second.
    EXPECT_EQ(linhasKv22(), 2);
    ASSERT_EQ(m_baloes.size(), 1u);
    EXPECT_EQ(m_baloes[0].text, QStringLiteral("O Equipamento: Portaria, não possue um arquivo de saída"));
}

TEST_F(GravaRegistroOnlineTest, OutputFileThatCannotBeWrittenFallsBackToTheDatabase)
{
    // Both paths point into a directory the test never creates, so neither the output file nor its
    // layout can be opened.
    const auto config = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, "
                       "KV17_FL_TIPOS) VALUES ('Folha', ?, ?, '', 255)"),
        {QVariant(database().env().path(QStringLiteral("missing/saida.txt"))),
         QVariant(database().env().path(QStringLiteral("missing/layout.layQ9")))},
        QStringLiteral("KV17_AT_COD"));
    ASSERT_TRUE(config.ok) << config.error.toStdString();
    // Links that KV17 configuration to kEquip through KV14, so the device now has an output file.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                             {QVariant(config.value), QVariant(kEquip)}));
    db::Q9OptionsData o;
    o.GravaTxt = true;
    o.GravaBanco = false;
    ASSERT_TRUE(grava(o).ok);
    EXPECT_EQ(linhasKv22(), 1);
    // back() because other balloons may come before the final error one.
    ASSERT_FALSE(m_baloes.empty());
    EXPECT_EQ(m_baloes.back().kind, core::BalloonKind::Error);
    EXPECT_EQ(m_baloes.back().seconds, 30);
}

} // namespace
} // namespace q9::online
