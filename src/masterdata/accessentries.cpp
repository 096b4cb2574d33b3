/*
 * Builds what is sent to an access device. This is the entry list in badge order and, when the
 * device format has room for periods and schedules, the schedules, scales and periods those
 * entries use. MontaListas reads the device's people from KV02 joined with KV10 and, when ranges
 * are enabled, its KV36 ranges. Each listed range becomes a start and end pair, people inside a
 * listed range are left out, and badges too long for the configuration are counted instead of
 * sent. Entries then get schedule indices: schedules from 0, scales after them, and 255 for none.
 */
#include "masterdata/accessentries.h"

#include "core/errorlog.h"
#include "core/periodtime.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/modeltable.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace q9::masterdata {

namespace {

const QString kClasse = QStringLiteral("TfrmListaAcesso");

// Strips leading zeros but always keeps the last character: "000" gives "0" and " 0123 " gives
// "123". An empty badge stays empty.
QString badgeDigits(const QString &badge)
{
    QString b = badge.trimmed();
    int i = 0;
    while (i < b.size() - 1 && b.at(i) == QLatin1Char('0'))
        ++i;
    return b.mid(i);
}

// One row's access settings, from KV02 or KV36 columns.
struct Ajustes
{
    int acesso = AcessoNegado;
    int horario = 0;
    bool verifica = false;
    int tipo = 0;
    QString reles;
    bool bloqueio = false;
    QDate inicio;
    QDate fim;
    QString controladores;
};

// Horario starts at 255 (none), and MontaListas sets it only when schedules are sent. The blocking
// dates are copied only when blocking is on, so otherwise they stay null.
kernel::SItemAcesso entrada(const QString &badge, const Ajustes &a, int modelo)
{
    kernel::SItemAcesso e;
    e.Matricula = badge;
    e.Acesso = AcessoEfetivo(a.acesso);
    e.Horario = kSemIndice;
    e.Bloqueio = a.bloqueio;
    if (a.bloqueio) {
        e.InicioBloqueio = a.inicio;
        e.FimBloqueio = a.fim;
    }
    // A concentrator takes its controllers field and every other model takes its relays field; no
    // entry gets both.
    if (modelo == kernel::ModeloConcentrador)
        e.Controladores = MarcadosDeDigitos<8>(a.controladores, '0');
    else
        e.Rele = MarcadosDeDigitos<3>(a.reles, '1');
    // Type 1 is master and type 2 is visitor. A visitor never gets fingerprint verification, even
    // when its row asks for it.
    e.Master = a.tipo == 1;
    e.Visitante = a.tipo == 2;
    e.VerificaDigital = a.verifica && !e.Visitante;
    return e;
}

QDate dateOf(const QVariant &v)
{
    // A null date column gives an invalid QDate rather than whatever a conversion of null would
    // give.
    return v.isNull() ? QDate() : v.toDate();
}

// Nine columns from `first` on, in the order of both row queries.
Ajustes ajustesDe(const QVariantList &row, int first)
{
    // QVariantList::value gives an empty QVariant past the end, so a short row reads as zeros and
    // empty texts. The nine fields follow the Ajustes member order.
    const auto v = [&row, first](int i) { return row.value(first + i); };
    return {v(0).toInt(), v(1).toInt(), v(2).toInt() != 0, v(3).toInt(), v(4).toString().trimmed(),
            v(5).toInt() != 0, dateOf(v(6)), dateOf(v(7)), v(8).toString().trimmed()};
}

struct Faixa
{
    QString inicio;
    QString fim;
    bool listado = false;
    Ajustes ajustes;
};

// A piece of the list in badge order: an employee's entry or a range's two.
struct Bloco
{
    QString chave;
    QList<kernel::SItemAcesso> itens;
    QList<int> horarios; // the KV02/KV36 schedule or scale code of each entry
};

} // namespace

int AcessoEfetivo(int stored)
{
    // Any stored value other than these four is treated as access denied.
    switch (stored) {
    case AcessoHorario:
    case AcessoLiberado:
    case AcessoNegado:
    case AcessoEscala:
        return stored;
    default:
        return AcessoNegado;
    }
}

bool CabeNaCapacidade(const QString &badge, const kernel::SConfiguracao &cfg)
{
    // A digit count of zero or less means no limit.
    if (cfg.NumDigitos <= 0)
        return true;
    // The limit is the digit count minus a third of the length of Digitos. For example, NumDigitos
    // 10 with a 6-character Digitos gives a limit of 8, so "00012345678" fits as "12345678".
    const int limite = cfg.NumDigitos - int(cfg.Digitos.size()) / 3;
    return badgeDigits(badge).size() <= limite;
}

kernel::SDias DiasDeDigitos(const QString &digits)
{
    return MarcadosDeDigitos<8>(digits, '0');
}

QString DigitosDeDias(const kernel::SDias &dias)
{
    return DigitosMarcados(dias, '0');
}

kernel::SDias DiasDeBits(int bits)
{
    // Bit i sets day i, and bits beyond the number of days are ignored. BitsDeDias below is the
    // inverse.
    kernel::SDias d{};
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = (bits >> i) & 1;
    return d;
}

int BitsDeDias(const kernel::SDias &dias)
{
    int bits = 0;
    for (size_t i = 0; i < dias.size(); ++i)
        if (dias[i])
            bits |= 1 << i;
    return bits;
}

bool TemHorarios(const kernel::SFormato &formato)
{
    // Schedules are sent only when both the period sector and the schedule sector have room.
    return kernel::ModelTable::CapacidadeSetor(formato, kernel::SetorPeriodos) > 0
           && kernel::ModelTable::CapacidadeSetor(formato, kernel::SetorHorarios) > 0;
}

db::ReadResult<ListasEnvio> MontaListas(db::TdmMain &dm, const device::TThreadData &device,
                                        const kernel::SFormato &formato,
                                        const std::function<void(int, int)> &progress)
{
    using Result = db::ReadResult<ListasEnvio>;
    const kernel::SConfiguracao &cfg = device.configuration;
    const auto fail = [](const QString &error) {
        core::LogError(kClasse, QStringLiteral("MontaListas"), error);
        return Result::failure(error);
    };

    // When visitors are off, type-2 people are filtered out in SQL; ranges of that type are
    // dropped in the loop further down.
    const db::QueryResult people = dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_FL_ACESSO, KV02_NR_HORARIO, KV02_BL_VERIFDIG, "
                       "KV02_FL_TPUSER, KV02_ST_ACIONARELES, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND, "
                       "KV02_ST_CTRLS FROM KV02, KV10 WHERE KV02_AT_COD = KV10_NR_USER AND KV10_NR_EQUIP = ?")
            + (cfg.Visitante ? QString() : QStringLiteral(" AND KV02_FL_TPUSER <> 2"))
            + QStringLiteral(" ORDER BY KV02_ST_MATRICULA"),
        {device.code});
    if (!people)
        return fail(people.error);

    // Only this device's ranges: another device's range must never reach it.
    QList<Faixa> faixas;
    if (cfg.Faixa) {
        const db::QueryResult r = dm.OpenQuery(
            QStringLiteral("SELECT KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, KV36_NR_HORARIO, KV36_BL_VERDIG, "
                           "KV36_FL_TPUSER, KV36_ST_RELES, KV36_BL_BLOQUEIO, KV36_DT_BLOQINI, KV36_DT_BLOQEND, "
                           "KV36_ST_CONTROLADORES, KV36_BL_LISTADO FROM KV36 WHERE KV36_NR_EQUIP = ? "
                           "ORDER BY KV36_ST_MAT_INI"),
            {device.code});
        if (!r)
            return fail(r.error);
        for (const QVariantList &row : r.rows) {
            Faixa f;
            f.inicio = row.value(0).toString().trimmed();
            f.fim = row.value(1).toString().trimmed();
            // A range counts as listed only when the flag is exactly 1.
            f.listado = row.value(11).toInt() == 1;
            f.ajustes = ajustesDe(row, 2);
            if (f.ajustes.tipo == 2 && !cfg.Visitante)
                continue;
            faixas.append(f);
        }
    }
    // Relies on faixas being ordered by start, as the query returns them. It finds the last range
    // starting at or before the badge and accepts the badge only if it is not past that range's
    // end. With ranges 100–199 and 300–399, "150" finds the first range, while "250" finds it too
    // but fails the end check and gets null.
    const auto faixaDe = [&faixas](const QString &badge) -> const Faixa * {
        auto it = std::upper_bound(faixas.cbegin(), faixas.cend(), badge,
                                   [](const QString &b, const Faixa &f) { return b < f.inicio; });
        if (it == faixas.cbegin())
            return nullptr;
        --it;
        return badge <= it->fim ? &*it : nullptr;
    };

    ListasEnvio out;
    out.comHorarios = TemHorarios(formato);
    QList<Bloco> blocos;
    for (const Faixa &f : faixas) {
        if (!f.listado)
            continue;
        // A range with either end too long is dropped whole and counted once.
        if (!CabeNaCapacidade(f.inicio, cfg) || !CabeNaCapacidade(f.fim, cfg)) {
            ++out.foraDaCapacidade;
            continue;
        }
        // The start entry carries no settings and uses the placeholder code 0; the range's
        // settings travel on the end entry.
        Bloco b{f.inicio, {}, {}};
        kernel::SItemAcesso inicio;
        inicio.Matricula = f.inicio;
        inicio.Acesso = AcessoInicioFaixa;
        inicio.Horario = kSemIndice;
        b.itens = {inicio, entrada(f.fim, f.ajustes, cfg.Modelo)};
        b.horarios = {0, f.ajustes.horario};
        blocos.append(b);
    }
    QSet<int> seen;
    const int total = people.rowCount();
    for (int i = 0; i < total; ++i) {
        const QVariantList &row = people.rows.at(i);
        // Progress is reported every tenth row with a 1-based count, so 25 rows report 10 and 20
        // but never 25.
        if (progress && (i + 1) % 10 == 0)
            progress(i + 1, total);
        // The join can return a person more than once, so only the first row for each KV02 code is
        // kept.
        if (seen.contains(row.value(0).toInt()))
            continue;
        seen.insert(row.value(0).toInt());
        const QString badge = row.value(1).toString().trimmed();
        const Faixa *f = faixaDe(badge);
        // A person inside an unlisted range is still sent as a separate entry.
        if (f && f->listado)
            continue; // the range's own entries stand for it
        if (!CabeNaCapacidade(badge, cfg)) {
            ++out.foraDaCapacidade;
            continue;
        }
        const Ajustes a = ajustesDe(row, 2);
        blocos.append({badge, {entrada(badge, a, cfg.Modelo)}, {a.horario}});
    }
    // The stable sort keeps each range's two entries together and in order. When a range starts at
    // a person's badge, the range stays first because ranges were appended first.
    std::stable_sort(blocos.begin(), blocos.end(), [](const Bloco &a, const Bloco &b) { return a.chave < b.chave; });

    // Runs in parallel with out.itens, one code per entry at the same index.
    QList<int> codigos; // per entry, its schedule or scale code
    for (const Bloco &b : blocos) {
        out.itens.append(b.itens);
        codigos.append(b.horarios);
    }
    // Without schedule sectors, every entry keeps Horario 255 and no schedules, scales or periods
    // are built.
    if (!out.comHorarios)
        return Result::row(out);

    // Schedules, scales and periods the entries use.
    const db::QueryResult horarios = dm.OpenQuery(QStringLiteral("SELECT KV11_AT_COD FROM KV11"));
    const db::QueryResult dias = dm.OpenQuery(QStringLiteral(
        "SELECT KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO FROM KV24 ORDER BY KV24_NR_ESCALA, KV24_DT_DIA"));
    const db::QueryResult links = dm.OpenQuery(QStringLiteral(
        "SELECT KV09_NR_HORARIO, KV15_AT_COD, KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS FROM KV09, KV15 "
        "WHERE KV15_AT_COD = KV09_NR_PERIODO ORDER BY KV09_NR_HORARIO, KV09_AT_COD"));
    // Any failed query fails the whole build.
    for (const db::QueryResult *q : {&horarios, &dias, &links})
        if (!*q)
            return fail(q->error);

    QSet<int> existentes;
    for (const QVariantList &row : horarios.rows)
        existentes.insert(row.value(0).toInt());
    QHash<int, QList<QPair<QDate, int>>> diasDe;
    for (const QVariantList &row : dias.rows)
        diasDe[row.value(0).toInt()].append({row.value(1).toDate(), row.value(2).toInt()});

    QList<int> listaHorarios;
    QList<int> listaEscalas;
    // Only codes that exist in KV11 are listed, each once, in order of first use.
    const auto usaHorario = [&](int code) {
        if (existentes.contains(code) && !listaHorarios.contains(code))
            listaHorarios.append(code);
    };
    for (int i = 0; i < out.itens.size(); ++i) {
        const int code = codigos.at(i);
        if (out.itens.at(i).Acesso == AcessoHorario) {
            usaHorario(code);
        } else if (out.itens.at(i).Acesso == AcessoEscala && diasDe.contains(code)) {
            for (const auto &d : diasDe.value(code))
                usaHorario(d.second);
            if (!listaEscalas.contains(code))
                listaEscalas.append(code);
        }
    }
    // Index 255 means "none": positions past 254 cannot be named.
    listaHorarios = listaHorarios.mid(0, kSemIndice);
    // Scales take whatever positions the schedules leave: 250 schedules leave five, which get
    // indices 250 to 254.
    listaEscalas = listaEscalas.mid(0, kSemIndice - int(listaHorarios.size()));
    for (int i = 0; i < out.itens.size(); ++i) {
        kernel::SItemAcesso &e = out.itens[i];
        // Entries whose code is unknown or was cut off keep 255.
        if (e.Acesso == AcessoHorario && listaHorarios.contains(codigos.at(i)))
            e.Horario = int(listaHorarios.indexOf(codigos.at(i)));
        else if (e.Acesso == AcessoEscala && listaEscalas.contains(codigos.at(i)))
            e.Horario = int(listaHorarios.size() + listaEscalas.indexOf(codigos.at(i)));
    }

    struct Periodo
    {
        int code;
        QTime inicio;
        QTime fim;
        QString dias;
    };
    QHash<int, QList<Periodo>> periodosDe;
    for (const QVariantList &row : links.rows)
        periodosDe[row.value(0).toInt()].append(
            {row.value(1).toInt(), row.value(2).toTime(), row.value(3).toTime(), row.value(4).toString().trimmed()});
    // Periods are numbered from 1 in order of first use, so a period shared by several schedules
    // is sent once.
    QHash<int, int> posicao; // KV15 key -> position from 1
    for (int code : listaHorarios) {
        HorarioEnvio h{code, {}};
        for (const Periodo &p : periodosDe.value(code)) {
            if (!posicao.contains(p.code)) {
                const int duracao = core::PeriodTime::lengthMinutes(p.inicio, p.fim);
                // An out-of-range duration is logged and reported, but the period is still sent
                // with its duration clamped to 0–255. Seconds are dropped from the start time.
                if (duracao < 0 || duracao > 255) {
                    core::LogError(kClasse, QStringLiteral("MontaListas"),
                                   QStringLiteral("period %1 lasts %2 minutes").arg(p.code).arg(duracao));
                    out.periodosInvalidos.append(p.code);
                }
                kernel::SPeriodo reg;
                reg.Inicio = QTime(p.inicio.hour(), p.inicio.minute());
                reg.Duracao = std::clamp(duracao, 0, 255);
                reg.Dias = DiasDeDigitos(p.dias);
                out.periodos.append({p.code, reg});
                posicao.insert(p.code, int(out.periodos.size()));
            }
            // The schedule text joins three-digit period positions, so periods 1 and 12 give
            // "001012".
            h.texto += QString::number(posicao.value(p.code)).rightJustified(3, QLatin1Char('0'));
        }
        out.horarios.append(h);
    }
    for (int code : listaEscalas) {
        const QList<QPair<QDate, int>> d = diasDe.value(code);
        QMap<QDate, int> porDia;
        for (const auto &p : d)
            porDia.insert(p.first, p.second);
        EscalaEnvio e{code, {}};
        // Every listed scale has at least one KV24 row, so firstKey is defined; when a date
        // appears twice, the later row wins. Each day from the first to the last adds the
        // three-digit position of that day's schedule, and "###" when it has none. Positions 0, 4
        // and 0 give "000004000".
        e.registro.PrimeiroDia = porDia.firstKey();
        for (QDate day = porDia.firstKey(); day <= porDia.lastKey(); day = day.addDays(1)) {
            const int pos = int(listaHorarios.indexOf(porDia.value(day, 0)));
            e.registro.Dias += pos < 0 ? QStringLiteral("###") : QString::number(pos).rightJustified(3, QLatin1Char('0'));
        }
        out.escalas.append(e);
    }
    return Result::row(out);
}

} // namespace q9::masterdata
