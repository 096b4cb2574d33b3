#pragma once

#include <QString>

namespace q9::operations {

// What the error window "Descrição de Imperfeição" shows for a device code.
struct ErrorView
{
    QString codigo;    // "0x" + four hexadecimal digits
    QString descricao; // the library's text for the code, translated
    bool warning = false; // false: the success picture (code 0)
};

ErrorView ExibeErro(int code);

// The device library keeps UltimoErro per calling thread, so the GUI thread
// cannot ask it for the code of a transfer a worker ran. Transfers leave
// their device's last code here for "Resultado da última operação".
void GuardaUltimoErro(int deviceCode, int code);
int UltimoErroDoEquipamento(int deviceCode);

} // namespace q9::operations
