/*
 * Lists the employer groups for the employees tree, reads one group's employees from KV02 in
 * slices, moves employees between groups, and searches the node texts. Grupos reads KV04 and
 * places the employers between the two fixed groups. AbreFuncionarios builds the filtered, ordered
 * query and hands it to an EmployeeStream, whose next hands out rows on demand. Funcionarios
 * drains a stream in one call. MoveParaGrupo uses Funcionarios to learn what the target group
 * already holds before it writes anything.
 */
#include "masterdata/employeetree.h"

#include "db/tdmmain.h"

#include <QSqlError>
#include <QSqlQuery>
#include <limits>

namespace q9::masterdata {

namespace {

// Longer employer names are cut to this length and get "..." appended, so a 120-character name
// shows as 103 characters.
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

// With no query, m_end starts true so atEnd reports the end at once, and next returns the error
// given here.
EmployeeStream::EmployeeStream(std::unique_ptr<QSqlQuery> query, QString error)
    : m_query(std::move(query)), m_error(std::move(error)), m_end(!m_query)
{
}

EmployeeStream::~EmployeeStream() = default;

// Rows already collected in this call are dropped when the query reports an error, so a caller
// gets either a whole slice or a failure. A count of zero or less returns an empty list without
// touching the query.
db::ReadResult<QList<TItemFuncionario>> EmployeeStream::next(int count)
{
    using Result = db::ReadResult<QList<TItemFuncionario>>;
    if (!m_query)
        return Result::failure(m_error);
    QList<TItemFuncionario> list;
    while (!m_end && list.size() < count) {
        if (!m_query->next()) {
            m_end = true;
            if (m_query->lastError().isValid())
                return Result::failure(m_query->lastError().text());
            // On a clean end, finish releases the result set while the stream object may still be
            // alive.
            m_query->finish();
            break;
        }
        TItemFuncionario f;
        // The value indexes follow the column order of the SELECT in AbreFuncionarios, so both
        // must change together.
        f.Code = m_query->value(0).toInt();
        f.EmpresaCode = m_query->value(1).toInt();
        f.Matricula = m_query->value(2).toString();
        f.Nome = m_query->value(3).toString();
        f.Tipo = m_query->value(4).toInt();
        f.UltimoAcesso = m_query->value(5).toDateTime();
        list.append(f);
    }
    return Result::row(list);
}

std::unique_ptr<EmployeeStream> EmployeeTree::AbreFuncionarios(int grupo, bool porMatricula)
{
    QString sql = QStringLiteral("SELECT KV02_AT_COD, KV02_NR_EMPRESA, KV02_ST_MATRICULA, KV02_ST_NOME, "
                                 "KV02_FL_TPUSER, KV02_DT_DENTRO FROM KV02 ");
    QVariantList params;
    if (grupo != TItemGrupo::kTodos) {
        sql += QStringLiteral("WHERE KV02_NR_EMPRESA = ? ");
        params.append(grupo);
    }
    sql += porMatricula ? QStringLiteral("ORDER BY KV02_ST_MATRICULA") : QStringLiteral("ORDER BY KV02_ST_NOME");
    QString error;
    // OpenStream may return no query and fill error; the stream keeps that error and returns it
    // from next.
    std::unique_ptr<QSqlQuery> query = m_dm.OpenStream(sql, params, &error);
    return std::make_unique<EmployeeStream>(std::move(query), error);
}

db::ReadResult<QList<TItemFuncionario>> EmployeeTree::Funcionarios(int grupo, bool porMatricula)
{
    // A count of the int maximum drains the whole stream in one call.
    return AbreFuncionarios(grupo, porMatricula)->next(std::numeric_limits<int>::max());
}

MoveOutcome EmployeeTree::MoveParaGrupo(const QList<int> &codes, int grupo)
{
    MoveOutcome out;
    // "Todos" is a view of everyone, not an employer: its -1 never reaches KV02.
    if (grupo < 0) {
        out.refused = true;
        // A refusal reports success with no rows touched, so the caller tells it apart by
        // `refused`, not by an error.
        out.result = db::ExecResult::success(0);
        return out;
    }
    db::TransactionGuard tx(m_dm);
    // The texts are upper-cased here and below, so two employees whose texts differ only in case
    // count as the same node.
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
        // A code with no row is dropped silently. It appears in neither moved nor skipped.
        if (q.isEmpty())
            continue;
        TItemFuncionario f;
        f.Matricula = q.text(0, QStringLiteral("KV02_ST_MATRICULA"));
        f.Nome = q.text(0, QStringLiteral("KV02_ST_NOME"));
        // An employee already in the target group is also dropped silently.
        if (q.integer(0, QStringLiteral("KV02_NR_EMPRESA")) == grupo)
            continue;
        if (texts.contains(f.texto().toUpper())) {
            out.skipped.append(code);
            continue;
        }
        // The text joins the list at once, so of two dropped employees with the same text, the
        // first moves and the second is skipped.
        texts.append(f.texto().toUpper());
        statements.append({QStringLiteral("UPDATE KV02 SET KV02_NR_EMPRESA = ? WHERE KV02_AT_COD = ?"), {grupo, code}});
        out.moved.append(code);
    }
    if (!statements.isEmpty()) {
        out.result = m_dm.ExecBatch(statements);
        if (!out.result) {
            // moved is cleared on a batch or commit failure, so the caller never reports moves
            // that were not written.
            out.moved.clear();
            return out;
        }
    }
    // The commit also runs when nothing was queued.
    out.result = tx.commit();
    if (!out.result)
        out.moved.clear();
    return out;
}

// A numeric search returns only an exact badge match, comparing the first 20 characters as a
// number. For example, "123" finds a badge written with leading zeros, and a partial badge never
// wins. A text search returns an exact name at once. Otherwise it picks the name where the text
// starts earliest, and the first such node wins on a tie. For example, "SIL" picks "SILVIO"
// (position 0) over "ANA SILVA" (position 4).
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

// The search checks from+1 onward modulo the size and never `from` itself. For example, with 5
// texts and from 3, it checks 4, 0, 1, 2.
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
