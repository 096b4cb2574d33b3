#pragma once

#include <QString>
#include <functional>

namespace q9::core {

// Every text shown to a user passes here. Until a language is loaded the text
// is returned as written (the program's own Portuguese).
QString Translate(const QString &text);

using TranslateFunction = std::function<QString(const QString &)>;
void installTranslator(TranslateFunction fn); // empty function restores identity

} // namespace q9::core
