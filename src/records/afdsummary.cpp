/*
 * Reads an AFD file into a summary: a count per record type, the date and time of the last record
 * parsed, and the first error with its line number. read loops over physical lines, splits them on
 * lone CRs and decodes each as Windows-1252, and readLine classifies and validates each piece.
 * Reading stops at the first error, and text formats the whole result.
 */
#include "records/afdsummary.h"

#include "core/cp1252codec.h"
#include "records/afdevento.h"

#include <QFile>
#include <QFileInfo>

namespace q9::records::afd {

AfdSummary AfdSummary::read(const QString &path)
{
    AfdSummary s;
    // Anything that is not a regular file, such as a directory, counts as missing.
    if (!QFileInfo(path).isFile()) {
        s.m_state = FileState::Missing;
        return s;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        s.m_state = FileState::Unreadable;
        return s;
    }
    int lineNumber = 0;
    // Stops at the first error, and keeps reading to the end otherwise.
    while (s.m_error.isEmpty() && !file.atEnd()) {
        QByteArray raw = file.readLine();
        if (raw.endsWith('\n'))
            raw.chop(1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A lone CR also ends a line (old Mac-style files).
        const QList<QByteArray> parts = raw.split('\r');
        for (const QByteArray &part : parts) {
            ++lineNumber;
            if (part.isEmpty())
                continue;
            s.readLine(q9::core::Cp1252Codec::decode(part), lineNumber);
            if (!s.m_error.isEmpty())
                break;
        }
    }
    return s;
}

void AfdSummary::readLine(const QString &line, int lineNumber)
{
    qint64 nsr = 0, type = 0;
    QString error;
    // Only NSR and type are checked for every line; types without a class are counted without
    // further checks.
    if (!TEvento::parseInt(line.mid(0, 9), &nsr, &error)
        || !TEvento::parseInt(line.mid(9, 1), &type, &error)) {
        m_error = error;
        m_errorLine = lineNumber;
        return;
    }
    if (std::unique_ptr<TEvento> record = TEvento::create(int(type))) {
        if (!record->FromLine(line, &error)) {
            m_error = error;
            m_errorLine = lineNumber;
            return;
        }
        const QDateTime when = record->EventDateTime(&error);
        if (!when.isValid()) {
            m_error = error;
            m_errorLine = lineNumber;
            return;
        }
        // The last record in file order, not the latest in time.
        m_lastEvent = when;
    }
    // Reached only after a successful parse, so a failing line is never counted.
    ++m_counts[int(type)];
}

QString AfdSummary::text(const QString &path) const
{
    QString out;
    if (m_lastEvent.isValid())
        out += m_lastEvent.toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QLatin1Char('\n');
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        out += QStringLiteral("Tipo %1: %2\n").arg(it.key()).arg(it.value());
    // Missing and Unreadable add their message after any counts; Read adds the error line only
    // when an error was found.
    switch (m_state) {
    case FileState::Missing:
        out += QStringLiteral("Arquivo não encontrado: %1\n").arg(path);
        break;
    case FileState::Unreadable:
        out += QStringLiteral("Não foi possível abrir o arquivo: %1\n").arg(path);
        break;
    case FileState::Read:
        if (!m_error.isEmpty())
            out += QStringLiteral("Erro na linha %1: %2\n").arg(m_errorLine).arg(m_error);
        break;
    }
    return out;
}

} // namespace q9::records::afd
