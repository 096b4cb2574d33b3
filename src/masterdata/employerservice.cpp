/*
 * Loads, checks, saves and deletes the employers of KV04, and reads and sets the device-employer
 * links of KV07. Salva first checks that the number is unique, then runs Valida, which also yields
 * the normalized values, and then updates the row or inserts a new one. Exclui removes employers
 * together with their employees' references and device links in a single batch. EmpresaVinculada
 * and VinculaEmpresa keep the KV07 link of a device, which the employer exchange code uses.
 */
#include "masterdata/employerservice.h"

#include "db/tdmmain.h"
#include "masterdata/documentrules.h"

namespace q9::masterdata {

namespace {

// Carrega maps these columns by name, so their order here is free.
const QString kSelectAll = QStringLiteral(
    "SELECT KV04_AT_COD, KV04_ST_NUMERO, KV04_ST_EMPRESA, KV04_ST_DOCUMENTO, KV04_ST_CEI, KV04_NR_TIPODOC "
    "FROM KV04 ORDER BY KV04_ST_EMPRESA");

} // namespace

EmployerService::EmployerService(db::TdmMain &dm) : m_dm(dm) {}

db::ReadResult<QList<TEmpresa>> EmployerService::Carrega()
{
    const db::QueryResult q = m_dm.OpenQuery(kSelectAll);
    if (!q)
        return db::ReadResult<QList<TEmpresa>>::failure(q.error);
    QList<TEmpresa> list;
    for (int i = 0; i < q.rowCount(); ++i) {
        TEmpresa e;
        e.Code = int(q.integer(i, QStringLiteral("KV04_AT_COD")));
        e.Numero = q.text(i, QStringLiteral("KV04_ST_NUMERO"));
        e.Name = q.text(i, QStringLiteral("KV04_ST_EMPRESA"));
        e.Documento = q.text(i, QStringLiteral("KV04_ST_DOCUMENTO"));
        e.Cei = q.text(i, QStringLiteral("KV04_ST_CEI"));
        e.TipoDoc = int(q.integer(i, QStringLiteral("KV04_NR_TIPODOC")));
        list.append(e);
    }
    return db::ReadResult<QList<TEmpresa>>::row(list);
}

// The checks run in a fixed order: number, legal name, document, then CEI. The first failure's
// message is returned, and `normalized` is written only when every check passes. For example, the
// number " 42 " is trimmed, accepted as at most 6 digits, and padded to 6 by PreencheZeros.
QString EmployerService::Valida(const EmpresaInput &input, EmpresaInput *normalized)
{
    EmpresaInput n = input;
    n.numero = input.numero.trimmed();
    if (n.numero.size() > 6 || !SoDigitos(n.numero))
        return kNumeroInvalido;
    n.numero = PreencheZeros(n.numero, 6);
    if (input.razaoSocial.trimmed().isEmpty())
        return kPreenchaRazaoSocial;
    // Runs of spaces never reach the table.
    n.razaoSocial = input.razaoSocial.simplified().left(kTamanhoRazaoSocial);
    // Any tipoDoc other than PessoaJuridica is treated and stored as PessoaFisica.
    const bool cnpj = input.tipoDoc == PessoaJuridica;
    n.tipoDoc = cnpj ? PessoaJuridica : PessoaFisica;
    // Mask placeholders and blanks are no digits.
    QString doc = SemSeparadores(input.documento).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
    // A CNPJ is checked at 14 digits and a CPF at 11.
    doc = PreencheZeros(doc, cnpj ? 14 : 11);
    // An empty document pads to all zeros, which both rules refuse.
    if (cnpj ? !fncValidaCNPJ(doc) : !fncValidaCPF(doc))
        return cnpj ? kCnpjInvalido : kCpfInvalido;
    n.documento = doc;
    // The CEI is cleaned like the document: at most 12 digits, padded to 12.
    QString cei = SemSeparadores(input.cei).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
    if (cei.size() > 12 || !SoDigitos(cei))
        return kCeiInvalido;
    n.cei = PreencheZeros(cei, 12);
    if (normalized)
        *normalized = n;
    return {};
}

SaveOutcome EmployerService::Salva(int selectedCode, const EmpresaInput &input)
{
    SaveOutcome out;
    // The number's uniqueness is the first check, as the operator sees it.
    const QString numero = PreencheZeros(input.numero.trimmed(), 6);
    const db::ReadResult<QVariant> dup = m_dm.QueryValue(
        QStringLiteral("SELECT KV04_AT_COD FROM KV04 WHERE KV04_ST_NUMERO = ? AND KV04_AT_COD <> ?"),
        {numero, selectedCode});
    // Database failures are shown as errors (ErrorOk), while validation refusals keep the InfoOk
    // default.
    if (!dup) {
        out.aviso = kFalhaGravarEmpresa;
        out.kind = core::BoxKind::ErrorOk;
        return out;
    }
    if (dup.found) {
        out.aviso = kNumeroExiste;
        return out;
    }
    EmpresaInput n;
    out.aviso = Valida(input, &n);
    if (!out.aviso.isEmpty())
        return out;

    // A positive code updates that row. Anything else inserts, and a key of zero or less counts as
    // a failed insert.
    if (selectedCode > 0) {
        const db::ExecResult w = m_dm.ExecSQL(
            QStringLiteral("UPDATE KV04 SET KV04_ST_NUMERO = ?, KV04_ST_EMPRESA = ?, KV04_ST_DOCUMENTO = ?, "
                           "KV04_ST_CEI = ?, KV04_NR_TIPODOC = ? WHERE KV04_AT_COD = ?"),
            {n.numero, n.razaoSocial, n.documento, n.cei, n.tipoDoc, selectedCode});
        if (!w) {
            out.aviso = kFalhaGravarEmpresa;
            out.kind = core::BoxKind::ErrorOk;
            return out;
        }
        out.code = selectedCode;
    } else {
        const db::ReadResult<qint64> key = m_dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA, KV04_ST_DOCUMENTO, KV04_ST_CEI, "
                           "KV04_NR_TIPODOC) VALUES (?, ?, ?, ?, ?)"),
            {n.numero, n.razaoSocial, n.documento, n.cei, n.tipoDoc}, QStringLiteral("KV04_AT_COD"));
        if (!key || key.value <= 0) {
            out.aviso = kFalhaGravarEmpresa;
            out.kind = core::BoxKind::ErrorOk;
            return out;
        }
        out.code = int(key.value);
    }
    out.ok = true;
    // The message is cleared so that a successful outcome never carries one.
    out.aviso.clear();
    return out;
}

// Three statements are queued per code: delete the employer, reset its employees' employer to 0,
// and drop its device links. An empty list gives an empty batch.
db::ExecResult EmployerService::Exclui(const QList<int> &codes)
{
    QList<db::SqlStatement> statements;
    for (int code : codes) {
        statements.append({QStringLiteral("DELETE FROM KV04 WHERE KV04_AT_COD = ?"), {code}});
        statements.append({QStringLiteral("UPDATE KV02 SET KV02_NR_EMPRESA = 0 WHERE KV02_NR_EMPRESA = ?"), {code}});
        statements.append({QStringLiteral("DELETE FROM KV07 WHERE KV07_NR_EMPRESA = ?"), {code}});
    }
    return m_dm.ExecBatch(statements);
}

db::ReadResult<int> EmpresaVinculada(db::TdmMain &dm, int deviceCode)
{
    const db::ReadResult<QVariant> v = dm.QueryValue(
        QStringLiteral("SELECT KV07_NR_EMPRESA FROM KV07 WHERE KV07_NR_EQUIPAMENTO = ?"), {deviceCode});
    if (!v)
        return db::ReadResult<int>::failure(v.error);
    // A device with no KV07 row is a found=false result, not a failure.
    if (!v.found)
        return db::ReadResult<int>::noRow();
    return db::ReadResult<int>::row(v.value.toInt());
}

// The lookup decides between update and insert, so a device keeps at most one KV07 row as long as
// links are written only through this function.
db::ExecResult VinculaEmpresa(db::TdmMain &dm, int deviceCode, int empresaCode)
{
    const db::ReadResult<QVariant> link = dm.QueryValue(
        QStringLiteral("SELECT KV07_AT_COD FROM KV07 WHERE KV07_NR_EQUIPAMENTO = ?"), {deviceCode});
    if (!link)
        return db::ExecResult::failure(link.error);
    if (link.found)
        return dm.ExecSQL(QStringLiteral("UPDATE KV07 SET KV07_NR_EMPRESA = ? WHERE KV07_NR_EQUIPAMENTO = ?"),
                          {empresaCode, deviceCode});
    return dm.ExecSQL(QStringLiteral("INSERT INTO KV07 (KV07_NR_EMPRESA, KV07_NR_EQUIPAMENTO) VALUES (?, ?)"),
                      {empresaCode, deviceCode});
}

} // namespace q9::masterdata
