/*
 * Stores per-user preferences in the user settings store: typed free-form values keyed
 * "Preferences/<section>/<name>", tree-node expansion under "Expanded/", the last search text, and
 * per-kind file dialog state under "Dialogs/". FileDialogs maps a kind index to an extension and a
 * start sub-folder through a fixed table. Its startDirectory, lastFileName and remember share keys
 * derived from that extension. Every write opens the store, sets one or two keys and syncs before
 * returning.
 */
#include "db/tpreference.h"

#include "core/paths.h"
#include "core/translate.h"

#include <QFileInfo>

namespace q9::db {

namespace {
QString prefKey(const QString &section, const QString &name)
{
    return QStringLiteral("Preferences/") + section + QLatin1Char('/') + name;
}

// Shared by the single-key writers: one key per call, synced at once so another reader of the
// store sees it.
void write(const QString &key, const QVariant &value)
{
    core::SettingsStore store = core::SettingsStore::user();
    store.setValue(key, value);
    store.sync();
}

// E.g. index 0, ".layQ9" and "Directory" give "Dialogs/layQ9/Directory". Kinds 1 and 8 both use
// ".txt" and so share one remembered folder and file.
QString dialogKey(int index, const char *value)
{
    // The extension names the group; the leading dot would read as a hidden key.
    return QStringLiteral("Dialogs/") + FileDialogs::kind(index).extension.mid(1) +
           QLatin1Char('/') + QLatin1String(value);
}
} // namespace

void TPreference::WriteInteger(const QString &section, const QString &name, int value)
{
    write(prefKey(section, name), value);
}

void TPreference::WriteString(const QString &section, const QString &name, const QString &value)
{
    write(prefKey(section, name), value);
}

void TPreference::WriteBool(const QString &section, const QString &name, bool value)
{
    write(prefKey(section, name), value);
}

void TPreference::WriteFloat(const QString &section, const QString &name, double value)
{
    write(prefKey(section, name), value);
}

bool TPreference::Exists(const QString &section, const QString &name)
{
    return core::SettingsStore::user().contains(prefKey(section, name));
}

int TPreference::ReadInteger(const QString &section, const QString &name)
{
    return core::SettingsStore::user().integer(prefKey(section, name), 0);
}

QString TPreference::ReadString(const QString &section, const QString &name)
{
    return core::SettingsStore::user().text(prefKey(section, name));
}

bool TPreference::ReadBool(const QString &section, const QString &name)
{
    return core::SettingsStore::user().boolean(prefKey(section, name), false);
}

double TPreference::ReadFloat(const QString &section, const QString &name)
{
    return core::SettingsStore::user().real(prefKey(section, name), 0.0);
}

bool TPreference::IsExpanded(const QString &nodeName)
{
    core::SettingsStore store = core::SettingsStore::user();
    const QString key = QStringLiteral("Expanded/") + nodeName;
    // The first query for a node stores false, so every node asked about has a key afterwards.
    if (!store.contains(key)) {
        store.setValue(key, false);
        store.sync();
        return false;
    }
    return store.boolean(key);
}

void TPreference::SetExpanded(const QString &nodeName, bool expanded)
{
    write(QStringLiteral("Expanded/") + nodeName, expanded);
}

QString TPreference::LastSearch()
{
    return core::SettingsStore::user().text(QStringLiteral("Search/LastSearch"));
}

void TPreference::SetLastSearch(const QString &text)
{
    write(QStringLiteral("Search/LastSearch"), text);
}

const FileDialogKind &FileDialogs::kind(int index)
{
    // Indexed by the Kind enum values 0 to 8; an empty sub-folder means the user data directory
    // itself.
    static const FileDialogKind kinds[] = {
        {QStringLiteral(".layQ9"), QStringLiteral("MeusLayouts/")},
        {QStringLiteral(".txt"), QStringLiteral("MeusArquivosSaida/")},
        {QStringLiteral(".cfgQ9"), QString()},
        {QStringLiteral(".hex"), QStringLiteral("MeusFirmwares/")},
        {QStringLiteral(".usbQ9"), QStringLiteral("MeusArquivosUSB/")},
        {QStringLiteral(".tQ9"), QString()},
        {QStringLiteral(".fdb"), QString()},
        {QStringLiteral(".dat"), QString()},
        {QStringLiteral(".txt"), QString()},
    };
    // Any index below 0 or above 8, e.g. -1 or 9, is read as 8, the text kind.
    if (index < 0 || index > 8)
        index = 8;
    return kinds[index];
}

QString FileDialogs::filter(int index)
{
    const QString ext = kind(index).extension;
    // Both placeholders are filled in order: the extension without its dot, then with it.
    return core::TranslateFill(QStringLiteral("Arquivo %s (*%s)"), {ext.mid(1), ext});
}

QString FileDialogs::startDirectory(int index)
{
    const QString stored = core::SettingsStore::user().text(dialogKey(index, "Directory"));
    // An empty stored text counts as nothing remembered.
    if (!stored.isEmpty())
        return stored;
    return core::Paths::userDataDir() + kind(index).subFolder;
}

QString FileDialogs::lastFileName(int index)
{
    return core::SettingsStore::user().text(dialogKey(index, "FileName"));
}

void FileDialogs::remember(int index, const QString &chosenPath)
{
    // The folder stored is absolute, so QFileInfo resolves a relative chosen path against the
    // current directory.
    const QFileInfo info(chosenPath);
    core::SettingsStore store = core::SettingsStore::user();
    store.setValue(dialogKey(index, "Directory"), info.absolutePath());
    store.setValue(dialogKey(index, "FileName"), info.fileName());
    store.sync();
}

} // namespace q9::db
