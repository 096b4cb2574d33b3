#include "masterdata/employeetree.h"

#include "db/tdmmain.h"

namespace q9::masterdata {

namespace {

constexpr int kNomeGrupoMax = 100;
// The name part of a node's text starts after the 20-digit badge and five spaces.
constexpr int kInicioNome = 25;

} // namespace

EmployeeTree::EmployeeTree(db::TdmMain &dm) : m_dm(dm) {}

db::ReadResult<QList<TItemGrupo>> EmployeeTree::Grupos()
{
    using Result = db::ReadResult<QList<TItemGrupo>>;
    const db::QueryResult q =
        m_dm.OpenQuery(QStringLiteral("SELECT KV04_AT_COD, KV04_ST_EMPRESA FROM KV04 ORDER BY KV04_ST_EMPRESA"));
    if (!q)
        return Result::failure(q.error);
    QList<TItemGrupo> groups{{TItemGrupo::kSemEmpresa, QStringLiteral("Sem empresa")}};
    for (int i = 0; i < q.rowCount(); ++i) {
        QString name = q.text(i, QStringLiteral("KV04_ST_EMPRESA"));
        if (name.size() > kNomeGrupoMax)
            name = name.left(kNomeGrupoMax) + QStringLiteral("...");
        groups.append({int(q.integer(i, QStringLiteral("KV04_AT_COD"))), name});
    }
    groups.append({TItemGrupo::kTodos, QStringLiteral("Todos")});
    return Result::row(groups);
}

db::ReadResult<QList<TItemFuncionario>> EmployeeTree::Funcionarios(int grupo, bool porMatricula)
{
    using Result = db::ReadResult<QList<TItemFuncionario>>;
    QString sql = QStringLiteral("SELECT KV02_AT_COD, KV02_NR_EMPRESA, KV02_ST_MATRICULA, KV02_ST_NOME, "
                                 "KV02_FL_TPUSER, KV02_DT_DENTRO FROM KV02 ");
    QVariantList params;
    if (grupo != TItemGrupo::kTodos) {
        sql += QStringLiteral("WHERE KV02_NR_EMPRESA = ? ");
        params.append(grupo);
    }
    sql += porMatricula ? QStringLiteral("ORDER BY KV02_ST_MATRICULA") : QStringLiteral("ORDER BY KV02_ST_NOME");
    const db::QueryResult q = m_dm.OpenQuery(sql, params);
    if (!q)
        return Result::failure(q.error);
    QList<TItemFuncionario> list;
    list.reserve(q.rowCount());
    for (const QVariantList &row : q.rows) {
        TItemFuncionario f;
        f.Code = row.value(0).toInt();
        f.EmpresaCode = row.value(1).toInt();
        f.Matricula = row.value(2).toString();
        f.Nome = row.value(3).toString();
        f.Tipo = row.value(4).toInt();
        f.UltimoAcesso = row.value(5).toDateTime();
        list.append(f);
    }
    return Result::row(list);
}

MoveOutcome EmployeeTree::MoveParaGrupo(const QList<int> &codes, int grupo)
{
    MoveOutcome out;
    // "Todos" is a view of everyone, not an employer: its -1 never reaches KV02.
    if (grupo < 0) {
        out.refused = true;
        out.result = db::ExecResult::success(0);
        return out;
    }
    db::TransactionGuard tx(m_dm);
    const db::ReadResult<QList<TItemFuncionario>> present = Funcionarios(grupo, true);
    if (!present) {
        out.result = db::ExecResult::failure(present.error);
        return out;
    }
    QStringList texts;
    for (const TItemFuncionario &f : present.value)
        texts.append(f.texto().toUpper());
    QList<db::SqlStatement> statements;
    for (int code : codes) {
        const db::QueryResult q = m_dm.OpenQuery(
            QStringLiteral("SELECT KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA FROM KV02 WHERE KV02_AT_COD = ?"),
            {code});
        if (!q) {
            out.result = db::ExecResult::failure(q.error);
            return out;
        }
        if (q.isEmpty())
            continue;
        TItemFuncionario f;
        f.Matricula = q.text(0, QStringLiteral("KV02_ST_MATRICULA"));
        f.Nome = q.text(0, QStringLiteral("KV02_ST_NOME"));
        if (q.integer(0, QStringLiteral("KV02_NR_EMPRESA")) == grupo)
            continue;
        if (texts.contains(f.texto().toUpper())) {
            out.skipped.append(code);
            continue;
        }
        texts.append(f.texto().toUpper());
        statements.append({QStringLiteral("UPDATE KV02 SET KV02_NR_EMPRESA = ? WHERE KV02_AT_COD = ?"), {grupo, code}});
        out.moved.append(code);
    }
    if (!statements.isEmpty()) {
        out.result = m_dm.ExecBatch(statements);
        if (!out.result) {
            out.moved.clear();
            return out;
        }
    }
    out.result = tx.commit();
    if (!out.result)
        out.moved.clear();
    return out;
}

int ProcuraFuncionario(const QStringList &textos, const QString &busca)
{
    const QString needle = busca.trimmed().toUpper();
    if (needle.isEmpty())
        return -1;
    bool numeric = false;
    const qulonglong number = needle.toULongLong(&numeric);
    int best = -1;
    qsizetype bestPos = -1;
    for (int i = 0; i < textos.size(); ++i) {
        const QString text = textos.at(i).toUpper();
        if (!text.contains(needle))
            continue;
        if (numeric) {
            bool ok = false;
            if (text.left(20).toULongLong(&ok) == number && ok)
                return i;
            continue;
        }
        const QString nome = text.mid(kInicioNome).trimmed();
        if (nome == needle)
            return i;
        const qsizetype pos = nome.indexOf(needle);
        if (pos >= 0 && (best < 0 || pos < bestPos)) {
            best = i;
            bestPos = pos;
        }
    }
    return best;
}

int ProximoFuncionario(const QStringList &textos, const QString &busca, int from)
{
    const QString needle = busca.trimmed().toUpper();
    if (needle.isEmpty() || textos.isEmpty())
        return -1;
    const int n = int(textos.size());
    for (int step = 1; step < n; ++step) {
        const int i = (from + step) % n;
        if (textos.at(i).toUpper().contains(needle))
            return i;
    }
    return -1;
}

} // namespace q9::masterdata
