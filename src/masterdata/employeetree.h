#pragma once

#include "db/sqlresult.h"
#include "masterdata/tfuncionario.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QSqlQuery;

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

inline const QString kMesmasCaracteristicas =
    QStringLiteral("Já existe um funcionário com as mesmas características nesta empresa.");

// What a drop of employees on a group did.
struct MoveOutcome
{
    db::ExecResult result;
    QList<int> moved;       // KV02_AT_COD, in drop order
    QList<int> skipped;     // a node with the same text was already in the group
    bool refused = false;   // the target cannot hold employees ("Todos")
};

// The employees of one group, read a slice at a time so that a large group
// fills the tree between event-loop turns.
class EmployeeStream
{
public:
    explicit EmployeeStream(std::unique_ptr<QSqlQuery> query, QString error = {});
    ~EmployeeStream();

    bool atEnd() const { return m_end; }
    // Up to `count` more employees in the group's order; fewer at the end.
    db::ReadResult<QList<TItemFuncionario>> next(int count);

private:
    std::unique_ptr<QSqlQuery> m_query;
    QString m_error;
    bool m_end = false;
};

// The employees window's tree: employer groups, the employees of one
// group, and moving employees between groups.
class EmployeeTree
{
public:
    explicit EmployeeTree(db::TdmMain &dm);

    // "Sem empresa", every employer by name, "Todos". Names are the
    // Portuguese texts of the two fixed groups; the window translates them.
    db::ReadResult<QList<TItemGrupo>> Grupos();
    // porMatricula: the option that sorts employees by badge (else by name).
    std::unique_ptr<EmployeeStream> AbreFuncionarios(int grupo, bool porMatricula);
    db::ReadResult<QList<TItemFuncionario>> Funcionarios(int grupo, bool porMatricula);
    // Every employee's key with the employer he is in, in one transaction.
    MoveOutcome MoveParaGrupo(const QList<int> &codes, int grupo);

private:
    db::TdmMain &m_dm;
};

// The text search of the employees window over the node texts of a group
// ("badge     name"): the index of the winner, -1 when none.
int ProcuraFuncionario(const QStringList &textos, const QString &busca);
// F3: the next node after `from` containing the text, wrapping to the first;
// -1 when the search comes back to `from`.
int ProximoFuncionario(const QStringList &textos, const QString &busca, int from);

} // namespace q9::masterdata
