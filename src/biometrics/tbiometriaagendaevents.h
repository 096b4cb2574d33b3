#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

namespace q9::collection {
class TAgendaEvents;
}

namespace q9::biometrics {

// Progress of a schedule row (KV39_NR_LAST_ID).
enum : int { kProgressoSemanal = -1, kProgressoArquivo = -2 };

// One weekday of one KV39 row.
struct TEventoEnvio
{
    int rowKey = 0;         // KV39_AT_COD: entries are found by their row
    int deviceCode = 0;
    QString dayCode;        // "DOM" … "SAB"
    QTime time;
    QDateTime next;         // the moment the entry is next due
    int progress = kProgressoSemanal;
    int direction = 1;      // 1 send, 0 receive
    QString file;           // retry file, for progress -2

    bool weekly() const { return progress == kProgressoSemanal; }
};

// The biometric distribution scheduler. It keeps time and pauses with the
// collection scheduler (one clock, one database-loss pause). Due rows leave
// as transferDue, once each; a weekly row moves on a week, a follow-up row
// leaves the list (only its own entries: a weekly row of the same device at
// the same minute stays).
class TBiometriaAgendaEvents : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 10000;

    explicit TBiometriaAgendaEvents(const collection::TAgendaEvents &collection, QObject *parent = nullptr);

    // One entry per day code of the row; announces follow-up rows.
    void AddEntries(const TEventoEnvio &row, const QString &days);
    void RemoveRow(int rowKey);
    void RemoveDevice(int deviceCode);
    void RemoveWeekly();
    void Clear() { m_entries.clear(); }

    // The due-check; skipped while the collection scheduler is paused.
    void VerificaAgenda();

    bool Active() const { return !m_entries.isEmpty(); }
    QList<TEventoEnvio> Entries() const { return m_entries; }

    void start(int intervalMs = kIntervalMs) { m_timer.start(intervalMs); }
    void stop() { m_timer.stop(); }

Q_SIGNALS:
    void transferDue(const q9::biometrics::TEventoEnvio &entry);

private:
    const collection::TAgendaEvents &m_collection;
    QList<TEventoEnvio> m_entries;
    QTimer m_timer;
};

} // namespace q9::biometrics

Q_DECLARE_METATYPE(q9::biometrics::TEventoEnvio)
