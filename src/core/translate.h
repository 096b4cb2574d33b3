#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace q9::core {

// Every text shown to a user passes here. Until a language is loaded the text
// is returned as written (the program's own Portuguese).
QString Translate(const QString &text);
// A fill-in format is looked up whole and as written: the line rules of
// Translate drop every ":", which would turn "IP:%s:%d" into another text.
QString TranslateWhole(const QString &text);

// Fills each "%s" or "%d" of `text` in turn with `values`. A translated text is
// never a printf format: a translation holding "%n" or more placeholders than
// values keeps them as written, and a value holding "%s" is not searched again.
QString FillText(const QString &text, const QStringList &values);
// Translates the whole format, then fills.
QString TranslateFill(const QString &text, const QStringList &values);

using TranslateFunction = std::function<QString(const QString &)>;
// `text` serves Translate, `whole` TranslateWhole; empty functions restore identity.
void installTranslator(TranslateFunction text, TranslateFunction whole);
// One function for both (a translator without line rules).
void installTranslator(TranslateFunction fn);

} // namespace q9::core
