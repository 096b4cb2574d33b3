#pragma once

#include <QStringList>

namespace q9::app {

// The folders and shipped files every start makes sure of in the user data
// directory.
class StartupDirectories
{
public:
    static inline const QString kFailedText = QStringLiteral(
        "Houve um erro ao mover arquivos necessários ao Velmar Configurações Q9. "
        "Verifique a acessibilidade dos diretórios.");

    static QStringList names(); // "MeusFirmwares/", "MeusLayouts/", ...
    // The language files the program ships, each copied over the user's own.
    static QStringList languageFiles();
    // The folders, then the shipped files: the language files replace the
    // user's copies (a new release brings new rows), firmware images are added
    // where the user has none of that name. Returns what failed (logged); the
    // start goes on.
    static QStringList Prepare();
    // The embedded engine keeps lock files in /tmp/firebird; when this user
    // cannot write there, point it at a private folder (only this process
    // opens the embedded file).
    static void prepareEmbeddedLockDir();

private:
    static QStringList copyLanguageFiles(const QString &root);
    static QStringList copyFirmwareImages(const QString &root);
};

} // namespace q9::app
