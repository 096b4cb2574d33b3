#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// One output configuration (a KV17 row): which punches go to which text
// file, in which layout.
struct TConfigSaida
{
    // Bits of KV17_FL_TIPOS.
    enum Tipo : int {
        TipoNegadoEmpresa = 1,
        TipoNegadoHorario = 2,
        TipoNegadoNivel = 4,
        TipoNegadoSenha = 8,
        TipoLiberadoMaster = 16,
        TipoEntrada = 32,
        TipoSaida = 64,
        TipoFuncoes = 128,
        TipoTodos = 255,
    };

    int Codigo = 0;
    QString Descricao;
    QString Layout;     // layout file
    QString Local;      // output file
    QString Funcoes;    // ":00:01:05"
    int Tipos = TipoTodos;
    bool NaoGirou = false;
    bool FuncaoExclusive = false;
    bool SecInc = false;
    bool ReadOnly = false;

    bool operator==(const TConfigSaida &) const = default;

    // Row i of a SELECT that names the KV17 columns.
    static TConfigSaida FromRow(const db::QueryResult &rows, int i);
    // Every row of such a SELECT, or its failure.
    static db::ReadResult<QList<TConfigSaida>> ListFrom(const db::QueryResult &rows);
};

// The output configurations linked to a device (KV14), in the order the
// database returns them.
db::ReadResult<QList<TConfigSaida>> LoadOutputConfigs(db::TdmMain &dm, int deviceCode);

} // namespace q9::records
