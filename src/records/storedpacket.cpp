/*
 * Tracks the last packet stored per device so that re-delivered records are not stored twice. Read
 * loads a device's KV41 row. Of sums a packet up as its lowest and highest nonzero sequence and a
 * SHA-256 signature of those records. Redelivers compares an incoming packet's records within the
 * stored span against that signature. ReplaceWith gives the UPDATE or INSERT that records a new
 * packet, and Replaced gives the in-memory state after that statement commits.
 */
#include "records/storedpacket.h"

#include "db/tdmmain.h"

#include <QCryptographicHash>

#include <algorithm>

namespace q9::records {

db::ReadResult<StoredPacket> StoredPacket::Read(db::TdmMain &dm, int deviceCode)
{
    // Only the first row is used, so if a device has several, the lowest key wins.
    const db::QueryResult rows = dm.OpenQuery(
        QStringLiteral("SELECT KV41_AT_COD, KV41_ST_SEQ_INICIO, KV41_ST_SEQ_FIM, KV41_ST_ASSINATURA FROM KV41 "
                       "WHERE KV41_NR_EQUIP = ? ORDER BY KV41_AT_COD"),
        {deviceCode});
    if (!rows)
        return db::ReadResult<StoredPacket>::failure(rows.error);
    if (rows.isEmpty())
        return db::ReadResult<StoredPacket>::noRow();
    StoredPacket stored;
    stored.m_row = rows.integer(0, QStringLiteral("KV41_AT_COD"));
    bool firstOk = false;
    bool lastOk = false;
    const quint64 first = rows.text(0, QStringLiteral("KV41_ST_SEQ_INICIO")).toULongLong(&firstOk);
    const quint64 last = rows.text(0, QStringLiteral("KV41_ST_SEQ_FIM")).toULongLong(&lastOk);
    // When a sequence does not parse, the span and signature stay at their defaults. The row key
    // is still kept, so the next replace updates this row instead of inserting another.
    if (firstOk && lastOk) {
        stored.m_first = first;
        stored.m_last = last;
        stored.m_signature = rows.text(0, QStringLiteral("KV41_ST_ASSINATURA")).trimmed();
    }
    return db::ReadResult<StoredPacket>::row(stored);
}

StoredPacket StoredPacket::Of(const QList<kernel::SRegistro> &records)
{
    StoredPacket packet;
    QList<kernel::SRegistro> numbered;
    for (const kernel::SRegistro &r : records) {
        if (r.Sequencia == 0)
            continue;
        // Zero means unset, and zero sequences are skipped: sequences 7, 0, 5, 9 give first 5 and
        // last 9.
        packet.m_first = packet.m_first == 0 ? r.Sequencia : std::min(packet.m_first, r.Sequencia);
        packet.m_last = std::max(packet.m_last, r.Sequencia);
        numbered << r;
    }
    // Without a numbered record the signature stays empty and the packet counts as empty.
    if (!numbered.isEmpty())
        packet.m_signature = signatureOf(numbered);
    return packet;
}

bool StoredPacket::Contains(quint64 sequence) const
{
    // A zero last means no stored span, and sequence 0 is never contained; the span 5 to 9
    // contains 5 and 9 but not 10.
    return m_last != 0 && sequence != 0 && sequence >= m_first && sequence <= m_last;
}

bool StoredPacket::Redelivers(const QList<kernel::SRegistro> &received) const
{
    // Records outside the stored span are new and do not take part in the comparison.
    QList<kernel::SRegistro> inSpan;
    for (const kernel::SRegistro &r : received) {
        if (Contains(r.Sequencia))
            inSpan << r;
    }
    if (inSpan.isEmpty())
        return false;
    // A row from before signatures were kept: its span alone decides, so a
    // packet stored then is still not stored twice.
    if (m_signature.isEmpty())
        return true;
    // Re-delivered only when the records in the span sign exactly as stored; one changed or
    // missing record gives another hash and so false.
    return signatureOf(inSpan) == m_signature;
}

QList<db::SqlStatement> StoredPacket::ReplaceWith(const StoredPacket &next, int deviceCode,
                                                  const QDateTime &now) const
{
    // An empty packet records nothing.
    if (next.isEmpty())
        return {};
    // Sequences are stored as text, which Read parses back with toULongLong.
    const QVariantList values{QString::number(next.m_first), QString::number(next.m_last), next.m_signature, now};
    // A known row is updated in place; without one a row is inserted for the device.
    if (m_row != 0) {
        return {{QStringLiteral("UPDATE KV41 SET KV41_ST_SEQ_INICIO = ?, KV41_ST_SEQ_FIM = ?, "
                                "KV41_ST_ASSINATURA = ?, KV41_DT_ATUALIZACAO = ? WHERE KV41_AT_COD = ?"),
                 values + QVariantList{m_row}}};
    }
    return {{QStringLiteral("INSERT INTO KV41 (KV41_ST_SEQ_INICIO, KV41_ST_SEQ_FIM, KV41_ST_ASSINATURA, "
                            "KV41_DT_ATUALIZACAO, KV41_NR_EQUIP) VALUES (?, ?, ?, ?, ?)"),
             values + QVariantList{deviceCode}}};
}

std::optional<StoredPacket> StoredPacket::Replaced(const StoredPacket &next) const
{
    if (next.isEmpty())
        return *this;
    // After an insert the new row's key is not known here, so no state is returned.
    if (m_row == 0)
        return std::nullopt;
    StoredPacket after = next;
    after.m_row = m_row;
    return after;
}

QString StoredPacket::signatureOf(QList<kernel::SRegistro> records)
{
    // records is a copy, so the caller's order is untouched; sorting makes the signature
    // independent of arrival order.
    std::sort(records.begin(), records.end(),
              [](const kernel::SRegistro &a, const kernel::SRegistro &b) { return a.Sequencia < b.Sequencia; });
    // The moment by its wall-clock fields: the same record read under another
    // time zone setting still signs the same.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const kernel::SRegistro &r : std::as_const(records)) {
        // One pass of arg(): a badge holding "%2" fills nothing.
        hash.addData(QStringLiteral("%1\t%2\t%3\t%4\n")
                         .arg(QString::number(r.Sequencia), r.Matricula,
                              QString::number(r.DataHora.date().toJulianDay()),
                              QString::number(r.DataHora.time().msecsSinceStartOfDay()))
                         .toUtf8());
    }
    // The hash is written as hexadecimal text, which the signature comparison in Redelivers
    // checks.
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace q9::records
