/*
 * Loads, checks and writes the employees of KV02 and their references in KV37, and also reads
 * fingerprint rows of KV23 and the choice lists. Insere and Altera normalize a copy of the input,
 * open a TransactionGuard and run the shared checks (checaPis, checaDescripto, checaReferencias,
 * ValidaReferencia). They write only when every check passes and commit last; any early return
 * leaves without a commit. Refusals and engine errors both travel as a FuncionarioOutcome, whose
 * shown() builds the message. Reads return db::ReadResult, which separates a failed query from a
 * missing row.
 */
#include "masterdata/employeeservice.h"

#include "core/translate.h"
#include "db/tdmmain.h"
#include "masterdata/documentrules.h"
#include "masterdata/employeerules.h"
#include "records/badgeholder.h"

#include <algorithm>

namespace q9::masterdata {

namespace {

QVariant dateParam(const QDate &d)
{
    // An invalid date binds a null QVariant typed as QDate, so the column is written as NULL.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

QVariant dateTimeParam(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(dt) : QVariant(QMetaType::fromType<QDateTime>());
}

bool needsSchedule(int acesso)
{
    // Only these two access kinds use KV02_NR_HORARIO; Insere stores 0 for the others.
    return acesso == AcessoHorario || acesso == AcessoEscala;
}

// The refusal for a number someone already holds, as the badge field shows it.
FuncionarioOutcome heldBadge(const records::BadgeHolder &holder)
{
    // A number held as someone's badge gets the plain message. A number held as a reference names
    // the employee who owns it.
    if (holder.kind == records::BadgeHolder::Badge)
        return FuncionarioOutcome::refused(kMatriculaExistente);
    return FuncionarioOutcome::refused(kMatriculaReferencia, {holder.employeeBadge});
}

} // namespace

QString FuncionarioOutcome::shown() const
{
    // A database error wins over any refusal text. The message is the translated header followed
    // by the engine's text, which is not translated.
    if (!erroBanco.isEmpty())
        return core::Translate(kProblemasBanco) + erroBanco;
    return core::TranslateFill(aviso, valores);
}

FuncionarioOutcome FuncionarioOutcome::refused(const QString &aviso, QStringList valores, core::BoxKind kind)
{
    FuncionarioOutcome out;
    out.aviso = aviso;
    out.valores = std::move(valores);
    out.kind = kind;
    return out;
}

FuncionarioOutcome FuncionarioOutcome::dbFailure(const QString &error)
{
    FuncionarioOutcome out;
    // An empty engine text becomes "?", so shown(), which tests erroBanco for emptiness, still
    // reports a database failure.
    out.erroBanco = error.isEmpty() ? QStringLiteral("?") : error;
    out.kind = core::BoxKind::ErrorOk;
    return out;
}

EmployeeService::EmployeeService(db::TdmMain &dm) : m_dm(dm) {}

// Gives one of three outcomes: failure, noRow when no employee has the badge, or his KV02_AT_COD.
db::ReadResult<int> EmployeeService::CodigoDe(const QString &matricula)
{
    const db::ReadResult<QVariant> v =
        m_dm.QueryValue(QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {matricula});
    if (!v)
        return db::ReadResult<int>::failure(v.error);
    return v.found ? db::ReadResult<int>::row(v.value.toInt()) : db::ReadResult<int>::noRow();
}

db::ReadResult<TFuncionario> EmployeeService::Carrega(const QString &matricula)
{
    using Result = db::ReadResult<TFuncionario>;
    const db::QueryResult q = m_dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_MATRICULA_DESCRIPTO, KV02_ST_PIS, KV02_ST_NOME, "
                       "KV02_BL_DENTRO, KV02_DT_DENTRO, KV02_NR_EMPRESA, KV02_FL_TPUSER, KV02_FL_ACESSO, KV02_NR_HORARIO, "
                       "KV02_ST_ACIONARELES, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND "
                       "FROM KV02 WHERE KV02_ST_MATRICULA = ?"),
        {matricula});
    if (!q)
        return Result::failure(q.error);
    if (q.isEmpty())
        return Result::noRow();
    TFuncionario f;
    f.Code = int(q.integer(0, QStringLiteral("KV02_AT_COD")));
    f.Matricula = q.text(0, QStringLiteral("KV02_ST_MATRICULA"));
    f.Descripto = q.text(0, QStringLiteral("KV02_ST_MATRICULA_DESCRIPTO"));
    // The PIS is normalized on load, so the dialog always receives 12 digits whatever separators
    // or length the column holds.
    f.Pis = NormalizaPis(q.text(0, QStringLiteral("KV02_ST_PIS")));
    f.Nome = q.text(0, QStringLiteral("KV02_ST_NOME"));
    f.Dentro = q.integer(0, QStringLiteral("KV02_BL_DENTRO")) != 0;
    f.UltimoAcesso = q.value(0, QStringLiteral("KV02_DT_DENTRO")).toDateTime();
    f.Empresa = int(q.integer(0, QStringLiteral("KV02_NR_EMPRESA")));
    f.Tipo = int(q.integer(0, QStringLiteral("KV02_FL_TPUSER")));
    f.Acesso = int(q.integer(0, QStringLiteral("KV02_FL_ACESSO")));
    f.Horario = int(q.integer(0, QStringLiteral("KV02_NR_HORARIO")));
    f.Reles = q.text(0, QStringLiteral("KV02_ST_ACIONARELES"));
    f.Bloqueio = q.integer(0, QStringLiteral("KV02_BL_BLOQENABLED")) != 0;
    f.BloqIni = q.value(0, QStringLiteral("KV02_DT_BLOQINI")).toDate();
    f.BloqFim = q.value(0, QStringLiteral("KV02_DT_BLOQEND")).toDate();
    // References come in key order. A failure of this second query fails the whole load, so a
    // half-filled employee is never returned.
    const db::QueryResult refs = m_dm.OpenQuery(
        QStringLiteral("SELECT KV37_ST_MATRICULA FROM KV37 WHERE KV37_NR_USUARIO = ? ORDER BY KV37_AT_COD"), {f.Code});
    if (!refs)
        return Result::failure(refs.error);
    for (int i = 0; i < refs.rowCount(); ++i)
        f.Referencias.append(refs.text(i, QStringLiteral("KV37_ST_MATRICULA")));
    return Result::row(f);
}

FuncionarioOutcome EmployeeService::checaPis(const QString &pis, int self)
{
    // Validity is checked on the masked form. A PIS that passes and is all zeros means none and
    // skips the uniqueness query, so many employees may share it.
    if (!fncValidaPIS(MascaraPis(pis)))
        return FuncionarioOutcome::refused(kPisInvalido);
    if (PisVazio(pis))
        return {true};
    // self excludes the employee's own row: it is 0 on insert and his code on a single edit.
    const db::ReadResult<QVariant> owner = m_dm.QueryValue(
        QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_PIS = ? AND KV02_AT_COD <> ?"), {pis, self});
    if (!owner)
        return FuncionarioOutcome::dbFailure(owner.error);
    return owner.found ? FuncionarioOutcome::refused(kPisExistente) : FuncionarioOutcome{true};
}

FuncionarioOutcome EmployeeService::checaDescripto(const QString &descripto, int self)
{
    // An empty descrypto badge means none and is never checked for uniqueness.
    if (descripto.isEmpty())
        return {true};
    const db::ReadResult<QVariant> owner = m_dm.QueryValue(
        QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA_DESCRIPTO = ? AND KV02_AT_COD <> ?"),
        {descripto, self});
    if (!owner)
        return FuncionarioOutcome::dbFailure(owner.error);
    return owner.found ? FuncionarioOutcome::refused(kDescriptoExistente) : FuncionarioOutcome{true};
}

FuncionarioOutcome EmployeeService::checaReferencias(const TFuncionario &f)
{
    // The list starts with the employee's own badge, so a reference equal to it is refused. Each
    // accepted reference is added in padded form, so a repeat later in the list is refused too.
    // Example: "12" and "0012" pad alike, and the second fails.
    QStringList seen{f.Matricula};
    for (const QString &raw : f.Referencias) {
        const FuncionarioOutcome check = ValidaReferencia(raw, seen, f.Matricula);
        if (!check.ok)
            return check;
        seen.append(NormalizaMatricula(raw));
    }
    return {true};
}

FuncionarioOutcome EmployeeService::Insere(const TFuncionario &input)
{
    // Normalizes a copy first, so the checks and the insert see the stored forms. The name is
    // trimmed after filtering.
    TFuncionario f = input;
    f.Pis = NormalizaPis(input.Pis);
    f.Descripto = NormalizaDescripto(input.Descripto);
    f.Nome = LimpaNome(input.Nome).trimmed();

    db::TransactionGuard tx(m_dm);
    if (!tx.active())
        return FuncionarioOutcome::dbFailure(QStringLiteral("no transaction"));
    // Checks run in the order the operator meets the fields: PIS validity, badge validity, badge
    // taken, PIS and descrypto uniqueness, schedule, references. The first failure returns without
    // a commit.
    if (!fncValidaPIS(MascaraPis(f.Pis)))
        return FuncionarioOutcome::refused(kPisInvalido);
    // Validity is judged on the raw text. Only then is the badge padded, so the holder lookup and
    // the insert use the 20-digit form.
    if (!MatriculaValida(input.Matricula))
        return FuncionarioOutcome::refused(kMatriculaInvalida);
    f.Matricula = NormalizaMatricula(input.Matricula);
    const db::ReadResult<records::BadgeHolder> holder = records::BadgeHolderOf(m_dm, f.Matricula);
    if (!holder)
        return FuncionarioOutcome::dbFailure(holder.error);
    if (holder.found)
        return heldBadge(holder.value);
    if (FuncionarioOutcome pis = checaPis(f.Pis, 0); !pis.ok)
        return pis;
    if (FuncionarioOutcome d = checaDescripto(f.Descripto, 0); !d.ok)
        return d;
    // semHorario is a refusal with no message; ok stays false.
    if (needsSchedule(f.Acesso) && f.Horario == 0) {
        FuncionarioOutcome out;
        out.semHorario = true;
        return out;
    }
    if (FuncionarioOutcome refs = checaReferencias(f); !refs.ok)
        return refs;

    // The values follow the column list one by one, so changing either list needs the other
    // changed in step.
    const db::ReadResult<qint64> key = m_dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_MATRICULA_DESCRIPTO, KV02_ST_PIS, KV02_ST_NOME, "
                       "KV02_BL_DENTRO, KV02_FL_ACESSO, KV02_NR_EMPRESA, KV02_FL_TPUSER, KV02_NR_HORARIO, "
                       "KV02_ST_ACIONARELES, KV02_DT_BLOQINI, KV02_DT_BLOQEND, KV02_BL_BLOQENABLED) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {f.Matricula, f.Descripto, f.Pis, f.Nome, f.Dentro ? 1 : 0, f.Acesso, f.Empresa, f.Tipo,
         needsSchedule(f.Acesso) ? f.Horario : 0, f.Reles, dateParam(f.BloqIni), dateParam(f.BloqFim),
         f.Bloqueio ? 1 : 0},
        QStringLiteral("KV02_AT_COD"));
    // A non-positive key counts as a failure even without an engine error; dbFailure then reports
    // "?".
    if (!key || key.value <= 0)
        return FuncionarioOutcome::dbFailure(key.error);
    QList<db::SqlStatement> refs;
    // References are stored in padded form under the new key, in one batch inside the same
    // transaction.
    for (const QString &r : std::as_const(f.Referencias))
        refs.append({QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                     {key.value, NormalizaMatricula(r)}});
    if (!refs.isEmpty()) {
        if (const db::ExecResult w = m_dm.ExecBatch(refs); !w)
            return FuncionarioOutcome::dbFailure(w.error);
    }
    // Nothing is committed before the row and every reference succeeded.
    if (const db::ExecResult c = tx.commit(); !c)
        return FuncionarioOutcome::dbFailure(c.error);
    FuncionarioOutcome out{true};
    out.code = int(key.value);
    return out;
}

FuncionarioOutcome EmployeeService::Altera(const QStringList &matriculas, const TFuncionario &input, Campos changed,
                                           const Progress &progress)
{
    if (matriculas.isEmpty())
        return {true};
    // With several badges the per-person fields are masked out of changed, whatever the caller
    // set.
    const bool single = matriculas.size() == 1;
    if (!single)
        changed &= ~Campos(Campo::Nome | Campo::Pis | Campo::Descripto);
    // self is looked up only for a single badge. With several it stays 0 and goes unused, because
    // PIS and descrypto are then never checked.
    int self = 0;
    if (single) {
        const db::ReadResult<int> code = CodigoDe(matriculas.first());
        if (!code)
            return FuncionarioOutcome::dbFailure(code.error);
        self = code.value;
    }
    TFuncionario f = input;
    f.Pis = NormalizaPis(input.Pis);
    f.Descripto = NormalizaDescripto(input.Descripto);
    f.Nome = LimpaNome(input.Nome).trimmed();

    QStringList sets;
    QVariantList values;
    // Appends a column and its value together, so sets and values keep the same order. The badge
    // is appended last, for the WHERE placeholder.
    const auto set = [&](Campo c, const char *column, const QVariant &v) {
        if (!changed.testFlag(c))
            return;
        sets.append(QLatin1String(column) + QStringLiteral(" = ?"));
        values.append(v);
    };
    set(Campo::Descripto, "KV02_ST_MATRICULA_DESCRIPTO", f.Descripto);
    set(Campo::Pis, "KV02_ST_PIS", f.Pis);
    set(Campo::Nome, "KV02_ST_NOME", f.Nome);
    set(Campo::Dentro, "KV02_BL_DENTRO", f.Dentro ? 1 : 0);
    set(Campo::Empresa, "KV02_NR_EMPRESA", f.Empresa);
    set(Campo::Tipo, "KV02_FL_TPUSER", f.Tipo);
    set(Campo::Acesso, "KV02_FL_ACESSO", f.Acesso);
    set(Campo::Horario, "KV02_NR_HORARIO", f.Horario);
    set(Campo::Bloqueio, "KV02_BL_BLOQENABLED", f.Bloqueio ? 1 : 0);
    // Both dates are written together whenever the block flag or its dates changed, so enabling a
    // block also stores its period.
    if (changed.testAnyFlags(Campo::Bloqueio | Campo::DatasBloqueio)) {
        sets << QStringLiteral("KV02_DT_BLOQINI = ?") << QStringLiteral("KV02_DT_BLOQEND = ?");
        values << dateParam(f.BloqIni) << dateParam(f.BloqFim);
    }
    set(Campo::Reles, "KV02_ST_ACIONARELES", f.Reles);
    set(Campo::UltimoAcesso, "KV02_DT_DENTRO", dateTimeParam(f.UltimoAcesso));
    // With nothing to change, returns success without opening a transaction.
    if (sets.isEmpty())
        return {true};

    db::TransactionGuard tx(m_dm);
    if (!tx.active())
        return FuncionarioOutcome::dbFailure(QStringLiteral("no transaction"));
    if (changed.testFlag(Campo::Descripto)) {
        if (FuncionarioOutcome d = checaDescripto(f.Descripto, self); !d.ok)
            return d;
    }
    if (changed.testFlag(Campo::Pis)) {
        if (FuncionarioOutcome p = checaPis(f.Pis, self); !p.ok)
            return p;
    }
    // Runs only when access or schedule changed, and is judged on f's Acesso and Horario as in
    // Insere.
    if (changed.testAnyFlags(Campo::Acesso | Campo::Horario) && needsSchedule(f.Acesso) && f.Horario == 0) {
        FuncionarioOutcome out;
        out.semHorario = true;
        return out;
    }
    const QString sql = QStringLiteral("UPDATE KV02 SET ") + sets.join(QStringLiteral(", "))
                        + QStringLiteral(" WHERE KV02_ST_MATRICULA = ?");
    QList<db::SqlStatement> statements;
    statements.reserve(matriculas.size());
    // All badges share one UPDATE text. Each statement gets its own copy of values with its badge
    // appended.
    for (const QString &m : matriculas)
        statements.append({sql, QVariantList(values) << m});
    // Progress counts from 1, so the first statement reports 1 of total.
    const db::ExecResult w = m_dm.ExecBatch(statements, [&](int total, int index) {
        if (progress)
            progress(index + 1, total);
    });
    if (!w)
        return FuncionarioOutcome::dbFailure(w.error);
    if (const db::ExecResult c = tx.commit(); !c)
        return FuncionarioOutcome::dbFailure(c.error);
    FuncionarioOutcome out{true};
    // code is the edited employee's code for a single badge and 0 for several.
    out.code = self;
    return out;
}

FuncionarioOutcome EmployeeService::ValidaReferencia(const QString &referencia, const QStringList &lista,
                                                     const QString &owner)
{
    // Messages here use the error box. This one carries the reference as typed; the later ones
    // carry the padded form.
    if (!ReferenciaValida(referencia))
        return FuncionarioOutcome::refused(kReferenciaInvalida, {referencia}, core::BoxKind::ErrorOk);
    const QString r = NormalizaMatricula(referencia);
    // lista holds padded badges, so the comparison uses the padded reference.
    if (lista.contains(r))
        return FuncionarioOutcome::refused(kReferenciaCadastrada, {r, owner}, core::BoxKind::ErrorOk);
    const db::ReadResult<records::BadgeHolder> holder = records::BadgeHolderOf(m_dm, r);
    if (!holder)
        return FuncionarioOutcome::dbFailure(holder.error);
    // A number held by anyone, as badge or reference, is refused with the holder's own badge in
    // the message.
    if (holder.found)
        return FuncionarioOutcome::refused(kReferenciaCadastrada, {r, holder.value.employeeBadge},
                                           core::BoxKind::ErrorOk);
    return {true};
}

FuncionarioOutcome EmployeeService::AdicionaReferencia(int employee, const QString &owner, const QString &referencia)
{
    db::TransactionGuard tx(m_dm);
    if (!tx.active())
        return FuncionarioOutcome::dbFailure(QStringLiteral("no transaction"));
    // lista holds only the owner's badge. His stored references are found by the database lookup,
    // which runs inside the same transaction as the insert.
    if (FuncionarioOutcome check = ValidaReferencia(referencia, {owner}, owner); !check.ok)
        return check;
    const db::ExecResult w = m_dm.ExecSQL(
        QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
        {employee, NormalizaMatricula(referencia)});
    if (!w)
        return FuncionarioOutcome::dbFailure(w.error);
    if (const db::ExecResult c = tx.commit(); !c)
        return FuncionarioOutcome::dbFailure(c.error);
    return {true};
}

db::ExecResult EmployeeService::RemoveReferencias(int employee, const QStringList &referencias)
{
    QList<db::SqlStatement> statements;
    // Matches the stored text exactly, and only rows of this employee. An empty list returns
    // success(0) without running a batch.
    for (const QString &r : referencias)
        statements.append({QStringLiteral("DELETE FROM KV37 WHERE KV37_ST_MATRICULA = ? AND KV37_NR_USUARIO = ?"),
                           {r, employee}});
    return statements.isEmpty() ? db::ExecResult::success(0) : m_dm.ExecBatch(statements);
}

QString EmployeeService::AlertaMaster(const QList<DigitalFuncionario> &digitais)
{
    // The count is taken before the empty test. The messages go from worst to least: no
    // fingerprints, none Master, some normal. Example: 3 rows with 2 Master give the NORMAIS text;
    // all Master give an empty text.
    const auto masters = std::count_if(digitais.begin(), digitais.end(), [](const auto &d) { return d.Master; });
    if (digitais.isEmpty())
        return QStringLiteral("Este usuário não possui digitais");
    if (masters == 0)
        return QStringLiteral("Este usuário não possui digitais MASTER");
    if (masters < digitais.size())
        return QStringLiteral("Este usuário possui digitais NORMAIS");
    return {};
}

db::ReadResult<QList<DigitalFuncionario>> EmployeeService::Digitais(int employee)
{
    using Result = db::ReadResult<QList<DigitalFuncionario>>;
    // Returns the fingerprints enrolled under the employee's own badge or any of his references,
    // in key order.
    const db::QueryResult q = m_dm.OpenQuery(
        QStringLiteral("SELECT KV23_AT_COD, KV23_ST_MATRICULA, KV23_BL_ALFAA, KV23_BL_MASTER, KV23_FL_BIOMETRIA FROM KV23 "
                       "WHERE KV23_ST_MATRICULA IN (SELECT KV02_ST_MATRICULA FROM KV02 WHERE KV02_AT_COD = ? "
                       "UNION SELECT KV37_ST_MATRICULA FROM KV37 WHERE KV37_NR_USUARIO = ?) ORDER BY KV23_AT_COD"),
        {employee, employee});
    if (!q)
        return Result::failure(q.error);
    QList<DigitalFuncionario> list;
    for (int i = 0; i < q.rowCount(); ++i)
        list.append({int(q.integer(i, QStringLiteral("KV23_AT_COD"))), q.text(i, QStringLiteral("KV23_ST_MATRICULA")),
                     int(q.integer(i, QStringLiteral("KV23_BL_ALFAA"))), q.integer(i, QStringLiteral("KV23_BL_MASTER")) != 0,
                     int(q.integer(i, QStringLiteral("KV23_FL_BIOMETRIA")))});
    return Result::row(list);
}

db::ReadResult<QString> EmployeeService::MatriculaDoTitular(const QString &matricula)
{
    // The first branch finds the badge itself and the second finds the owner of a reference;
    // either way the result is the owner's badge.
    const db::ReadResult<QVariant> v = m_dm.QueryValue(
        QStringLiteral("SELECT KV02_ST_MATRICULA FROM KV02 WHERE KV02_ST_MATRICULA = ? "
                       "UNION SELECT KV02_ST_MATRICULA FROM KV02 JOIN KV37 ON KV02_AT_COD = KV37_NR_USUARIO "
                       "WHERE KV37_ST_MATRICULA = ?"),
        {matricula, matricula});
    if (!v)
        return db::ReadResult<QString>::failure(v.error);
    return v.found ? db::ReadResult<QString>::row(v.value.toString()) : db::ReadResult<QString>::noRow();
}

db::ExecResult EmployeeService::ExcluiDigitais(const QList<int> &keys)
{
    QList<db::SqlStatement> statements;
    // Deletes by KV23 key. An empty list returns success(0) without running a batch.
    for (int k : keys)
        statements.append({QStringLiteral("DELETE FROM KV23 WHERE KV23_AT_COD = ?"), {k}});
    return statements.isEmpty() ? db::ExecResult::success(0) : m_dm.ExecBatch(statements);
}

db::ReadResult<bool> EmployeeService::ExistemDigitais()
{
    const db::ReadResult<bool> empty = m_dm.IsEmptyResult(QStringLiteral("SELECT KV23_AT_COD FROM KV23"));
    // Inverts the emptiness test; a failed query passes its error through.
    return empty ? db::ReadResult<bool>::row(!empty.value) : db::ReadResult<bool>::failure(empty.error);
}

db::ReadResult<QList<Escolha>> EmployeeService::escolhas(const QString &sql)
{
    const db::QueryResult q = m_dm.OpenQuery(sql);
    if (!q)
        return db::ReadResult<QList<Escolha>>::failure(q.error);
    QList<Escolha> list;
    // The query must select the code first and the text second.
    for (int i = 0; i < q.rowCount(); ++i)
        list.append({q.value(i, 0).toInt(), q.value(i, 1).toString()});
    return db::ReadResult<QList<Escolha>>::row(list);
}

db::ReadResult<QList<Escolha>> EmployeeService::Empresas()
{
    return escolhas(QStringLiteral("SELECT KV04_AT_COD, KV04_ST_EMPRESA FROM KV04 ORDER BY KV04_ST_EMPRESA"));
}

db::ReadResult<QList<Escolha>> EmployeeService::Horarios()
{
    return escolhas(QStringLiteral("SELECT KV11_AT_COD, KV11_ST_DESCHOR FROM KV11 ORDER BY KV11_ST_DESCHOR"));
}

db::ReadResult<QList<Escolha>> EmployeeService::Escalas()
{
    return escolhas(QStringLiteral("SELECT KV08_AT_COD, KV08_ST_DESCRICAO FROM KV08 ORDER BY KV08_ST_DESCRICAO"));
}

} // namespace q9::masterdata
