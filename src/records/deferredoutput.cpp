/*
 * Holds appenders whose output belongs to a transaction not yet committed, along with the file
 * ends they reached. sync flushes each file once before the commit. committed releases the
 * appenders newest first. undo first has each appender cut its files back, newest first, and then
 * releases them.
 */
#include "records/deferredoutput.h"

#include "core/errorlog.h"

#include <QSet>


namespace q9::records {

void DeferredOutput::keep(OutputAppender &&appender)
{
    m_ends.insert(appender.Ends());
    m_held.push_back(std::move(appender));
}

bool DeferredOutput::sync() const
{
    // A file kept by several appends is flushed once.
    QSet<QString> done;
    for (const OutputAppender &appender : m_held) {
        for (const QString &path : appender.files()) {
            if (done.contains(path))
                continue;
            if (!OutputFileWriter::Sync(path)) {
                core::LogError(QStringLiteral("TPersistRegs"), QStringLiteral("fsync"), path);
                // The first file that fails stops the flush and is logged; the files after it are
                // not synced.
                return false;
            }
            done.insert(path);
        }
    }
    return true;
}

QList<OutputAppender::Appended> DeferredOutput::appended(size_t from, size_t to) const
{
    QList<OutputAppender::Appended> out;
    // A `to` beyond the count is capped, so a window running past the end returns fewer entries.
    for (size_t i = from; i < to && i < m_held.size(); ++i)
        out << m_held[i].appended();
    return out;
}

void DeferredOutput::committed()
{
    // Newest first, the reverse of the order the locks were taken.
    while (!m_held.empty())
        m_held.pop_back();
    m_ends.clear();
}

void DeferredOutput::undo()
{
    cutBack();
    committed();
}

void DeferredOutput::cutBack() const
{
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
        it->Undo();
}

} // namespace q9::records
