// The schedule table on a real database and the scheduler entries it keeps in step.
#include "../device/devicetesthelpers.h"
#include "core/clock.h"
#include "db/tdmmain.h"
#include "collection/tagendaevents.h"
#include "collection/tagendaeventsstore.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace q9::collection;
using q9::test::countAll;
using q9::test::insertBareDevice;

namespace {

// All three devices share this address and differ only in the numeric arguments passed to
// insertBareDevice; each test works with the device codes it returns.
const QString kIp = QStringLiteral("203.0.113.7");

// Each test starts from a fresh database holding three devices, and from a scheduler whose
// ManualClock starts at 07:00 and only moves when a test moves it.
class AgendaStore : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the base fixture skips (no database), every test body repeats this check too,
        // because returning from SetUp does not stop the test from running.
        if (IsSkipped())
            return;
        ASSERT_TRUE(database().ready()) << database().error().toStdString();
        portaria = insertBareDevice(dm(), QStringLiteral("Portaria"), 1, 1, 1, kIp);
        fabrica = insertBareDevice(dm(), QStringLiteral("Fábrica d'Água"), 1, 1, 2, kIp);
        deposito = insertBareDevice(dm(), QStringLiteral("Depósito"), 1, 1, 3, kIp);
        // insertBareDevice returns the new device code, so any value of zero or below means the
        // insert failed.
        ASSERT_TRUE(portaria > 0 && fabrica > 0 && deposito > 0);
    }

    // Weekly entries of one device as "DAY HH:mm", in list order.
    QStringList entriesOf(int device) const
    {
        // One-off entries (the pending retries added by AddOneOff) are left out, so only weekly
        // entries are compared, and in the scheduler's own order.
        QStringList out;
        for (const auto &e : agenda.Entries()) {
            if (e.deviceCode == device && !e.oneOff)
                out << e.dayCode + e.time.toString(QStringLiteral(" HH:mm"));
        }
        return out;
    }

    // The clock is declared before the agenda because members are built in declaration order and
    // the agenda is initialized from it.
    q9::core::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(7, 0))};
    TAgendaEvents agenda{clock};
    // These stay zero when the test is skipped.
    int portaria = 0, fabrica = 0, deposito = 0;
};

TEST_F(AgendaStore, AddsRowsAndEntriesListedByDevice)
{
    if (IsSkipped())
        return;
    // Giving the store the agenda makes each save also update the scheduler's entries.
    TAgendaEventsStore store(dm(), &agenda);
    // Days arrive in any order and are stored "SEG" … "DOM"; seconds are dropped.
    const AgendaResultado added =
        store.Adiciona({fabrica, portaria}, QStringLiteral("SEXDOMSEG"), QTime(8, 15, 42));
    ASSERT_TRUE(added.ok) << added.texto.toStdString();

    // Portaria comes back first although fabrica was passed first, so the row order does not
    // follow the argument list.
    const auto rows = store.Lista();
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.value.size(), 2);
    EXPECT_EQ(rows.value[0].deviceCode, portaria);
    EXPECT_EQ(rows.value[1].deviceDescription, QStringLiteral("Fábrica d'Água"));
    // "SEXDOMSEG" is stored as "SEGSEXDOM", and 08:15:42 is stored as 08:15.
    EXPECT_EQ(rows.value[1].days, QStringLiteral("SEGSEXDOM"));
    EXPECT_EQ(rows.value[1].time, QTime(8, 15));
    // Texto lists the days Sunday first and joins them with a backslash, so the stored "SEGSEXDOM"
    // reads "Dom\Seg\Sex".
    EXPECT_EQ(rows.value[1].Texto(), QStringLiteral("08:15 - Dom\\Seg\\Sex"));

    // The scheduler gets one weekly entry per day, in the stored Monday-first order.
    EXPECT_EQ(entriesOf(fabrica), (QStringList{"SEG 08:15", "SEX 08:15", "DOM 08:15"}));
    // A single Adiciona call made one row per device, and each row gives one entry per day.
    EXPECT_EQ(entriesOf(portaria).size(), 3);
}

TEST_F(AgendaStore, ATimeOneDeviceAlreadyHasSavesNothing)
{
    if (IsSkipped())
        return;
    TAgendaEventsStore store(dm(), &agenda);
    ASSERT_TRUE(store.Adiciona({fabrica}, QStringLiteral("SEG"), QTime(8, 0)).ok);

    // Fabrica already has 08:00, on another day, and 08:00:30 is cut to 08:00. The clash refuses
    // the whole call, so portaria and deposito get no row either.
    const AgendaResultado again =
        store.Adiciona({portaria, fabrica, deposito}, QStringLiteral("TER"), QTime(8, 0, 30));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.texto, TAgendaEventsStore::kDuplicado);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV25")), 1);
    EXPECT_TRUE(entriesOf(portaria).isEmpty());
    EXPECT_EQ(entriesOf(fabrica), QStringList{"SEG 08:00"});
}

TEST_F(AgendaStore, EditAndDeleteKeepTheOtherRowsOfTheDevice)
{
    if (IsSkipped())
        return;
    TAgendaEventsStore store(dm(), &agenda);
    ASSERT_TRUE(store.Adiciona({portaria}, QStringLiteral("SEG"), QTime(8, 0)).ok);
    ASSERT_TRUE(store.Adiciona({portaria}, QStringLiteral("QUA"), QTime(12, 0)).ok);
    // This one-off entry is added behind the store's back and must survive the edit and the delete
    // below.
    agenda.AddOneOff(portaria, clock.now().addSecs(60));
    auto rows = store.Lista();
    ASSERT_EQ(rows.value.size(), 2);
    const int morning = rows.value[0].code;
    const int noon = rows.value[1].code;

    // Edited onto the other row's minute: both rows live, both fire.
    ASSERT_TRUE(store.Altera(noon, QStringLiteral("SEGTER"), QTime(8, 0)).ok);
    auto edited = store.Carrega(noon);
    ASSERT_TRUE(edited.found);
    EXPECT_EQ(edited.value.days, QStringLiteral("SEGTER"));
    EXPECT_EQ(edited.value.time, QTime(8, 0));
    EXPECT_EQ(entriesOf(portaria), (QStringList{"SEG 08:00", "SEG 08:00", "TER 08:00"}));

    // Deleting one of them leaves the other's entries, and the pending retry.
    ASSERT_TRUE(store.Exclui({morning}).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV25")), 1);
    EXPECT_EQ(entriesOf(portaria), (QStringList{"SEG 08:00", "TER 08:00"}));
    // Two weekly entries plus the one-off retry make 3.
    EXPECT_EQ(agenda.Entries().size(), 3);

    // Editing a row that no longer exists reports a save error, not a separate not-found message.
    const AgendaResultado missing = store.Altera(morning, QStringLiteral("SEG"), QTime(9, 0));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.texto, TAgendaEventsStore::kErroGravar);
}

TEST_F(AgendaStore, StartUpLoadsRowsOnlyWhenCollectionsAreScheduled)
{
    if (IsSkipped())
        return;
    {
        // With a null agenda the store writes rows without touching the scheduler.
        TAgendaEventsStore writer(dm(), nullptr);
        ASSERT_TRUE(writer.Adiciona({portaria, deposito}, QStringLiteral("SEGTER"), QTime(6, 0)).ok);
    }
    TAgendaEventsStore store(dm(), &agenda);
    agenda.AddEntries(fabrica, QStringLiteral("SAB"), false, QTime(1, 0));   // stale weekly entry
    agenda.AddOneOff(fabrica, clock.now().addSecs(120));

    // With collections off, the weekly entries are cleared (including the stale one) and nothing
    // is loaded. The one-off entry is kept and the count returned is 0.
    const auto off = store.CarregaAgenda(false);
    ASSERT_TRUE(off.ok);
    EXPECT_EQ(off.value, 0);
    ASSERT_EQ(agenda.Entries().size(), 1);
    EXPECT_TRUE(agenda.Entries()[0].oneOff);

    const auto on = store.CarregaAgenda(true);
    ASSERT_TRUE(on.ok);
    // The count is rows, not entries: two rows give four entries.
    EXPECT_EQ(on.value, 2);
    EXPECT_EQ(entriesOf(portaria), (QStringList{"SEG 06:00", "TER 06:00"}));
    EXPECT_EQ(entriesOf(deposito).size(), 2);
    // The stale SAB 01:00 entry is gone because loading replaces all weekly entries.
    EXPECT_TRUE(entriesOf(fabrica).isEmpty());
}

TEST_F(AgendaStore, SavingARowTellsTheSchedulerAboutThatRowOnly)
{
    if (IsSkipped())
        return;
    // A row the scheduler does not hold (saved while collections were not
    // scheduled) stays dormant whatever happens to the device's other rows.
    {
        TAgendaEventsStore writer(dm(), nullptr);
        ASSERT_TRUE(writer.Adiciona({portaria}, QStringLiteral("SEG"), QTime(6, 0)).ok);
    }
    TAgendaEventsStore store(dm(), &agenda);
    // Only the new row's days reach the scheduler; the dormant SEG 06:00 row is not picked up.
    ASSERT_TRUE(store.Adiciona({portaria}, QStringLiteral("QUA"), QTime(12, 0)).ok);
    EXPECT_EQ(entriesOf(portaria), QStringList{"QUA 12:00"});

    const auto rows = store.Lista();
    ASSERT_EQ(rows.value.size(), 2);
    // Rows are told apart by time here instead of relying on list order.
    const int noon = rows.value[0].time == QTime(12, 0) ? rows.value[0].code : rows.value[1].code;
    ASSERT_TRUE(store.Altera(noon, QStringLiteral("SEXSAB"), QTime(13, 0)).ok);
    // Altera replaced only the noon row's entries; the dormant row still has none.
    EXPECT_EQ(entriesOf(portaria), (QStringList{"SEX 13:00", "SAB 13:00"}));
    ASSERT_TRUE(store.Exclui({noon}).ok);
    EXPECT_TRUE(entriesOf(portaria).isEmpty());
    // The dormant row is still in the table after the delete.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV25")), 1);
}

TEST_F(AgendaStore, StartUpSaysItPreparesOnlyWhenThereAreRowsAndBeforeAddingThem)
{
    if (IsSkipped())
        return;
    TAgendaEventsStore store(dm(), &agenda);
    int said = 0;
    // The callback checks that it runs before any entry is added, and counts how often it runs.
    const auto preparing = [&] {
        ++said;
        EXPECT_TRUE(agenda.Entries().isEmpty()) << "said before the entries are added";
    };
    ASSERT_TRUE(store.CarregaAgenda(true, preparing).ok);
    EXPECT_EQ(said, 0) << "nothing scheduled";
    ASSERT_TRUE(store.Adiciona({portaria}, QStringLiteral("SEG"), QTime(6, 0)).ok);
    ASSERT_TRUE(store.CarregaAgenda(false, preparing).ok);
    EXPECT_EQ(said, 0) << "collections are not scheduled";
    ASSERT_TRUE(store.CarregaAgenda(true, preparing).ok);
    EXPECT_EQ(said, 1);
    EXPECT_EQ(entriesOf(portaria), QStringList{"SEG 06:00"});
}

TEST(AgendaValida, NeedsADeviceAndAKnownDay)
{
    // Valida is static and needs no database.
    struct Case { QList<int> devices; QString days; QString expected; };
    const Case cases[] = {
        {{}, "SEG", TAgendaEventsStore::kSemEquipamento},
        {{1}, "", TAgendaEventsStore::kSemDia},
        {{1}, "XYZ", TAgendaEventsStore::kSemDia},
        {{1, 2}, "DOM", QString()},
    };
    for (const Case &c : cases) {
        const AgendaResultado r = TAgendaEventsStore::Valida(c.devices, c.days);
        // A case passes only when an empty expected text matches ok and the message matches
        // exactly.
        EXPECT_EQ(r.ok, c.expected.isEmpty()) << c.days.toStdString();
        EXPECT_EQ(r.texto, c.expected);
    }
}

} // namespace
