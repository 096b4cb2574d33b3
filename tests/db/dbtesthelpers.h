#pragma once

#include "core/paths.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <ostream>

// GoogleTest prints QString values as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace q9::test {

inline QString errorLogText()
{
    QFile file(core::Paths::userDataDir() + QStringLiteral("Log_erros.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Entries ("[ErrorN]" sections) in the error log of the current data directory.
inline int errorLogEntries()
{
    static const QRegularExpression section(QStringLiteral("^\\[Error\\d+\\]"),
                                            QRegularExpression::MultilineOption);
    return int(errorLogText().count(section));
}

} // namespace q9::test
