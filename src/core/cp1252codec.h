#pragma once

#include <QByteArray>
#include <QString>

namespace q9::core {

// Windows-1252, the code page of output files, layouts, AFD files and the
// devices' texts. Our own table: Qt 6 no longer guarantees legacy codecs.
class Cp1252Codec
{
public:
    // Characters without a Windows-1252 form become '?'.
    static QByteArray encode(const QString &text);
    static QString decode(const QByteArray &bytes);
    static QString decode(const char *data, qsizetype size);
    // True when every character of the text has a Windows-1252 form.
    static bool canEncode(const QString &text);
    static char16_t toUnicode(unsigned char byte);
    // -1 when the character has no Windows-1252 form.
    static int fromUnicode(char16_t ch);
};

} // namespace q9::core
