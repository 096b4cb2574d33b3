#include "records/tpersistregs.h"

#include "core/clock.h"
#include "core/cp1252codec.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "records/deferredoutput.h"
#include "records/outputappender.h"
#include "records/outputfilewriter.h"
#include "records/tconfigsaida.h"
#include "records/tvq9layout.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

namespace q9::records {

namespace {

const QString kClass = QStringLiteral("TPersistRegs");

// The sequence numbers of the last packet stored for a device. A packet
// whose records fall in this range was stored but not deleted on the device
// (the delete failed or the link dropped) and comes again.
struct SequenceRange
{
    bool known = false;
    qint64 key = 0;
    quint64 first = 0;
    quint64 last = 0;

    bool contains(quint64 sequence) const
    {
        return known && sequence != 0 && sequence >= first && sequence <= last;
    }
};

PersistResult databaseFailure(const QString &detail)
{
    return PersistResult::databaseFailure(detail);
}

QString failureText(const char *what)
{
    return core::Translate(QStringLiteral("Falha ao %s"))
        .replace(QStringLiteral("%s"), core::Translate(QString::fromUtf8(what)));
}

db::ReadResult<SequenceRange> readRange(db::TdmMain &dm, int deviceCode)
{
    const db::QueryResult rows = dm.OpenQuery(
        QStringLiteral("SELECT KV41_AT_COD, KV41_ST_SEQ_INICIO, KV41_ST_SEQ_FIM FROM KV41 "
                       "WHERE KV41_NR_EQUIP = ? ORDER BY KV41_AT_COD"),
        {deviceCode});
    if (!rows)
        return db::ReadResult<SequenceRange>::failure(rows.error);
    SequenceRange range;
    if (!rows.isEmpty()) {
        bool firstOk = false;
        bool lastOk = false;
        range.key = rows.integer(0, QStringLiteral("KV41_AT_COD"));
        range.first = rows.text(0, QStringLiteral("KV41_ST_SEQ_INICIO")).toULongLong(&firstOk);
        range.last = rows.text(0, QStringLiteral("KV41_ST_SEQ_FIM")).toULongLong(&lastOk);
        range.known = firstOk && lastOk;
        if (!range.known)
            range.first = range.last = 0;
    }
    db::ReadResult<SequenceRange> result = db::ReadResult<SequenceRange>::row(range);
    result.found = !rows.isEmpty();
    return result;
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

PersistResult TPersistRegs::Persist(db::TdmMain &dm)
{
    const core::Clock &clock = m_clock ? *m_clock : core::Clock::system();
    const TRegList &regs = list();
    PersistResult result;
    if (regs.isEmpty()) {
        result.ok = true;
        return result;
    }

    // 1. What was stored before: skip a re-delivered packet's records.
    const bool packet = m_external != nullptr;
    db::ReadResult<SequenceRange> range = db::ReadResult<SequenceRange>::noRow();
    if (packet) {
        range = readRange(dm, m_deviceCode);
        if (!range)
            return databaseFailure(range.error);
    }
    QList<TMarcacao> fresh;
    quint64 packetFirst = 0;
    quint64 packetLast = 0;
    for (const TRegClass &holder : regs) {
        const quint64 sequence = packet ? holder.Marcacao.Registro.Sequencia : 0;
        if (sequence != 0) {
            packetFirst = packetFirst == 0 ? sequence : std::min(packetFirst, sequence);
            packetLast = std::max(packetLast, sequence);
        }
        if (range.value.contains(sequence))
            ++result.skipped;
        else
            fresh << holder.Marcacao;
    }

    // 2. Replacement registrations, looked up for the packet's distinct badges at once.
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

    // 3. Output files and layouts, all resolved before anything is written.
    OutputAppender output;
    if (m_options.GravaTxt && !fresh.isEmpty()) {
        const db::ReadResult<QList<TConfigSaida>> configs = LoadOutputConfigs(dm, m_deviceCode);
        if (!configs)
            return databaseFailure(configs.error);
        if (configs.value.isEmpty() && m_requireOutput) {
            return PersistResult::fail(PersistFailure::NoOutputConfig, failureText("gravar registros"),
                                       QStringLiteral("device %1 has no output configuration").arg(m_deviceCode));
        }
        const PersistResult resolved = output.Resolve(configs.value);
        if (!resolved)
            return resolved;
    }

    // 4. The lines, numbered from each file's committed counter, under the files' locks.
    const PersistResult built = output.Build(dm, fresh, !m_held || !m_held->holdsAny());
    if (!built)
        return built;
    result.messages = built.messages;

    // 5. Append and flush every file; a failure takes back what was appended.
    // Held output is flushed once for all its appends, before that transaction commits.
    const PersistResult appended = output.Append(!m_held);
    if (!appended)
        return appended;

    // 6. One transaction: rows, sequence range, file sizes and counters.
    const bool serverTime = m_serverTime && m_options.ServerDateTime;
    const QDateTime now = clock.now();
    QList<db::SqlStatement> batch;
    if (m_options.GravaBanco) {
        // Presence and route updates, one per badge: for presence the latest
        // moment wins (the first of equal ones), as the row-by-row updates
        // would leave it; route updates set "now" where still empty.
        struct Presence
        {
            bool dentro = false;
            QDateTime moment;
        };
        QStringList presenceOrder;
        QHash<QString, Presence> presence;
        QStringList entries;
        QStringList routeExits;
        for (const TMarcacao &punch : std::as_const(fresh)) {
            const kernel::SRegistro &r = punch.Registro;
            const QDateTime moment = serverTime ? now : r.DataHora;
            batch.append({QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, "
                                         "KV22_DT_REGISTRO, KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, "
                                         "KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, KV22_BL_ACESSONEG, KV22_FL_TIPONEG, "
                                         "KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {m_deviceCode, int(punch.Catraca), punch.MatriculaGravada(), moment, int(r.Saida),
                           int(r.LiberadoMaster), int(r.Flag == 4), int(r.LiberadoFuncao), r.Origem,
                           int(r.Negado), r.TipoNegacao, r.Funcao, qint64(r.Flag), r.Controlador}});
            if ((r.Flag == 4 || !punch.Catraca) && !r.Negado) {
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
        }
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
    }
    if (packetLast != 0) {
        const QVariantList values{QString::number(packetFirst), QString::number(packetLast), now};
        if (range.found) {
            batch.append({QStringLiteral("UPDATE KV41 SET KV41_ST_SEQ_INICIO = ?, KV41_ST_SEQ_FIM = ?, "
                                         "KV41_DT_ATUALIZACAO = ? WHERE KV41_AT_COD = ?"),
                          values + QVariantList{range.value.key}});
        } else {
            batch.append({QStringLiteral("INSERT INTO KV41 (KV41_ST_SEQ_INICIO, KV41_ST_SEQ_FIM, "
                                         "KV41_DT_ATUALIZACAO, KV41_NR_EQUIP) VALUES (?, ?, ?, ?)"),
                          values + QVariantList{m_deviceCode}});
        }
    }
    batch << output.CommitStatements();
    const int punches = int(fresh.size());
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
    if (m_held)
        m_held->keep(std::move(output));
    result.ok = true;
    result.stored = int(fresh.size());
    return result;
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
