/*
 * Keeps the in-memory devices: a map from device code to TThreadData plus m_order, the codes
 * sorted by description, and ties each active record to a kernel channel whose index is stored in
 * threadIndex, -1 when there is none. CarregaEquipamentos fills or refreshes the map from KV01.
 * The toggles, deletion and priority calls first write through the record, then tell the kernel,
 * and write the old value back when the kernel refuses. The connection monitor's signals set
 * m_dbLost and switch every channel off or back to its stored wish.
 */
#include "device/deviceregistry.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "kernel/tkernel.h"

#include <QCollator>
#include <algorithm>

namespace q9::device {

namespace {

const QString kErrorClass = QStringLiteral("DeviceRegistry");

void logChannel(const TThreadData &rec, const QString &what)
{
    core::LogError(kErrorClass, what, QStringLiteral("Equipamento %1 (%2)").arg(rec.code).arg(rec.description));
}

} // namespace

DeviceRegistry::DeviceRegistry(db::TdmMain &dm, kernel::TKernel &kernel, QObject *parent)
    : QObject(parent), m_dm(dm), m_kernel(kernel)
{
    connect(&dm.monitor(), &db::TConnectionMonitor::connectionLost, this, &DeviceRegistry::disconnectAll);
    connect(&dm.monitor(), &db::TConnectionMonitor::connectionRecovered, this, &DeviceRegistry::reconnectAll);
    // Read from the monitor at once, so channels opened before any signal already respect a lost
    // database.
    m_dbLost = dm.monitor().Lost();
}

DeviceRegistry::~DeviceRegistry()
{
    closeChannels();
}

TThreadData *DeviceRegistry::find(int code)
{
    const auto it = m_records.find(code);
    // Pointers into the std::map stay valid until that record is erased, which CarregaEquipamentos
    // and ExcluiEquipamentos do.
    return it == m_records.end() ? nullptr : &it->second;
}

const TThreadData *DeviceRegistry::record(int code) const
{
    const auto it = m_records.find(code);
    return it == m_records.end() ? nullptr : &it->second;
}

std::optional<TThreadData> DeviceRegistry::snapshot(int code) const
{
    const TThreadData *rec = record(code);
    // A copy, so the caller can keep it across later reloads and deletions.
    return rec ? std::optional<TThreadData>(*rec) : std::nullopt;
}

QList<int> DeviceRegistry::codes() const
{
    return m_order;
}

bool DeviceRegistry::contains(int code) const
{
    return m_records.count(code) > 0;
}

int DeviceRegistry::codeForThreadIndex(int threadIndex) const
{
    if (threadIndex < 0)
        return -1;
    // A linear search in display order; -1 when no record holds this channel.
    for (const int code : m_order) {
        if (m_records.at(code).threadIndex == threadIndex)
            return code;
    }
    return -1;
}

namespace {
// Devices are listed by description, then by code.
auto byDescription(const std::map<int, TThreadData> &records, const QCollator &collator)
{
    return [&records, &collator](int a, int b) {
        const int c = collator.compare(records.at(a).description, records.at(b).description);
        // Equal descriptions, compared without case, fall back to the code, so no two codes
        // compare equal and the order is total.
        return c != 0 ? c < 0 : a < b;
    };
}

QCollator descriptionCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}
} // namespace

void DeviceRegistry::sortCodes()
{
    const QCollator collator = descriptionCollator();
    QList<int> order;
    for (const auto &entry : m_records)
        order << entry.first;
    // The query's ORDER BY does not decide display order; the collator does, here.
    std::sort(order.begin(), order.end(), byDescription(m_records, collator));
    m_order = order;
}

void DeviceRegistry::placeCode(int code)
{
    // One device changed: the others keep their order, so only its place is
    // looked for (a fleet loads one device at a time).
    m_order.removeOne(code);
    // After an erase the code only leaves the order.
    if (!m_records.count(code))
        return;
    const QCollator collator = descriptionCollator();
    // lower_bound needs m_order sorted by this same comparator, which sortCodes and each earlier
    // placeCode keep.
    const auto at = std::lower_bound(m_order.begin(), m_order.end(), code, byDescription(m_records, collator));
    m_order.insert(at, code);
}

bool DeviceRegistry::CarregaEquipamentos(int code)
{
    // A code of 1 or more refreshes one device; anything below reloads the whole table.
    if (code >= 1) {
        const db::ReadResult<bool> none =
            m_dm.IsEmptyResult(QStringLiteral("SELECT KV01_AT_COD FROM KV01 WHERE KV01_AT_COD = ?"), {code});
        if (!none.ok)
            return false;
        if (none.value) {
            // Gone from the database: the record and its channel go too.
            if (TThreadData *rec = find(code)) {
                closeChannel(*rec);
                m_records.erase(code);
                placeCode(code);
                Q_EMIT deviceRemoved(code);
            }
            return true;
        }
        // deviceChanged follows even when loading failed; a new device whose load fails never
        // enters the map, so placeCode leaves it out of the order.
        const bool ok = loadOne(code);
        placeCode(code);
        Q_EMIT deviceChanged(code);
        return ok;
    }

    const db::QueryResult rows =
        m_dm.OpenQuery(QStringLiteral("SELECT KV01_AT_COD, KV01_ST_DESC FROM KV01 ORDER BY KV01_ST_DESC"));
    if (!rows.ok)
        return false;
    QList<int> present;
    for (int i = 0; i < rows.rowCount(); ++i)
        present << int(rows.integer(i, QStringLiteral("KV01_AT_COD")));
    // Records whose row vanished lose their channel before they are erased.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (!present.contains(it->first)) {
            closeChannel(it->second);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    bool ok = true;
    // loadOne comes before && so every device is tried even after one fails.
    for (const int c : std::as_const(present))
        ok = loadOne(c) && ok;
    sortCodes();
    // A full reload emits only devicesReloaded, no per-device signals.
    Q_EMIT devicesReloaded();
    return ok;
}

bool DeviceRegistry::loadOne(int code)
{
    TThreadData *existing = find(code);
    if (existing) {
        // On a failed reload the existing channel is left untouched.
        if (!existing->Carrega(m_dm))
            return false;
        openChannel(*existing);
        return true;
    }
    TThreadData rec(code);
    if (!rec.Carrega(m_dm))
        return false;
    // A new record enters the map only once it has loaded.
    TThreadData &stored = m_records.emplace(code, std::move(rec)).first->second;
    openChannel(stored);
    return true;
}

bool DeviceRegistry::reload(int code)
{
    TThreadData *rec = find(code);
    if (!rec)
        return CarregaEquipamentos(code);
    // Unlike loadOne this refreshes the fields only and keeps the current channel.
    const bool ok = rec->Carrega(m_dm);
    placeCode(code);
    Q_EMIT deviceChanged(code);
    return ok;
}

void DeviceRegistry::closeChannel(TThreadData &rec)
{
    if (rec.threadIndex < 0)
        return;
    if (!m_kernel.RemoveEquipamento(rec.threadIndex))
        logChannel(rec, QStringLiteral("RemoveEquipamento failed"));
    // Reset even when the kernel refuses, so the record no longer points at that channel.
    rec.threadIndex = -1;
}

void DeviceRegistry::openChannel(TThreadData &rec)
{
    if (rec.threadIndex >= 0) {
        // A refused removal is reported to the user, yet the old index is dropped and a new
        // channel is still opened.
        if (!m_kernel.RemoveEquipamento(rec.threadIndex)) {
            logChannel(rec, QStringLiteral("RemoveEquipamento failed"));
            core::fncMensagem(QStringLiteral("Falha ao excluir equipamento"), core::BoxKind::ErrorOk);
        }
        rec.threadIndex = -1;
    }
    // Inactive devices keep no channel.
    if (rec.active)
        configureChannel(rec);
}

bool DeviceRegistry::configureChannel(TThreadData &rec)
{
    int ti = -1;
    // While the database is lost no channel uses its line.
    const bool conectado = rec.connected && !m_dbLost;
    kernel::SComConfig config = rec.MontaComConfig();
    // The record leaves a GPRS device's number 0; the library takes a caller
    // on its port only when the caller's greeting names this number.
    if (rec.commType == kernel::ComGprs)
        config.Serial.Numero = rec.number;
    // AdicionaEquipamento hands back the new index in ti; a false return and a negative index both
    // count as failure.
    if (!m_kernel.AdicionaEquipamento(config, ti, conectado) || ti < 0) {
        // No channel: the device shows its stored flags and can be edited or deleted.
        logChannel(rec, QStringLiteral("AdicionaEquipamento failed"));
        rec.threadIndex = -1;
        return false;
    }
    rec.threadIndex = ti;
    // Each setting is tried even after an earlier one is refused, because the call sits before &&
    // ok; a refusal is only logged and the channel is kept, so the method still returns true.
    bool ok = m_kernel.DefineFamiliaIp(ti, rec.fncConcentrador());
    ok = m_kernel.DefinePrioridade(ti, rec.priority) && ok;
    ok = m_kernel.DefineRegistrosPendentes(ti, 0) && ok;
    ok = m_kernel.DefineIcmp(ti, rec.icmp) && ok;
    ok = m_kernel.DefineConectado(ti, conectado) && ok;
    if (!ok)
        logChannel(rec, QStringLiteral("channel settings refused: %1").arg(m_kernel.UltimoErro(ti)));
    return true;
}

void DeviceRegistry::AlternaAtivacao(const QList<int> &codes, int focused)
{
    const TThreadData *f = record(focused);
    if (!f || codes.isEmpty())
        return;
    // The question follows the focused device, but each selected device then flips its own state.
    const QString question = f->active ? QStringLiteral("Deseja realmente desativar o equipamento?")
                                       : QStringLiteral("Deseja realmente ativar o equipamento?");
    if (core::fncMensagem(question, core::BoxKind::InfoYesNo) != core::BoxButton::Yes)
        return;
    for (const int code : codes) {
        TThreadData *rec = find(code);
        if (!rec)
            continue;
        // The results of deactivate and activate are not checked; deviceChanged is emitted either
        // way.
        if (rec->active)
            deactivate(*rec);
        else
            activate(*rec);
        Q_EMIT deviceChanged(code);
    }
}

bool DeviceRegistry::deactivate(TThreadData &rec)
{
    const bool wasConnected = rec.connected;
    // Active is written first, then connected; when the second write fails the first is written
    // back before returning.
    if (!rec.GravaAtivo(m_dm, false).ok)
        return false;
    if (!rec.GravaConectado(m_dm, false).ok) {
        rec.GravaAtivo(m_dm, true);
        return false;
    }
    if (rec.threadIndex < 0)
        return true;   // it never got a channel
    // The kernel stops using the line before the channel is removed.
    m_kernel.DefineConectado(rec.threadIndex, false);
    if (!m_kernel.RemoveEquipamento(rec.threadIndex)) {
        // The channel stays: so do the stored flags.
        logChannel(rec, QStringLiteral("RemoveEquipamento failed"));
        core::fncMensagem(QStringLiteral("ERRO: Não desativado."), core::BoxKind::ErrorOk);
        // The flags are restored from wasConnected and the kernel gets the old connection state
        // again, still off while the database is lost.
        rec.GravaConectado(m_dm, wasConnected);
        rec.GravaAtivo(m_dm, true);
        m_kernel.DefineConectado(rec.threadIndex, rec.connected && !m_dbLost);
        return false;
    }
    rec.threadIndex = -1;
    return true;
}

bool DeviceRegistry::activate(TThreadData &rec)
{
    if (!rec.GravaAtivo(m_dm, true).ok)
        return false;
    if (!rec.GravaConectado(m_dm, true).ok) {
        rec.GravaAtivo(m_dm, false);
        return false;
    }
    // A device that still has a channel keeps it; only one without gets a new one.
    if (rec.threadIndex >= 0)
        return true;
    return configureChannel(rec);
}

void DeviceRegistry::AlternaConexao(const QList<int> &codes, int focused)
{
    const TThreadData *f = record(focused);
    if (!f || codes.isEmpty())
        return;
    QString question;
    // One device gets the singular question, more than one the plural.
    if (codes.size() == 1)
        question = f->connected ? QStringLiteral("Deseja realmente desativar a conexão?")
                                : QStringLiteral("Deseja realmente ativar a conexão?");
    else
        question = f->connected ? QStringLiteral("Deseja realmente desativar as conexões?")
                                : QStringLiteral("Deseja realmente ativar as conexões?");
    if (core::fncMensagem(question, core::BoxKind::InfoYesNo) != core::BoxButton::Yes)
        return;
    for (const int code : codes) {
        TThreadData *rec = find(code);
        if (!rec)
            continue;
        // Each device flips its own flag: a mixed selection stays mixed.
        const bool wanted = !rec->connected;
        // The kernel is asked only when the write succeeded and a channel exists; with the
        // database lost it gets false while the stored wish still becomes wanted. A refusal writes
        // the old value back.
        if (rec->GravaConectado(m_dm, wanted).ok && rec->threadIndex >= 0
            && !m_kernel.DefineConectado(rec->threadIndex, wanted && !m_dbLost)) {
            logChannel(*rec, QStringLiteral("DefineConectado failed"));
            rec->GravaConectado(m_dm, !wanted);
        }
        Q_EMIT deviceChanged(code);
    }
}

QList<int> DeviceRegistry::ExcluiEquipamentos(const QList<int> &codes)
{
    QList<int> removed;
    if (codes.isEmpty())
        return removed;
    if (core::fncMensagem(QStringLiteral("Deseja realmente excluir os equipamentos selecionados?"),
                          core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes)
        return removed;
    // Asked first, then done: no box opens while a transaction is open, and
    // each record is looked up again by its code after the last one's signals.
    bool failed = false;
    for (const int code : codes) {
        TThreadData *rec = find(code);
        if (!rec)
            continue;
        // A failed device stays in the map and the loop goes on; one error box after the loop
        // covers all failures.
        if (!deleteDevice(*rec)) {
            failed = true;
            continue;
        }
        // Erased before placeCode, which then only drops it from the order.
        m_records.erase(code);
        placeCode(code);
        removed << code;
        Q_EMIT deviceRemoved(code);
    }
    if (failed)
        core::fncMensagem(QStringLiteral("Falha ao excluir equipamento"), core::BoxKind::ErrorOk);
    return removed;
}

bool DeviceRegistry::deleteDevice(TThreadData &rec)
{
    // The rows go first inside a transaction; the channel is removed before the
    // commit, so a refused removal or a failed write leaves the device whole.
    db::TransactionGuard tx(m_dm);
    if (!tx.active()) {
        logChannel(rec, QStringLiteral("no transaction for delete"));
        return false;
    }
    const db::QueryResult links = m_dm.OpenQuery(
        QStringLiteral("SELECT KV01_NR_CONFIG, KV01_NR_CONFIGDSP, KV01_NR_FORMATO, KV01_NR_MSGPADRAO, KV01_NR_NUM "
                       "FROM KV01 WHERE KV01_AT_COD = ?"),
        {rec.code});
    // The link columns give the keys of the KV21, KV06, KV03 and KV16 rows deleted below, and the
    // number recorded in KV40.
    if (!links.ok || links.isEmpty()) {
        logChannel(rec, QStringLiteral("device row not readable for delete"));
        return false;
    }
    const QVariant code = rec.code;
    auto link = [&links](const char *c) { return QVariant(links.integer(0, QString::fromLatin1(c))); };
    // KV01 is deleted after the rows reached through its link columns and its code; the final
    // insert records the removed code and number in KV40.
    const QList<db::SqlStatement> statements{
        {QStringLiteral("DELETE FROM KV21 WHERE KV21_AT_COD = ?"), {link("KV01_NR_CONFIG")}},
        {QStringLiteral("DELETE FROM KV06 WHERE KV06_AT_COD = ?"), {link("KV01_NR_CONFIGDSP")}},
        {QStringLiteral("DELETE FROM KV07 WHERE KV07_NR_EQUIPAMENTO = ?"), {code}},
        {QStringLiteral("DELETE FROM KV03 WHERE KV03_AT_COD = ?"), {link("KV01_NR_FORMATO")}},
        {QStringLiteral("DELETE FROM KV16 WHERE KV16_AT_COD = ?"), {link("KV01_NR_MSGPADRAO")}},
        {QStringLiteral("DELETE FROM KV25 WHERE KV25_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV39 WHERE KV39_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV14 WHERE KV14_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV27 WHERE KV27_NR_EQUIP = ?"), {code}},
        // Rows a later device with the same key would inherit (KV36 grants access online).
        {QStringLiteral("DELETE FROM KV12 WHERE KV12_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV13 WHERE KV13_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV18 WHERE KV18_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV36 WHERE KV36_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV38 WHERE KV38_NR_EQUIP = ?"), {code}},
        {QStringLiteral("DELETE FROM KV01 WHERE KV01_AT_COD = ?"), {code}},
        {QStringLiteral("INSERT INTO KV40 (KV40_NR_ID, KV40_NR_NUM) VALUES (?, ?)"), {code, link("KV01_NR_NUM")}},
    };
    // All statements run as one batch inside the open transaction.
    const db::ExecResult deleted = m_dm.ExecBatch(statements);
    if (!deleted.ok) {
        logChannel(rec, QStringLiteral("delete failed: ") + deleted.error);
        return false;   // the guard rolls back
    }
    // For Serial 485 the number is selected first so the removal takes off this device; failing
    // either step returns before the commit and leaves threadIndex set.
    if (rec.threadIndex >= 0) {
        // On a line, the device taken off is the one this thread addresses.
        if ((rec.commType == kernel::ComSerial485 && !m_kernel.SelecionaNumero485(rec.threadIndex, rec.number))
            || !m_kernel.RemoveEquipamento(rec.threadIndex)) {
            logChannel(rec, QStringLiteral("RemoveEquipamento failed"));
                return false;
        }
        rec.threadIndex = -1;
    }
    const db::ExecResult committed = tx.commit();
    if (!committed.ok) {
        // The rows are back: so is the channel.
        logChannel(rec, QStringLiteral("delete not committed: ") + committed.error);
        // openChannel opens a new channel only when the device is active.
        openChannel(rec);
        return false;
    }
    return true;
}

bool DeviceRegistry::DefinePrioridade(const QList<int> &codes, int prioridade)
{
    // 0 to 6 matches the names NomePrioridade knows; anything else changes nothing.
    if (prioridade < 0 || prioridade > 6)
        return false;
    bool ok = true;
    for (const int code : codes) {
        TThreadData *rec = find(code);
        if (!rec)
            continue;
        // A failed write skips the kernel and the signal for that device; the loop continues.
        if (!rec->GravaPrioridade(m_dm, prioridade).ok) {
            ok = false;
            continue;
        }
        if (rec->threadIndex >= 0 && !m_kernel.DefinePrioridade(rec->threadIndex, prioridade)) {
            logChannel(*rec, QStringLiteral("DefinePrioridade failed"));
            ok = false;
        }
        Q_EMIT deviceChanged(code);
    }
    return ok;
}

db::ExecResult DeviceRegistry::GravaDescricao(int code, const QString &descricao)
{
    TThreadData *rec = find(code);
    if (!rec)
        return db::ExecResult::failure(QStringLiteral("no device %1").arg(code));
    const db::ExecResult r = rec->GravaDescricao(m_dm, descricao);
    if (r.ok) {
        // A new description can move the device in display order.
        placeCode(code);
        Q_EMIT deviceChanged(code);
    }
    return r;
}

void DeviceRegistry::setRecordCount(int code, int count)
{
    // These counters change only the in-memory record; unknown codes are ignored.
    if (TThreadData *rec = find(code)) {
        rec->recordCount = count;
        Q_EMIT deviceChanged(code);
    }
}

void DeviceRegistry::setTurnstileState(int code, const kernel::SStatusCatraca &status)
{
    if (TThreadData *rec = find(code)) {
        rec->turnstileState = status;
        Q_EMIT deviceChanged(code);
    }
}

void DeviceRegistry::setRunningTotal(int code, qint64 total)
{
    if (TThreadData *rec = find(code)) {
        rec->runningTotal = total;
        Q_EMIT deviceChanged(code);
    }
}

void DeviceRegistry::announceEdit(int code)
{
    const TThreadData *rec = record(code);
    // Only GPRS devices get the warning before an edit.
    if (rec && rec->commType == kernel::ComGprs)
        core::fncMensagem(QStringLiteral("Após alterar o equipamento GPRS você deverá aguardar a sincronização entre o "
                                         "software e o equipamento."),
                          core::BoxKind::WarningOk);
}

bool DeviceRegistry::afterEdit(int code)
{
    TThreadData *rec = find(code);
    if (!rec)
        return CarregaEquipamentos(code);
    if (!rec->Carrega(m_dm))
        return false;
    // A Serial 485 device selects its possibly changed number on the existing channel, then
    // CarregaEquipamentos loads it again and rebuilds the channel through loadOne.
    if (rec->commType == kernel::ComSerial485 && rec->threadIndex >= 0
        && !m_kernel.SelecionaNumero485(rec->threadIndex, rec->number))
        logChannel(*rec, QStringLiteral("SelecionaNumero485 failed"));
    return CarregaEquipamentos(code);
}

void DeviceRegistry::setAlive(int code, bool alive)
{
    TThreadData *rec = find(code);
    // exchange returns the previous flag, so deviceChanged is emitted only on a real change.
    if (!rec || rec->flags->alive.exchange(alive) == alive)
        return;
    Q_EMIT deviceChanged(code);
}

void DeviceRegistry::disconnectAll()
{
    // m_dbLost also makes configureChannel and the toggles keep later channels off until
    // reconnectAll.
    m_dbLost = true;
    for (auto &entry : m_records) {
        TThreadData &rec = entry.second;
        if (rec.threadIndex >= 0 && !m_kernel.DefineConectado(rec.threadIndex, false))
            logChannel(rec, QStringLiteral("DefineConectado(false) failed"));
    }
}

void DeviceRegistry::reconnectAll()
{
    m_dbLost = false;
    for (auto &entry : m_records) {
        TThreadData &rec = entry.second;
        // The device's own wish, not "connected": the operator may have switched it off.
        if (rec.threadIndex >= 0 && !m_kernel.DefineConectado(rec.threadIndex, rec.connected))
            logChannel(rec, QStringLiteral("DefineConectado failed"));
    }
}

// Called from the destructor so every channel is removed from the kernel before the records go.
void DeviceRegistry::closeChannels()
{
    for (auto &entry : m_records)
        closeChannel(entry.second);
}

} // namespace q9::device
