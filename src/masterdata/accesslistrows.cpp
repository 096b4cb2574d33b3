/*
 * Loads a device's access-list rows for display and writes edits back to them. CarregaLinhas reads
 * the schedules and scales that can be named, the employees, the device's KV10 members and its
 * KV36 ranges. It then walks the employees in order: a badge inside a range adds that range's row
 * once, a badge over the device's capacity is counted and dropped, and any other badge becomes its
 * own row. AplicaAjuste applies an edit to chosen rows, writes every change in one batch and
 * updates the in-memory rows only when the batch succeeds. CriaFaixa checks and inserts a range,
 * and QuebraFaixa deletes one.
 */
#include "masterdata/accesslistrows.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "masterdata/accessentries.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace q9::masterdata {

namespace {

// Class name under which CarregaLinhas errors are logged.
const QString kClasse = QStringLiteral("TfrmListaAcesso");
// Range badges are stored left-padded with zeros to this many digits.
constexpr int kBadgeDigits = 20;

// A NULL date column reads as an invalid QDate, which dateParam turns back into NULL.
QDate dateOf(const QVariant &v)
{
    return v.isNull() ? QDate() : v.toDate();
}

QVariant dateParam(const QDate &d)
{
    // An invalid date is written as a typed NULL date rather than as an invalid value.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

// The text columns are NOT NULL: an unset text is stored empty.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// Trims the badge and left-pads it to 20 digits, so "42" becomes eighteen zeros followed by "42";
// longer badges are not cut.
QString pad(const QString &badge)
{
    return badge.trimmed().rightJustified(kBadgeDigits, QLatin1Char('0'));
}

// Columns 3 to 11 of both row queries: access, schedule, finger check, type,
// relays, blocking flag and dates, controllers.
void leAjustes(LinhaAcesso &f, const QVariantList &r)
{
    f.Acesso = r.value(3).toInt();
    f.Horario = r.value(4).toInt();
    f.VerificaDigital = r.value(5).toInt() != 0;
    f.Tipo = r.value(6).toInt();
    f.Reles = r.value(7).toString().trimmed();
    f.Bloqueio = r.value(8).toInt() != 0;
    f.InicioBloqueio = dateOf(r.value(9));
    f.FimBloqueio = dateOf(r.value(10));
    f.Controladores = r.value(11).toString().trimmed();
}

// Schedules and scales the access list can name, by key, with their text.
struct Nomeaveis
{
    // Maps each key to the trimmed name of a schedule that gets a list position.
    QHash<int, QString> horarios;
    // The same map for scales, which take the positions left after the schedules.
    QHash<int, QString> escalas;
    // Scales with at least one KV24 day; showing a scale without days sets the empty-scale flag.
    QSet<int> escalasComDias;
};

db::ReadResult<Nomeaveis> nomeaveis(db::TdmMain &dm)
{
    const db::QueryResult h = dm.OpenQuery(QStringLiteral("SELECT KV11_AT_COD, KV11_ST_DESCHOR FROM KV11 ORDER BY KV11_AT_COD"));
    const db::QueryResult e = dm.OpenQuery(QStringLiteral("SELECT KV08_AT_COD, KV08_ST_DESCRICAO FROM KV08 ORDER BY KV08_AT_COD"));
    const db::QueryResult d = dm.OpenQuery(QStringLiteral("SELECT DISTINCT KV24_NR_ESCALA FROM KV24"));
    // Returns the error of the first query that failed.
    for (const db::QueryResult *q : {&h, &e, &d})
        if (!*q)
            return db::ReadResult<Nomeaveis>::failure(q->error);
    Nomeaveis out;
    // A device list names at most 255 positions: schedules first, then scales.
    for (int i = 0; i < h.rowCount() && out.horarios.size() < kSemIndice; ++i)
        out.horarios.insert(h.value(i, 0).toInt(), h.value(i, 1).toString().trimmed());
    // Scales fill only the positions the schedules left: with 250 schedules, at most 5 scales are
    // kept, lowest keys first.
    for (int i = 0; i < e.rowCount() && out.horarios.size() + out.escalas.size() < kSemIndice; ++i)
        out.escalas.insert(e.value(i, 0).toInt(), e.value(i, 1).toString().trimmed());
    for (const QVariantList &row : d.rows)
        out.escalasComDias.insert(row.value(0).toInt());
    return db::ReadResult<Nomeaveis>::row(out);
}

// The access as shown and sent: a schedule or scale that cannot be named denies.
void resolveHorario(LinhaAcesso &f, const Nomeaveis &n, bool &escalaVazia)
{
    // The stored code is first turned into the access it gives; only schedule and scale access
    // need a name.
    f.Acesso = AcessoEfetivo(f.Acesso);
    if (f.Acesso == AcessoHorario && n.horarios.contains(f.Horario)) {
        f.DescHorario = n.horarios.value(f.Horario);
    } else if (f.Acesso == AcessoEscala && n.escalas.contains(f.Horario)) {
        f.DescHorario = n.escalas.value(f.Horario);
        // Flags the load when a scale it shows has no days.
        escalaVazia = escalaVazia || !n.escalasComDias.contains(f.Horario);
    } else if (f.Acesso == AcessoHorario || f.Acesso == AcessoEscala) {
        f.Acesso = AcessoNegado;
        f.Horario = 0;
    }
}

} // namespace

db::ReadResult<LinhasDoGrupo> CarregaLinhas(db::TdmMain &dm, const device::TThreadData &device, int grupo,
                                            bool porMatricula)
{
    using Result = db::ReadResult<LinhasDoGrupo>;
    const auto fail = [](const QString &error) {
        core::LogError(kClasse, QStringLiteral("CarregaLinhas"), error);
        return Result::failure(error);
    };
    const db::ReadResult<Nomeaveis> n = nomeaveis(dm);
    if (!n)
        return fail(n.error);
    // A grupo of -1 reads all employees; any other value reads only those with KV02_NR_EMPRESA
    // equal to it.
    const bool todos = grupo == -1;
    const bool faixas = device.configuration.Faixa;
    // Range folding needs badge order, so a device that uses ranges sorts by badge even when
    // porMatricula is false.
    const db::QueryResult people = dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_NOME, KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO, "
                       "KV02_BL_VERIFDIG, KV02_FL_TPUSER, KV02_ST_ACIONARELES, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, "
                       "KV02_DT_BLOQEND, KV02_ST_CTRLS FROM KV02")
            + (todos ? QString() : QStringLiteral(" WHERE KV02_NR_EMPRESA = ?"))
            + (porMatricula || faixas ? QStringLiteral(" ORDER BY KV02_ST_MATRICULA") : QStringLiteral(" ORDER BY KV02_ST_NOME")),
        todos ? QVariantList{} : QVariantList{grupo});
    const db::QueryResult members =
        dm.OpenQuery(QStringLiteral("SELECT KV10_NR_USER FROM KV10 WHERE KV10_NR_EQUIP = ?"), {device.code});
    // Ranges come sorted by first badge, which the upper_bound below relies on.
    const db::QueryResult ranges = dm.OpenQuery(
        QStringLiteral("SELECT KV36_AT_COD, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, KV36_NR_HORARIO, "
                       "KV36_BL_VERDIG, KV36_FL_TPUSER, KV36_ST_RELES, KV36_BL_BLOQUEIO, KV36_DT_BLOQINI, "
                       "KV36_DT_BLOQEND, KV36_ST_CONTROLADORES, KV36_BL_LISTADO FROM KV36 WHERE KV36_NR_EQUIP = ? "
                       "ORDER BY KV36_ST_MAT_INI"),
        {device.code});
    for (const db::QueryResult *q : {&people, &members, &ranges})
        if (!*q)
            return fail(q->error);

    QSet<int> listed;
    for (const QVariantList &row : members.rows)
        listed.insert(row.value(0).toInt());
    QList<LinhaAcesso> faixa;
    // Ranges are read into rows only when the device's configuration uses them.
    if (faixas) {
        for (const QVariantList &r : ranges.rows) {
            LinhaAcesso f;
            f.Code = r.value(0).toInt();
            f.IsRange = true;
            f.MatriculaInicial = r.value(1).toString().trimmed();
            f.Matricula = r.value(2).toString().trimmed();
            f.Nome = core::TranslateFill(QStringLiteral("Faixa de acesso - %s até %s"), {f.MatriculaInicial, f.Matricula});
            leAjustes(f, r);
            // A range's listed flag comes from its own column, not from KV10.
            f.Listado = r.value(12).toInt() == 1;
            faixa.append(f);
        }
    }

    LinhasDoGrupo out;
    QSet<int> shownRanges;
    for (const QVariantList &r : people.rows) {
        LinhaAcesso f;
        f.Code = r.value(0).toInt();
        f.Nome = r.value(1).toString().trimmed();
        f.Matricula = r.value(2).toString().trimmed();
        // Finds the last range that starts at or before the badge; the badge is inside it when it
        // is also not past that range's last badge. With ranges 100–200 and 300–400, badge 150
        // falls in the first. Badges compare as strings.
        auto it = std::upper_bound(faixa.cbegin(), faixa.cend(), f.Matricula,
                                   [](const QString &b, const LinhaAcesso &x) { return b < x.MatriculaInicial; });
        if (it != faixa.cbegin() && f.Matricula <= std::prev(it)->Matricula) {
            const LinhaAcesso &range = *std::prev(it);
            // A range is shown once, at its first member's place, and its members get no rows of
            // their own; a range with no employee inside is never shown.
            if (!shownRanges.contains(range.Code)) {
                shownRanges.insert(range.Code);
                LinhaAcesso shown = range;
                resolveHorario(shown, n.value, out.escalasVazias);
                out.linhas.append(shown);
            }
            continue;
        }
        // Only badges outside ranges are checked against the device's digit capacity; badges that
        // fail are counted but not shown.
        if (!CabeNaCapacidade(f.Matricula, device.configuration)) {
            ++out.foraDaCapacidade;
            continue;
        }
        leAjustes(f, r);
        // An employee's listed flag is its KV10 membership for this device.
        f.Listado = listed.contains(f.Code);
        resolveHorario(f, n.value, out.escalasVazias);
        out.linhas.append(f);
    }
    return Result::row(out);
}

db::ExecResult AplicaAjuste(db::TdmMain &dm, int deviceCode, QList<LinhaAcesso> &rows, const QList<int> &indexes,
                            const AjusteLinha &ajuste)
{
    QList<db::SqlStatement> statements;
    QList<LinhaAcesso> changed;
    // Every entry of `indexes` must be a valid position in `rows`. Each row is edited on a copy,
    // so `rows` stays untouched unless the batch succeeds.
    for (int i : indexes) {
        LinhaAcesso f = rows.at(i);
        ajuste(f);
        if (f.Tipo == 2)
            f.VerificaDigital = false; // a visitor never verifies
        // The schedule key is kept only for schedule or scale access; otherwise 0 is stored.
        const int horario = (f.Acesso == AcessoHorario || f.Acesso == AcessoEscala) ? f.Horario : 0;
        // A range row updates its KV36 row, listed flag included; an employee row updates its KV02
        // row.
        if (f.IsRange) {
            statements.append({QStringLiteral("UPDATE KV36 SET KV36_FL_ACESSO = ?, KV36_FL_TPUSER = ?, KV36_NR_HORARIO = ?, "
                                              "KV36_BL_VERDIG = ?, KV36_BL_BLOQUEIO = ?, KV36_DT_BLOQINI = ?, "
                                              "KV36_DT_BLOQEND = ?, KV36_ST_RELES = ?, KV36_ST_CONTROLADORES = ?, "
                                              "KV36_BL_LISTADO = ? WHERE KV36_AT_COD = ?"),
                               {f.Acesso, f.Tipo, horario, f.VerificaDigital ? 1 : 0, f.Bloqueio ? 1 : 0,
                                dateParam(f.InicioBloqueio), dateParam(f.FimBloqueio), text(f.Reles), text(f.Controladores),
                                f.Listado ? 1 : 0, f.Code}});
        } else {
            statements.append({QStringLiteral("UPDATE KV02 SET KV02_FL_ACESSO = ?, KV02_NR_HORARIO = ?, KV02_BL_VERIFDIG = ?, "
                                              "KV02_FL_TPUSER = ?, KV02_ST_ACIONARELES = ?, KV02_BL_BLOQENABLED = ?, "
                                              "KV02_DT_BLOQINI = ?, KV02_DT_BLOQEND = ?, KV02_ST_CTRLS = ? "
                                              "WHERE KV02_AT_COD = ?"),
                               {f.Acesso, horario, f.VerificaDigital ? 1 : 0, f.Tipo, text(f.Reles), f.Bloqueio ? 1 : 0,
                                dateParam(f.InicioBloqueio), dateParam(f.FimBloqueio), text(f.Controladores), f.Code}});
            // Membership changes only when the edit toggled Listado: the KV10 row is deleted, then
            // inserted again if the row is now listed.
            if (f.Listado != rows.at(i).Listado) {
                statements.append({QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_USER = ? AND KV10_NR_EQUIP = ?"),
                                   {f.Code, deviceCode}});
                if (f.Listado)
                    statements.append({QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                       {f.Code, deviceCode}});
            }
        }
        f.Horario = horario;
        changed.append(f);
    }
    // All statements go in one batch; if it fails, the rows keep their old values.
    const db::ExecResult w = dm.ExecBatch(statements);
    if (!w)
        return w;
    for (int k = 0; k < indexes.size(); ++k)
        rows[indexes.at(k)] = changed.at(k);
    return w;
}

NovaFaixa CriaFaixa(db::TdmMain &dm, int deviceCode, const QString &primeira, const QString &ultima,
                    const LinhaAcesso &modelo)
{
    NovaFaixa out;
    const QString ini = pad(primeira);
    const QString fim = pad(ultima);
    // After padding, the end must be greater than the start, so equal badges are refused as well.
    if (fim <= ini) {
        out.recusa = kFaixaFinalMenor;
        return out;
    }
    // Two ranges of one device overlap when each starts before the other ends.
    const db::ReadResult<bool> livre = dm.IsEmptyResult(
        QStringLiteral("SELECT KV36_AT_COD FROM KV36 WHERE KV36_NR_EQUIP = ? AND KV36_ST_MAT_INI <= ? AND "
                       "KV36_ST_MAT_FIM >= ?"),
        {deviceCode, fim, ini});
    // A failed check returns its error in `result`, with no refusal text.
    if (!livre) {
        out.result = db::ExecResult::failure(livre.error);
        return out;
    }
    // With an existing range 100–200 and a new one 150–300, 100 ≤ 300 and 200 ≥ 150 hold, so the
    // new range is refused.
    if (!livre.value) {
        out.recusa = kFaixaInvade;
        return out;
    }
    // The access is stored as the code it gives, and the schedule key is stored only for schedule
    // or scale access.
    const int horario = (modelo.Acesso == AcessoHorario || modelo.Acesso == AcessoEscala) ? modelo.Horario : 0;
    out.result = dm.ExecSQL(
        QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, KV36_FL_TPUSER, "
                       "KV36_NR_HORARIO, KV36_BL_VERDIG, KV36_BL_BLOQUEIO, KV36_DT_BLOQINI, KV36_DT_BLOQEND, "
                       "KV36_ST_RELES, KV36_ST_CONTROLADORES, KV36_BL_LISTADO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {deviceCode, ini, fim, AcessoEfetivo(modelo.Acesso), modelo.Tipo, horario, modelo.VerificaDigital ? 1 : 0,
         modelo.Bloqueio ? 1 : 0, dateParam(modelo.InicioBloqueio), dateParam(modelo.FimBloqueio), text(modelo.Reles),
         text(modelo.Controladores), modelo.Listado ? 1 : 0});
    return out;
}

// Removes only the range row. Its employees' KV02 rows stay, so on the next load they appear as
// separate rows unless another range covers them.
db::ExecResult QuebraFaixa(db::TdmMain &dm, int rangeCode)
{
    return dm.ExecSQL(QStringLiteral("DELETE FROM KV36 WHERE KV36_AT_COD = ?"), {rangeCode});
}

} // namespace q9::masterdata
