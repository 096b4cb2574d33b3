#include "records/tpersistregs.h"

#include "core/clock.h"
#include "core/cp1252codec.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "records/badgerows.h"
#include "records/deferredoutput.h"
#include "records/outputappender.h"
#include "records/outputfilewriter.h"
#include "records/packettimings.h"
#include "records/persistcache.h"
#include "records/storedpacket.h"
#include "records/tconfigsaida.h"
#include "records/tvq9layout.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <optional>

namespace q9::records {

namespace {

const QString kClass = QStringLiteral("TPersistRegs");

PersistResult databaseFailure(const QString &detail)
{
    return PersistResult::databaseFailure(detail);
}

QString failureText(const char *what)
{
    return core::TranslateFill(QStringLiteral("Falha ao %s"), {core::Translate(QString::fromUtf8(what))});
}

} // namespace

TPersistRegs::TPersistRegs(int deviceCode) : m_deviceCode(deviceCode) {}

void TPersistRegs::AddPunch(const TMarcacao &punch)
{
    m_own.append(TRegClass(punch));
}

void TPersistRegs::SetList(const TRegList &list)
{
    m_external = &list;
}

// The punches of one store that were not stored before, and the packet to
// record as the device's last stored packet in place of the one before.
struct TPersistRegs::Pending
{
    QList<TMarcacao> fresh;
    StoredPacket before;
    StoredPacket packet;
    int skipped = 0;
};

// The presence (KV02) and route (KV34) updates of a store, one per badge:
// for presence the latest moment wins (the first of equal ones), as the
// row-by-row updates would leave it; route updates set "now" where still empty.
struct TPersistRegs::Presence
{
    struct State
    {
        bool dentro = false;
        QDateTime moment;
    };
    QStringList order;
    QHash<QString, State> latest;
    QStringList entries;
    QStringList routeExits;
};

PersistResult TPersistRegs::Persist(db::TdmMain &dm)
{
    // A store in a transaction of its own that finds a row changed by a
    // writer that committed after it began (an online decision updating the
    // same employee's presence) is rolled back whole; it is stored again in a
    // new transaction. A store inside its caller's transaction leaves that to
    // the caller.
    constexpr int kTries = 3;
    const bool own = !dm.inTransaction();
    for (int attempt = 1;; ++attempt) {
        PersistResult result = store(dm);
        const bool conflict = result.failure == PersistFailure::Busy
                              || (result.failure == PersistFailure::Database && db::IsWriteConflict(result.detail));
        if (!own || !conflict || attempt == kTries)
            return result;
    }
}

PersistResult TPersistRegs::store(db::TdmMain &dm)
{
    const core::Clock &clock = m_clock ? *m_clock : core::Clock::system();
    const TRegList &regs = list();
    PersistResult result;
    if (regs.isEmpty()) {
        result.ok = true;
        return result;
    }
    PersistCache ownCache;
    PersistCache &cache = m_cache ? *m_cache : ownCache;
    PacketTimings *timings = cache.timings;

    Pending pending;
    OutputAppender output;
    {
        PhaseTimer reads(timings, PacketTimings::Reads);
        if (PersistResult read = selectFresh(dm, regs, pending, cache); !read)
            return read;
        result.skipped = pending.skipped;
        // Everything that can fail before writing is resolved first.
        if (PersistResult resolved = resolveOutput(dm, pending.fresh, output, cache); !resolved)
            return resolved;
        if (PersistResult locked = lockOutput(dm, output, cache); !locked)
            return locked;
    }

    // One transaction, the store's own unless it joins its caller's (an
    // online burst): file states, rows, sequence range, file sizes and counters.
    const bool joins = dm.inTransaction();
    std::optional<db::TransactionGuard> transaction;
    if (!joins) {
        transaction.emplace(dm, db::TransactionMode::KeptStatements);
        if (!transaction->active())
            return databaseFailure(QStringLiteral("cannot begin a transaction"));
    }
    const QDateTime now = clock.now();
    Presence presence;
    {
        PhaseTimer reads(timings, PacketTimings::Reads);
        // A store that joins a transaction may still have to give a file its
        // first state; its caller registered the files beforehand. Files an
        // earlier store of the held output appended to continue from there.
        if (m_held)
            output.ContinueFrom(m_held->ends());
        if (PersistResult read = output.ReadState(dm, joins); !read)
            return read;
        if (PersistResult read = readEmployees(dm, pending.fresh, now, presence); !read)
            return read;
    }
    {
        PhaseTimer format(timings, PacketTimings::Format);
        result.messages = output.Format(pending.fresh).messages;
    }
    {
        // Appended now and flushed while the statements run; held output is
        // flushed once for all its appends, before that transaction commits.
        PhaseTimer files(timings, PacketTimings::Files);
        if (PersistResult appended = output.Append(false); !appended)
            return appended;
        if (!m_held)
            output.StartSync();
    }
    // Whatever fails from here on leaves no line behind.
    const auto giveUp = [&output](const PersistResult &failed) {
        output.FinishSync();
        output.Undo();
        return failed;
    };
    {
        // The route rows only filter updates: read while the files flush.
        PhaseTimer reads(timings, PacketTimings::Reads);
        if (PersistResult read = readRoutes(dm, presence); !read)
            return giveUp(read);
    }
    QList<db::SqlStatement> rows;
    QList<db::SqlStatement> presenceUpdates;
    if (m_options.GravaBanco) {
        rows = punchStatements(pending.fresh, now);
        presenceUpdates = presenceStatements(presence, now);
    }
    // Held output commits its files' sizes once, for all its stores.
    const QList<db::SqlStatement> bookkeeping = pending.before.ReplaceWith(pending.packet, m_deviceCode, now)
                                                + (m_held ? QList<db::SqlStatement>() : output.CommitStatements());
    const int punches = int(pending.fresh.size());
    const int total = int(rows.size() + bookkeeping.size() + presenceUpdates.size());
    {
        PhaseTimer insert(timings, PacketTimings::Insert);
        if (PersistResult ran = run(dm, rows, punches, 0, total); !ran)
            return giveUp(ran);
    }
    {
        // The sequence range and the files' sizes lock rows nobody else
        // writes while this store holds the device and the files, so they run
        // while the files still flush; only the commit waits for the disk.
        PhaseTimer update(timings, PacketTimings::Updates);
        if (PersistResult ran = run(dm, bookkeeping, punches, int(rows.size()), total); !ran)
            return giveUp(ran);
    }
    {
        PhaseTimer files(timings, PacketTimings::Files);
        if (!output.FinishSync()) {
            return giveUp(PersistResult::fail(PersistFailure::OutputFile,
                                              core::Translate(QStringLiteral("Falha ao criar arquivo de saída")),
                                              QStringLiteral("fsync")));
        }
    }
    {
        // Last: the rows they lock (an employee's presence, which online
        // decisions update too) are held only until the commit that follows.
        PhaseTimer update(timings, PacketTimings::Updates);
        if (PersistResult ran = run(dm, presenceUpdates, punches, int(rows.size() + bookkeeping.size()), total);
            !ran)
            return giveUp(ran);
    }
    if (transaction) {
        PhaseTimer insert(timings, PacketTimings::Insert);
        const db::ExecResult committed = transaction->commit();
        if (!committed) {
            output.Undo();
            cache.stored.reset();
            return databaseFailure(committed.error);
        }
        cache.stored = pending.before.Replaced(pending.packet);
    }
    if (m_held)
        m_held->keep(std::move(output));
    result.ok = true;
    result.stored = punches;
    return result;
}

PersistResult TPersistRegs::selectFresh(db::TdmMain &dm, const TRegList &regs, Pending &pending,
                                        PersistCache &cache) const
{
    // Online punches carry no packet: nothing of theirs is taken as stored before.
    if (m_external == nullptr) {
        for (const TRegClass &holder : regs)
            pending.fresh << holder.Marcacao;
        return PersistResult::success();
    }
    if (!cache.stored) {
        const db::ReadResult<StoredPacket> before = StoredPacket::Read(dm, m_deviceCode);
        if (!before)
            return databaseFailure(before.error);
        cache.stored = before.value;
    }
    pending.before = *cache.stored;
    QList<kernel::SRegistro> received;
    for (const TRegClass &holder : regs)
        received << holder.Marcacao.Registro;
    pending.packet = StoredPacket::Of(received);
    // Skip a re-delivered packet's records.
    const bool again = pending.before.Redelivers(received);
    for (const TRegClass &holder : regs) {
        if (again && pending.before.Contains(holder.Marcacao.Registro.Sequencia))
            ++pending.skipped;
        else
            pending.fresh << holder.Marcacao;
    }
    return PersistResult::success();
}

PersistResult TPersistRegs::loadOutputs(db::TdmMain &dm, PersistCache &cache) const
{
    if (cache.outputs)
        return PersistResult::success();
    const db::ReadResult<QList<TConfigSaida>> configs = LoadOutputConfigs(dm, m_deviceCode);
    if (!configs)
        return databaseFailure(configs.error);
    OutputAppender resolving;
    PersistResult resolved = resolving.Resolve(configs.value);
    if (resolved)
        cache.outputs = resolving.outputs();
    return resolved;
}

PersistResult TPersistRegs::resolveOutput(db::TdmMain &dm, const QList<TMarcacao> &fresh,
                                          OutputAppender &output, PersistCache &cache) const
{
    if (!m_options.GravaTxt || fresh.isEmpty())
        return PersistResult::success();
    if (PersistResult loaded = loadOutputs(dm, cache); !loaded)
        return loaded;
    if (cache.outputs->isEmpty() && m_requireOutput) {
        return PersistResult::fail(PersistFailure::NoOutputConfig, failureText("gravar registros"),
                                   QStringLiteral("device %1 has no output configuration").arg(m_deviceCode));
    }
    output.Use(*cache.outputs);
    return PersistResult::success();
}

QStringList TPersistRegs::OutputFiles(db::TdmMain &dm)
{
    PersistCache own;
    PersistCache &cache = m_cache ? *m_cache : own;
    QStringList files;
    if (!m_options.GravaTxt || !loadOutputs(dm, cache))
        return files;
    for (const OutputAppender::Output &o : std::as_const(*cache.outputs))
        files << o.path;
    return files;
}

PersistResult TPersistRegs::lockOutput(db::TdmMain &dm, OutputAppender &output, PersistCache &cache) const
{
    if (output.outputs().isEmpty())
        return PersistResult::success();
    // Never wait for a file while holding others (an online burst).
    if (PersistResult locked = output.Lock(!m_held || !m_held->holdsAny()); !locked)
        return locked;
    // A file's first state is committed before any line is appended to it,
    // so a crash after the append finds lines to cut back.
    if (dm.inTransaction())
        return PersistResult::success();
    return output.Register(dm, cache.registeredFiles);
}

PersistResult TPersistRegs::readEmployees(db::TdmMain &dm, QList<TMarcacao> &fresh, const QDateTime &now,
                                          Presence &presence) const
{
    if (m_options.GravaBanco) {
        for (const TMarcacao &punch : std::as_const(fresh)) {
            const kernel::SRegistro &r = punch.Registro;
            if ((r.Flag != 4 && punch.Catraca) || r.Negado)
                continue;
            const QDateTime moment = storedMoment(punch, now);
            auto it = presence.latest.find(r.Matricula);
            if (it == presence.latest.end()) {
                presence.order << r.Matricula;
                presence.latest.insert(r.Matricula, {!r.Saida, moment});
            } else if (it->moment < moment) {
                *it = {!r.Saida, moment};
            }
            if (!r.Saida && !presence.entries.contains(r.Matricula))
                presence.entries << r.Matricula;
            else if (r.Saida && punch.SaidaRota && !presence.routeExits.contains(r.Matricula))
                presence.routeExits << r.Matricula;
        }
    }
    // Below a chunk of badges an update costs no more than the read that
    // would spare it.
    const bool employeesFirst = presence.order.size() >= BadgeRows::kChunk;
    QStringList employees = employeesFirst ? presence.order : QStringList();
    for (const TMarcacao &punch : std::as_const(fresh)) {
        if (!m_replacementsKnown && !punch.Substituto && !employees.contains(punch.Registro.Matricula))
            employees << punch.Registro.Matricula;
    }
    if (!employees.isEmpty()) {
        const db::ReadResult<BadgeRows> found = BadgeRows::ReadEmployees(dm, employees);
        if (!found)
            return databaseFailure(found.error);
        if (!m_replacementsKnown) {
            for (TMarcacao &punch : fresh) {
                if (!punch.Substituto)
                    punch.DefineSubstituto(found.value.replacement(punch.Registro.Matricula));
            }
        }
        if (employeesFirst) {
            presence.order.removeIf([&found](const QString &badge) { return !found.value.hasEmployee(badge); });
        }
    }
    return PersistResult::success();
}

PersistResult TPersistRegs::readRoutes(db::TdmMain &dm, Presence &presence) const
{
    if (presence.entries.size() + presence.routeExits.size() >= BadgeRows::kChunk) {
        QStringList routes = presence.entries;
        for (const QString &badge : std::as_const(presence.routeExits)) {
            if (!routes.contains(badge))
                routes << badge;
        }
        const db::ReadResult<BadgeRows> found = BadgeRows::ReadRoutes(dm, routes);
        if (!found)
            return databaseFailure(found.error);
        presence.entries.removeIf([&found](const QString &badge) { return !found.value.entryOpen(badge); });
        presence.routeExits.removeIf([&found](const QString &badge) { return !found.value.exitOpen(badge); });
    }
    return PersistResult::success();
}

QDateTime TPersistRegs::storedMoment(const TMarcacao &punch, const QDateTime &now) const
{
    const bool serverTime = m_serverTime && m_options.ServerDateTime;
    return serverTime ? now : punch.Registro.DataHora;
}

QList<db::SqlStatement> TPersistRegs::punchStatements(const QList<TMarcacao> &fresh, const QDateTime &now) const
{
    QList<db::SqlStatement> batch;
    batch.reserve(fresh.size());
    for (const TMarcacao &punch : fresh) {
        const kernel::SRegistro &r = punch.Registro;
        batch.append({QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, "
                                     "KV22_DT_REGISTRO, KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, "
                                     "KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, KV22_BL_ACESSONEG, KV22_FL_TIPONEG, "
                                     "KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {m_deviceCode, int(punch.Catraca), punch.MatriculaGravada(), storedMoment(punch, now),
                       int(r.Saida), int(r.LiberadoMaster), int(r.Flag == 4), int(r.LiberadoFuncao), r.Origem,
                       int(r.Negado), r.TipoNegacao, r.Funcao, qint64(r.Flag), r.Controlador}});
    }
    return batch;
}

QList<db::SqlStatement> TPersistRegs::presenceStatements(const Presence &presence, const QDateTime &now) const
{
    QList<db::SqlStatement> batch;
    for (const QString &badge : std::as_const(presence.order)) {
        const Presence::State &p = presence.latest[badge];
        batch.append({QStringLiteral("UPDATE KV02 SET KV02_BL_DENTRO = ?, KV02_DT_DENTRO = ? "
                                     "WHERE KV02_ST_MATRICULA = ? and "
                                     "(KV02_DT_DENTRO < ? or KV02_DT_DENTRO IS NULL)"),
                      {int(p.dentro), p.moment, badge, p.moment}});
    }
    for (const QString &badge : std::as_const(presence.entries)) {
        batch.append({QStringLiteral("UPDATE KV34 SET KV34_DT_ENTRADA = ? WHERE "
                                     "KV34_ST_MATRICULA = ? and KV34_DT_ENTRADA IS NULL"),
                      {now, badge}});
    }
    for (const QString &badge : std::as_const(presence.routeExits)) {
        batch.append({QStringLiteral("UPDATE KV34 SET KV34_DT_SAIDA = ? WHERE "
                                     "KV34_ST_MATRICULA = ? and KV34_DT_SAIDA IS NULL"),
                      {now, badge}});
    }
    return batch;
}

PersistResult TPersistRegs::run(db::TdmMain &dm, const QList<db::SqlStatement> &batch, int punches, int done,
                                int total) const
{
    if (batch.isEmpty())
        return PersistResult::success();
    const db::ExecResult ran = dm.ExecBatch(batch, [this, punches, done, total](int, int index) {
        if (m_progress)
            // index counts from 0: the last statement reports every punch.
            m_progress(punches, int(qint64(done + index + 1) * punches / std::max(total, 1)));
    });
    if (!ran)
        return databaseFailure(ran.error);
    return PersistResult::success();
}

bool TPersistRegs::CutBackOutputFiles(db::TdmMain &dm)
{
    const db::QueryResult rows = dm.OpenQuery(
        QStringLiteral("SELECT KV42_ST_ARQUIVO, KV42_ST_TAMANHO FROM KV42 ORDER BY KV42_AT_COD"));
    if (!rows)
        return false;
    bool ok = true;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QString path = rows.text(i, QStringLiteral("KV42_ST_ARQUIVO"));
        const OutputFileWriter::Locks locks = OutputFileWriter::instance().lock({path});
        if (!OutputFileWriter::CutBack(path, rows.text(i, QStringLiteral("KV42_ST_TAMANHO")).toLongLong())) {
            core::LogError(kClass, QStringLiteral("CutBack"), path);
            ok = false;
        }
    }
    return ok;
}

} // namespace q9::records
