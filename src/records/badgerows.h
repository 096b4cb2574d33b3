#pragma once

#include "db/sqlresult.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// What the database holds for a packet's badges, read inside the packet's
// transaction: the employee rows (KV02) with their replacement registration,
// and the visitor routes (KV34) still open for an entry or an exit. A packet
// sends the presence and route updates only for badges that have such rows;
// read in the same transaction, the rows are those the updates would find.
class BadgeRows
{
public:
    // Badges at a time: a statement with more values costs more to prepare
    // than the reads it saves.
    static constexpr int kChunk = 10;

    static db::ReadResult<BadgeRows> ReadEmployees(db::TdmMain &dm, const QStringList &badges);
    static db::ReadResult<BadgeRows> ReadRoutes(db::TdmMain &dm, const QStringList &badges);

    bool hasEmployee(const QString &badge) const { return m_replacement.contains(badge); }
    // KV02_ST_MATRICULA_DESCRIPTO of the badge's row; empty without one.
    QString replacement(const QString &badge) const { return m_replacement.value(badge); }
    bool entryOpen(const QString &badge) const { return m_entryOpen.contains(badge); }
    bool exitOpen(const QString &badge) const { return m_exitOpen.contains(badge); }

private:
    using Take = std::function<void(BadgeRows &into, const db::QueryResult &rows, int row)>;
    static db::ReadResult<BadgeRows> read(db::TdmMain &dm, const QString &select, const QStringList &badges,
                                          const Take &take);

    QHash<QString, QString> m_replacement;
    QSet<QString> m_entryOpen;
    QSet<QString> m_exitOpen;
};

} // namespace q9::records
