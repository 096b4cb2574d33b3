#pragma once

#include "biometrics/agendabiometriastore.h"
#include "collection/tagendaeventsstore.h"

#include <QList>
#include <QString>
#include <QTime>

namespace q9::biometrics {

class TBiometriaAgendaEvents;

// The changes the schedule dialogs make: each is written to KV39 first and
// the scheduler then follows exactly the rows written, by their key, so a
// row of the same device at the same minute is never touched.
class BiometricScheduleEditor
{
public:
    BiometricScheduleEditor(AgendaBiometriaStore &store, TBiometriaAgendaEvents &scheduler);

    db::ReadResult<QList<AgendaBiometriaRow>> rows() { return m_store.rows(); }
    db::ReadResult<AgendaBiometriaRow> row(int key) { return m_store.row(key); }
    db::ReadResult<QList<collection::EquipamentoAgenda>> devices();

    // Seconds are dropped: rows are kept and matched by the minute. A minute
    // one of the devices already has writes nothing for any of them.
    collection::AgendaResultado add(const QList<int> &devices, const QString &days, const QTime &time,
                                    int direction);
    // Keeps the row's key, progress and retry file.
    collection::AgendaResultado edit(int key, const QString &days, const QTime &time, int direction);
    collection::AgendaResultado remove(const QList<int> &keys);

private:
    collection::AgendaResultado failure(const QString &what, const QString &error) const;

    AgendaBiometriaStore &m_store;
    TBiometriaAgendaEvents &m_scheduler;
};

} // namespace q9::biometrics
