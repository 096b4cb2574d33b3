#pragma once

#include "records/layoutrecord.h"

#include <QList>
#include <QString>

namespace q9::records {

// The layout editor's 21 field rows and their field editor: which section a
// row edits, what its "Tamanho" shows and which named values it offers, and
// how an edit is written back into the record. The windows only show this.
class LayoutFields
{
public:
    static constexpr int kRows = 21;

    // A row's colour; the window maps it to a real one.
    enum class Colour {
        Blue, Green, Maroon, Aqua, HotTrack, Red, Grey, Lime, Fuchsia, Teal, Olive, Purple, Black,
        MoneyGreen, Desktop,
    };
    enum class SizeMode {
        Editable,   // the section's width
        Longest,    // read only: the longest of its texts
        Format,     // read only: the format's length
        Width,      // read only: the section's width
        Hidden,
    };

    struct Row
    {
        QString caption;   // untranslated (the window translates its form)
        QChar letter;      // as in the preview
        Colour colour;
    };

    // One named value of "Preenchimentos".
    struct Value
    {
        QString name;      // translated
        QString value;
        int maxLength = 10;
    };

    // What the field editor shows for a row, and what it gives back.
    struct Field
    {
        bool ativo = false;
        int posicao = 1;
        int tamanho = 0;
        SizeMode sizeMode = SizeMode::Editable;
        QList<Value> values;
    };

    static const Row &row(int index);
    // The row whose letter this is, -1 for a blank or an unknown letter.
    static int rowOfLetter(QChar letter);

    static Field field(const LayoutRecord &layout, int row);
    // Writes an edited field back: a pad value takes its first character (a
    // blank when empty), P's text is cut to its size, every other text to
    // its slot; positions and sizes are kept within 1..255.
    static void apply(LayoutRecord &layout, int row, const Field &edited);

    // The label above the preview for a selection of `length` characters
    // from the 0-based `start`, translated.
    static QString selectionText(int start, int length);

private:
    static LayoutSection &section(LayoutRecord &layout, int row);
};

} // namespace q9::records
