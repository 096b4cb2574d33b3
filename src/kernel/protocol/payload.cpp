#include "kernel/protocol/payload.h"

#include <QIODevice>

namespace q9::kernel::protocol {

namespace {

void setUp(QDataStream &s)
{
    // Fixed, so both peers agree whatever Qt they were built with.
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::BigEndian);
}

} // namespace

PayloadWriter::PayloadWriter()
    : m_s(&m_data, QIODevice::WriteOnly)
{
    setUp(m_s);
}

PayloadReader::PayloadReader(const QByteArray &data)
    : m_data(data)
    , m_s(m_data)
{
    setUp(m_s);
}

qint64 PayloadReader::remaining() const
{
    const QIODevice *d = m_s.device();
    return d ? d->size() - d->pos() : 0;
}

} // namespace q9::kernel::protocol
