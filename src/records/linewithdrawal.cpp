/*
 * Takes lines that were already committed back out of output files, while every line written after
 * them stays in place and in order. The constructor groups the appended records by path and sorts
 * each file's lines by offset. take() locks every file at once, then rewrite() checks that each
 * line is still where it was written, writes the file again from the first line's offset without
 * those lines, and returns the KV42 size updates. A file's `from` stays -1 until its rewrite
 * starts, and restore() uses that to know which files to put back with their saved bytes.
 */
#include "records/linewithdrawal.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"

#include <QFile>

#include <algorithm>

namespace q9::records {

namespace {

const QString kClasse = QStringLiteral("TPersistRegs");

} // namespace

LineWithdrawal::LineWithdrawal(const QList<OutputAppender::Appended> &lines)
{
    for (const OutputAppender::Appended &a : lines) {
        // Empty appends are skipped before m_files is touched, so every file in m_files has at
        // least one line and rewrite() can call front().
        if (a.data.isEmpty())
            continue;
        File &f = m_files[a.path];
        f.key = a.key;
        f.lines.emplace_back(a.from, a.data);
    }
    // Sorting by offset lets rewrite() walk the file once, copying the gaps between lines; for
    // example, a 10-byte line at 40 and a line at 90 keep bytes 50..89 between them.
    for (auto &[path, f] : m_files)
        std::sort(f.lines.begin(), f.lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::optional<QList<db::SqlStatement>> LineWithdrawal::take(db::TdmMain &dm)
{
    QStringList paths;
    for (const auto &[path, f] : m_files)
        paths << path;
    // All paths are locked before any rewrite, and the locks stay in m_locks after take() returns,
    // so nothing is appended before the caller commits.
    m_locks.emplace(OutputFileWriter::instance().lock(paths));
    QList<db::SqlStatement> statements;
    for (auto &[path, f] : m_files) {
        const std::optional<QList<db::SqlStatement>> done = rewrite(dm, path, f);
        if (!done) {
            // This covers the files already rewritten and also the failing one if its Append
            // failed after `from` was set.
            restore();
            return std::nullopt;
        }
        statements << *done;
    }
    return statements;
}

std::optional<QList<db::SqlStatement>> LineWithdrawal::rewrite(db::TdmMain &dm, const QString &path, File &file)
{
    const auto fail = [&](const QString &why) -> std::optional<QList<db::SqlStatement>> {
        core::LogError(kClasse, why, path);
        return std::nullopt;
    };
    // With the file's lock held nobody appends: the committed size is the file's.
    const db::ReadResult<qint64> committed = OutputAppender::CommittedSize(dm, path);
    if (!committed)
        return fail(committed.error);
    const qint64 size = committed.value;
    const qint64 from = file.lines.front().first;
    QFile in(path);
    // A first line at or past the committed size would lie outside the committed bytes.
    if (from < 0 || size < from || !in.open(QIODevice::ReadOnly) || !in.seek(from))
        return fail(QStringLiteral("cannot read the committed lines"));
    const QByteArray before = in.read(size - from);
    in.close();
    if (before.size() != size - from)
        return fail(QStringLiteral("shorter than its committed size"));
    QByteArray kept;
    qint64 at = from;
    // Example: with from 100, size 200, and lines (100, 20 bytes) and (150, 10 bytes), kept gets
    // bytes 120..149 and then 160..199, so 70 bytes are written from offset 100.
    for (const auto &[offset, data] : file.lines) {
        const qsizetype i = qsizetype(offset - from);
        // `offset < at` rejects overlapping or repeated lines, and the byte comparison rejects a
        // file changed since the append.
        if (offset < at || before.mid(i, data.size()) != data)
            return fail(QStringLiteral("a line to withdraw is not where it was written"));
        kept += before.mid(qsizetype(at - from), qsizetype(offset - at));
        at = offset + data.size();
    }
    kept += before.mid(qsizetype(at - from));
    // From here on restore() puts the committed bytes back, also over a half-written file.
    file.from = from;
    file.before = before;
    const OutputFileWriter::AppendResult written = OutputFileWriter::Append(path, from, kept);
    if (!written)
        return fail(written.error);
    // Only the size is updated; KV42_NR_INCREMENTO keeps its committed value.
    return QList<db::SqlStatement>{{QStringLiteral("UPDATE KV42 SET KV42_ST_TAMANHO = ? WHERE KV42_AT_COD = ?"),
                                    {QString::number(written.size), file.key}}};
}

bool LineWithdrawal::restore()
{
    bool ok = true;
    for (auto &[path, f] : m_files) {
        if (f.from < 0)
            continue;
        if (const OutputFileWriter::AppendResult back = OutputFileWriter::Append(path, f.from, f.before); !back) {
            core::LogError(kClasse, back.error, path);
            ok = false;
        }
        // Resetting to -1 makes a second restore() skip this file.
        f.from = -1;
    }
    return ok;
}

} // namespace q9::records
