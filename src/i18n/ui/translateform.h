#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace q9::i18n::ui {

using TranslateFunction = std::function<QString(const QString &)>;

// Translates a window and everything it holds that shows program text: its
// title and tool tip, labels, buttons, check and radio boxes, group boxes, tab
// titles, menus and actions, tool box pages, wizard page titles, combo box
// items, checkable list items and list, tree and table headers. Edit fields
// keep their contents.
//
// Each text is translated from its Portuguese source, remembered on the object
// the first time: calling it again (another language, or an object reached
// twice, as a menu's actions are) never translates a translation. A text the
// program changed since then becomes the new source.
//
// The form's own dialogs and windows are left alone (each translates itself,
// or is translated when it is made), and so is every widget marked with
// KeepAsShown: their texts are already translated, and looking a translation
// up again would add it to the user's language file as a new row.
void TranslateForm(QWidget *form, const TranslateFunction &translate);
// With the installed translator (core::Translate).
void TranslateForm(QWidget *form);

// Marks a widget whose texts the program sets translated (a status panel
// showing counts and names): TranslateForm skips it and what it holds.
void KeepAsShown(QWidget *widget);

} // namespace q9::i18n::ui
