#pragma once

#include "db/sqlresult.h"
#include "records/outputappender.h"

#include <vector>

namespace q9::records {

// Text output appended inside a transaction that its caller commits later
// (a burst of online decisions): the files stay locked until the caller says
// how the transaction ended, and are cut back if it did not commit.
class DeferredOutput
{
public:
    DeferredOutput() = default;
    DeferredOutput(const DeferredOutput &) = delete;
    DeferredOutput &operator=(const DeferredOutput &) = delete;
    // The files' locks go with the output; its holder lets them go on the
    // thread that took them.
    DeferredOutput(DeferredOutput &&) = default;
    DeferredOutput &operator=(DeferredOutput &&other) noexcept
    {
        committed();
        m_held = std::move(other.m_held);
        m_ends = std::move(other.m_ends);
        return *this;
    }
    ~DeferredOutput() { committed(); }

    bool holdsAny() const { return !m_held.empty(); }
    // How many stores were kept: a caller notes it around one store to know its appends.
    size_t count() const { return m_held.size(); }
    void keep(OutputAppender &&appender);
    // Where the kept appends left each file: a later store of the same
    // transaction continues from there, and the holder commits these sizes
    // once for all its stores (CommitStatements) instead of each store its own.
    const OutputAppender::FileEnds &ends() const { return m_ends; }
    QList<db::SqlStatement> CommitStatements() const { return OutputAppender::CommitStatements(m_ends); }
    // Before the transaction commits: the appended lines reach the disk
    // (kept output is appended without it). False when a file fails.
    bool sync() const;
    // The transaction committed: the lines stay and the files are let go.
    void committed();
    // It did not: every file goes back to its size before the first append.
    void undo();
    // As undo, keeping the files locked: for a thread that did not take the
    // locks, whose taker lets them go with committed().
    void cutBack() const;

    // What the stores at [from, to) (keep order) appended, for a withdrawal
    // after the files were let go.
    QList<OutputAppender::Appended> appended(size_t from, size_t to) const;

private:
    std::vector<OutputAppender> m_held;
    OutputAppender::FileEnds m_ends;
};

} // namespace q9::records
