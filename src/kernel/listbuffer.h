#pragma once

#include <QList>
#include <utility>

namespace q9::kernel {

// One master-data list of a channel: the items being built to send
// (Adiciona…, then Envia… takes them) and the items received (Recebe…),
// handed out in order by Proximo…. Not locked: the owner guards it.
template<class T>
class ListBuffer
{
public:
    // ---- Built to send ----
    void add(const T &item) { m_toSend.append(item); }
    // The built items, to amend one in place.
    QList<T> &toSend() { return m_toSend; }
    // Hands the built items out and leaves none built.
    QList<T> take()
    {
        QList<T> items;
        items.swap(m_toSend);
        return items;
    }

    // ---- Received ----
    // Forgets what was received and starts handing out from the first item.
    void clear()
    {
        m_received.clear();
        m_pos = 0;
    }
    // Stores a received list; the read position stays where clear() put it.
    void setReceived(QList<T> items) { m_received = std::move(items); }
    QList<T> &received() { return m_received; }
    // The next received item, each one once; false past the last.
    bool next(T &out)
    {
        if (m_pos >= m_received.size())
            return false;
        out = m_received.at(m_pos++);
        return true;
    }

private:
    QList<T> m_toSend;
    QList<T> m_received;
    qsizetype m_pos = 0;
};

} // namespace q9::kernel
