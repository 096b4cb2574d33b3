#pragma once

#include "records/layoutrecord.h"
#include "records/tconfigsaida.h"
#include "records/tmarcacao.h"

#include <QString>

namespace q9::records {

// The rules of the output line: loading and saving layout files, the filter of
// an output configuration, and building one line from a punch.
class TVQ9Layout
{
public:
    enum class LoadError { None, Missing, OldVersion, WrongSize, Unreadable };

    struct LoadResult
    {
        LayoutRecord layout;
        LoadError error = LoadError::None;
        qint64 size = 0;   // of the file, when it exists
        explicit operator bool() const { return error == LoadError::None; }
        // Why the file at path cannot be used, translated; an earlier
        // version is named with its file.
        QString userText(const QString &path) const;
    };

    // A line and whether every field could be built; a field that could not
    // (function 100-254, controller above 8) is left blank.
    struct Line
    {
        QString text;
        bool complete = true;
    };

    // Only the current 1681-byte record is read: files of the earlier sizes
    // are refused (and logged) rather than guessed at.
    static LoadResult LoadLayout(const QString &path);
    // Replaces the file atomically: a failed save leaves the old file whole.
    static bool SaveLayout(const QString &path, const LayoutRecord &layout);
    static LayoutRecord DefaultLayout() { return LayoutRecord::Defaults(); }
    // The letter template of the line, for the editor's preview.
    static QString LayoutMask(const LayoutRecord &layout);

    static bool Accepts(const TMarcacao &punch, const TConfigSaida &config);
    // increment is the two-digit counter placed by the I field when enabled.
    static Line FormatLine(const LayoutRecord &layout, const TMarcacao &punch,
                           const QString &increment = {});
    // "01".."99", then "00": the counter that follows value (0..99).
    static int NextIncrement(int value) { return value >= 0 && value < 99 ? value + 1 : 0; }
    static QString IncrementText(int value);

    // First start: copies the shipped "PadraoQ9.layQ9" to the user's
    // MeusLayouts/ folder, where the default output configuration names it.
    // True when the file is there afterwards.
    static bool EnsureDefaultLayout();

    // The file sizes of the earlier layout versions.
    static bool IsOldVersionSize(qint64 size);
};

} // namespace q9::records
