/*
 * Moves a device's user list between the database and the device. One part loads a group's
 * employees with their list membership (KV10) and references (KV37), checks or unchecks rows, sets
 * the fingerprint flag, and sends the checked rows through the kernel. A receive takes four calls
 * in order. RecebeListaUsuarios reads the records, and PlanejaRecepcao matches them to employees
 * by PIS and collects badge and reference conflicts. PerguntaConflitos then gets one answer per
 * conflict, and AplicaRecepcao writes the result in one transaction. PIS values are compared as 12
 * zero-padded digits throughout.
 */
#include "masterdata/usersexchange.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"
#include "masterdata/employeerows.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace q9::masterdata {

using core::FillText;
using core::Translate;
using core::TranslateFill;
using kernel::OperacaoAlteracao;
using kernel::OperacaoExclusao;
using kernel::OperacaoInclusao;

namespace {

// Class name attached to every error this file logs.
const QString kClasse = QStringLiteral("TfrmListaUsuariosMTE");
// Received badges are left-padded with zeros to this width; a longer one makes the record
// unreadable.
constexpr int kBadgeDigits = 20;
// Stored PIS width; a longer digit string keeps only its rightmost 12 digits.
constexpr int kPisDigits = 12;
// Received names are cut to this many characters after their whitespace is simplified.
constexpr int kNameLength = 52;
// Twelve zeros: what every missing or all-zero PIS normalizes to, and the value compared against
// to mean "no PIS".
const QString kSemPis = QString(kPisDigits, QLatin1Char('0'));

// Keeps only the digit characters, in order, e.g. "123.456-7" gives "1234567".
QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isDigit())
            out.append(c);
    }
    return out;
}

// Works on a copy; an empty string also counts as all zeros, since nothing is left after the
// removal.
bool allZeros(const QString &digits)
{
    return QString(digits).remove(QLatin1Char('0')).isEmpty();
}

// 12 digits; empty, all zeros or anything without digits is "no PIS".
QString normalPis(const QString &pis)
{
    // E.g. "123.45" gives digits "12345" and then "000000012345"; fourteen digits would keep their
    // last twelve.
    const QString d = digitsOf(pis);
    if (d.isEmpty() || allZeros(d))
        return kSemPis;
    return d.size() > kPisDigits ? d.right(kPisDigits) : d.rightJustified(kPisDigits, QLatin1Char('0'));
}

// A received number as the 20-digit badge, or empty when it is none.
QString normalBadge(const QString &element)
{
    // Rejects empty text, more than 20 characters, any non-digit (inner spaces included, since
    // only the ends are trimmed) and all zeros; e.g. " 42 " becomes eighteen zeros followed by 42.
    const QString e = element.trimmed();
    if (e.isEmpty() || e.size() > kBadgeDigits || digitsOf(e) != e || allZeros(e))
        return {};
    return e.rightJustified(kBadgeDigits, QLatin1Char('0'));
}

// Logs the error under the given method name and turns it into a failed read, so each failure path
// logs once.
template<typename T>
db::ReadResult<T> failed(const QString &where, const QString &error)
{
    core::LogError(kClasse, where, error);
    return db::ReadResult<T>::failure(error);
}

// On an RS-485 link the kernel must select the device's number before any exchange; other links
// need no call. Callers read UltimoErro after a false return.
bool selecionaNumero(kernel::TKernel &kernel, const device::TThreadData &device)
{
    return device.commType != kernel::ComSerial485 || kernel.SelecionaNumero485(device.threadIndex, device.number);
}

// The request carries only the device's code and thread index.
operations::TransferRequest requestFor(const device::TThreadData &device)
{
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    return request;
}

} // namespace

// The PIS is normalized first, so punctuation does not matter; it must keep at least one nonzero
// digit, and the name must have non-space text.
bool TUsuarioEquipamento::valido() const
{
    return !Nome.trimmed().isEmpty() && normalPis(Pis) != kSemPis;
}

// References come first, then the badge, joined by ';': references A and B with badge M give
// "A;B;M". PlanejaRecepcao reads the last element as the badge by default.
kernel::SUsuarioEquipamento TUsuarioEquipamento::registro() const
{
    kernel::SUsuarioEquipamento u;
    QStringList elements = Referencias;
    elements.append(Matricula);
    u.Matriculas = elements.join(QLatin1Char(';'));
    u.Pis = normalPis(Pis);
    u.Nome = Nome;
    u.VerificaDigital = VerificaDigital;
    u.Operacao = Operacao;
    return u;
}

// Two fixed groups always come first: 0 for employees without an employer and -1 for all of them.
// The employers follow, ordered by name; CarregaUsuarios treats -1 as no filter.
db::ReadResult<QList<GrupoUsuarios>> CarregaGrupos(db::TdmMain &dm)
{
    const db::QueryResult q =
        dm.OpenQuery(QStringLiteral("SELECT KV04_AT_COD, KV04_ST_EMPRESA FROM KV04 ORDER BY KV04_ST_EMPRESA"));
    if (!q)
        return failed<QList<GrupoUsuarios>>(QStringLiteral("CarregaGrupos"), q.error);
    QList<GrupoUsuarios> out{{0, Translate(kGrupoSemEmpresa)}, {-1, Translate(kGrupoTodas)}};
    for (int i = 0; i < q.rowCount(); ++i)
        out.append({int(q.integer(i, QStringLiteral("KV04_AT_COD"))), q.text(i, QStringLiteral("KV04_ST_EMPRESA"))});
    return db::ReadResult<QList<GrupoUsuarios>>::row(out);
}

db::ReadResult<UsuariosDoGrupo> CarregaUsuarios(db::TdmMain &dm, int deviceCode, int grupo, bool recebido,
                                                const std::function<void(int)> &progress)
{
    using Result = UsuariosDoGrupo;
    // Only -1 drops the employer filter; any other value, 0 included, is compared with
    // KV02_NR_EMPRESA.
    const bool todos = grupo == -1;
    // Parameters for the optional placeholder: empty when no WHERE clause is added, so both
    // queries below can share it.
    const QVariantList byGroup = todos ? QVariantList{} : QVariantList{grupo};
    const db::QueryResult people = dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS, KV02_BL_VERIFDIG FROM KV02")
            + (todos ? QString() : QStringLiteral(" WHERE KV02_NR_EMPRESA = ?"))
            + QStringLiteral(" ORDER BY KV02_ST_MATRICULA"),
        byGroup);
    if (!people)
        return failed<Result>(QStringLiteral("CarregaUsuarios"), people.error);
    // KV10 holds the employees checked on this device's list.
    const db::QueryResult members =
        dm.OpenQuery(QStringLiteral("SELECT KV10_NR_USER FROM KV10 WHERE KV10_NR_EQUIP = ?"), {deviceCode});
    if (!members)
        return failed<Result>(QStringLiteral("CarregaUsuarios"), members.error);
    // All references of the group at once: one query, not one per employee.
    const db::QueryResult refs = dm.OpenQuery(
        todos ? QStringLiteral("SELECT KV37_NR_USUARIO, KV37_ST_MATRICULA FROM KV37 ORDER BY KV37_AT_COD")
              : QStringLiteral("SELECT KV37_NR_USUARIO, KV37_ST_MATRICULA FROM KV37, KV02 WHERE KV02_AT_COD = "
                               "KV37_NR_USUARIO AND KV02_NR_EMPRESA = ? ORDER BY KV37_AT_COD"),
        byGroup);
    if (!refs)
        return failed<Result>(QStringLiteral("CarregaUsuarios"), refs.error);

    // Keys on the device's list, for a constant-time membership test per employee.
    QSet<int> listed;
    for (const QVariantList &row : members.rows)
        listed.insert(row.value(0).toInt());
    // References per employee key, in KV37_AT_COD order.
    QHash<int, QStringList> refsOf;
    for (const QVariantList &row : refs.rows)
        refsOf[row.value(0).toInt()].append(row.value(1).toString().trimmed());

    Result out;
    out.usuarios.reserve(people.rowCount());
    for (int i = 0; i < people.rowCount(); ++i) {
        TUsuarioEquipamento u;
        u.Code = int(people.integer(i, QStringLiteral("KV02_AT_COD")));
        u.Matricula = people.text(i, QStringLiteral("KV02_ST_MATRICULA")).trimmed();
        u.Nome = people.text(i, QStringLiteral("KV02_ST_NOME")).trimmed();
        u.Pis = people.text(i, QStringLiteral("KV02_ST_PIS")).trimmed();
        u.VerificaDigital = people.integer(i, QStringLiteral("KV02_BL_VERIFDIG")) != 0;
        u.Listado = listed.contains(u.Code);
        // A listed row starts as an alteration and an unlisted one as a removal; DefineListado
        // changes this when a row is checked.
        u.Operacao = u.Listado ? OperacaoAlteracao : OperacaoExclusao;
        // Without a receive, presence is unknown. After one, list membership is taken as presence,
        // because AplicaRecepcao rebuilds KV10 from what the device returned.
        u.Presenca = !recebido ? PresencaDesconhecida : (u.Listado ? PresencaRecebido : PresencaAusente);
        u.Referencias = refsOf.value(u.Code);
        // An employee without a name or PIS stays out of the rows; only his badge is kept, for
        // GravaInvalidos.
        if (u.valido())
            out.usuarios.append(u);
        else
            out.invalidos.append(u.Matricula);
        // Reports at 10, 20, 30 and so on; a final count that is not a multiple of ten is not
        // reported.
        if (progress && (i + 1) % 10 == 0)
            progress(i + 1);
    }
    return db::ReadResult<Result>::row(out);
}

bool GravaInvalidos(const QString &path, const QStringList &matriculas)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        core::LogError(kClasse, QStringLiteral("GravaInvalidos"), file.errorString());
        return false;
    }
    for (const QString &m : matriculas)
        file.write(m.toUtf8() + '\n');
    if (!file.commit()) {
        core::LogError(kClasse, QStringLiteral("GravaInvalidos"), file.errorString());
        return false;
    }
    return true;
}

db::ExecResult DefineListado(db::TdmMain &dm, int deviceCode, QList<TUsuarioEquipamento> &rows,
                             const QList<int> &indexes, bool listado)
{
    // All statements go into one ExecBatch; the rows in memory change only after it succeeds, so a
    // failed write leaves them as they were.
    QList<db::SqlStatement> statements;
    for (int i : indexes) {
        const int user = rows.at(i).Code;
        // Deleting first keeps one row per employee and device when checked twice.
        statements.append({QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_USER = ? AND KV10_NR_EQUIP = ?"),
                           {user, deviceCode}});
        // Unchecking only deletes the KV10 row.
        if (listado)
            statements.append({QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                               {user, deviceCode}});
    }
    const db::ExecResult w = dm.ExecBatch(statements);
    if (!w)
        return w;
    for (int i : indexes) {
        TUsuarioEquipamento &u = rows[i];
        u.Listado = listado;
        // A checked row becomes an alteration when the last receive found it on the device, and an
        // inclusion otherwise (unknown presence included). An unchecked row becomes a removal.
        u.Operacao = !listado ? OperacaoExclusao : (u.Presenca == PresencaRecebido ? OperacaoAlteracao : OperacaoInclusao);
    }
    return w;
}

db::ExecResult DefineVerificaDigital(db::TdmMain &dm, QList<TUsuarioEquipamento> &rows, const QList<int> &indexes,
                                     bool verifica)
{
    QList<db::SqlStatement> statements;
    for (int i : indexes)
        statements.append({QStringLiteral("UPDATE KV02 SET KV02_BL_VERIFDIG = ? WHERE KV02_AT_COD = ?"),
                           {verifica ? 1 : 0, rows.at(i).Code}});
    const db::ExecResult w = dm.ExecBatch(statements);
    if (!w)
        return w;
    // Every touched row becomes an alteration whatever its presence; when the device lacks the
    // user, the send's retry rule turns it into an inclusion.
    for (int i : indexes) {
        rows[i].VerificaDigital = verifica;
        rows[i].Operacao = OperacaoAlteracao;
    }
    return w;
}

bool TemInvalidoMarcado(const QList<TUsuarioEquipamento> &rows)
{
    // EnviaUsuarios skips such rows; this tells whether any checked row would be skipped.
    return std::any_of(rows.cbegin(), rows.cend(), [](const TUsuarioEquipamento &u) { return u.Listado && !u.valido(); });
}

// ---- send ---------------------------------------------------------------

namespace {

// One user sent with the device's retry rules: a change of a user the
// device lacks becomes an inclusion, an inclusion of one it has becomes a
// change, a removal of one it lacks is done already. Returns the operation
// performed, or -1 with the device's code in `erro`.
int enviaComRegras(kernel::TKernel &kernel, int ti, kernel::SUsuarioEquipamento u, int &erro, QString &motivo)
{
    // u is taken by value, so the retry can flip Operacao without touching the caller's record. On
    // a first success, erro is left as passed.
    if (kernel.EnviaUsuario(ti, u, &motivo))
        return u.Operacao;
    erro = kernel.UltimoErro(ti);
    // Removing a user the device lacks counts as done: exclusion is returned while erro still
    // holds the device's code.
    if (erro == kernel::ErroUsuarioInexistente && u.Operacao == OperacaoExclusao)
        return OperacaoExclusao;
    const bool retry = (erro == kernel::ErroUsuarioInexistente && u.Operacao == OperacaoAlteracao)
                       || (erro == kernel::ErroUsuarioExistente && u.Operacao == OperacaoInclusao);
    if (!retry)
        return -1;
    // The operation flips between alteration and inclusion. Exclusion never reaches this point,
    // because retry is false for it.
    u.Operacao = u.Operacao == OperacaoAlteracao ? OperacaoInclusao : OperacaoAlteracao;
    if (kernel.EnviaUsuario(ti, u, &motivo))
        return u.Operacao;
    erro = kernel.UltimoErro(ti);
    return -1;
}

} // namespace

EnvioUsuarios EnviaUsuarios(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                            QList<TUsuarioEquipamento> &rows, operations::TransferWindowControl *window,
                            const StatusCallback &status)
{
    EnvioUsuarios out;
    const int ti = device.threadIndex;
    // A failed selection returns before any transfer starts, with the error's description as the
    // text.
    if (!selecionaNumero(kernel, device)) {
        out.transfer.erro = kernel.UltimoErro(ti);
        out.transfer.texto = kernel::TKernel::DescricaoErro(out.transfer.erro);
        out.mostrado = out.transfer.mostrado();
        return out;
    }
    const int total = int(rows.size());
    // Rows the device removed are collected here, so KV10 is updated once after the transfer
    // instead of from inside the callback.
    QList<int> removed;
    QString shown;
    // The callback's result reports either ok or the first hard failure to the transfer frame.
    out.transfer = operations::ExecutaTransferencia(kernel, requestFor(device), window, [&](const kernel::SFormato &) {
        operations::TransferResult r;
        for (int i = 0; i < total; ++i) {
            TUsuarioEquipamento &row = rows[i];
            // Unchecked and invalid rows are never sent.
            if (!row.Listado || !row.valido())
                continue;
            // A removal of a user the last receive did not find has nothing to do on the device.
            // With unknown presence, the removal is still sent.
            if (row.Operacao == OperacaoExclusao && row.Presenca == PresencaAusente)
                continue;
            const kernel::SUsuarioEquipamento u = row.registro();
            if (status)
                status(TranslateFill(kEnviandoUsuario, {row.Matricula, row.Nome}), i, total);
            int erro = 0;
            QString motivo;
            const int performed = enviaComRegras(kernel, ti, u, erro, motivo);
            // A refusal is counted, logged with the device's reason and shown in the status, and
            // the loop goes on with the next row.
            if (performed < 0 && erro == kernel::ErroUsuarioRecusado) {
                ++out.recusados;
                const QString reason = Translate(kernel::TKernel::DescricaoErro(erro));
                core::LogText(FillText(QStringLiteral("%s - %s: %s"), {u.Matriculas, row.Nome, motivo}));
                if (status)
                    status(motivo.isEmpty() ? reason : reason + QStringLiteral(" - ") + motivo, i, total);
                continue;
            }
            // Any other failure ends the loop. r.texto keeps the untranslated template, while
            // `shown` holds the filled text, which takes precedence at the end.
            if (performed < 0) {
                r.erro = erro;
                shown = TranslateFill(kFalhaEnviandoUsuario, {u.Matriculas, row.Nome,
                                                              Translate(kernel::TKernel::DescricaoErro(erro))});
                r.texto = kFalhaEnviandoUsuario;
                return r;
            }
            ++out.enviados;
            row.Operacao = performed;
            // A completed removal unchecks the row here and queues its KV10 deletion for after the
            // transfer.
            if (performed == OperacaoExclusao) {
                row.Listado = false;
                removed.append(i);
            }
        }
        r.ok = true;
        return r;
    });
    if (!removed.isEmpty()) {
        // What left the device leaves its list here too, as an unchecked row does.
        const db::ExecResult w = DefineListado(dm, device.code, rows, removed, false);
        // The device has already changed, so a failed database write marks the whole send as
        // failed, with its own message.
        if (!w) {
            core::LogError(kClasse, QStringLiteral("EnviaUsuarios"), w.error);
            out.transfer.ok = false;
            shown = Translate(config::kEnviadoNaoGravado);
        }
    }
    // Precedence of the final text: a specific failure text, then the frame's failure text, then
    // success with the refusal count, then plain success.
    if (!shown.isEmpty())
        out.mostrado = shown;
    else if (!out.transfer.ok)
        out.mostrado = out.transfer.mostrado();
    else if (out.recusados > 0)
        out.mostrado = TranslateFill(kListaEnviadaComRecusas, {QString::number(out.recusados)});
    else
        out.mostrado = Translate(kSucessoEnviarLista);
    return out;
}

// ---- receive ------------------------------------------------------------

operations::TransferResult RecebeListaUsuarios(kernel::TKernel &kernel, const device::TThreadData &device,
                                               operations::TransferWindowControl *window,
                                               QList<kernel::SUsuarioEquipamento> &recebidos)
{
    // Cleared first, so no entries from an earlier call remain, even when the selection fails.
    recebidos.clear();
    const int ti = device.threadIndex;
    if (!selecionaNumero(kernel, device)) {
        operations::TransferResult r;
        r.erro = kernel.UltimoErro(ti);
        r.texto = kFalhaReceberLista;
        return r;
    }
    return operations::ExecutaTransferencia(kernel, requestFor(device), window, [&](const kernel::SFormato &) {
        operations::TransferResult r;
        if (!kernel.RecebeUsuarios(ti)) {
            r.erro = kernel.UltimoErro(ti);
            r.texto = kFalhaReceberLista;
            return r;
        }
        kernel::SUsuarioEquipamento u;
        // Collects records until ProximoUsuario returns false.
        while (kernel.ProximoUsuario(ti, u))
            recebidos.append(u);
        r.ok = true;
        return r;
    });
}

namespace {

// An employee as the snapshot keeps him; pis is already normalized to 12 digits.
struct Employee
{
    QString matricula;
    QString nome;
    QString pis;
};

// The employees and references as they are before the receive.
struct Snapshot
{
    QHash<int, Employee> byKey;
    // Trimmed KV02 badge to key; with duplicate badges, the last row read wins.
    QHash<QString, int> byBadge;
    QHash<QString, int> byPis; // known PIS only
    // Trimmed KV37 number to the employee holding it as a reference; with duplicates, the last row
    // wins.
    QHash<QString, int> byReference;
};

// Reads every employee and reference without a filter. Failures are not logged here, because
// PlanejaRecepcao logs them through failed.
db::ReadResult<Snapshot> snapshotOf(db::TdmMain &dm)
{
    const db::QueryResult people =
        dm.OpenQuery(QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS FROM KV02"));
    if (!people)
        return db::ReadResult<Snapshot>::failure(people.error);
    const db::QueryResult refs = dm.OpenQuery(QStringLiteral("SELECT KV37_NR_USUARIO, KV37_ST_MATRICULA FROM KV37"));
    if (!refs)
        return db::ReadResult<Snapshot>::failure(refs.error);
    Snapshot s;
    for (const QVariantList &row : people.rows) {
        const int key = row.value(0).toInt();
        const Employee e{row.value(1).toString().trimmed(), row.value(2).toString().trimmed(),
                         normalPis(row.value(3).toString())};
        s.byKey.insert(key, e);
        s.byBadge.insert(e.matricula, key);
        // Only the first employee with a given known PIS is indexed, so a shared PIS always
        // matches the first row read.
        if (e.pis != kSemPis && !s.byPis.contains(e.pis))
            s.byPis.insert(e.pis, key);
    }
    for (const QVariantList &row : refs.rows)
        s.byReference.insert(row.value(1).toString().trimmed(), row.value(0).toInt());
    return db::ReadResult<Snapshot>::row(s);
}

// E.g. "123456789012" gives "1234.56789.01/2"; a value of any other length comes back unchanged.
QString maskedPis(const QString &pis)
{
    // "####.#####.##/#" over the 12 stored digits.
    return pis.size() == kPisDigits
               ? pis.left(4) + QLatin1Char('.') + pis.mid(4, 5) + QLatin1Char('.') + pis.mid(9, 2) + QLatin1Char('/')
                     + pis.right(1)
               : pis;
}

} // namespace

// Nothing is written. Users stay in received order, and each user's conflicts are appended right
// after him, so conflicts are grouped by user in that order. AplicaRecepcao depends on this
// grouping.
db::ReadResult<PlanoRecepcao> PlanejaRecepcao(db::TdmMain &dm, const QList<kernel::SUsuarioEquipamento> &recebidos)
{
    const db::ReadResult<Snapshot> snap = snapshotOf(dm);
    if (!snap)
        return failed<PlanoRecepcao>(QStringLiteral("PlanejaRecepcao"), snap.error);
    const Snapshot &s = snap.value;
    PlanoRecepcao plano;
    QSet<QString> claimed; // numbers taken by an earlier user of this list

    // A number can clash twice: another employee has it as his badge, or another employee holds it
    // as a reference. Both conflicts are added when both apply. Lookups return 0 when nothing is
    // found, and keys are above 0, so a new user (receiver 0) conflicts with any holder.
    auto conflicts = [&](int index, const QString &badge, bool daMatricula, int receiver, const QString &novoNome) {
        const int holder = s.byBadge.value(badge);
        if (holder > 0 && holder != receiver) {
            const Employee &e = s.byKey.value(holder);
            // comoReferencia is false here: the holder has the number as his own badge.
            plano.conflitos.append({index, badge, daMatricula, holder, false,
                                    TranslateFill(kConflitoMatricula, {badge, e.nome, e.pis == kSemPis ? QString()
                                                                           : QStringLiteral(" - ") + maskedPis(e.pis),
                                                                       novoNome})});
        }
        const int refHolder = s.byReference.value(badge);
        if (refHolder > 0 && refHolder != receiver) {
            const Employee &e = s.byKey.value(refHolder);
            plano.conflitos.append({index, badge, daMatricula, refHolder, true,
                                    TranslateFill(kConflitoReferencia, {badge, e.matricula, QStringLiteral(" - ") + e.nome,
                                                                        novoNome})});
        }
    };

    for (const kernel::SUsuarioEquipamento &r : recebidos) {
        QStringList elements;
        bool readable = true;
        // Each part is normalized, and duplicates collapse. One unreadable part rejects the whole
        // record, e.g. "42;ABC" is skipped entirely.
        for (const QString &part : r.Matriculas.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString badge = normalBadge(part);
            readable = readable && !badge.isEmpty();
            if (!badge.isEmpty() && !elements.contains(badge))
                elements.append(badge);
        }
        // Skipped records are only logged; they never reach the plan.
        if (!readable || elements.isEmpty()) {
            core::LogError(kClasse, QStringLiteral("PlanejaRecepcao"),
                           QStringLiteral("unreadable badge list: ") + r.Matriculas);
            continue;
        }
        UsuarioRecebido u;
        u.pis = normalPis(r.Pis);
        u.nome = r.Nome.simplified().left(kNameLength);
        u.verificaDigital = r.VerificaDigital;
        // An unknown PIS matches nobody: never the employees without one.
        u.existente = u.pis == kSemPis ? 0 : s.byPis.value(u.pis);
        // The record puts the references first and the badge last; a known
        // employee keeps his badge when the device still carries it.
        const QString own = u.existente ? s.byKey.value(u.existente).matricula : QString();
        // E.g. elements [A, M] and a matched employee whose stored badge is A: A stays the badge
        // and M becomes a reference.
        u.matricula = elements.contains(own) ? own : elements.last();
        elements.removeAll(u.matricula);
        u.referencias = elements;
        // A badge already claimed by an earlier user, as badge or reference, drops this whole
        // user.
        if (claimed.contains(u.matricula)) {
            core::LogError(kClasse, QStringLiteral("PlanejaRecepcao"),
                           QStringLiteral("badge received twice: ") + u.matricula);
            continue;
        }
        claimed.insert(u.matricula);
        const int index = int(plano.usuarios.size());
        plano.usuarios.append(u);
        conflicts(index, u.matricula, true, u.existente, u.nome);
        QStringList refs;
        // A reference already claimed is dropped from this user only; the user stays.
        for (const QString &ref : std::as_const(u.referencias)) {
            if (claimed.contains(ref))
                continue;
            claimed.insert(ref);
            refs.append(ref);
            conflicts(index, ref, false, u.existente, u.nome);
        }
        // Only the references that survived are kept.
        plano.usuarios[index].referencias = refs;
    }
    return db::ReadResult<PlanoRecepcao>::row(plano);
}

QList<bool> PerguntaConflitos(const PlanoRecepcao &plano, const std::function<bool(const Conflito &)> &ask)
{
    QList<bool> answers;
    QSet<int> rejected;
    for (const Conflito &c : plano.conflitos) {
        // A refused reference records false but the questions go on. Each user's badge conflicts
        // come before his reference conflicts, so a refused badge answers all his remaining
        // questions false.
        const bool yes = !rejected.contains(c.usuario) && ask(c);
        answers.append(yes);
        if (!yes && c.daMatricula)
            rejected.insert(c.usuario);
    }
    return answers;
}

db::ReadResult<RecepcaoAplicada> AplicaRecepcao(db::TdmMain &dm, int deviceCode, const PlanoRecepcao &plano,
                                               const QList<bool> &respostas)
{
    using Result = RecepcaoAplicada;
    const QString where = QStringLiteral("AplicaRecepcao");
    // Which users and references the answers let through.
    QSet<int> rejectedUsers;
    QSet<QString> rejectedRefs;
    for (int i = 0; i < plano.conflitos.size(); ++i) {
        const Conflito &c = plano.conflitos.at(i);
        // A missing answer counts as a refusal.
        if (respostas.value(i, false))
            continue;
        // A refused badge conflict rejects the whole user; a refused reference conflict only
        // withholds that number from the user who received it.
        if (c.daMatricula)
            rejectedUsers.insert(c.usuario);
        else
            rejectedRefs.insert(c.matricula);
    }

    // Every write below goes through this transaction and is committed only at the end; each early
    // return skips the commit.
    db::TransactionGuard tx(dm);
    if (!tx.active())
        return failed<Result>(where, QStringLiteral("no transaction"));
    // The device's whole list is dropped and rebuilt from the accepted users, so employees missing
    // from the received list end up unchecked.
    if (const db::ExecResult w = dm.ExecSQL(QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_EQUIP = ?"), {deviceCode}); !w)
        return failed<Result>(where, w.error);

    Result out;
    QSet<int> deleted;
    // Walks the conflicts alongside the users, which works only because each user's conflicts
    // directly follow his index in order.
    int next = 0; // the next conflict, in the users' order
    for (int index = 0; index < plano.usuarios.size(); ++index) {
        const UsuarioRecebido &u = plano.usuarios.at(index);
        if (rejectedUsers.contains(index)) {
            ++out.rejeitados;
            // Skips a rejected user's conflicts, so none of his earlier "Yes" answers deletes
            // anything.
            while (next < plano.conflitos.size() && plano.conflitos.at(next).usuario == index)
                ++next;
            continue;
        }
        // First clear the numbers the operator gave to this user.
        for (; next < plano.conflitos.size() && plano.conflitos.at(next).usuario == index; ++next) {
            const Conflito &c = plano.conflitos.at(next);
            if (!respostas.value(next, false))
                continue;
            db::ExecResult w = db::ExecResult::success();
            // A number held as a reference removes only that KV37 row. A number held as a badge
            // deletes the holder's employee rows, once per holder even when he appears in several
            // conflicts.
            if (c.comoReferencia)
                w = dm.ExecSQL(QStringLiteral("DELETE FROM KV37 WHERE KV37_ST_MATRICULA = ?"), {c.matricula});
            else if (!deleted.contains(c.dono)) {
                w = DeleteEmployeeRows(dm, c.dono);
                deleted.insert(c.dono);
            }
            if (!w)
                return failed<Result>(where, w.error);
        }
        // If an earlier conflict deleted this user's matched employee, he is inserted as a new
        // one.
        int key = deleted.contains(u.existente) ? 0 : u.existente;
        if (key > 0) {
            // By key, never by PIS: a PIS may be shared by rows without one.
            const db::ExecResult w = dm.ExecSQL(
                QStringLiteral("UPDATE KV02 SET KV02_ST_NOME = ?, KV02_ST_MATRICULA = ?, KV02_BL_VERIFDIG = ? "
                               "WHERE KV02_AT_COD = ?"),
                {u.nome, u.matricula, u.verificaDigital ? 1 : 0, key});
            if (!w)
                return failed<Result>(where, w.error);
        } else {
            // A new employee gets the normalized PIS, which is twelve zeros when unknown.
            const db::ReadResult<qint64> created = dm.InsertReturningKey(
                QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS, KV02_BL_VERIFDIG) "
                               "VALUES (?, ?, ?, ?)"),
                {u.matricula, u.nome, u.pis, u.verificaDigital ? 1 : 0}, QStringLiteral("KV02_AT_COD"));
            // A key of 0 or below counts as a failure; "no key" is used when the driver gave no
            // message.
            if (!created || created.value <= 0)
                return failed<Result>(where, created.error.isEmpty() ? QStringLiteral("no key") : created.error);
            key = int(created.value);
        }
        // The user's references are replaced wholesale, and his KV10 row is inserted again because
        // the list was cleared above.
        QList<db::SqlStatement> statements{
            {QStringLiteral("DELETE FROM KV37 WHERE KV37_NR_USUARIO = ?"), {key}},
            {QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"), {key, deviceCode}},
        };
        // Refused references are left out; their holder keeps them, since no delete ran for them.
        for (const QString &ref : u.referencias) {
            if (!rejectedRefs.contains(ref))
                statements.append({QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                                   {key, ref}});
        }
        if (const db::ExecResult w = dm.ExecBatch(statements); !w)
            return failed<Result>(where, w.error);
        ++out.gravados;
    }
    if (const db::ExecResult c = tx.commit(); !c)
        return failed<Result>(where, c.error);
    return db::ReadResult<Result>::row(out);
}

} // namespace q9::masterdata
