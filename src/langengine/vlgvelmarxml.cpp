// The engine's C entry points. Nothing may escape them: the caller is another
// program that resolved these functions by name.
#include "langengine/vlgvelmarxml.h"

#include "langengine/tvelmarlanguages.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>
#include <memory>

// The handle the C caller holds. Each entry point that reads or changes languages locks the mutex
// first, so calls on one handle from several threads take turns.
struct vlgvelmarxml
{
    QMutex mutex;
    // Null until the first PutXMLFileName. While it is null, GetTraducao answers the empty text,
    // GetAddNotFound answers 0 and PutAddNotFound does nothing.
    std::unique_ptr<q9::langengine::TVelmarLanguages> languages;
};

namespace {

// Copies size()+1 bytes so that the NUL QByteArray keeps after its data ends the buffer; an empty
// text gives a one-byte buffer. The buffer comes from malloc, which matches the free in
// vlgvelmarxml_FreeString. When allocation fails, *value is left as the caller cleared it.
int giveString(const QString &text, char **value)
{
    const QByteArray utf8 = text.toUtf8();
    char *copy = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
    if (!copy)
        return VLGVELMARXML_E_FAIL;
    std::memcpy(copy, utf8.constData(), size_t(utf8.size()) + 1);
    *value = copy;
    return VLGVELMARXML_OK;
}

// fn must return int; any exception it throws becomes VLGVELMARXML_E_FAIL instead of leaving the C
// boundary.
template <typename Fn>
int guarded(Fn &&fn) noexcept
{
    try {
        return fn();
    } catch (...) {
        return VLGVELMARXML_E_FAIL;
    }
}

} // namespace

extern "C" {

VLGVELMARXML_EXPORT int vlgvelmarxml_ApiVersion(void)
{
    return VLGVELMARXML_API_VERSION;
}

VLGVELMARXML_EXPORT vlgvelmarxml *vlgvelmarxml_Create(void)
{
    try {
        // A failed allocation throws here and is turned into NULL.
        return new vlgvelmarxml;
    } catch (...) {
        return nullptr;
    }
}

VLGVELMARXML_EXPORT void vlgvelmarxml_Release(vlgvelmarxml *engine)
{
    try {
        delete engine;
    } catch (...) {
    }
}

VLGVELMARXML_EXPORT int vlgvelmarxml_GetXMLFileName(vlgvelmarxml *engine, char **value)
{
    return guarded([&] {
        // The arguments are checked before *value is cleared, so a null out-pointer is never
        // written.
        if (!engine || !value)
            return int(VLGVELMARXML_E_INVALIDARG);
        *value = nullptr;
        QMutexLocker lock(&engine->mutex);
        return giveString(engine->languages ? engine->languages->fileName() : QString(), value);
    });
}

VLGVELMARXML_EXPORT int vlgvelmarxml_PutXMLFileName(vlgvelmarxml *engine, const char *path)
{
    return guarded([&] {
        if (!engine || !path)
            return int(VLGVELMARXML_E_INVALIDARG);
        QMutexLocker lock(&engine->mutex);
        // The old table is destroyed before the new file is read, so if construction throws, the
        // engine holds no table at all rather than the old one. The new object also starts with
        // AddNotFound off.
        engine->languages.reset();
        engine->languages = std::make_unique<q9::langengine::TVelmarLanguages>(QString::fromUtf8(path));
        // A file that failed to load is still kept as an object with its path, so later
        // GetTraducao calls answer E_NOTLOADED.
        return int(engine->languages->isLoaded() ? VLGVELMARXML_OK : VLGVELMARXML_E_NOTLOADED);
    });
}

VLGVELMARXML_EXPORT int vlgvelmarxml_GetTraducao(vlgvelmarxml *engine, const char *pStrID, char **value)
{
    return guarded([&] {
        if (!engine || !pStrID || !value)
            return int(VLGVELMARXML_E_INVALIDARG);
        *value = nullptr;
        QMutexLocker lock(&engine->mutex);
        // No file has been set yet: this gives OK with an empty text, unlike a set but unreadable
        // file, which gives E_NOTLOADED.
        if (!engine->languages)
            return giveString(QString(), value);
        QString translation;
        using Result = q9::langengine::TVelmarLanguages::Result;
        const Result result = engine->languages->Traducao(QString::fromUtf8(pStrID), translation);
        // Nothing is allocated, and *value stays null.
        if (result == Result::NotLoaded)
            return int(VLGVELMARXML_E_NOTLOADED);
        const int given = giveString(translation, value);
        if (given != VLGVELMARXML_OK)
            return given;
        // S_NOTSAVED is positive, so the caller holds a text it must free, even though the file
        // was not rewritten.
        return int(result == Result::NotSaved ? VLGVELMARXML_S_NOTSAVED : VLGVELMARXML_OK);
    });
}

VLGVELMARXML_EXPORT int vlgvelmarxml_GetAddNotFound(vlgvelmarxml *engine, int *value)
{
    return guarded([&] {
        if (!engine || !value)
            return int(VLGVELMARXML_E_INVALIDARG);
        QMutexLocker lock(&engine->mutex);
        *value = engine->languages && engine->languages->AddNotFound() ? 1 : 0;
        return int(VLGVELMARXML_OK);
    });
}

VLGVELMARXML_EXPORT int vlgvelmarxml_PutAddNotFound(vlgvelmarxml *engine, int value)
{
    return guarded([&] {
        if (!engine)
            return int(VLGVELMARXML_E_INVALIDARG);
        QMutexLocker lock(&engine->mutex);
        // The flag lives in the TVelmarLanguages object, so a value set before any table exists is
        // dropped.
        if (engine->languages)
            engine->languages->setAddNotFound(value != 0);
        return int(VLGVELMARXML_OK);
    });
}

VLGVELMARXML_EXPORT void vlgvelmarxml_FreeString(char *value)
{
    // free(nullptr) does nothing, so a value left null by a failed call can be passed here.
    std::free(value);
}

} // extern "C"
