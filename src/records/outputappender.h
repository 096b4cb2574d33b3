#pragma once

#include "db/sqlresult.h"
#include "records/layoutrecord.h"
#include "records/outputfilewriter.h"
#include "records/persistresult.h"
#include "records/tconfigsaida.h"
#include "records/tmarcacao.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// The text side of storing punches: the lines of every output configuration,
// appended and flushed to disk under the files' locks, and the statements
// that commit each file's new size and counter (KV42). The locks are held
// until the object goes, so the caller commits those statements, together
// with its own, before letting it go; if it does not commit, Undo() cuts the
// files back.
class OutputAppender
{
public:
    // One configuration with its loaded layout and its file.
    struct Output
    {
        TConfigSaida config;
        LayoutRecord layout;
        QString path;        // canonical
    };

    // Loads every configuration's layout; nothing is locked or written yet.
    PersistResult Resolve(const QList<TConfigSaida> &configs);
    // Configurations resolved before (a collection resolves them once).
    void Use(const QList<Output> &outputs) { m_outputs = outputs; }
    const QList<Output> &outputs() const { return m_outputs; }

    // Lock, ReadState and Format in one step.
    PersistResult Build(db::TdmMain &dm, const QList<TMarcacao> &punches, bool wait = true);
    // Without wait, a file locked by another thread ends it with Busy and
    // nothing locked.
    PersistResult Lock(bool wait);
    // With the locks held and outside a transaction: commits a state for each
    // file that has none yet and is not in `known`, then adds it there.
    PersistResult Register(db::TdmMain &dm, QSet<QString> &known);
    // With the locks held: each file's committed state, read in the caller's
    // transaction, if any. A file another writer committed to after that
    // transaction began ends it with Busy (it stores again in a new
    // transaction). Without mayCreate a file with no state is a failure.
    PersistResult ReadState(db::TdmMain &dm, bool mayCreate = true);
    // The lines, numbered from each file's committed counter.
    PersistResult Format(const QList<TMarcacao> &punches);
    // Cuts each file back to its committed size, appends, fsyncs (unless the
    // caller syncs before it commits); a failure undoes every file.
    PersistResult Append(bool sync = true);
    // After Append without sync: flushes every file to the disk on a worker
    // of its own, so the caller's statements run meanwhile; FinishSync waits
    // for them and is false when one failed.
    void StartSync();
    bool FinishSync();
    // The files locked and written, canonical.
    QStringList files() const { return m_files.keys(); }
    QList<db::SqlStatement> CommitStatements() const;
    void Undo() const;

    // Where a file stands after an append that is not committed yet: the
    // next append to it in the same transaction continues from there.
    struct FileEnd
    {
        qint64 key = 0; // KV42
        qint64 size = 0;
        int counter = 0;
    };
    using FileEnds = QHash<QString, FileEnd>; // by canonical path
    // Before ReadState: the files in `ends` continue from there instead of
    // from a read of their committed state.
    void ContinueFrom(const FileEnds &ends);
    // After Append: where each file now stands.
    FileEnds Ends() const;
    // The statements that commit where the files stand.
    static QList<db::SqlStatement> CommitStatements(const FileEnds &ends);

    // Gives every output file of the device a committed state (KV42): a
    // caller whose appends commit inside a longer transaction calls it first,
    // so that a crash before that commit finds its lines past a committed
    // size and cuts them back. Inside a transaction it only checks: false
    // when a file has none yet (or on failure), to be called again outside.
    static bool RegisterFiles(db::TdmMain &dm, int deviceCode);

    // Lines for punches already in the database (an export): appended and
    // committed with the files' sizes and counters. written tells which
    // punches got at least one line, so exactly those can be marked.
    static PersistResult WriteRecords(db::TdmMain &dm, const QList<TConfigSaida> &configs,
                                      const QList<TMarcacao> &punches, QList<bool> *written);

    // With the file's lock held: its committed size, read as every writer
    // reads it (locking, in the caller's transaction, if any).
    static db::ReadResult<qint64> CommittedSize(db::TdmMain &dm, const QString &path);

    // Which punches got at least one line (in Build's order).
    const QList<bool> &written() const { return m_written; }

    // What Append wrote to one file: the committed size it started from and the bytes.
    struct Appended
    {
        QString path;   // canonical
        qint64 key = 0; // KV42
        qint64 from = 0;
        QByteArray data;
    };
    QList<Appended> appended() const;

private:
    struct FileState
    {
        qint64 key = 0;
        qint64 committedSize = 0;
        int counter = 0;
        QByteArray data;     // the lines to append
        qint64 newSize = 0;
    };

    // Without mayCreate a file without a committed state is a failure.
    static db::ReadResult<FileState> readFileState(db::TdmMain &dm, const QString &path, bool mayCreate = true);

    QList<Output> m_outputs;
    QMap<QString, FileState> m_files;
    QList<bool> m_written;
    std::optional<OutputFileWriter::Locks> m_locks;
    std::vector<std::pair<QString, std::future<bool>>> m_syncs;
};

} // namespace q9::records
