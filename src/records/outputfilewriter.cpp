/*
 * Serializes and makes durable the appends to output files. A process-wide singleton hands out one
 * recursive mutex per canonical path, made on first request under a map mutex and never removed.
 * lock and tryLock take a set of those mutexes in sorted, de-duplicated order into a Locks holder,
 * which releases them when it is destroyed. Append and CutBack expect the caller to hold that
 * path's lock. Append trims an uncommitted tail, writes, flushes, optionally fsyncs, and fsyncs
 * the folder of a new file; Sync and SyncLater let the caller flush just before committing the
 * size.
 */
#include "records/outputfilewriter.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace q9::records {

namespace {

// A file's data, or a folder's entries, flushed to the disk.
bool syncPath(const QString &path, int flags)
{
    // A path that cannot be opened counts as a failed flush, as does an fsync error.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString systemError()
{
    // Reads errno as the most recent failing system call left it, so call it right after that
    // call.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

OutputFileWriter::Locks::~Locks()
{
    // Released in the reverse of the order in which they were taken.
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
        (*it)->unlock();
}

OutputFileWriter &OutputFileWriter::instance()
{
    static OutputFileWriter writer;
    return writer;
}

QString OutputFileWriter::canonicalPath(const QString &path)
{
    QString p = path.trimmed();
    // A relative name is joined to the user data directory as a plain string; cleanPath then folds
    // ".", ".." and doubled separators, so two spellings of one file share one lock key.
    if (QFileInfo(p).isRelative())
        p = core::Paths::userDataDir() + p;
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

QRecursiveMutex *OutputFileWriter::mutexFor(const QString &path)
{
    QMutexLocker locker(&m_mapMutex);
    // The mutex is never erased, so the pointer stays valid after the map mutex is released.
    std::unique_ptr<QRecursiveMutex> &m = m_mutexes[path];
    if (!m)
        m = std::make_unique<QRecursiveMutex>();
    return m.get();
}

QStringList OutputFileWriter::ordered(QStringList paths)
{
    // Sorting gives every caller the same order of taking; unique makes a path listed twice be
    // taken once.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

OutputFileWriter::Locks OutputFileWriter::lock(QStringList canonicalPaths)
{
    Locks locks;
    for (const QString &path : ordered(std::move(canonicalPaths))) {
        QRecursiveMutex *m = mutexFor(path);
        m->lock();
        locks.m_held.push_back(m);
    }
    return locks;
}

std::optional<OutputFileWriter::Locks> OutputFileWriter::tryLock(QStringList canonicalPaths)
{
    Locks locks;
    for (const QString &path : ordered(std::move(canonicalPaths))) {
        QRecursiveMutex *m = mutexFor(path);
        // Returning destroys the partly filled locks, which releases those already taken, so the
        // caller holds none.
        if (!m->tryLock())
            return std::nullopt; // the ones taken go with `locks`
        locks.m_held.push_back(m);
    }
    return locks;
}

bool OutputFileWriter::Sync(const QString &canonicalPath)
{
    return syncPath(canonicalPath, O_WRONLY);
}

std::future<bool> OutputFileWriter::SyncLater(const QString &canonicalPath)
{
    // Workers of its own: a flush never queues behind unrelated pool work.
    static QThreadPool pool;
    // The promise is shared through a pointer so the task posted to the pool stays copyable.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    pool.start([done, canonicalPath] { done->set_value(Sync(canonicalPath)); });
    return result;
}

bool OutputFileWriter::CutBack(const QString &canonicalPath, qint64 committedSize)
{
    if (committedSize < 0)
        return true;
    QFileInfo info(canonicalPath);
    // For example, committed 100 with size 120 is resized to 100, while size 90 is left as it is.
    if (!info.exists() || info.size() <= committedSize)
        return true;
    QFile file(canonicalPath);
    return file.resize(committedSize);
}

OutputFileWriter::AppendResult OutputFileWriter::Append(const QString &canonicalPath,
                                                        qint64 committedSize,
                                                        const QByteArray &data, bool sync)
{
    AppendResult result;
    const QString dir = QFileInfo(canonicalPath).absolutePath();
    // Sampled before the open below, which creates the file.
    const bool existed = QFileInfo::exists(canonicalPath);
    if (!QDir().mkpath(dir)) {
        result.error = dir + QStringLiteral(": cannot create the folder");
        return result;
    }
    // Cutting back first makes the new data start exactly at the committed size.
    if (!CutBack(canonicalPath, committedSize)) {
        result.error = canonicalPath + QStringLiteral(": cannot cut back to the committed size");
        return result;
    }
    QFile file(canonicalPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        result.error = canonicalPath + QStringLiteral(": ") + file.errorString();
        return result;
    }
    if (file.write(data) != data.size() || !file.flush()) {
        result.error = canonicalPath + QStringLiteral(": ") + file.errorString();
        return result;
    }
    if (sync && ::fsync(file.handle()) != 0) {
        result.error = canonicalPath + QStringLiteral(": fsync: ") + systemError();
        return result;
    }
    // Read after the flush, so it is the size the caller commits.
    result.size = file.size();
    file.close();
    // A new file's directory entry must survive a crash as well as its data.
    if (!existed && !syncPath(dir, O_RDONLY | O_DIRECTORY)) {
        result.error = dir + QStringLiteral(": fsync: ") + systemError();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace q9::records
