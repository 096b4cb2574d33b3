#pragma once

#include "db/sqlresult.h"
#include "records/outputappender.h"
#include "records/outputfilewriter.h"

#include <QList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// Lines already committed to output files, taken out again (online punches
// whose answers never reached their devices). The lines written after them
// since, by anyone, stay in order. Holds the files' locks from take() until
// it goes, so the caller commits the new sizes before letting it go.
class LineWithdrawal
{
public:
    explicit LineWithdrawal(const QList<OutputAppender::Appended> &lines);

    // Inside the caller's transaction: reads each file's committed size,
    // takes the lines out and puts the file on the disk. Returns the
    // statements that commit the new sizes; none when a file does not hold
    // a line where it was written, or cannot be written (every file is then
    // as it was).
    std::optional<QList<db::SqlStatement>> take(db::TdmMain &dm);
    // The caller's transaction did not commit: the files get their lines back.
    bool restore();

private:
    struct File
    {
        qint64 key = 0;                                  // KV42
        std::vector<std::pair<qint64, QByteArray>> lines; // offset and bytes, in file order
        qint64 from = -1;                                // where the rewrite starts
        QByteArray before;                               // the committed bytes from `from`, once rewritten
    };

    std::optional<QList<db::SqlStatement>> rewrite(db::TdmMain &dm, const QString &path, File &file);

    std::map<QString, File> m_files;
    std::optional<OutputFileWriter::Locks> m_locks;
};

} // namespace q9::records
