/*
 * Each dialog change is written to KV39 through the store first, and only after the write succeeds
 * does the scheduler follow, by the keys of the rows written. Validation problems and a taken
 * schedule come back as information boxes. Database errors are logged under the class name and
 * come back as a generic write error with an error box. The editor holds no state of its own; both
 * references must outlive it.
 */
#include "biometrics/biometricscheduleeditor.h"

#include "biometrics/tbiometriaagendaevents.h"
#include "core/daycodes.h"
#include "core/errorlog.h"
#include "core/translate.h"

namespace q9::biometrics {

using collection::AgendaResultado;
using collection::TAgendaEventsStore;

namespace {

const QString kClass = QStringLiteral("BiometricScheduleEditor");

// Splits the day codes and joins them again with core::DayCodes, so the string written and given
// to the scheduler has the form join produces. edit treats an empty result as no day chosen.
QString dayString(const QString &days)
{
    return core::DayCodes::join(core::DayCodes::split(days));
}

} // namespace

BiometricScheduleEditor::BiometricScheduleEditor(AgendaBiometriaStore &store, TBiometriaAgendaEvents &scheduler)
    : m_store(store), m_scheduler(scheduler)
{
}

db::ReadResult<QList<collection::EquipamentoAgenda>> BiometricScheduleEditor::devices()
{
    return m_store.devices();
}

// The raw database error goes only to the log. The caller always gets kErroGravar, so every
// storage failure looks the same in the dialog.
AgendaResultado BiometricScheduleEditor::failure(const QString &what, const QString &error) const
{
    core::LogError(kClass, error, what);
    return {false, TAgendaEventsStore::kErroGravar, core::BoxKind::ErrorOk};
}

AgendaResultado BiometricScheduleEditor::add(const QList<int> &devices, const QString &days, const QTime &time,
                                             int direction)
{
    // Validation runs before anything is written. A failed check is returned unchanged, with its
    // own text and box.
    if (const AgendaResultado valid = TAgendaEventsStore::Valida(devices, days); !valid.ok)
        return valid;
    const auto written = m_store.insertWeekly(devices, time, dayString(days), direction);
    if (!written) {
        // A taken key means one of the devices already has a row at that minute. This is reported
        // as an information box, and since the write is refused nothing reaches the scheduler.
        if (AgendaBiometriaStore::isTaken(written.error))
            return {false, kAgendamentoExiste, core::BoxKind::InfoOk};
        return failure(QStringLiteral("add"), written.error);
    }
    // One scheduler entry is added per row the store returns, so each device gets its own key.
    for (const AgendaBiometriaRow &row : written.value)
        m_scheduler.AddEntries(row.entry, row.days);
    return {true, {}, core::BoxKind::InfoOk};
}

AgendaResultado BiometricScheduleEditor::edit(int key, const QString &days, const QTime &time, int direction)
{
    const QString codes = dayString(days);
    if (codes.isEmpty())
        return {false, TAgendaEventsStore::kSemDia, core::BoxKind::InfoOk};
    // The old row is read before the update so that everything the update does not touch carries
    // into the scheduler entry: key, progress and retry file.
    const auto old = m_store.row(key);
    if (!old)
        return failure(QStringLiteral("edit"), old.error);
    if (!old.found)
        return failure(QStringLiteral("edit"), QStringLiteral("KV39 row %1 not found").arg(key));
    const db::ExecResult written = m_store.update(key, time, codes, direction);
    if (!written)
        return failure(QStringLiteral("edit"), written.error);
    AgendaBiometriaRow row = old.value;
    // Seconds and milliseconds are dropped. For example, 08:30:45 becomes 08:30, matching what the
    // store keeps by the minute.
    row.entry.time = QTime(time.hour(), time.minute());
    row.entry.direction = direction;
    row.days = codes;
    // The old entry is removed by key before the new one goes in, so the key never appears twice
    // in the scheduler.
    m_scheduler.RemoveRow(key);
    m_scheduler.AddEntries(row.entry, row.days);
    return {true, {}, core::BoxKind::InfoOk};
}

AgendaResultado BiometricScheduleEditor::remove(const QList<int> &keys)
{
    // The scheduler is left alone when the delete fails. A key that matched no row is still
    // removed from the scheduler, which is harmless because RemoveRow works by key.
    const db::ExecResult deleted = m_store.remove(keys);
    if (!deleted)
        return failure(QStringLiteral("remove"), deleted.error);
    for (int key : keys)
        m_scheduler.RemoveRow(key);
    return {true, {}, core::BoxKind::InfoOk};
}

} // namespace q9::biometrics
