#include "core/translate.h"

#include <QReadWriteLock>

namespace q9::core {

namespace {
QReadWriteLock g_lock;
TranslateFunction g_translate;
} // namespace

QString Translate(const QString &text)
{
    QReadLocker lock(&g_lock);
    return g_translate ? g_translate(text) : text;
}

void installTranslator(TranslateFunction fn)
{
    QWriteLocker lock(&g_lock);
    g_translate = std::move(fn);
}

} // namespace q9::core
