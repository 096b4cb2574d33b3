/*
 * Moves access lists between the database and a device and brings the database in line with what a
 * device holds. Sending runs inside ExecutaTransferencia: MontaListas builds the lists for the
 * reported format, and EnviaListasMontadas checks every sector's capacity before putting in
 * entries, then periods, then schedules and scales. Receiving reads those lists in the same order
 * and empties its output if any step fails. ReconciliaRecepcao maps received positions to database
 * keys in dependency order (periods, schedules, scales, badges), because each later list refers to
 * the earlier ones by position. It does all of this in one transaction, and any failing statement
 * throws Falha to a single catch that returns before the commit.
 */
#include "masterdata/accesslistexchange.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/modeltable.h"
#include "kernel/tkernel.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>

namespace q9::masterdata {

namespace {

// Class name under which reconciliation errors are logged.
const QString kClasse = QStringLiteral("TfrmListaAcesso");
// Badges are compared and stored left-padded with zeros to this many digits.
constexpr int kBadgeDigits = 20;

// Status texts are optional: an empty callback makes each step silent.
void say(const EtapaCallback &etapa, const QString &text)
{
    if (etapa)
        etapa(text);
}

// Builds a failed result carrying the kernel's last error for thread `ti`. The detail with the
// error's description is added only when `comDetalhe` is set, which the send path does for the
// access list but not for periods, schedules or scales.
operations::TransferResult falha(kernel::TKernel &kernel, int ti, const QString &texto, bool comDetalhe)
{
    operations::TransferResult r;
    r.erro = kernel.UltimoErro(ti);
    r.texto = texto;
    if (comDetalhe)
        r.detalhe = kernel::TKernel::DescricaoErro(r.erro);
    return r;
}

// Compares the amount a list needs, as ModelTable computes it, with the capacity the format gives
// that sector.
bool cabe(const kernel::SFormato &formato, int setor, int bytes)
{
    return bytes <= kernel::ModelTable::CapacidadeSetor(formato, setor);
}

// Every list fits the sector the device has for it.
bool cabemTodos(const kernel::SConfiguracao &cfg, const kernel::SFormato &formato, const ListasEnvio &l)
{
    using kernel::ModelTable;
    // The access list is checked first; a device without schedule sectors needs nothing more.
    if (!cabe(formato, kernel::SetorListaAcesso, ModelTable::SetoresListaAcesso(cfg, int(l.itens.size()))))
        return false;
    if (!l.comHorarios)
        return true;
    // Each schedule text holds three digits per period and each scale's Dias three characters per
    // day, so size / 3 counts them; a 9-character schedule text names 3 periods.
    int horarios = 0;
    for (const HorarioEnvio &h : l.horarios)
        horarios += ModelTable::SetoresHorarios(cfg, 1, int(h.texto.size()) / 3, 0, 0);
    for (const EscalaEnvio &e : l.escalas)
        horarios += ModelTable::SetoresHorarios(cfg, 0, 0, 1, int(e.registro.Dias.size()) / 3);
    return cabe(formato, kernel::SetorPeriodos, ModelTable::SetoresPeriodos(cfg, int(l.periodos.size())))
           && cabe(formato, kernel::SetorHorarios, horarios);
}

// Trims the badge and left-pads it with zeros to 20 digits, so "123" becomes seventeen zeros
// followed by "123"; a badge of 20 or more characters is kept as it is.
QString padBadge(const QString &badge)
{
    const QString b = badge.trimmed();
    return b.size() < kBadgeDigits ? b.rightJustified(kBadgeDigits, QLatin1Char('0')) : b;
}

// Relay flags as digits counted from '1': with Rele[0] and Rele[2] set this gives "13".
QString relesDe(const kernel::SItemAcesso &e)
{
    return DigitosMarcados(e.Rele, '1');
}

// Controller flags as digits counted from '0': with Controladores[0] and [2] set this gives "02".
QString controladoresDe(const kernel::SItemAcesso &e)
{
    return DigitosMarcados(e.Controladores, '0');
}

// User type code: 1 for master, 2 for visitor, 0 otherwise; an entry flagged as both counts as
// master.
int tipoDe(const kernel::SItemAcesso &e)
{
    return e.Master ? 1 : (e.Visitante ? 2 : 0);
}

// Returns the first name `prefix` + n, with n from 1, that is not yet in `usados`; with
// "MeuNovoHorario1" taken it gives "MeuNovoHorario2". The set is finite, so the loop ends.
QString primeiroLivre(const QString &prefix, const QSet<QString> &usados)
{
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!usados.contains(name))
            return name;
    }
}

// Failures inside the reconciliation carry the statement's error up.
struct Falha
{
    // The failed statement's error text, which the catch logs and returns.
    QString error;
};

// Passes a successful query through and throws Falha on failure, so the reconciliation can be
// written as straight-line code.
db::QueryResult need(db::QueryResult q)
{
    if (!q)
        throw Falha{q.error};
    return q;
}

void need(const db::ExecResult &w)
{
    if (!w)
        throw Falha{w.error};
}

// Returns the key that an insert reports. A success without a returned row also throws, using a
// fixed text when the statement gave no error. The 64-bit key is narrowed to int.
int needKey(const db::ReadResult<qint64> &k)
{
    if (!k || !k.found)
        throw Falha{k.error.isEmpty() ? QStringLiteral("no key returned") : k.error};
    return int(k.value);
}

} // namespace

operations::TransferResult EnviaListasMontadas(kernel::TKernel &kernel, int ti, const kernel::SConfiguracao &cfg,
                                               const kernel::SFormato &formato, const ListasEnvio &listas,
                                               const EtapaCallback &etapa, bool *listaEnviada)
{
    // Cleared first, so a caller sees false whenever the access list did not reach the device.
    if (listaEnviada)
        *listaEnviada = false;
    operations::TransferResult r;
    // Nothing reaches the device unless all of it can.
    if (!cabemTodos(cfg, formato, listas)) {
        r.texto = operations::kFormatacaoInvalidaRealize;
        return r;
    }
    // Periods whose length does not fit block a send only for a device that takes periods; for
    // other devices periods are not sent at all.
    if (listas.comHorarios && !listas.periodosInvalidos.isEmpty()) {
        r.texto = kFalhaEnviarPeriodos;
        return r;
    }
    say(etapa, QStringLiteral("Preparando Lista de acesso..."));
    // Each entry is queued in the kernel and the whole list goes out in one EnviaListaAcesso; the
    // first refused entry stops everything before anything is sent.
    for (const kernel::SItemAcesso &e : listas.itens)
        if (!kernel.AdicionaItemAcesso(ti, e))
            return falha(kernel, ti, kFalhaEnviarLista, true);
    say(etapa, QStringLiteral("Enviando Lista de Acesso..."));
    if (!kernel.EnviaListaAcesso(ti))
        return falha(kernel, ti, kFalhaEnviarLista, true);
    // From here on the new access list is in the device, so a later failure returns ok false with
    // the list already delivered.
    if (listaEnviada)
        *listaEnviada = true;
    // Periods go before schedules because schedule texts name periods by position. Failures from
    // here on carry no error description.
    if (listas.comHorarios) {
        say(etapa, QStringLiteral("Preparando Períodos..."));
        for (const PeriodoEnvio &p : listas.periodos)
            if (!kernel.AdicionaPeriodo(ti, p.registro))
                return falha(kernel, ti, kFalhaEnviarPeriodos, false);
        say(etapa, QStringLiteral("Enviando Períodos..."));
        if (!kernel.EnviaPeriodos(ti))
            return falha(kernel, ti, kFalhaEnviarPeriodos, false);
        // Schedules and scales are queued together and sent by one EnviaHorarios.
        say(etapa, QStringLiteral("Preparando Horários..."));
        for (const HorarioEnvio &h : listas.horarios)
            if (!kernel.AdicionaHorario(ti, h.texto))
                return falha(kernel, ti, kFalhaEnviarHorarios, false);
        say(etapa, QStringLiteral("Preparando Escalas..."));
        for (const EscalaEnvio &e : listas.escalas)
            if (!kernel.AdicionaEscala(ti, e.registro))
                return falha(kernel, ti, kFalhaEnviarHorarios, false);
        say(etapa, QStringLiteral("Enviando Horários e Escalas..."));
        if (!kernel.EnviaHorarios(ti))
            return falha(kernel, ti, kFalhaEnviarHorarios, false);
    }
    r.ok = true;
    r.texto = kConcluido;
    return r;
}

// Asks the frame for the access-list sector with formatting. The frame then calls the lambda with
// the device's format, which sets the capacities and decides whether schedules are sent.
operations::TransferResult EnviaListaAcesso(kernel::TKernel &kernel, db::TdmMain &dm,
                                            const device::TThreadData &device,
                                            operations::TransferWindowControl *window, const EtapaCallback &etapa)
{
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    request.setor = kernel::SetorListaAcesso;
    request.pedeFormatacao = true;
    return operations::ExecutaTransferencia(kernel, request, window, [&](const kernel::SFormato &formato) {
        say(etapa, QStringLiteral("Determinando usuários..."));
        const db::ReadResult<ListasEnvio> listas = MontaListas(dm, device, formato);
        // A build failure gives a failed result with the list text and no kernel error.
        if (!listas) {
            operations::TransferResult r;
            r.texto = kFalhaEnviarLista;
            return r;
        }
        return EnviaListasMontadas(kernel, device.threadIndex, device.configuration, formato, listas.value, etapa);
    });
}

operations::TransferResult RecebeListaAcesso(kernel::TKernel &kernel, const device::TThreadData &device,
                                             operations::TransferWindowControl *window, ListasRecebidas &out,
                                             const EtapaCallback &etapa)
{
    // Emptied first, so nothing from an earlier receive survives.
    out = {};
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    request.setor = kernel::SetorListaAcesso;
    request.pedeFormatacao = true;
    const int ti = device.threadIndex;
    operations::TransferResult r = operations::ExecutaTransferencia(kernel, request, window, [&](const kernel::SFormato &formato) {
        say(etapa, QStringLiteral("Recebendo Lista de Acesso ..."));
        // Each list is fetched by one Recebe… call and then drained with Proximo… until that
        // returns false.
        if (!kernel.RecebeListaAcesso(ti))
            return falha(kernel, ti, kFalhaReceberListaAcesso, false);
        for (kernel::SItemAcesso e; kernel.ProximoItemAcesso(ti, e);)
            out.itens.append(e);
        // Periods, schedules and scales are read only when the format has the sectors for them;
        // otherwise those lists stay empty.
        if (TemHorarios(formato)) {
            say(etapa, QStringLiteral("Recebendo Períodos ..."));
            if (!kernel.RecebePeriodos(ti))
                return falha(kernel, ti, kFalhaReceberPeriodos, false);
            for (kernel::SPeriodo p; kernel.ProximoPeriodo(ti, p);)
                out.periodos.append(p);
            // One RecebeHorarios fetch yields both the schedule texts and the scales, which are
            // drained one after the other.
            say(etapa, QStringLiteral("Recebendo Horários ..."));
            if (!kernel.RecebeHorarios(ti))
                return falha(kernel, ti, kFalhaReceberHorarios, false);
            for (QString h; kernel.ProximoHorario(ti, h);)
                out.horarios.append(h);
            for (kernel::SEscala e; kernel.ProximaEscala(ti, e);)
                out.escalas.append(e);
        }
        operations::TransferResult ok;
        ok.ok = true;
        return ok;
    });
    if (!r.ok)
        out = {}; // a failed receive keeps nothing
    return r;
}

db::ReadResult<Reconciliacao> ReconciliaRecepcao(db::TdmMain &dm, const device::TThreadData &device,
                                                 const ListasRecebidas &rec, const EtapaCallback &etapa)
{
    using Result = db::ReadResult<Reconciliacao>;
    Reconciliacao out;
    // Every write below belongs to this transaction. Only the commit at the end of the try keeps
    // it, and a Falha jumps to the catch before reaching it.
    db::TransactionGuard tx(dm);
    try {
        say(etapa, QStringLiteral("Verificando períodos..."));
        QList<int> periodoKey; // received position - 1 -> KV15 key
        for (const kernel::SPeriodo &p : rec.periodos) {
            const QTime inicio(p.Inicio.hour(), p.Inicio.minute());
            // Seconds are dropped from the start. The end in minutes is start plus Duracao: 08:00
            // with 90 gives 570, that is 09:30; 22:30 with 120 gives 1470, which is past midnight,
            // so the end is 00:00.
            const int fimMin = inicio.msecsSinceStartOfDay() / 60000 + p.Duracao;
            // Reaching midnight is the end of the day, stored as 00:00.
            const QTime fim = fimMin >= 24 * 60 ? QTime(0, 0) : QTime(fimMin / 60, fimMin % 60);
            const QString dias = DigitosDeDias(p.Dias);
            // A period with the same day digits, start and end reuses its key; otherwise a new
            // KV15 row is inserted and its key used, so each received position gets exactly one
            // key.
            const db::QueryResult q = need(dm.OpenQuery(
                QStringLiteral("SELECT KV15_AT_COD FROM KV15 WHERE KV15_ST_DIAS = ? AND KV15_HR_HORINI = ? AND "
                               "KV15_HR_HOREND = ?"),
                {dias, inicio, fim}));
            periodoKey.append(!q.isEmpty() ? q.value(0, 0).toInt()
                                           : needKey(dm.InsertReturningKey(
                                               QStringLiteral("INSERT INTO KV15 (KV15_ST_DIAS, KV15_HR_HORINI, "
                                                              "KV15_HR_HOREND) VALUES (?, ?, ?)"),
                                               {dias, inicio, fim}, QStringLiteral("KV15_AT_COD"))));
        }

        say(etapa, QStringLiteral("Verificando horários..."));
        QMap<int, QSet<int>> existentes; // KV11 key -> its period keys
        QSet<QString> nomes;
        // operator[] gives every KV11 schedule an entry, even one without periods. Each trimmed
        // name goes into `nomes`, so new names never collide with existing ones.
        for (const QVariantList &row : need(dm.OpenQuery(QStringLiteral("SELECT KV11_AT_COD, KV11_ST_DESCHOR FROM KV11"))).rows) {
            existentes[row.value(0).toInt()];
            nomes.insert(row.value(1).toString().trimmed());
        }
        // Period links whose schedule is not in KV11 are ignored.
        for (const QVariantList &row : need(dm.OpenQuery(QStringLiteral("SELECT KV09_NR_HORARIO, KV09_NR_PERIODO FROM KV09"))).rows)
            if (existentes.contains(row.value(0).toInt()))
                existentes[row.value(0).toInt()].insert(row.value(1).toInt());
        QList<int> horarioKey; // received position -> KV11 key
        for (const QString &texto : rec.horarios) {
            QSet<int> set;
            // Each three-digit group is a period position counted from 1, and positions outside
            // the received periods are dropped; "001003" with three periods gives the keys of
            // periods 1 and 3.
            for (int i = 0; i + 3 <= texto.size(); i += 3) {
                const int pos = texto.mid(i, 3).toInt();
                if (pos >= 1 && pos <= periodoKey.size())
                    set.insert(periodoKey.at(pos - 1));
            }
            int key = 0;
            // An existing schedule is reused only when its period set equals this one exactly;
            // QMap order makes the lowest matching key win.
            for (auto it = existentes.cbegin(); it != existentes.cend() && !key; ++it)
                if (it.value() == set)
                    key = it.key();
            // With no match, a new schedule is created with the first free name and its KV09
            // links. It is also added to `existentes`, so an identical later schedule reuses it.
            if (!key) {
                const QString nome = primeiroLivre(QStringLiteral("MeuNovoHorario"), nomes);
                key = needKey(dm.InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES (?)"),
                                                    {nome}, QStringLiteral("KV11_AT_COD")));
                for (int p : set)
                    need(dm.ExecSQL(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                                    {key, p}));
                nomes.insert(nome);
                existentes.insert(key, set);
                out.novos.append(nome);
            }
            // horarioKey is indexed by received position from 0, which is how scales and entries
            // refer to schedules.
            horarioKey.append(key);
        }

        say(etapa, QStringLiteral("Verificando escalas..."));
        // Maps each scale key to its days and each day to a schedule key, filled like
        // `existentes`: every KV08 row gets a map, and KV24 rows of unknown scales are ignored.
        QMap<int, QMap<QDate, int>> escalas;
        QSet<QString> nomesEscala;
        for (const QVariantList &row : need(dm.OpenQuery(QStringLiteral("SELECT KV08_AT_COD, KV08_ST_DESCRICAO FROM KV08"))).rows) {
            escalas[row.value(0).toInt()];
            nomesEscala.insert(row.value(1).toString().trimmed());
        }
        for (const QVariantList &row : need(dm.OpenQuery(
                 QStringLiteral("SELECT KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO FROM KV24"))).rows)
            if (escalas.contains(row.value(0).toInt()))
                escalas[row.value(0).toInt()].insert(row.value(1).toDate(), row.value(2).toInt());
        QList<int> escalaKey;
        for (const kernel::SEscala &e : rec.escalas) {
            QMap<QDate, int> dias;
            // Each three-character group is a schedule index from 0 for the day PrimeiroDia +
            // group number. A non-numeric or out-of-range group leaves that day out; "002" as the
            // second group maps PrimeiroDia+1 to the third schedule's key.
            for (int i = 0; i + 3 <= e.Dias.size(); i += 3) {
                bool numero = false;
                const int pos = e.Dias.mid(i, 3).toInt(&numero);
                if (numero && pos >= 0 && pos < horarioKey.size())
                    dias.insert(e.PrimeiroDia.addDays(i / 3), horarioKey.at(pos));
            }
            int key = 0;
            // An existing scale is reused only for an identical day-to-schedule map, lowest key
            // first.
            for (auto it = escalas.cbegin(); it != escalas.cend() && !key; ++it)
                if (it.value() == dias)
                    key = it.key();
            // A scale is created the same way as a schedule: first free name, one KV24 row per
            // day, and it is remembered for later identical scales.
            if (!key) {
                const QString nome = primeiroLivre(QStringLiteral("MinhaNovaEscala"), nomesEscala);
                key = needKey(dm.InsertReturningKey(QStringLiteral("INSERT INTO KV08 (KV08_ST_DESCRICAO) VALUES (?)"),
                                                    {nome}, QStringLiteral("KV08_AT_COD")));
                for (auto it = dias.cbegin(); it != dias.cend(); ++it)
                    need(dm.ExecSQL(QStringLiteral("INSERT INTO KV24 (KV24_NR_ESCALA, KV24_NR_HORARIO, KV24_DT_DIA) "
                                                   "VALUES (?, ?, ?)"),
                                    {key, it.value(), it.key()}));
                nomesEscala.insert(nome);
                escalas.insert(key, dias);
                out.novos.append(nome);
            }
            escalaKey.append(key);
        }
        // An entry's schedule index counts schedules first, then scales. With 3 schedules and 2
        // scales, index 1 is schedule 1, index 4 is scale 1, and index 5 or more (such as
        // kSemIndice) gives key 0.
        const auto chaveDoIndice = [&](int indice) {
            if (indice >= 0 && indice < horarioKey.size())
                return horarioKey.at(indice);
            const int e = indice - int(horarioKey.size());
            return e >= 0 && e < escalaKey.size() ? escalaKey.at(e) : 0;
        };

        say(etapa, QStringLiteral("Verificando usuários..."));
        // A badge is an employee's or another's reference, never both: a
        // received reference updates its owner rather than making a new one.
        QHash<QString, int> dono;
        for (const QVariantList &row : need(dm.OpenQuery(QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA FROM KV02"))).rows)
            dono.insert(row.value(1).toString().trimmed(), row.value(0).toInt());
        // KV37 rows are inserted after KV02's, so for a badge present in both the KV37 user number
        // wins.
        for (const QVariantList &row : need(dm.OpenQuery(QStringLiteral("SELECT KV37_NR_USUARIO, KV37_ST_MATRICULA FROM KV37"))).rows)
            dono.insert(padBadge(row.value(1).toString()), row.value(0).toInt());

        say(etapa, QStringLiteral("Atualizando usuários..."));
        // The device's ranges and user list are dropped here and rebuilt from the received
        // entries.
        need(dm.ExecSQL(QStringLiteral("DELETE FROM KV36 WHERE KV36_NR_EQUIP = ?"), {device.code}));
        need(dm.ExecSQL(QStringLiteral("DELETE FROM KV10 WHERE KV10_NR_EQUIP = ?"), {device.code}));
        // A concentrator keeps controller digits in KV02_ST_CTRLS; any other model keeps relay
        // digits in KV02_ST_ACIONARELES.
        const bool concentrador = device.configuration.Modelo == kernel::ModeloConcentrador;
        // When an entry has no blocking, both blocking dates are written as today.
        const QDate hoje = QDate::currentDate();
        // The device's range flag in KV21 is set at most once, when the first range arrives for a
        // device that does not have it yet.
        bool faixaMarcada = device.configuration.Faixa;
        QSet<int> listados;
        for (int i = 0; i < rec.itens.size(); ++i) {
            const kernel::SItemAcesso &e = rec.itens.at(i);
            // A range arrives as two entries: its start, then its last badge. The range takes its
            // settings from the second entry.
            if (e.Acesso == AcessoInicioFaixa) {
                // A start with no following entry can only be the last item, so it is recorded,
                // logged and ends the loop.
                if (i + 1 >= rec.itens.size()) {
                    out.faixasIgnoradas.append(padBadge(e.Matricula));
                    core::LogError(kClasse, QStringLiteral("ReconciliaRecepcao"),
                                   QStringLiteral("range start %1 without a last entry ignored").arg(e.Matricula));
                    break;
                }
                const kernel::SItemAcesso &f = rec.itens.at(i + 1);
                if (!faixaMarcada) {
                    need(dm.ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_FAIXA = 1 WHERE KV21_AT_COD = ?"),
                                    {device.configKey}));
                    faixaMarcada = true;
                }
                need(dm.ExecSQL(
                    QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, "
                                   "KV36_FL_TPUSER, KV36_NR_HORARIO, KV36_BL_VERDIG, KV36_BL_BLOQUEIO, KV36_DT_BLOQINI, "
                                   "KV36_DT_BLOQEND, KV36_ST_RELES, KV36_ST_CONTROLADORES, KV36_BL_LISTADO) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                    {device.code, padBadge(e.Matricula), padBadge(f.Matricula), f.Acesso, tipoDe(f),
                     chaveDoIndice(f.Horario), f.VerificaDigital ? 1 : 0, f.Bloqueio ? 1 : 0,
                     f.Bloqueio ? f.InicioBloqueio : hoje, f.Bloqueio ? f.FimBloqueio : hoje, relesDe(f),
                     controladoresDe(f)}));
                // Skips the last-badge entry, which the range has already used.
                ++i;
                continue;
            }
            const QString badge = padBadge(e.Matricula);
            // An unknown badge gets a new KV02 row holding only the badge, and the update below
            // fills its access columns. `dono` is updated so that a repeated badge reuses that
            // row.
            int code = dono.value(badge);
            if (!code) {
                code = needKey(dm.InsertReturningKey(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA) VALUES (?)"),
                                                     {badge}, QStringLiteral("KV02_AT_COD")));
                dono.insert(badge, code);
            }
            need(dm.ExecSQL(
                QStringLiteral("UPDATE KV02 SET KV02_NR_HORARIO = ?, KV02_FL_ACESSO = ?, KV02_BL_VERIFDIG = ?, "
                               "KV02_BL_BLOQENABLED = ?, KV02_DT_BLOQINI = ?, KV02_DT_BLOQEND = ?, KV02_FL_TPUSER = ?, ")
                    + (concentrador ? QStringLiteral("KV02_ST_CTRLS = ?") : QStringLiteral("KV02_ST_ACIONARELES = ?"))
                    + QStringLiteral(" WHERE KV02_AT_COD = ?"),
                {chaveDoIndice(e.Horario), e.Acesso, e.VerificaDigital ? 1 : 0, e.Bloqueio ? 1 : 0,
                 e.Bloqueio ? e.InicioBloqueio : hoje, e.Bloqueio ? e.FimBloqueio : hoje, tipoDe(e),
                 concentrador ? controladoresDe(e) : relesDe(e), code}));
            // Kept in a set, so a badge received twice gives only one KV10 row, while KV02 keeps
            // the settings of its last entry.
            listados.insert(code);
        }

        say(etapa, QStringLiteral("Atualizando usuários do equipamento..."));
        for (int code : std::as_const(listados))
            need(dm.ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_EQUIP, KV10_NR_USER) VALUES (?, ?)"),
                            {device.code, code}));
        // Nothing is kept unless the commit itself succeeds.
        need(tx.commit());
    } catch (const Falha &f) {
        // The error is logged under the class name and returned, and the transaction is never
        // committed.
        core::LogError(kClasse, QStringLiteral("ReconciliaRecepcao"), f.error);
        return Result::failure(f.error);
    }
    return Result::row(out);
}

} // namespace q9::masterdata
