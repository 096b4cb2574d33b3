/*
 * Turns punches into text lines for each output configuration, appends them to the output files,
 * and records each file's committed size and counter in KV42. The usual order is Resolve (or Use),
 * then Lock, ContinueFrom if needed, ReadState and Format, which Build chains together. After that
 * come Append and then either the caller's commit of CommitStatements or Undo. m_files, keyed by
 * canonical path, carries each file's committed state, the bytes Format built and the size Append
 * reached. Undo cuts each file back to its committed size, and WriteRecords runs the whole
 * sequence for one batch.
 */
#include "records/outputappender.h"

#include "core/cp1252codec.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "records/tvq9layout.h"

#include <QFileInfo>

#include <algorithm>

namespace q9::records {

PersistResult PersistResult::fail(PersistFailure kind, const QString &userText, const QString &detail)
{
    // Every failure built here is logged with its translated user text and its technical detail
    // before it is returned.
    core::LogError(QStringLiteral("TPersistRegs"), userText, detail);
    PersistResult r;
    r.failure = kind;
    r.error = userText;
    r.detail = detail;
    return r;
}

PersistResult PersistResult::databaseFailure(const QString &detail)
{
    return fail(PersistFailure::Database,
                core::TranslateFill(QStringLiteral("Falha ao %s"),
                                    {core::Translate(QStringLiteral("banco indisponível"))}),
                detail);
}

QString PersistResult::noOutputConfigText(const QString &deviceDescription)
{
    return core::TranslateFill(QStringLiteral("O Equipamento: %s, não possue um arquivo de saída"), {deviceDescription});
}

PersistResult OutputAppender::Resolve(const QList<TConfigSaida> &configs)
{
    for (const TConfigSaida &config : configs) {
        // The layout is loaded from the canonical path, but the error names config.Layout as
        // configured. The first failure stops Resolve, with m_outputs holding only the
        // configurations before it.
        const TVQ9Layout::LoadResult layout = TVQ9Layout::LoadLayout(OutputFileWriter::canonicalPath(config.Layout));
        if (!layout)
            return PersistResult::fail(PersistFailure::Layout, layout.userText(config.Layout), config.Layout);
        m_outputs << Output{config, layout.layout, OutputFileWriter::canonicalPath(config.Local)};
    }
    return PersistResult::success();
}

db::ReadResult<OutputAppender::FileState> OutputAppender::readFileState(db::TdmMain &dm, const QString &path,
                                                                        bool mayCreate)
{
    // A locking read: inside a transaction older than another writer's commit
    // (an online burst), a plain read would give the size before that commit,
    // and the file would be cut back over the other writer's lines. Locked,
    // the read gives the latest state or fails as a write conflict.
    const QString lock = dm.engineKind() == db::EngineKind::dbFirebird ? QStringLiteral(" WITH LOCK")
                                                                      : QStringLiteral(" FOR UPDATE");
    // If one path has several rows, ORDER BY makes the lowest key the one used, since only row 0
    // is read.
    const db::QueryResult rows = dm.OpenQuery(
        QStringLiteral("SELECT KV42_AT_COD, KV42_ST_TAMANHO, KV42_NR_INCREMENTO FROM KV42 "
                       "WHERE KV42_ST_ARQUIVO = ? ORDER BY KV42_AT_COD")
            + lock,
        {path});
    if (!rows)
        return db::ReadResult<FileState>::failure(rows.error);
    FileState state;
    if (!rows.isEmpty()) {
        state.key = rows.integer(0, QStringLiteral("KV42_AT_COD"));
        state.committedSize = rows.text(0, QStringLiteral("KV42_ST_TAMANHO")).toLongLong();
        state.counter = int(rows.integer(0, QStringLiteral("KV42_NR_INCREMENTO")));
        // A stored counter outside 0..99 restarts at 0.
        if (state.counter < 0 || state.counter > 99)
            state.counter = 0;
        return db::ReadResult<FileState>::row(state);
    }
    if (!mayCreate)
        return db::ReadResult<FileState>::failure(QStringLiteral("no committed state yet: ") + path);
    // A file from before this state was kept: what it holds counts as
    // committed. The row is committed before the first append (outside a
    // transaction here, or by RegisterFiles), so a crash after that append
    // finds lines to cut back.
    const QFileInfo info(path);
    // A missing file starts with a committed size of 0.
    state.committedSize = info.exists() ? info.size() : 0;
    const db::ReadResult<qint64> key = dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV42 (KV42_ST_ARQUIVO, KV42_ST_TAMANHO, KV42_NR_INCREMENTO) "
                       "VALUES (?, ?, 0)"),
        {path, QString::number(state.committedSize)}, QStringLiteral("KV42_AT_COD"));
    if (!key)
        return db::ReadResult<FileState>::failure(key.error);
    state.key = key.value;
    return db::ReadResult<FileState>::row(state);
}

PersistResult OutputAppender::Build(db::TdmMain &dm, const QList<TMarcacao> &punches, bool wait)
{
    // Each step returns its own failure; Format runs only once every file is locked and its state
    // has been read.
    if (PersistResult locked = Lock(wait); !locked)
        return locked;
    if (PersistResult read = ReadState(dm); !read)
        return read;
    return Format(punches);
}

PersistResult OutputAppender::Lock(bool wait)
{
    QStringList paths;
    for (const Output &o : std::as_const(m_outputs))
        paths << o.path;
    // lock() waits for every path. tryLock() gives nothing back when any path is held, and then
    // m_locks stays empty.
    if (wait) {
        m_locks.emplace(OutputFileWriter::instance().lock(paths));
    } else {
        std::optional<OutputFileWriter::Locks> taken = OutputFileWriter::instance().tryLock(paths);
        if (!taken) {
            PersistResult busy;
            busy.failure = PersistFailure::Busy;
            return busy;
        }
        m_locks.emplace(std::move(*taken));
    }
    return PersistResult::success();
}

PersistResult OutputAppender::Register(db::TdmMain &dm, QSet<QString> &known)
{
    for (const Output &o : std::as_const(m_outputs)) {
        // `known` persists across calls, so a file shared by several appenders is registered once.
        if (known.contains(o.path))
            continue;
        // Here readFileState may create the row, inserting KV42 with the file's current size when
        // none exists.
        const db::ReadResult<FileState> state = readFileState(dm, o.path);
        if (!state)
            return PersistResult::databaseFailure(state.error);
        known.insert(o.path);
    }
    return PersistResult::success();
}

PersistResult OutputAppender::ReadState(db::TdmMain &dm, bool mayCreate)
{
    for (const Output &o : std::as_const(m_outputs)) {
        // Files already in m_files, from ContinueFrom or an earlier call, keep that state; this is
        // why ContinueFrom has to come first.
        if (m_files.contains(o.path))
            continue;
        const db::ReadResult<FileState> state = readFileState(dm, o.path, mayCreate);
        if (!state && db::IsWriteConflict(state.error)) {
            // Another writer committed to the file after this transaction
            // began: the caller stores again in a transaction of its own.
            PersistResult busy;
            busy.failure = PersistFailure::Busy;
            busy.detail = state.error;
            return busy;
        }
        if (!state)
            return PersistResult::databaseFailure(state.error);
        m_files.insert(o.path, state.value);
    }
    return PersistResult::success();
}

PersistResult OutputAppender::Format(const QList<TMarcacao> &punches)
{
    PersistResult result;
    // Reset on every call and sized to the punches, so indexes match the caller's list.
    m_written = QList<bool>(punches.size(), false);
    bool incomplete = false;
    // Outputs form the outer loop: a punch accepted by two configurations gets a line in each
    // file, and a file shared by two outputs gets all of the first configuration's lines first.
    for (const Output &o : std::as_const(m_outputs)) {
        FileState &file = m_files[o.path];
        for (qsizetype i = 0; i < punches.size(); ++i) {
            const TMarcacao &punch = punches.at(i);
            if (!TVQ9Layout::Accepts(punch, o.config))
                continue;
            QString increment;
            if (o.layout.I.Ativo) {
                // The counter belongs to the file state, so outputs writing to the same file share
                // one numbering.
                file.counter = TVQ9Layout::NextIncrement(file.counter);
                increment = TVQ9Layout::IncrementText(file.counter);
            }
            const TVQ9Layout::Line line = TVQ9Layout::FormatLine(o.layout, punch, increment);
            // An incomplete line is still written and its punch still counts as written; the
            // failure shows only as a message, with ok left true.
            if (!line.complete) {
                incomplete = true;
                core::LogError(QStringLiteral("TVQ9Layout"), QStringLiteral("Falha ao escrever registro segundo layout"),
                               o.path + QStringLiteral(": ") + line.text);
            }
            file.data += core::Cp1252Codec::encode(line.text);
            // Each line ends with CR LF.
            file.data += "\r\n";
            m_written[i] = true;
        }
    }
    if (incomplete)
        result.messages << core::Translate(QStringLiteral("Falha ao escrever registro segundo layout"));
    result.ok = true;
    return result;
}

PersistResult OutputAppender::Append(bool sync)
{
    // Each file is written from its committed size, so a line past it from an uncommitted attempt
    // is not kept.
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        const OutputFileWriter::AppendResult appended =
            OutputFileWriter::Append(it.key(), it->committedSize, it->data, sync);
        if (!appended) {
            // Undo cuts back every file in m_files, including those not written yet, not only the
            // ones appended so far.
            Undo();
            return PersistResult::fail(PersistFailure::OutputFile,
                                       core::Translate(QStringLiteral("Falha ao criar arquivo de saída")),
                                       appended.error);
        }
        // newSize is what Ends and CommitStatements record.
        it->newSize = appended.size;
    }
    return PersistResult::success();
}

void OutputAppender::StartSync()
{
    // The files are on the disk before the commit that records their sizes;
    // each flush waits on the disk alone, so they run side by side while the
    // caller's statements go to the database.
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        m_syncs.emplace_back(it.key(), OutputFileWriter::SyncLater(it.key()));
}

bool OutputAppender::FinishSync()
{
    bool ok = true;
    for (auto &[path, sync] : m_syncs) {
        // Every flush is waited for even after one fails, and the list is emptied so a second call
        // finds nothing left.
        if (!sync.get()) {
            core::LogError(QStringLiteral("TPersistRegs"), QStringLiteral("fsync"), path);
            ok = false;
        }
    }
    m_syncs.clear();
    return ok;
}

db::ReadResult<qint64> OutputAppender::CommittedSize(db::TdmMain &dm, const QString &path)
{
    // mayCreate is false here, so a file with no KV42 row fails instead of getting one.
    const db::ReadResult<FileState> state = readFileState(dm, path, false);
    if (!state)
        return db::ReadResult<qint64>::failure(state.error);
    return db::ReadResult<qint64>::row(state.value.committedSize);
}

QList<db::SqlStatement> OutputAppender::CommitStatements() const
{
    // Built from newSize, so it is meaningful only after Append; before that every size is 0.
    return CommitStatements(Ends());
}

QList<db::SqlStatement> OutputAppender::CommitStatements(const FileEnds &ends)
{
    QList<db::SqlStatement> statements;
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
        // The counter is the last one Format used, so the next batch numbers on from it.
        statements.append({QStringLiteral("UPDATE KV42 SET KV42_ST_TAMANHO = ?, KV42_NR_INCREMENTO = ? "
                                          "WHERE KV42_AT_COD = ?"),
                           {QString::number(it->size), it->counter, it->key}});
    }
    return statements;
}

void OutputAppender::ContinueFrom(const FileEnds &ends)
{
    for (const Output &o : std::as_const(m_outputs)) {
        const auto end = ends.constFind(o.path);
        // Paths missing from `ends`, or already in m_files, are left for ReadState.
        if (end == ends.cend() || m_files.contains(o.path))
            continue;
        FileState state;
        state.key = end->key;
        state.committedSize = end->size;
        state.counter = end->counter;
        m_files.insert(o.path, state);
    }
}

OutputAppender::FileEnds OutputAppender::Ends() const
{
    FileEnds ends;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        ends.insert(it.key(), {it->key, it->newSize, it->counter});
    return ends;
}

bool OutputAppender::RegisterFiles(db::TdmMain &dm, int deviceCode)
{
    const db::ReadResult<QList<TConfigSaida>> configs = LoadOutputConfigs(dm, deviceCode);
    if (!configs)
        return false;
    // Inside a transaction no row is created and no lock is taken; a missing row makes
    // readFileState fail, and the function returns false.
    const bool checkOnly = dm.inTransaction();
    for (const TConfigSaida &config : configs.value) {
        const QString path = OutputFileWriter::canonicalPath(config.Local);
        // A check takes no lock: its caller may hold other files' locks.
        std::optional<OutputFileWriter::Locks> lock;
        if (!checkOnly)
            lock.emplace(OutputFileWriter::instance().lock({path}));
        if (!readFileState(dm, path, !checkOnly))
            return false;
    }
    return true;
}

PersistResult OutputAppender::WriteRecords(db::TdmMain &dm, const QList<TConfigSaida> &configs,
                                           const QList<TMarcacao> &punches, QList<bool> *written)
{
    if (written)
        written->clear();
    // The appender is local: its locks are released at return, after ExecBatch has committed or
    // Undo has run.
    OutputAppender output;
    PersistResult step = output.Resolve(configs);
    if (!step)
        return step;
    const PersistResult built = output.Build(dm, punches);
    if (!built)
        return built;
    step = output.Append();
    if (!step)
        return step;
    const db::ExecResult committed = dm.ExecBatch(output.CommitStatements());
    if (!committed) {
        // The commit failed, so the files go back to the sizes the database still holds.
        output.Undo();
        return PersistResult::databaseFailure(committed.error);
    }
    PersistResult result = built;
    // This counts punches with at least one line, not lines.
    result.stored = int(std::count(output.written().cbegin(), output.written().cend(), true));
    if (written)
        *written = output.written();
    return result;
}

QList<OutputAppender::Appended> OutputAppender::appended() const
{
    QList<Appended> out;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        out.append({it.key(), it->key, it->committedSize, it->data});
    return out;
}

void OutputAppender::Undo() const
{
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        // A failed cut is only logged; Undo reports nothing to its caller.
        if (!OutputFileWriter::CutBack(it.key(), it->committedSize))
            core::LogError(QStringLiteral("TPersistRegs"), QStringLiteral("CutBack"), it.key());
    }
}

} // namespace q9::records
