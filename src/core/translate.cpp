/*
 * Keeps the installed translators behind a read-write lock, so lookups from many threads run side
 * by side while an installation waits for them; FillText then puts values into the translated
 * format.
 */
#include "core/translate.h"

#include <QReadWriteLock>

namespace q9::core {

namespace {
QReadWriteLock g_lock;
TranslateFunction g_translate;
TranslateFunction g_translateWhole;
} // namespace

QString Translate(const QString &text)
{
    QReadLocker lock(&g_lock);
    return g_translate ? g_translate(text) : text;
}

QString TranslateWhole(const QString &text)
{
    QReadLocker lock(&g_lock);
    return g_translateWhole ? g_translateWhole(text) : text;
}

QString FillText(const QString &text, const QStringList &values)
{
    QString out;
    qsizetype from = 0;
    for (const QString &v : values) {
        // Skips any "%" not followed by "s" or "d". For example, "%n %s" with ["a"] gives "%n a".
        // A "%" as the last character ends the filling.
        qsizetype at = text.indexOf(QLatin1Char('%'), from);
        while (at >= 0 && at + 1 < text.size() && text[at + 1] != QLatin1Char('s') && text[at + 1] != QLatin1Char('d'))
            at = text.indexOf(QLatin1Char('%'), at + 1);
        if (at < 0 || at + 1 >= text.size())
            break;
        out += text.mid(from, at - from) + v;
        from = at + 2;
    }
    // With fewer values than placeholders, the placeholders left over stay as written.
    return out + text.mid(from);
}

QString TranslateFill(const QString &text, const QStringList &values)
{
    return FillText(TranslateWhole(text), values);
}

void installTranslator(TranslateFunction text, TranslateFunction whole)
{
    QWriteLocker lock(&g_lock);
    g_translate = std::move(text);
    g_translateWhole = std::move(whole);
}

void installTranslator(TranslateFunction fn)
{
    // Both lookups get the same function.
    installTranslator(fn, fn);
}

} // namespace q9::core
