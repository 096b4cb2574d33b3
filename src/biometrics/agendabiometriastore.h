#pragma once

#include "biometrics/retryfiles.h"
#include "biometrics/tbiometriaagendaevents.h"
#include "collection/tagendaeventsstore.h"
#include "core/translate.h"
#include "db/sqlresult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace q9::db {
class TdmMain;
}

namespace q9::biometrics {

inline const QString kAgendamentoExiste = QStringLiteral("Você já possui um agendamento para este horário");

// One KV39 row with its device's description.
struct AgendaBiometriaRow
{
    TEventoEnvio entry;     // row key, device, time, progress, direction, file
    QString days;
    QString deviceName;
};

// The biometric schedule table KV39 and the retry files its rows name.
class AgendaBiometriaStore
{
public:
    AgendaBiometriaStore(db::TdmMain &dm, RetryFiles files);

    db::ReadResult<QList<AgendaBiometriaRow>> rows();
    db::ReadResult<AgendaBiometriaRow> row(int key);
    // Every device a row may name.
    db::ReadResult<QList<collection::EquipamentoAgenda>> devices();

    // New weekly rows for several devices: every device is checked for a row
    // at that minute before any is written, then all go in one transaction.
    // error holds the text to show ("Você já possui …") when one exists.
    db::ReadResult<QList<AgendaBiometriaRow>> insertWeekly(const QList<int> &devices, const QTime &time,
                                                           const QString &days, int direction);
    // Whether insertWeekly failed on a taken minute rather than on the database.
    static bool isTaken(const QString &error) { return error == core::Translate(kAgendamentoExiste); }
    db::ExecResult update(int key, const QTime &time, const QString &days, int direction);
    // Removes the rows and their retry files.
    db::ExecResult remove(const QList<int> &keys);

    // A follow-up row two minutes on: progress >= 0, or -2 with a retry file
    // of these registrations named by the new row's key. Either the row and
    // its file both exist afterwards, or neither.
    db::ReadResult<AgendaBiometriaRow> insertFollowUp(int device, const QTime &time, int progress, int direction,
                                                      const QStringList &matriculas = {});

    const RetryFiles &files() const { return m_files; }

private:
    db::TdmMain &m_dm;
    RetryFiles m_files;
};

} // namespace q9::biometrics
