#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace q9::records {

// The one writer of every output file in the process. Collection workers and
// the online thread take a file's lock for the whole append-then-commit step,
// so no other line lands between a packet's lines and the size committed
// for them. A thread may take a lock it already holds (the online thread
// keeps a burst's files until the burst commits).
class OutputFileWriter
{
public:
    // Holds the locks of several files, taken in path order so two holders
    // never wait on each other.
    class Locks
    {
    public:
        Locks(Locks &&) = default;
        ~Locks();

    private:
        friend class OutputFileWriter;
        Locks() = default;
        std::vector<QRecursiveMutex *> m_held;
    };

    struct AppendResult
    {
        bool ok = false;
        qint64 size = 0;   // the file's size after the append
        QString error;
        explicit operator bool() const { return ok; }
    };

    static OutputFileWriter &instance();

    // The absolute, clean form under which a file is locked and recorded;
    // a name without a folder lives in the user data directory.
    static QString canonicalPath(const QString &path);

    Locks lock(QStringList canonicalPaths);
    // Takes every lock or none, without waiting: for a thread that already
    // holds other files' locks, which must never wait on a holder that may
    // be waiting for its own.
    std::optional<Locks> tryLock(QStringList canonicalPaths);

    // With the file's lock held: cuts the file back to committedSize when it
    // is longer (lines of a packet that was never committed), creates missing
    // folders, appends data and flushes it to the disk. committedSize < 0
    // means nothing was committed yet: the file is taken as it is. Without
    // sync the caller calls Sync before it commits the size.
    static AppendResult Append(const QString &canonicalPath, qint64 committedSize,
                               const QByteArray &data, bool sync = true);
    // Flushes a file's appended data to the disk.
    static bool Sync(const QString &canonicalPath);
    // Sync on a worker of the writer's own; the caller waits on the result.
    static std::future<bool> SyncLater(const QString &canonicalPath);
    // With the file's lock held: cuts a longer file back to committedSize.
    static bool CutBack(const QString &canonicalPath, qint64 committedSize);

private:
    OutputFileWriter() = default;
    QRecursiveMutex *mutexFor(const QString &path);
    static QStringList ordered(QStringList paths);

    QMutex m_mapMutex;
    std::map<QString, std::unique_ptr<QRecursiveMutex>> m_mutexes;
};

} // namespace q9::records
