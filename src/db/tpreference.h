#pragma once

#include "core/settingsstore.h"

#include <QString>

namespace q9::db {

// Free-form per-user preferences of dialogs ("Preferences/<section>"), the
// remembered expansion of tree nodes ("Expanded"), the last search text
// ("Search") and the last folder and file of each kind of file dialog
// ("Dialogs/<extension>"). Missing values read as 0, empty, false, 0.0.
class TPreference
{
public:
    static void WriteInteger(const QString &section, const QString &name, int value);
    static void WriteString(const QString &section, const QString &name, const QString &value);
    static void WriteBool(const QString &section, const QString &name, bool value);
    static void WriteFloat(const QString &section, const QString &name, double value);
    static int ReadInteger(const QString &section, const QString &name);
    static QString ReadString(const QString &section, const QString &name);
    static bool ReadBool(const QString &section, const QString &name);
    static double ReadFloat(const QString &section, const QString &name);
    static bool Exists(const QString &section, const QString &name);

    // A node never seen is written as collapsed.
    static bool IsExpanded(const QString &nodeName);
    static void SetExpanded(const QString &nodeName, bool expanded);

    static QString LastSearch();
    static void SetLastSearch(const QString &text);
};

// The kinds of file the program's file dialog knows: extension, start folder
// under the user data directory and the remembered folder and file.
struct FileDialogKind
{
    QString extension;  // ".layQ9"
    QString subFolder;  // "MeusLayouts/" or empty
};

class FileDialogs
{
public:
    enum Kind {
        Layouts = 0,
        OutputFiles = 1,
        DeviceConfiguration = 2,
        Firmware = 3,
        UsbImages = 4,
        TQ9Files = 5,
        Database = 6,
        DatFiles = 7,
        Text = 8,
    };

    static const FileDialogKind &kind(int index); // 0..8; out of range gives kind 8 (text)
    // "Arquivo %s (*%s) |*%s" as Qt filter text, translated: "Arquivo layQ9 (*.layQ9)".
    static QString filter(int index);
    // The remembered folder, else the user data directory + the kind's sub-folder.
    static QString startDirectory(int index);
    static QString lastFileName(int index);
    static void remember(int index, const QString &chosenPath);
};

} // namespace q9::db
