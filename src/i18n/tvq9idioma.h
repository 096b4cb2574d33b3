#pragma once

#include <QLibrary>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct vlgvelmarxml;

namespace q9::i18n {

// The program's translator: turns its Portuguese texts, line by line, into the
// chosen language through the language engine, a library loaded by name at run
// time (the program never links it). Without a usable engine every text stays
// as written. Safe to call from any thread: engine calls are serialised.
class TVQ9Idioma
{
public:
    enum class EngineState {
        Ready,
        Missing,    // no library file: a required component, the caller ends the start
        Unloadable, // the file is there but cannot be loaded or lacks an entry point
    };

    // The engine's file name, as named to the user when it is missing.
    static QString engineFileName();
    // Where the engine is looked for: beside the executable, then in
    // <exe>/../lib/velmarq9/ (the installed layout, and the build tree's).
    static QStringList engineSearchDirs();
    // The first engine file found; empty when there is none.
    static QString findEngineLibrary();

    // A lookup answers the translation of one line's key, or nothing on failure.
    using LookUp = std::function<std::optional<QString>(const QString &key)>;
    // The line rules: split at carriage returns, drop blank lines, keep digits-only
    // lines, "-" and "..." as written, look every other line up without its ":"
    // and "&". Any failed lookup gives back the whole text unchanged.
    static QString translateText(const QString &text, const LookUp &lookUp);

    explicit TVQ9Idioma(const QString &libraryPath = findEngineLibrary());
    ~TVQ9Idioma();
    TVQ9Idioma(const TVQ9Idioma &) = delete;
    TVQ9Idioma &operator=(const TVQ9Idioma &) = delete;

    EngineState state() const { return m_state; }
    QString errorString() const { return m_error; }

    // Loads the language file with AddNotFound on, so that texts the table
    // lacks are added to it for the translators. False when the file could not
    // be read (texts then stay as written).
    bool LoadLanguage(const QString &path);
    QString languageFile() const;

    // Never fails: on any problem the text comes back as given.
    QString Translate(const QString &text) const;
    // A fill-in format: one lookup of the whole text as written, without the
    // line rules (its ":" and line breaks are part of the key).
    QString TranslateWhole(const QString &text) const;

    // Makes this the translator behind core::Translate until destroyed.
    void install();

private:
    struct Api;
    std::optional<QString> lookUp(const QString &key) const;

    QLibrary m_library;
    Api *m_api = nullptr;
    vlgvelmarxml *m_engine = nullptr;
    EngineState m_state = EngineState::Missing;
    QString m_error;
    QString m_languageFile;
    bool m_languageLoaded = false;
    bool m_installed = false;
    mutable bool m_notSavedLogged = false;
    mutable QMutex m_mutex;
};

} // namespace q9::i18n
