/*
 * Reads and writes the biometric schedule table KV39 through TdmMain, and keeps the retry files
 * its rows name in step with them. All reads share one SELECT that joins the device description
 * from KV01, and rowAt maps each result row onto AgendaBiometriaRow. Every write stores its time
 * cut to the minute, so the taken-minute check compares whole minutes. insertWeekly and
 * insertFollowUp run inside a TransactionGuard, and remove deletes files only after its batch
 * succeeds.
 */
#include "biometrics/agendabiometriastore.h"

#include "core/daycodes.h"
#include "core/translate.h"
#include "db/tdmmain.h"

namespace q9::biometrics {

namespace {

// Ends with a space so callers can append a WHERE or ORDER BY clause directly.
const QString kSelect = QStringLiteral(
    "SELECT KV39_AT_COD, KV39_NR_EQUIP, KV39_HR_ENVIO, KV39_ST_DIAS, KV39_NR_LAST_ID, KV39_NR_SEND, KV39_ST_FILE, "
    "KV01_ST_DESC FROM KV39 LEFT JOIN KV01 ON KV01_AT_COD = KV39_NR_EQUIP ");

AgendaBiometriaRow rowAt(const db::QueryResult &q, int i)
{
    AgendaBiometriaRow r;
    r.entry.rowKey = int(q.integer(i, QStringLiteral("KV39_AT_COD")));
    r.entry.deviceCode = int(q.integer(i, QStringLiteral("KV39_NR_EQUIP")));
    const QVariant t = q.value(i, QStringLiteral("KV39_HR_ENVIO"));
    // The driver may hand the time column back as a date-time; only its time part is kept.
    r.entry.time = t.typeId() == QMetaType::QDateTime ? t.toDateTime().time() : t.toTime();
    r.entry.progress = int(q.integer(i, QStringLiteral("KV39_NR_LAST_ID")));
    r.entry.direction = int(q.integer(i, QStringLiteral("KV39_NR_SEND")));
    r.entry.file = q.text(i, QStringLiteral("KV39_ST_FILE"));
    r.days = q.text(i, QStringLiteral("KV39_ST_DIAS"));
    // Because of the LEFT JOIN, a row whose device has no KV01 record still loads, with an empty
    // name.
    r.deviceName = q.text(i, QStringLiteral("KV01_ST_DESC"));
    return r;
}

QTime minuteOf(const QTime &t)
{
    // Drops seconds and milliseconds: 14:30:45.500 becomes 14:30:00.
    return QTime(t.hour(), t.minute());
}

} // namespace

AgendaBiometriaStore::AgendaBiometriaStore(db::TdmMain &dm, RetryFiles files) : m_dm(dm), m_files(std::move(files)) {}

db::ReadResult<QList<AgendaBiometriaRow>> AgendaBiometriaStore::rows()
{
    // Sorted by device, then by time, so each device's rows come together in order.
    const db::QueryResult q = m_dm.OpenQuery(kSelect + QStringLiteral("ORDER BY KV39_NR_EQUIP, KV39_HR_ENVIO"));
    if (!q)
        return db::ReadResult<QList<AgendaBiometriaRow>>::failure(q.error);
    QList<AgendaBiometriaRow> out;
    for (int i = 0; i < q.rowCount(); ++i)
        out.append(rowAt(q, i));
    return db::ReadResult<QList<AgendaBiometriaRow>>::row(std::move(out));
}

db::ReadResult<AgendaBiometriaRow> AgendaBiometriaStore::row(int key)
{
    const db::QueryResult q = m_dm.OpenQuery(kSelect + QStringLiteral("WHERE KV39_AT_COD = ?"), {key});
    if (!q)
        return db::ReadResult<AgendaBiometriaRow>::failure(q.error);
    // A missing key is not an error: noRow lets remove skip the file lookup for it.
    if (q.isEmpty())
        return db::ReadResult<AgendaBiometriaRow>::noRow();
    return db::ReadResult<AgendaBiometriaRow>::row(rowAt(q, 0));
}

db::ReadResult<QList<collection::EquipamentoAgenda>> AgendaBiometriaStore::devices()
{
    // The collection schedule's device list: one query for both dialogs.
    return collection::TAgendaEventsStore(m_dm, nullptr).Equipamentos();
}

db::ReadResult<QList<AgendaBiometriaRow>> AgendaBiometriaStore::insertWeekly(const QList<int> &devices,
                                                                            const QTime &time, const QString &days,
                                                                            int direction)
{
    using Result = db::ReadResult<QList<AgendaBiometriaRow>>;
    const QTime at = minuteOf(time);
    // Every check and insert runs under this guard; any return before commit() skips the commit.
    db::TransactionGuard tx(m_dm);
    // All devices are checked before any insert, so a taken minute on the last device writes
    // nothing for the first. Only the taken case carries the translated kAgendamentoExiste text
    // that isTaken matches; database errors carry their own text.
    for (int device : devices) {
        const db::ReadResult<bool> free = m_dm.IsEmptyResult(
            QStringLiteral("SELECT KV39_AT_COD FROM KV39 WHERE KV39_HR_ENVIO = ? AND KV39_NR_EQUIP = ?"), {at, device});
        if (!free)
            return Result::failure(free.error);
        // free.value is true when the query found no row at that minute for that device.
        if (!free.value)
            return Result::failure(core::Translate(kAgendamentoExiste));
    }
    // Rows are built from the inserted values rather than read back, so progress, file and
    // deviceName keep the struct's defaults.
    QList<AgendaBiometriaRow> out;
    for (int device : devices) {
        const db::ReadResult<qint64> key = m_dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV39 (KV39_HR_ENVIO, KV39_NR_EQUIP, KV39_ST_DIAS, KV39_NR_SEND) VALUES (?, ?, ?, ?)"),
            {at, device, days, direction}, QStringLiteral("KV39_AT_COD"));
        if (!key)
            return Result::failure(key.error);
        AgendaBiometriaRow r;
        r.entry.rowKey = int(key.value);
        r.entry.deviceCode = device;
        r.entry.time = at;
        r.entry.direction = direction;
        r.days = days;
        out.append(r);
    }
    const db::ExecResult done = tx.commit();
    if (!done)
        return Result::failure(done.error);
    return Result::row(std::move(out));
}

db::ExecResult AgendaBiometriaStore::update(int key, const QTime &time, const QString &days, int direction)
{
    // Cut to the minute, as on insert.
    return m_dm.ExecSQL(
        QStringLiteral("UPDATE KV39 SET KV39_HR_ENVIO = ?, KV39_ST_DIAS = ?, KV39_NR_SEND = ? WHERE KV39_AT_COD = ?"),
        {minuteOf(time), days, direction, key});
}

db::ExecResult AgendaBiometriaStore::remove(const QList<int> &keys)
{
    QStringList files;
    QList<db::SqlStatement> statements;
    // Each row is read first to collect its retry file name. A failed or missing read adds no
    // file, and the delete still goes in.
    for (int key : keys) {
        const db::ReadResult<AgendaBiometriaRow> r = row(key);
        if (r.found && !r.value.entry.file.isEmpty())
            files << r.value.entry.file;
        statements.append({QStringLiteral("DELETE FROM KV39 WHERE KV39_AT_COD = ?"), {key}});
    }
    // Files go only when the whole batch succeeds, so a failed delete leaves the rows with their
    // files still on disk.
    const db::ExecResult done = m_dm.ExecBatch(statements);
    if (done) {
        for (const QString &f : files)
            m_files.remove(f);
    }
    return done;
}

db::ReadResult<AgendaBiometriaRow> AgendaBiometriaStore::insertFollowUp(int device, const QTime &time, int progress,
                                                                       int direction, const QStringList &matriculas)
{
    using Result = db::ReadResult<AgendaBiometriaRow>;
    db::TransactionGuard tx(m_dm);
    // Follow-ups carry the every-day code rather than a chosen set of days.
    const QString days = core::DayCodes::everyDay();
    const db::ReadResult<qint64> key = m_dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV39 (KV39_HR_ENVIO, KV39_NR_EQUIP, KV39_ST_DIAS, KV39_NR_LAST_ID, KV39_NR_SEND) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {minuteOf(time), device, days, progress, direction}, QStringLiteral("KV39_AT_COD"));
    if (!key)
        return Result::failure(key.error);
    AgendaBiometriaRow r;
    r.entry.rowKey = int(key.value);
    r.entry.deviceCode = device;
    r.entry.time = minuteOf(time);
    r.entry.progress = progress;
    r.entry.direction = direction;
    r.days = days;
    // kProgressoArquivo marks a retry driven by a file; other progress values need no file. The
    // row is inserted first because the file is named after its key: key 57 gives file "57".
    if (progress == kProgressoArquivo) {
        // Named by the row's own key: two failures never share a file.
        r.entry.file = QString::number(key.value);
        const db::ExecResult named = m_dm.ExecSQL(QStringLiteral("UPDATE KV39 SET KV39_ST_FILE = ? WHERE KV39_AT_COD = ?"),
                                                  {r.entry.file, r.entry.rowKey});
        if (!named)
            return Result::failure(named.error);
        // Written after the name update and still inside the transaction, so a write failure
        // returns before the commit.
        if (!m_files.write(r.entry.file, matriculas))
            return Result::failure(QStringLiteral("cannot write ") + m_files.path(r.entry.file));
    }
    const db::ExecResult done = tx.commit();
    // A failed commit deletes the file just written, so no file outlives its row.
    if (!done) {
        if (!r.entry.file.isEmpty())
            m_files.remove(r.entry.file);
        return Result::failure(done.error);
    }
    return Result::row(std::move(r));
}

} // namespace q9::biometrics
