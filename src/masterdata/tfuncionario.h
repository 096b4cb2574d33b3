#pragma once

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>

namespace q9::masterdata {

// KV02_FL_ACESSO codes and KV02_FL_TPUSER types.
enum AcessoFuncionario : int { AcessoLiberado = 126, AcessoBloqueado = 127, AcessoHorario = 2, AcessoEscala = 128 };
enum TipoUsuario : int { UsuarioNormal = 0, UsuarioMaster = 1, UsuarioVisitante = 2 };

// One employee (KV02 row plus his KV37 references) as the employee dialog edits it.
struct TFuncionario
{
    int Code = 0;                 // KV02_AT_COD
    QString Matricula;            // 20 digits
    QString Descripto;            // 20 digits or empty
    QString Pis;                  // 12 digits, "000000000000" for none
    QString Nome;
    bool Dentro = false;
    int Empresa = 0;
    int Tipo = UsuarioNormal;
    int Acesso = AcessoLiberado;
    int Horario = 0;              // schedule (Horário) or scale (Escala)
    QString Reles;                // "1", "2", "3" in ascending order
    bool Bloqueio = false;
    QDate BloqIni;
    QDate BloqFim;
    QDateTime UltimoAcesso;
    QStringList Referencias;
};

// The controls an operator changed: a multi-edit writes only these columns.
enum class Campo : unsigned {
    Descripto = 1u << 0,
    Pis = 1u << 1,
    Nome = 1u << 2,
    Dentro = 1u << 3,
    Empresa = 1u << 4,
    Tipo = 1u << 5,
    Acesso = 1u << 6,
    Horario = 1u << 7,
    Bloqueio = 1u << 8,
    DatasBloqueio = 1u << 9,
    Reles = 1u << 10,
    UltimoAcesso = 1u << 11,
};
Q_DECLARE_FLAGS(Campos, Campo)
Q_DECLARE_OPERATORS_FOR_FLAGS(Campos)

// An employee node of the employees tree (TItemFuncionario) with what its image needs.
struct TItemFuncionario
{
    int Code = 0;
    int EmpresaCode = 0;
    QString Matricula;
    QString Nome;
    int Tipo = UsuarioNormal;
    QDateTime UltimoAcesso;

    // Badge, five spaces, name: the node's text, also what the search reads.
    QString texto() const { return Matricula + QStringLiteral("     ") + Nome; }
};

// A group of the employees tree (TItemEmpresa with IsGroup).
struct TItemGrupo
{
    int Code = 0;                 // KV04_AT_COD; 0 "Sem empresa", -1 "Todos"
    QString Name;

    static constexpr int kSemEmpresa = 0;
    static constexpr int kTodos = -1;
};

// One entry of a choice list (employers, schedules, scales).
struct Escolha
{
    int Code = 0;
    QString Texto;
};

} // namespace q9::masterdata
