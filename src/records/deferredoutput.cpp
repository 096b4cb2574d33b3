#include "records/deferredoutput.h"

#include "core/errorlog.h"

#include <QSet>

#include <map>

namespace q9::records {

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
                return false;
            }
            done.insert(path);
        }
    }
    return true;
}

std::optional<QList<db::SqlStatement>> DeferredOutput::withdraw(const std::vector<size_t> &dropped)
{
    std::vector<bool> mask(m_held.size(), false);
    for (const size_t i : dropped) {
        if (i < mask.size())
            mask[i] = true;
    }
    m_withdrawn = mask;
    auto statements = rewrite(mask, mask);
    if (!statements)
        restore();
    return statements;
}

bool DeferredOutput::restore()
{
    const std::vector<bool> scope = std::exchange(m_withdrawn, {});
    return rewrite(std::vector<bool>(m_held.size(), false), scope).has_value();
}

std::optional<QList<db::SqlStatement>> DeferredOutput::rewrite(const std::vector<bool> &dropped,
                                                               const std::vector<bool> &scope)
{
    // The stores of one holder appended one after another: a file's lines
    // from its first append on are the kept stores' data, in order.
    struct Tail
    {
        qint64 key = 0;
        qint64 from = -1;
        QByteArray kept;
        bool touched = false;
    };
    std::map<QString, Tail> tails;
    for (size_t i = 0; i < m_held.size(); ++i) {
        for (const OutputAppender::Appended &a : m_held[i].appended()) {
            Tail &t = tails[a.path];
            if (t.from < 0) {
                t.from = a.from;
                t.key = a.key;
            }
            t.touched = t.touched || (i < scope.size() && scope[i]);
            if (i >= dropped.size() || !dropped[i])
                t.kept += a.data;
        }
    }
    QList<db::SqlStatement> statements;
    bool ok = true;
    for (const auto &[path, tail] : tails) {
        if (!tail.touched)
            continue;
        const OutputFileWriter::AppendResult written = OutputFileWriter::Append(path, tail.from, tail.kept);
        if (!written) {
            core::LogError(QStringLiteral("TPersistRegs"), written.error, path);
            ok = false;
            continue;
        }
        statements.append({QStringLiteral("UPDATE KV42 SET KV42_ST_TAMANHO = ? WHERE KV42_AT_COD = ?"),
                           {QString::number(written.size), tail.key}});
    }
    if (!ok)
        return std::nullopt;
    return statements;
}

void DeferredOutput::committed()
{
    // Newest first, the reverse of the order the locks were taken.
    while (!m_held.empty())
        m_held.pop_back();
}

void DeferredOutput::undo()
{
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
        it->Undo();
    committed();
}

} // namespace q9::records
