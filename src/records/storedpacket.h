#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// The last packet stored for a device (KV41): the span of its record
// sequences and a signature of its records (sequence, badge, moment).
// A packet whose delete was lost comes again with the same records: those in
// the span sign the same and are not stored twice. A device that was reset or
// replaced numbers from 1 again: its records in the span sign otherwise and
// are new punches.
class StoredPacket
{
public:
    // The device's last stored packet; empty when it never had one.
    static db::ReadResult<StoredPacket> Read(db::TdmMain &dm, int deviceCode);
    // The packet of these records; records without a sequence (0) are left out.
    static StoredPacket Of(const QList<kernel::SRegistro> &records);

    bool isEmpty() const { return m_last == 0; }
    bool Contains(quint64 sequence) const;
    // True when the received records that fall in this packet's span are
    // this packet's records: they were stored before.
    bool Redelivers(const QList<kernel::SRegistro> &received) const;
    // The statement that records `next` as the device's last stored packet
    // in place of this one; none when `next` has no sequences.
    QList<db::SqlStatement> ReplaceWith(const StoredPacket &next, int deviceCode, const QDateTime &now) const;
    // The device's last stored packet once ReplaceWith(next) committed; none
    // when only a new read can tell (its row was inserted, key unknown).
    std::optional<StoredPacket> Replaced(const StoredPacket &next) const;

private:
    static QString signatureOf(QList<kernel::SRegistro> records);

    qint64 m_row = 0;         // KV41_AT_COD; 0 when the device has no row yet
    quint64 m_first = 0;
    quint64 m_last = 0;       // 0: no span known
    QString m_signature;      // empty in a row written before signatures were kept
};

} // namespace q9::records
