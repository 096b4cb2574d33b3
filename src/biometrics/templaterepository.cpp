/*
 * Stores and reads fingerprint templates (KV23 rows) together with the employee who owns them.
 * SaveTemplate normalises the registration and makes sure an employee or reference exists for it.
 * Inside a transaction, it then inserts or updates the single row for that registration, type,
 * finger and master flag, writing the template as CP1252 bytes. Every read shares kSelect through
 * read(), and the reads differ only in the WHERE and ORDER BY they append. Batches, deletes, owner
 * names and company lists go straight to TdmMain.
 */
#include "biometrics/templaterepository.h"

#include "core/cp1252codec.h"
#include "db/tdmmain.h"

#include <QHash>

namespace q9::biometrics {

namespace {

// A template with its owner: the employee of the registration, else the
// employee the registration is a reference (KV37) of.
const QString kSelect = QStringLiteral(
    "SELECT KV23_AT_COD, KV23_ST_MATRICULA, KV23_FL_BIOMETRIA, KV23_BL_ALFAA, KV23_BL_MASTER, "
    "KV23_BN_TEMPLATE, KV23_DT_LASTEDIT, COALESCE(P.KV02_AT_COD, R.KV02_AT_COD, 0) AS OWNER_COD, "
    "COALESCE(P.KV02_ST_NOME, R.KV02_ST_NOME, '') AS OWNER_NOME, "
    "COALESCE(P.KV02_NR_EMPRESA, R.KV02_NR_EMPRESA, 0) AS OWNER_EMPRESA "
    "FROM KV23 LEFT JOIN KV02 P ON P.KV02_ST_MATRICULA = KV23_ST_MATRICULA "
    "LEFT JOIN KV37 ON KV37_ST_MATRICULA = KV23_ST_MATRICULA AND P.KV02_AT_COD IS NULL "
    "LEFT JOIN KV02 R ON R.KV02_AT_COD = KV37_NR_USUARIO ");
// This is the same owner expression as in kSelect, so forDevice filters and orders on exactly the
// value that rows report as OWNER_COD.
const QString kOwner = QStringLiteral("COALESCE(P.KV02_AT_COD, R.KV02_AT_COD, 0)");
// forRegistrations puts at most this many registrations into one IN list. For example, 250
// registrations take three queries of 100, 100 and 50.
constexpr int kChunk = 100;

} // namespace

QByteArray templateBytes(const QString &text)
{
    // The blob holds the template text as CP1252 bytes, and templateText applies the same codec in
    // reverse on read.
    return core::Cp1252Codec::encode(text);
}

QString templateText(const QVariant &blob)
{
    return core::Cp1252Codec::decode(blob.toByteArray());
}

TemplateRepository::TemplateRepository(db::TdmMain &dm) : m_dm(dm) {}

std::optional<QString> TemplateRepository::normalizaMatricula(const QString &matricula)
{
    const QString m = matricula.trimmed();
    // The input is trimmed, then left-padded with zeros to kMatriculaLength. With the 20 named in
    // SaveTemplate's error text, " 123 " becomes seventeen zeros followed by 123. Empty or longer
    // input gives nullopt.
    if (m.isEmpty() || m.size() > kMatriculaLength)
        return std::nullopt;
    return m.rightJustified(kMatriculaLength, QLatin1Char('0'));
}

db::ExecResult TemplateRepository::SaveTemplate(const kernel::SUsuarioBio &bio, int tipo, bool stamp)
{
    const std::optional<QString> matricula = normalizaMatricula(bio.Matricula);
    if (!matricula)
        return db::ExecResult::failure(QStringLiteral("registration longer than 20 characters: ") + bio.Matricula);
    // Every early return below leaves without reaching tx.commit(), so only a complete pass
    // commits.
    db::TransactionGuard tx(m_dm);
    if (!tx.active())
        return db::ExecResult::failure(QStringLiteral("no transaction"));
    const db::ReadResult<bool> noEmployee = m_dm.IsEmptyResult(
        QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {*matricula});
    if (!noEmployee)
        return db::ExecResult::failure(noEmployee.error);
    // A registration known neither as an employee nor as a reference gets a bare KV02 row. Its
    // access flag is 126 and its user type comes from the master flag, so the owner join in
    // kSelect finds it.
    if (noEmployee.value) {
        const db::ReadResult<bool> noReference = m_dm.IsEmptyResult(
            QStringLiteral("SELECT KV37_NR_USUARIO FROM KV37 WHERE KV37_ST_MATRICULA = ?"), {*matricula});
        if (!noReference)
            return db::ExecResult::failure(noReference.error);
        if (noReference.value) {
            const db::ExecResult bare = m_dm.ExecSQL(
                QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_FL_TPUSER) VALUES (?, 126, ?)"),
                {*matricula, bio.Master ? 1 : 0});
            if (!bare)
                return bare;
        }
    }
    // There is at most one row per registration, type, finger and master flag. A found key is
    // updated in place, and otherwise a new row is inserted.
    const db::ReadResult<QVariant> key = m_dm.QueryValue(
        QStringLiteral("SELECT KV23_AT_COD FROM KV23 WHERE KV23_ST_MATRICULA = ? AND KV23_FL_BIOMETRIA = ? "
                       "AND KV23_BL_ALFAA = ? AND KV23_BL_MASTER = ?"),
        {*matricula, tipo, bio.Dedo, bio.Master ? 1 : 0});
    if (!key)
        return db::ExecResult::failure(key.error);
    QVariantMap named{{QStringLiteral(":mat"), *matricula},
                      {QStringLiteral(":tipo"), tipo},
                      {QStringLiteral(":dedo"), bio.Dedo},
                      {QStringLiteral(":master"), bio.Master ? 1 : 0}};
    QString sql;
    // A new row always gets a timestamp. An update changes KV23_DT_LASTEDIT only when stamp is
    // set.
    if (!key.found) {
        named.insert(QStringLiteral(":stamp"), QDateTime::currentDateTime());
        sql = QStringLiteral("INSERT INTO KV23 (KV23_ST_MATRICULA, KV23_FL_BIOMETRIA, KV23_BL_ALFAA, KV23_BL_MASTER, "
                             "KV23_BN_TEMPLATE, KV23_DT_LASTEDIT) VALUES (:mat, :tipo, :dedo, :master, "
                             ":_MYBLOBFIELD, :stamp)");
    } else {
        named.insert(QStringLiteral(":cod"), key.value.toInt());
        if (stamp)
            named.insert(QStringLiteral(":stamp"), QDateTime::currentDateTime());
        // %1 is either the stamp assignment with its trailing ", " or nothing, so the SET list is
        // valid in both cases.
        sql = QStringLiteral("UPDATE KV23 SET KV23_ST_MATRICULA = :mat, KV23_FL_BIOMETRIA = :tipo, "
                             "KV23_BL_ALFAA = :dedo, KV23_BL_MASTER = :master, %1"
                             "KV23_BN_TEMPLATE = :_MYBLOBFIELD WHERE KV23_AT_COD = :cod")
                  .arg(stamp ? QStringLiteral("KV23_DT_LASTEDIT = :stamp, ") : QString());
    }
    // WriteBlob binds the encoded template to :_MYBLOBFIELD and fills the other placeholders from
    // named.
    const db::ExecResult written =
        m_dm.WriteBlob(sql, QStringLiteral(":_MYBLOBFIELD"), templateBytes(bio.Template), named);
    if (!written)
        return written;
    return tx.commit();
}

db::ExecResult TemplateRepository::SaveTemplateQ9(const kernel::STemplateQ9 &t, bool stamp)
{
    // This adapter and SaveTemplateEx copy registration, template, master and finger into the
    // common record and pass the type separately.
    return SaveTemplate({t.Matricula, t.Template, t.Master, t.Dedo}, t.TipoBiometria, stamp);
}

db::ExecResult TemplateRepository::SaveTemplateEx(const kernel::SUsuarioBioEx &u, int tipo, bool stamp)
{
    return SaveTemplate({u.Matricula, u.Template, u.Master, u.Dedo}, tipo, stamp);
}

bool TemplateRepository::beginBatch()
{
    return m_dm.beginShared();
}

db::ExecResult TemplateRepository::endBatch()
{
    return m_dm.endShared();
}

// kSelect's COALESCE defaults give OWNER_COD 0 and an empty name when neither an employee nor a
// reference matches the registration.
db::ReadResult<QList<StoredTemplate>> TemplateRepository::read(const QString &where, const QVariantList &params)
{
    const db::QueryResult q = m_dm.OpenQuery(kSelect + where, params);
    if (!q)
        return db::ReadResult<QList<StoredTemplate>>::failure(q.error);
    QList<StoredTemplate> out;
    out.reserve(q.rowCount());
    for (int i = 0; i < q.rowCount(); ++i) {
        StoredTemplate t;
        t.Code = int(q.integer(i, QStringLiteral("KV23_AT_COD")));
        t.Funcionario = int(q.integer(i, QStringLiteral("OWNER_COD")));
        t.Nome = q.text(i, QStringLiteral("OWNER_NOME"));
        t.Matricula = q.text(i, QStringLiteral("KV23_ST_MATRICULA"));
        t.Biometria = int(q.integer(i, QStringLiteral("KV23_FL_BIOMETRIA")));
        t.Dedo = int(q.integer(i, QStringLiteral("KV23_BL_ALFAA")));
        t.Master = q.integer(i, QStringLiteral("KV23_BL_MASTER")) != 0;
        t.Template = templateText(q.value(i, QStringLiteral("KV23_BN_TEMPLATE")));
        t.LastEdit = q.value(i, QStringLiteral("KV23_DT_LASTEDIT")).toDateTime();
        out.append(std::move(t));
    }
    return db::ReadResult<QList<StoredTemplate>>::row(std::move(out));
}

db::ReadResult<QList<StoredTemplate>> TemplateRepository::ofType(int tipo, int empresa)
{
    // A negative company means every company.
    if (empresa < 0)
        return read(QStringLiteral("WHERE KV23_FL_BIOMETRIA = ? ORDER BY KV23_ST_MATRICULA, KV23_AT_COD"), {tipo});
    return read(QStringLiteral("WHERE KV23_FL_BIOMETRIA = ? AND COALESCE(P.KV02_NR_EMPRESA, R.KV02_NR_EMPRESA, 0) = ? "
                               "ORDER BY KV23_ST_MATRICULA, KV23_AT_COD"),
                {tipo, empresa});
}

// fromKey is compared with >=, so the owner with that key is included, and only owners the device
// lists in KV10 qualify.
db::ReadResult<QList<StoredTemplate>> TemplateRepository::forDevice(int deviceCode, int fromKey)
{
    // Ordered by owner, so that "resume from key k" leaves out exactly the
    // employees already sent.
    return read(QStringLiteral("WHERE %1 >= ? AND EXISTS (SELECT KV10_NR_USER FROM KV10 WHERE KV10_NR_EQUIP = ? "
                               "AND KV10_NR_USER = %1) ORDER BY %1, KV23_AT_COD")
                    .arg(kOwner),
                {fromKey, deviceCode});
}

db::ReadResult<QList<StoredTemplate>> TemplateRepository::forRegistrations(const QStringList &matriculas)
{
    QHash<QString, QList<StoredTemplate>> byMatricula;
    // A failing chunk returns its failure at once, and the rows already read are dropped.
    for (qsizetype start = 0; start < matriculas.size(); start += kChunk) {
        const QStringList chunk = matriculas.mid(start, kChunk);
        QStringList marks;
        QVariantList params;
        for (const QString &m : chunk) {
            marks << QStringLiteral("?");
            params << m;
        }
        const auto part = read(QStringLiteral("WHERE KV23_ST_MATRICULA IN (%1) ORDER BY KV23_AT_COD")
                                   .arg(marks.join(QLatin1Char(','))),
                               params);
        if (!part)
            return part;
        for (const StoredTemplate &t : part.value)
            byMatricula[t.Matricula].append(t);
    }
    // The output follows the order of the input list. IN matches exact text, so registrations must
    // be in their stored, zero-padded form. take() empties an entry, so a registration listed
    // twice contributes its templates once. One without templates adds nothing.
    QList<StoredTemplate> out;
    for (const QString &m : matriculas)
        out << byMatricula.take(m); // each registration once
    return db::ReadResult<QList<StoredTemplate>>::row(std::move(out));
}

db::ExecResult TemplateRepository::remove(const QList<int> &codes)
{
    QList<db::SqlStatement> statements;
    for (int code : codes)
        statements.append({QStringLiteral("DELETE FROM KV23 WHERE KV23_AT_COD = ?"), {code}});
    // One DELETE per key is handed to ExecBatch in a single call.
    return m_dm.ExecBatch(statements);
}

db::ExecResult TemplateRepository::removeEmptyRegistration()
{
    return m_dm.ExecSQL(QStringLiteral("DELETE FROM KV23 WHERE KV23_ST_MATRICULA = ?"), {kMatriculaVazia});
}

QHash<QString, QString> TemplateRepository::ownerNames()
{
    QHash<QString, QString> out;
    const db::QueryResult refs = m_dm.OpenQuery(QStringLiteral(
        "SELECT KV37_ST_MATRICULA, KV02_ST_NOME FROM KV02 JOIN KV37 ON KV02_AT_COD = KV37_NR_USUARIO"));
    // A failed query is skipped, not reported, so the map may be partial or empty.
    for (int i = 0; refs && i < refs.rowCount(); ++i)
        out.insert(refs.text(i, QStringLiteral("KV37_ST_MATRICULA")), refs.text(i, QStringLiteral("KV02_ST_NOME")));
    // An employee's own registration wins over a reference of the same text.
    const db::QueryResult own = m_dm.OpenQuery(QStringLiteral("SELECT KV02_ST_MATRICULA, KV02_ST_NOME FROM KV02"));
    for (int i = 0; own && i < own.rowCount(); ++i)
        out.insert(own.text(i, QStringLiteral("KV02_ST_MATRICULA")), own.text(i, QStringLiteral("KV02_ST_NOME")));
    return out;
}

db::ReadResult<QList<QPair<int, QString>>> TemplateRepository::companies()
{
    const db::QueryResult q = m_dm.OpenQuery(QStringLiteral("SELECT KV04_AT_COD, KV04_ST_EMPRESA FROM KV04"));
    if (!q)
        return db::ReadResult<QList<QPair<int, QString>>>::failure(q.error);
    QList<QPair<int, QString>> out;
    for (int i = 0; i < q.rowCount(); ++i)
        out.append({int(q.integer(i, QStringLiteral("KV04_AT_COD"))), q.text(i, QStringLiteral("KV04_ST_EMPRESA"))});
    return db::ReadResult<QList<QPair<int, QString>>>::row(std::move(out));
}

} // namespace q9::biometrics
