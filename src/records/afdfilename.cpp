/*
 * Builds the path of an output file from a device description. safeComponent replaces and trims
 * characters so the description forms one file-name component, and dynamicPath joins the
 * directory, the fixed folder, that component and a timestamp.
 */
#include "records/afdfilename.h"

#include <QDir>

namespace q9::records::afd::AfdFileName {

namespace {

constexpr int kMaxComponent = 100;

bool unsafe(QChar c)
{
    // Also replaced: controls, DEL, Unicode format characters and each half of a surrogate pair,
    // so a character outside the BMP becomes two underscores.
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 32 || c.unicode() == 127 || kRefused.contains(c)
        || c.category() == QChar::Other_Format || c.isSurrogate();
}

} // namespace

QString safeComponent(const QString &description)
{
    QString out;
    out.reserve(description.size());
    for (const QChar c : description)
        out.append(unsafe(c) ? QChar(u'_') : c);
    qsizetype start = 0;
    // Leading dots go, so the result cannot be "." or ".." or start with a dot.
    while (start < out.size() && (out.at(start) == QLatin1Char('.') || out.at(start).isSpace()))
        ++start;
    out = out.mid(start);
    // Truncation comes before the trailing trim, so a cut never leaves a trailing dot or blank.
    if (out.size() > kMaxComponent)
        out.truncate(kMaxComponent);
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace()))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("equipamento") : out;
}

QString dynamicPath(const QString &userDataDir, const QString &description, const QDateTime &now)
{
    QString dir = QDir::fromNativeSeparators(userDataDir);
    // An empty directory gives a relative path starting at "MeusArquivosSaida/".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("MeusArquivosSaida/") + safeComponent(description)
        + now.toString(QStringLiteral("ddMMyyyyHHmmss")) + QStringLiteral(".txt");
}

} // namespace q9::records::afd::AfdFileName
