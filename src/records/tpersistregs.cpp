#include "records/tpersistregs.h"

#include "core/clock.h"
#include "core/cp1252codec.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "records/deferredoutput.h"
#include "records/outputappender.h"
#include "records/outputfilewriter.h"
#include "records/storedpacket.h"
#include "records/tconfigsaida.h"
#include "records/tvq9layout.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

namespace q9::records {

namespace {

const QString kClass = QStringLiteral("TPersistRegs");

PersistResult databaseFailure(const QString &detail)
{
    return PersistResult::databaseFailure(detail);
}

PersistResult passed()
{
    PersistResult result;
    result.ok = true;
    return result;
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

PersistResult TPersistRegs::Persist(db::TdmMain &dm)
{
    const core::Clock &clock = m_clock ? *m_clock : core::Clock::system();
    const TRegList &regs = list();
    PersistResult result;
    if (regs.isEmpty()) {
        result.ok = true;
        return result;
    }

    Pending pending;
    if (PersistResult read = selectFresh(dm, regs, pending); !read)
        return read;
    result.skipped = pending.skipped;
    if (PersistResult looked = applyReplacements(dm, pending.fresh); !looked)
        return looked;

    OutputAppender output;
    if (PersistResult resolved = resolveOutput(dm, pending.fresh, output); !resolved)
        return resolved;
    // The lines, numbered from each file's committed counter, under the files' locks.
    const PersistResult built = output.Build(dm, pending.fresh, !m_held || !m_held->holdsAny());
    if (!built)
        return built;
    result.messages = built.messages;
    // Append and flush every file; a failure takes back what was appended.
    // Held output is flushed once for all its appends, before that transaction commits.
    const PersistResult appended = output.Append(!m_held);
    if (!appended)
        return appended;

    // One transaction: rows, sequence range, file sizes and counters.
    const QDateTime now = clock.now();
    QList<db::SqlStatement> batch;
    if (m_options.GravaBanco)
        batch << punchStatements(pending.fresh, now) << presenceStatements(pending.fresh, now);
    batch << rangeStatements(pending, now) << output.CommitStatements();
    if (PersistResult committed = commit(dm, batch, output, int(pending.fresh.size())); !committed)
        return committed;
    if (m_held)
        m_held->keep(std::move(output));
    result.ok = true;
    result.stored = int(pending.fresh.size());
    return result;
}

PersistResult TPersistRegs::selectFresh(db::TdmMain &dm, const TRegList &regs, Pending &pending) const
{
    // Online punches carry no packet: nothing of theirs is taken as stored before.
    if (m_external == nullptr) {
        for (const TRegClass &holder : regs)
            pending.fresh << holder.Marcacao;
        return passed();
    }
    const db::ReadResult<StoredPacket> before = StoredPacket::Read(dm, m_deviceCode);
    if (!before)
        return databaseFailure(before.error);
    pending.before = before.value;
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
    return passed();
}

PersistResult TPersistRegs::applyReplacements(db::TdmMain &dm, QList<TMarcacao> &fresh) const
{
    // Looked up for the packet's distinct badges at once.
    QHash<QString, QString> replacements;
    QStringList badges;
    for (const TMarcacao &punch : std::as_const(fresh)) {
        if (!m_replacementsKnown && !punch.Substituto && !replacements.contains(punch.Registro.Matricula)) {
            replacements.insert(punch.Registro.Matricula, QString());
            badges << punch.Registro.Matricula;
        }
    }
    constexpr int kChunk = 50;
    for (qsizetype from = 0; from < badges.size(); from += kChunk) {
        const QStringList chunk = badges.mid(from, kChunk);
        QStringList marks;
        QVariantList params;
        for (const QString &badge : chunk) {
            marks << QStringLiteral("?");
            params << badge;
        }
        const db::QueryResult rows = dm.OpenQuery(
            QStringLiteral("SELECT KV02_ST_MATRICULA, KV02_ST_MATRICULA_DESCRIPTO FROM KV02 "
                           "WHERE KV02_ST_MATRICULA IN (%1)").arg(marks.join(QStringLiteral(", "))),
            params);
        if (!rows)
            return databaseFailure(rows.error);
        for (int i = 0; i < rows.rowCount(); ++i) {
            replacements.insert(rows.text(i, QStringLiteral("KV02_ST_MATRICULA")),
                                rows.text(i, QStringLiteral("KV02_ST_MATRICULA_DESCRIPTO")));
        }
    }
    for (TMarcacao &punch : fresh) {
        if (!punch.Substituto)
            punch.DefineSubstituto(replacements.value(punch.Registro.Matricula));
    }
    return passed();
}

PersistResult TPersistRegs::resolveOutput(db::TdmMain &dm, const QList<TMarcacao> &fresh,
                                          OutputAppender &output) const
{
    // Output files and layouts, all resolved before anything is written.
    if (!m_options.GravaTxt || fresh.isEmpty())
        return passed();
    const db::ReadResult<QList<TConfigSaida>> configs = LoadOutputConfigs(dm, m_deviceCode);
    if (!configs)
        return databaseFailure(configs.error);
    if (configs.value.isEmpty() && m_requireOutput) {
        return PersistResult::fail(PersistFailure::NoOutputConfig, failureText("gravar registros"),
                                   QStringLiteral("device %1 has no output configuration").arg(m_deviceCode));
    }
    return output.Resolve(configs.value);
}

QDateTime TPersistRegs::storedMoment(const TMarcacao &punch, const QDateTime &now) const
{
    const bool serverTime = m_serverTime && m_options.ServerDateTime;
    return serverTime ? now : punch.Registro.DataHora;
}

QList<db::SqlStatement> TPersistRegs::punchStatements(const QList<TMarcacao> &fresh, const QDateTime &now) const
{
    QList<db::SqlStatement> batch;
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

QList<db::SqlStatement> TPersistRegs::presenceStatements(const QList<TMarcacao> &fresh,
                                                         const QDateTime &now) const
{
    // One update per badge: for presence the latest moment wins (the first
    // of equal ones), as the row-by-row updates would leave it; route updates
    // set "now" where still empty.
    struct Presence
    {
        bool dentro = false;
        QDateTime moment;
    };
    QStringList presenceOrder;
    QHash<QString, Presence> presence;
    QStringList entries;
    QStringList routeExits;
    for (const TMarcacao &punch : fresh) {
        const kernel::SRegistro &r = punch.Registro;
        if ((r.Flag != 4 && punch.Catraca) || r.Negado)
            continue;
        const QDateTime moment = storedMoment(punch, now);
        auto it = presence.find(r.Matricula);
        if (it == presence.end()) {
            presenceOrder << r.Matricula;
            presence.insert(r.Matricula, {!r.Saida, moment});
        } else if (it->moment < moment) {
            *it = {!r.Saida, moment};
        }
        if (!r.Saida && !entries.contains(r.Matricula))
            entries << r.Matricula;
        else if (r.Saida && punch.SaidaRota && !routeExits.contains(r.Matricula))
            routeExits << r.Matricula;
    }
    QList<db::SqlStatement> batch;
    for (const QString &badge : std::as_const(presenceOrder)) {
        const Presence &p = presence[badge];
        batch.append({QStringLiteral("UPDATE KV02 SET KV02_BL_DENTRO = ?, KV02_DT_DENTRO = ? "
                                     "WHERE KV02_ST_MATRICULA = ? and "
                                     "(KV02_DT_DENTRO < ? or KV02_DT_DENTRO IS NULL)"),
                      {int(p.dentro), p.moment, badge, p.moment}});
    }
    for (const QString &badge : std::as_const(entries)) {
        batch.append({QStringLiteral("UPDATE KV34 SET KV34_DT_ENTRADA = ? WHERE "
                                     "KV34_ST_MATRICULA = ? and KV34_DT_ENTRADA IS NULL"),
                      {now, badge}});
    }
    for (const QString &badge : std::as_const(routeExits)) {
        batch.append({QStringLiteral("UPDATE KV34 SET KV34_DT_SAIDA = ? WHERE "
                                     "KV34_ST_MATRICULA = ? and KV34_DT_SAIDA IS NULL"),
                      {now, badge}});
    }
    return batch;
}

QList<db::SqlStatement> TPersistRegs::rangeStatements(const Pending &pending, const QDateTime &now) const
{
    return pending.before.ReplaceWith(pending.packet, m_deviceCode, now);
}

PersistResult TPersistRegs::commit(db::TdmMain &dm, const QList<db::SqlStatement> &batch,
                                   const OutputAppender &output, int punches) const
{
    const int statements = int(batch.size());
    const db::ExecResult committed = dm.ExecBatch(batch, [this, punches, statements](int, int index) {
        if (m_progress)
            // index counts from 0: the last statement reports every punch.
            m_progress(punches, int(qint64(index + 1) * punches / std::max(statements, 1)));
    });
    if (!committed) {
        output.Undo();
        return databaseFailure(committed.error);
    }
    return passed();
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
