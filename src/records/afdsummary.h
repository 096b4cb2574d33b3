#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

namespace q9::records::afd {

// What one pass over an AFD file finds: the date of the last type 2-5 record in
// file order, how many lines of each record type were read, and the conversion
// error that stopped the read, if any. Shared by the collection (last event date)
// and the `afd` command-line verb.
class AfdSummary
{
public:
    enum class FileState { Read, Missing, Unreadable };

    static AfdSummary read(const QString &path);

    FileState fileState() const { return m_state; }
    // Null when no type 2-5 record was read (or none before the error).
    QDateTime lastEvent() const { return m_lastEvent; }
    // Record type → lines of that type read before any error.
    const QMap<int, qint64> &linesPerType() const { return m_counts; }
    // Empty unless a conversion error stopped the read; translated, with the
    // text that could not be read filled in.
    QString conversionError() const { return m_error; }
    int errorLine() const { return m_errorLine; }   // 1-based; 0 without error

    bool failed() const { return m_state != FileState::Read || !m_error.isEmpty(); }

    // The text the `afd` verb prints: the last event "dd/mm/yyyy hh:nn" (no line
    // when there is none), one "Tipo N: count" line per record type in type
    // order, then an error line when the file could not be read or converted.
    QString text(const QString &path) const;

private:
    void readLine(const QString &line, int lineNumber);

    FileState m_state = FileState::Read;
    QDateTime m_lastEvent;
    QMap<int, qint64> m_counts;
    QString m_error;
    int m_errorLine = 0;
};

} // namespace q9::records::afd
