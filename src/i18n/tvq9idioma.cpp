/*
 * Loads the language engine library at run time, resolves its entry points into Api, creates one
 * engine object and routes every lookup through it under m_mutex. translateText applies the line
 * rules around a pluggable lookup: Translate plugs in lookUp, while TranslateWhole sends the whole
 * text as one key. LoadLanguage must succeed before either translates; until then, or when the
 * engine is not Ready, texts come back unchanged. install hands both to core::installTranslator,
 * and the destructor removes them before releasing the engine.
 */
#include "i18n/tvq9idioma.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "langengine/vlgvelmarxml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <type_traits>

namespace q9::i18n {

// Entry points of the loaded library, declared only here so the header needs none of the engine's
// function types.
struct TVQ9Idioma::Api
{
    vlgvelmarxml_ApiVersion_fn apiVersion = nullptr;
    vlgvelmarxml_Create_fn create = nullptr;
    vlgvelmarxml_Release_fn release = nullptr;
    vlgvelmarxml_PutXMLFileName_fn putXMLFileName = nullptr;
    vlgvelmarxml_GetTraducao_fn getTraducao = nullptr;
    vlgvelmarxml_PutAddNotFound_fn putAddNotFound = nullptr;
    vlgvelmarxml_FreeString_fn freeString = nullptr;
};

namespace {

// Source name passed to core::LogError.
const QString kClassName = QStringLiteral("TVQ9Idioma");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Numbers, "-" and "..." mean the same in every language: never looked up,
// so they never fill the language files.
bool isVerbatim(const QString &line)
{
    if (line == QLatin1String("-") || line == QLatin1String("..."))
        return true;
    // anyDigit keeps a blank line from counting as verbatim: "12 34" is verbatim, but "1a" and " "
    // are not.
    bool anyDigit = false;
    for (const QChar c : line) {
        if (c.isSpace())
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        anyDigit = true;
    }
    return anyDigit;
}

} // namespace

QString TVQ9Idioma::engineFileName()
{
    return QStringLiteral("libvlgvelmar.so");
}

QStringList TVQ9Idioma::engineSearchDirs()
{
    // Without a QCoreApplication the directory is taken from /proc/self/exe; section(..., 0, -2)
    // drops the last path part, the file name.
    QString exe = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    exe = QDir::fromNativeSeparators(exe);
    // Example: exe "/opt/app/bin" gives "/opt/app/bin/" and "/opt/app/lib/velmarq9/", with
    // cleanPath folding the "..".
    return {exe + QLatin1Char('/'), QDir::cleanPath(exe + QStringLiteral("/../lib/velmarq9")) + QLatin1Char('/')};
}

QString TVQ9Idioma::findEngineLibrary()
{
    for (const QString &dir : engineSearchDirs()) {
        const QString path = dir + engineFileName();
        // The first regular file found, in search order, wins.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString TVQ9Idioma::translateText(const QString &text, const LookUp &lookUp)
{
    QString result;
    // Lines split at carriage return (13) only; a "\n" stays inside its line and becomes part of
    // the key.
    const QStringList lines = text.split(QChar(13));
    for (const QString &line : lines) {
        if (isBlank(line))
            continue;
        QString piece = line;
        if (!isVerbatim(line)) {
            // Example: "&Salvar:" is looked up as "Salvar", and the answer replaces the whole
            // line, so the removed ":" and "&" are not restored.
            piece.remove(QLatin1Char(':'));
            piece.remove(QLatin1Char('&'));
            if (!piece.isEmpty()) {
                const std::optional<QString> answer = lookUp(piece);
                if (!answer)
                    return text;
                // An empty answer would blank the text out; the key is what an
                // absent row gives back anyway.
                if (!answer->isEmpty())
                    piece = *answer;
            }
        }
        // A separator is added only after a non-blank result, so dropped blank lines leave no
        // empty rows and the result never starts with a carriage return.
        if (!isBlank(result))
            result += QChar(13);
        result += piece;
    }
    return result;
}

TVQ9Idioma::TVQ9Idioma(const QString &libraryPath)
{
    // An empty path means findEngineLibrary found nothing.
    if (libraryPath.isEmpty() || !QFileInfo(libraryPath).isFile()) {
        m_state = EngineState::Missing;
        m_error = QStringLiteral("language engine not found: ") + engineFileName();
        return;
    }
    // From here on any early return leaves Unloadable; only full success sets Ready.
    m_state = EngineState::Unloadable;
    m_library.setFileName(libraryPath);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return;
    }
    auto api = std::make_unique<Api>();
    const auto resolve = [this](auto &fn, const char *name) {
        // Casts the resolved symbol to the exact type of the member being filled; only the first
        // missing name is kept in m_error.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.resolve(name));
        if (!fn && m_error.isEmpty())
            m_error = QStringLiteral("language engine lacks ") + QLatin1String(name);
        return fn != nullptr;
    };
    bool ok = resolve(api->apiVersion, "vlgvelmarxml_ApiVersion");
    // resolve is evaluated before "&& ok", so every name is still tried after an earlier failure.
    ok = resolve(api->create, "vlgvelmarxml_Create") && ok;
    ok = resolve(api->release, "vlgvelmarxml_Release") && ok;
    ok = resolve(api->putXMLFileName, "vlgvelmarxml_PutXMLFileName") && ok;
    ok = resolve(api->getTraducao, "vlgvelmarxml_GetTraducao") && ok;
    ok = resolve(api->putAddNotFound, "vlgvelmarxml_PutAddNotFound") && ok;
    ok = resolve(api->freeString, "vlgvelmarxml_FreeString") && ok;
    if (!ok)
        return;
    // The version is checked before create, so an engine with another interface is never asked to
    // build an object.
    if (api->apiVersion() != VLGVELMARXML_API_VERSION) {
        m_error = QStringLiteral("language engine interface %1, expected %2")
                      .arg(api->apiVersion())
                      .arg(VLGVELMARXML_API_VERSION);
        return;
    }
    m_engine = api->create();
    if (!m_engine) {
        m_error = QStringLiteral("language engine could not create its object");
        return;
    }
    // Ownership passes to m_api only on success; on any earlier return the unique_ptr frees the
    // table.
    m_api = api.release();
    m_state = EngineState::Ready;
}

TVQ9Idioma::~TVQ9Idioma()
{
    // The translator is removed first, so no installed lambda can reach the engine while it is
    // released.
    if (m_installed)
        core::installTranslator({}, {});
    // m_engine is non-null only when construction went on to set m_api, so m_api is valid here.
    if (m_engine)
        m_api->release(m_engine);
    delete m_api;
    // The library stays mapped: unloading code that Qt may still reference is
    // not worth the few kilobytes.
}

bool TVQ9Idioma::LoadLanguage(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // The path is recorded and the loaded flag cleared before the state check, so after any
    // failure Translate returns texts unchanged and languageFile names the attempted file.
    m_languageFile = path;
    m_languageLoaded = false;
    if (m_state != EngineState::Ready)
        return false;
    const int put = m_api->putXMLFileName(m_engine, path.toUtf8().constData());
    m_api->putAddNotFound(m_engine, 1);
    if (put != VLGVELMARXML_OK) {
        core::LogError(kClassName, QStringLiteral("Arquivo de idioma ilegível"), path);
        return false;
    }
    m_languageLoaded = true;
    // After each successful load, one "not saved" failure may be logged again.
    m_notSavedLogged = false;
    return true;
}

QString TVQ9Idioma::languageFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_languageFile;
}

// Called only with m_mutex held by Translate or TranslateWhole, which serialises writes to the
// mutable m_notSavedLogged.
std::optional<QString> TVQ9Idioma::lookUp(const QString &key) const
{
    char *value = nullptr;
    const int status = m_api->getTraducao(m_engine, key.toUtf8().constData(), &value);
    // A negative status or a missing string is a failed lookup; whatever pointer was returned is
    // still handed back to freeString.
    if (status < 0 || !value) {
        m_api->freeString(value);
        return std::nullopt;
    }
    QString answer = QString::fromUtf8(value);
    m_api->freeString(value);
    // VLGVELMARXML_S_NOTSAVED still carries an answer; only the first such status after a load is
    // logged.
    if (status == VLGVELMARXML_S_NOTSAVED && !m_notSavedLogged) {
        m_notSavedLogged = true;
        core::LogError(kClassName, QStringLiteral("Falha ao gravar arquivo de idioma"), m_languageFile);
    }
    return answer;
}

QString TVQ9Idioma::Translate(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    if (m_state != EngineState::Ready || !m_languageLoaded)
        return text;
    // Any exception from the lookup returns the text unchanged.
    try {
        return translateText(text, [this](const QString &key) { return lookUp(key); });
    } catch (...) {
        return text;
    }
}

QString TVQ9Idioma::TranslateWhole(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    // Blank texts never reach the engine, so with AddNotFound on they never become rows.
    if (m_state != EngineState::Ready || !m_languageLoaded || isBlank(text))
        return text;
    try {
        const std::optional<QString> answer = lookUp(text);
        // An empty answer is treated like a missing one: the text stays as given.
        return answer && !answer->isEmpty() ? *answer : text;
    } catch (...) {
        return text;
    }
}

void TVQ9Idioma::install()
{
    // The lambdas capture this; the destructor uninstalls them while m_installed is set.
    core::installTranslator([this](const QString &text) { return Translate(text); },
                            [this](const QString &text) { return TranslateWhole(text); });
    m_installed = true;
}

} // namespace q9::i18n
