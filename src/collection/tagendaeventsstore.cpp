/*
 * Reads and writes the KV25 weekly collection schedule through the data module and keeps the
 * in-memory scheduler in step with each change it commits. Query results are mapped row by row
 * through itemOf and timeOf into TItemAgendaColeta values. Each write (Adiciona, Altera, Exclui)
 * first reads or checks what it needs, then writes in one statement or batch, and touches
 * scheduler entries only after that write succeeds, and only for the rows it wrote. With a null
 * agenda pointer the scheduler steps are skipped. Failed reads and writes are logged under the
 * class name and give back the generic save-error box.
 */
#include "collection/tagendaeventsstore.h"

#include "core/daycodes.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "collection/tagendaevents.h"


namespace q9::collection {

namespace {

const QString kClass = QStringLiteral("TAgendaEventsStore");

// Accepts a QTime, a QDateTime (its time of day), or text: "HH:mm:ss" is tried first, then
// "HH:mm", so "08:30" fails the first format and parses with the second. Text matching neither
// gives an invalid QTime.
QTime timeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime)
        return value.toTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().time();
    const QString text = value.toString();
    QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t : QTime::fromString(text, QStringLiteral("HH:mm"));
}

// Drops seconds and milliseconds, so 08:30:45 becomes 08:30:00. Stored times then agree with the
// scheduler, which matches entries by hour and minute.
QTime toMinute(const QTime &time)
{
    return QTime(time.hour(), time.minute());
}

// Columns are read by name, so the column order of each SELECT does not matter here.
TItemAgendaColeta itemOf(const db::QueryResult &rows, int row)
{
    TItemAgendaColeta item;
    item.code = int(rows.integer(row, QStringLiteral("KV25_AT_COD")));
    item.deviceCode = int(rows.integer(row, QStringLiteral("KV25_NR_EQUIP")));
    item.deviceDescription = rows.text(row, QStringLiteral("KV01_ST_DESC"));
    item.time = timeOf(rows.value(row, QStringLiteral("KV25_HR_COLETA")));
    item.days = rows.text(row, QStringLiteral("KV25_ST_DIAS"));
    return item;
}

} // namespace

// For example, a row at 08:00 gives "08:00 - " followed by the short names of its days.
QString TItemAgendaColeta::Texto() const
{
    return time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ")
           + TAgendaEventsStore::NomesDias(days);
}

// Each three-letter code becomes its index in the day table, and shortNames builds the text from
// those indices in the order the codes were given.
QString TAgendaEventsStore::NomesDias(const QString &days)
{
    QList<int> chosen;
    for (const QString &code : core::DayCodes::split(days))
        chosen << core::DayCodes::indexOf(code);
    return core::DayCodes::shortNames(chosen);
}

TAgendaEventsStore::TAgendaEventsStore(db::TdmMain &dm, TAgendaEvents *agenda)
    : m_dm(dm), m_agenda(agenda)
{
}

db::ReadResult<QList<TItemAgendaColeta>> TAgendaEventsStore::Lista()
{
    // The join is an inner join written in WHERE, so a schedule row whose device is no longer in
    // KV01 is left out of the list.
    const db::QueryResult rows = m_dm.OpenQuery(QStringLiteral(
        "SELECT KV25_AT_COD, KV25_NR_EQUIP, KV01_ST_DESC, KV25_ST_DIAS, KV25_HR_COLETA "
        "FROM KV01, KV25 WHERE KV01_AT_COD = KV25_NR_EQUIP "
        "ORDER BY KV25_NR_EQUIP, KV25_HR_COLETA"));
    if (!rows)
        return db::ReadResult<QList<TItemAgendaColeta>>::failure(rows.error);
    QList<TItemAgendaColeta> items;
    for (int r = 0; r < rows.rowCount(); ++r)
        items.append(itemOf(rows, r));
    return db::ReadResult<QList<TItemAgendaColeta>>::row(items);
}

db::ReadResult<QList<EquipamentoAgenda>> TAgendaEventsStore::Equipamentos()
{
    const db::QueryResult rows = m_dm.OpenQuery(
        QStringLiteral("SELECT KV01_AT_COD, KV01_ST_DESC FROM KV01 ORDER BY KV01_AT_COD"));
    if (!rows)
        return db::ReadResult<QList<EquipamentoAgenda>>::failure(rows.error);
    QList<EquipamentoAgenda> devices;
    for (int r = 0; r < rows.rowCount(); ++r)
        devices.append({int(rows.integer(r, QStringLiteral("KV01_AT_COD"))),
                        rows.text(r, QStringLiteral("KV01_ST_DESC"))});
    return db::ReadResult<QList<EquipamentoAgenda>>::row(devices);
}

db::ReadResult<TItemAgendaColeta> TAgendaEventsStore::Carrega(int code)
{
    // A LEFT JOIN, unlike Lista, so a row is still found when its device has left KV01. A code
    // with no row gives noRow rather than a failure.
    const db::QueryResult rows = m_dm.OpenQuery(
        QStringLiteral("SELECT KV25_AT_COD, KV25_NR_EQUIP, KV01_ST_DESC, KV25_ST_DIAS, "
                       "KV25_HR_COLETA FROM KV25 LEFT JOIN KV01 ON KV01_AT_COD = KV25_NR_EQUIP "
                       "WHERE KV25_AT_COD = ?"),
        {code});
    if (!rows)
        return db::ReadResult<TItemAgendaColeta>::failure(rows.error);
    if (rows.isEmpty())
        return db::ReadResult<TItemAgendaColeta>::noRow();
    return db::ReadResult<TItemAgendaColeta>::row(itemOf(rows, 0));
}

db::ReadResult<int> TAgendaEventsStore::CarregaAgenda(bool agendada, const std::function<void()> &preparing)
{
    // Weekly entries go even when scheduling is off, which is how turning it off clears them.
    // One-off retries are kept.
    if (m_agenda)
        m_agenda->RemoveWeekly();
    if (!agendada)
        return db::ReadResult<int>::row(0);
    const db::QueryResult rows = m_dm.OpenQuery(
        QStringLiteral("SELECT KV25_NR_EQUIP, KV25_ST_DIAS, KV25_HR_COLETA FROM KV25"));
    if (!rows) {
        core::LogError(kClass, rows.error, QStringLiteral("CarregaAgenda"));
        return db::ReadResult<int>::failure(rows.error);
    }
    // The callback runs only when at least one row will be added.
    if (rows.rowCount() > 0 && preparing)
        preparing();
    if (m_agenda) {
        // Every row is added as a weekly entry. The returned count is the number of rows read,
        // even with no scheduler attached.
        for (int r = 0; r < rows.rowCount(); ++r)
            m_agenda->AddEntries(int(rows.integer(r, QStringLiteral("KV25_NR_EQUIP"))),
                                 rows.text(r, QStringLiteral("KV25_ST_DIAS")), false,
                                 timeOf(rows.value(r, QStringLiteral("KV25_HR_COLETA"))));
    }
    return db::ReadResult<int>::row(rows.rowCount());
}

AgendaResultado TAgendaEventsStore::failure(const QString &what, const QString &error) const
{
    // The detailed error reaches only the log. The caller gets the generic untranslated message
    // and an error box.
    core::LogError(kClass, error, what);
    return {false, kErroGravar, core::BoxKind::ErrorOk};
}

void TAgendaEventsStore::addEntries(int deviceCode, const QString &days, const QTime &time)
{
    if (m_agenda)
        m_agenda->AddEntries(deviceCode, days, false, time);
}

void TAgendaEventsStore::removeEntries(const TItemAgendaColeta &row)
{
    if (m_agenda)
        m_agenda->RemoveRow(row.deviceCode, row.days, row.time);
}

AgendaResultado TAgendaEventsStore::Valida(const QList<int> &devices, const QString &days)
{
    if (devices.isEmpty())
        return {false, kSemEquipamento, core::BoxKind::InfoOk};
    // A day string counts as empty when nothing remains after it is split into codes and joined
    // again.
    if (core::DayCodes::join(core::DayCodes::split(days)).isEmpty())
        return {false, kSemDia, core::BoxKind::InfoOk};
    return {true, {}, core::BoxKind::InfoOk};
}

AgendaResultado TAgendaEventsStore::Adiciona(const QList<int> &devices, const QString &days,
                                             const QTime &time)
{
    if (const AgendaResultado valid = Valida(devices, days); !valid.ok)
        return valid;
    const QString codes = core::DayCodes::join(core::DayCodes::split(days));
    const QTime minute = toMinute(time);

    // Every device is checked before anything is written, so a refused
    // save leaves no part of itself behind.
    for (int device : devices) {
        // The check matches device and minute only, whatever the days. For example, with devices
        // {3, 7} and device 7 already at 08:00, the result is kDuplicado and nothing is inserted
        // for device 3 either.
        const auto free = m_dm.IsEmptyResult(
            QStringLiteral("SELECT KV25_NR_EQUIP FROM KV25 WHERE KV25_HR_COLETA = ? "
                           "AND KV25_NR_EQUIP = ?"),
            {minute, device});
        if (!free)
            return failure(QStringLiteral("Adiciona"), free.error);
        if (!free.value)
            return {false, kDuplicado, core::BoxKind::InfoOk};
    }
    QList<db::SqlStatement> inserts;
    for (int device : devices)
        inserts.append({QStringLiteral("INSERT INTO KV25 (KV25_HR_COLETA, KV25_NR_EQUIP, "
                                       "KV25_ST_DIAS) VALUES (?, ?, ?)"),
                        {minute, device, codes}});
    // All inserts go in one batch. Scheduler entries are added only after it succeeds.
    const db::ExecResult written = m_dm.ExecBatch(inserts);
    if (!written)
        return failure(QStringLiteral("Adiciona"), written.error);
    for (int device : devices)
        addEntries(device, codes, minute);
    return {true, {}, core::BoxKind::InfoOk};
}

AgendaResultado TAgendaEventsStore::Altera(int code, const QString &days, const QTime &time)
{
    const QString codes = core::DayCodes::join(core::DayCodes::split(days));
    if (codes.isEmpty())
        return {false, kSemDia, core::BoxKind::InfoOk};
    // The old row is read first, so that after the update its previous days and time can be used
    // to remove exactly the scheduler entries it had added.
    const auto old = Carrega(code);
    if (!old)
        return failure(QStringLiteral("Altera"), old.error);
    if (!old.found)
        return failure(QStringLiteral("Altera"), QStringLiteral("KV25 row %1 not found").arg(code));
    const db::ExecResult written = m_dm.ExecSQL(
        QStringLiteral("UPDATE KV25 SET KV25_HR_COLETA = ?, KV25_ST_DIAS = ? WHERE KV25_AT_COD = ?"),
        {toMinute(time), codes, code});
    if (!written)
        return failure(QStringLiteral("Altera"), written.error);
    // Old entries are removed before the new ones are added. The device code stays the same; only
    // the days and minute change.
    removeEntries(old.value);
    addEntries(old.value.deviceCode, codes, toMinute(time));
    return {true, {}, core::BoxKind::InfoOk};
}

AgendaResultado TAgendaEventsStore::Exclui(const QList<int> &codes)
{
    QList<TItemAgendaColeta> rows;
    QList<db::SqlStatement> deletes;
    // Any failed read returns before anything is deleted. Every code still gets a DELETE, but only
    // rows that were found have their scheduler entries removed.
    for (int code : codes) {
        const auto row = Carrega(code);
        if (!row)
            return failure(QStringLiteral("Exclui"), row.error);
        if (row.found)
            rows.append(row.value);
        deletes.append({QStringLiteral("DELETE FROM KV25 WHERE KV25_AT_COD = ?"), {code}});
    }
    const db::ExecResult written = m_dm.ExecBatch(deletes);
    if (!written)
        return failure(QStringLiteral("Exclui"), written.error);
    for (const TItemAgendaColeta &row : rows)
        removeEntries(row);
    return {true, {}, core::BoxKind::InfoOk};
}

} // namespace q9::collection
