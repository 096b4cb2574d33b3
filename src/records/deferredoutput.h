#pragma once

#include "db/sqlresult.h"
#include "records/outputappender.h"

#include <optional>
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
    ~DeferredOutput() { committed(); }

    bool holdsAny() const { return !m_held.empty(); }
    // How many stores were kept: a caller notes it around one store to know its appends.
    size_t count() const { return m_held.size(); }
    void keep(OutputAppender &&appender) { m_held.push_back(std::move(appender)); }
    // Before the transaction commits: the appended lines reach the disk
    // (kept output is appended without it). False when a file fails.
    bool sync() const;
    // The transaction committed: the lines stay and the files are let go.
    void committed();
    // It did not: every file goes back to its size before the first append.
    void undo();

    // After the commit, while the files are still held: takes the lines of
    // the stores at `dropped` (indexes in keep order) out of the files and
    // keeps the others, rewritten in order and on the disk. Returns the
    // statements that commit the files' new sizes; none when a file could
    // not be written (every file is then as it was committed).
    std::optional<QList<db::SqlStatement>> withdraw(const std::vector<size_t> &dropped);
    // The withdrawal's statements did not commit: the files get every line back.
    bool restore();

private:
    // Rewrites every file a store in `scope` wrote to, from the holder's
    // first append on, with the lines of the stores not dropped.
    std::optional<QList<db::SqlStatement>> rewrite(const std::vector<bool> &dropped,
                                                   const std::vector<bool> &scope);

    std::vector<OutputAppender> m_held;
    std::vector<bool> m_withdrawn; // the last withdrawal, for restore()
};

} // namespace q9::records
