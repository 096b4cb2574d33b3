#pragma once

#include <QString>

namespace q9::masterdata {

enum TipoDocumento : int { PessoaFisica = 0, PessoaJuridica = 1 };

// One KV04 row as the lists show it.
struct TEmpresa
{
    int Code = 0;          // KV04_AT_COD
    QString Numero;        // six digits
    QString Name;          // KV04_ST_EMPRESA
    bool IsGroup = false;
    QString Documento;     // digits only
    QString Cei;           // twelve digits
    int TipoDoc = PessoaFisica;
    int Vinculado = 0;     // 1: linked to the device being configured
};

} // namespace q9::masterdata
