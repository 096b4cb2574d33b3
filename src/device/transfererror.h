#pragma once

#include <QString>

namespace q9::device {

// What the error window "Descrição de Imperfeição" shows for a device code.
struct ErrorView
{
    QString codigo;    // "0x" + four hexadecimal digits
    QString descricao; // the library's text for the code, translated
    bool warning = false; // false: the success picture (code 0)
};

ErrorView ExibeErro(int code);

} // namespace q9::device
