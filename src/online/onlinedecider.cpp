/*
 * Decides an online access request and prepares the punch to store. OnlineDecider::decide builds a
 * Run holding the request, device, options and the subject being resolved. Run::execute completes
 * the punch, runs the decision steps in a fixed order (access rule, passage slot, function and
 * master releases, visitor route, concentrator controller check, antipassback, direction) and
 * writes the answer text. Repository reads go through need, which throws Failure on error: decide
 * catches it into the outcome's error, and guarded turns it into a default result for the public
 * checks.
 */
#include "online/onlinedecider.h"

#include "core/clock.h"
#include "core/periodtime.h"
#include "core/translate.h"
#include "online/montamensagemdisplay.h"
#include "device/tthreaddata.h"

namespace q9::online {

using kernel::RespostaAmbos;
using kernel::RespostaEntrada;
using kernel::RespostaNegado;
using kernel::RespostaSaida;

namespace {

constexpr int kSemFuncao = 100;   // functions 100 and above mean none
constexpr int kFlagGiro = 4;      // a turnstile reports the turn of a released person

// A failed statement ends the decision; it never crosses the class boundary.
struct Failure
{
    QString error;
};

// Hands back the result itself when it succeeded, so callers read .value or .found directly; a
// failed read throws Failure, which only decide or guarded catch.
template <typename T>
const db::ReadResult<T> &need(const db::ReadResult<T> &r)
{
    if (!r.ok)
        throw Failure{r.error};
    return r;
}

// Removing every '0' leaves nothing for a badge of only zeros, and also for an empty one.
bool isAllZeros(const QString &matricula)
{
    return QString(matricula).remove(QLatin1Char('0')).isEmpty();
}

// Truncates to whole seconds so the slot timestamp and the antipassback comparison are not shifted
// by milliseconds.
QDateTime withoutMilliseconds(const QDateTime &dt)
{
    QDateTime out = dt;
    out.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return out;
}

bool scheduleAllows(int horario, const QDateTime &dataHora, OnlineRepository &repo)
{
    const QDate day = dataHora.date();
    const HorarioDia h = need(repo.horarioDia(horario, day)).value;
    // Holidays use code 7; otherwise Qt's 1-7 (Monday to Sunday) is taken mod 7, so Sunday is "0"
    // and Saturday "6".
    const QString dayCode = QString::number(h.feriado ? 7 : day.dayOfWeek() % 7);
    const QTime time(dataHora.time().hour(), dataHora.time().minute());
    // Seconds are dropped first; any one period whose day codes contain the code and whose span
    // covers the minute allows, and no periods deny.
    return std::any_of(h.periodos.begin(), h.periodos.end(), [&](const PeriodoOnline &p) {
        return p.dias.contains(dayCode) && core::PeriodTime::covers(p.inicio, p.fim, time);
    });
}

bool scaleAllows(int escala, const QDateTime &dataHora, OnlineRepository &repo)
{
    const auto bounds = need(repo.limitesEscala(escala));
    if (!bounds.found)
        return false;
    const auto [first, last] = bounds.value;
    QDate day = dataHora.date();
    if (day < first)
        return false;
    // E.g. first to last spanning 6 days is a 7-day cycle: a day 10 days after first maps to first
    // + 10 % 7 = first + 3.
    if (day > last) {
        // The scale repeats after its last day.
        const quint16 length = quint16(first.daysTo(last));
        const quint16 elapsed = quint16(first.daysTo(day));
        day = first.addDays(elapsed % quint16(length + 1));
    }
    const int horario = need(repo.horarioEscala(escala, day)).value;
    return horario != 0 && scheduleAllows(horario, dataHora, repo);
}

int accessByMode(const TFuncionario &f, bool saida, bool trataBloqueio, const QDateTime &dataHora,
                  OnlineRepository &repo)
{
    const int released = saida ? RespostaSaida : RespostaEntrada;
    int decision = RespostaNegado;
    switch (f.acesso) {
    case AcessoLivre:
        decision = released;
        break;
    case AcessoHorario:
        decision = scheduleAllows(f.horario, dataHora, repo) ? released : RespostaNegado;
        break;
    case AcessoEscala:
        decision = scaleAllows(f.horario, dataHora, repo) ? released : RespostaNegado;
        break;
    default:
        break;
    }
    // The block is checked only for a release, and only when the device handles blocks.
    if (decision != RespostaNegado && trataBloqueio && !OnlineDecider::VerificaBloqueio(f, dataHora))
        return RespostaNegado;
    return decision;
}

// On Failure the error is copied when a pointer is given and the result is value-initialized, so 0
// or false.
template <typename F>
auto guarded(QString *error, F &&fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const Failure &failure) {
        if (error)
            *error = failure.error;
        return {};
    }
}

} // namespace

// One request's decision: the state the steps share.
class OnlineDecider::Run
{
public:
    // The references must outlive the Run; cfg is the device's own configuration. The request is
    // copied into the punch, so later edits through reg() change the stored punch, not the
    // caller's request.
    Run(OnlineRepository &repo, const core::Clock &clock, const device::TThreadData &device,
        const db::Q9OptionsData &options, const kernel::SRegistro &request)
        : repo(repo), clock(clock), dev(device), cfg(device.configuration), opt(options)
    {
        out.marcacao.Registro = request;
    }

    void execute();

    OnlineRepository &repo;
    const core::Clock &clock;
    const device::TThreadData &dev;
    const kernel::SConfiguracao &cfg;
    const db::Q9OptionsData &opt;
    // Returned by decide as it stands, even when a step failed halfway.
    OnlineOutcome out;
    TFuncionario f;

private:
    kernel::SRegistro &reg() { return out.marcacao.Registro; }
    QString badge() const
    {
        // Once complete() finds a replacement, it stands in for the badge in range lookup, display
        // and specific message.
        return out.marcacao.Substituto ? out.marcacao.Substituicao : out.marcacao.Registro.Matricula;
    }
    bool isTurnstile() const { return cfg.Catraca; }
    bool isConcentrator() const { return cfg.Modelo == kernel::ModeloConcentrador; }

    void complete();
    int decide();

    db::ReadResult<PessoaOnline> m_person; // KV02 row of the request's badge
    void resolveSubject();
    int accessRule();
    int visitorRoute(int decision);
    int antipassback(int decision);
    int direction(int decision);
    void answerText(int decision, int seconds);
};

void OnlineDecider::Run::execute()
{
    const int controller = reg().Controlador;
    // answerText indexes dev.controllers with this number minus one, hence the 1-8 check before
    // anything else.
    if (isConcentrator() && (controller < 1 || controller > 8))
        throw Failure{QStringLiteral("controller %1 out of range 1-8").arg(controller)};
    out.textoEquipamento = TextoEquipamento(dev, controller);
    complete();

    int decision = RespostaNegado;
    // A turnstile's turn report (flag 4) and the AFD model are never decided: they keep the
    // denial, and answerText still runs.
    if ((reg().Flag != kFlagGiro || !isTurnstile()) && cfg.Modelo != kernel::ModeloAfd)
        decision = decide();
    answerText(decision, opt.TempoDisplay);
    // The badge's row, when it has one; after auto-registration this is the newly read row.
    if (m_person.found)
        out.presencaAntes = m_person.value;
}

void OnlineDecider::Run::complete()
{
    out.marcacao.Catraca = isTurnstile();
    out.marcacao.NumeroEquipamento = dev.number;
    // The server time replaces the device's before any step reads DataHora.
    if (opt.ServerDateTime)
        reg().DataHora = clock.now();
    // The badge's own row serves the replacement now and the person later.
    m_person = need(repo.pessoa(reg().Matricula));
    // Blanks are removed, then any non-zero character left makes a replacement: e.g. "  42"
    // becomes "42", zero-padded to the punch's badge length. A blank or all-zero field keeps the
    // badge.
    QString noBlanks = m_person.value.descripto;
    noBlanks.remove(QLatin1Char(' '));
    if (!QString(noBlanks).remove(QLatin1Char('0')).isEmpty()) {
        out.marcacao.Substituto = true;
        out.marcacao.Substituicao = ZerosEsquerda(noBlanks, records::TMarcacao::kMatriculaLength);
    }
}

int OnlineDecider::Run::decide()
{
    // A badge of only zeros is denied before auto-registration, slot, releases and antipassback.
    if (isAllZeros(reg().Matricula))
        return RespostaNegado;

    if (opt.AutoCadastro && !m_person.found) {
        // Inserts the unknown badge, then rereads it so the later steps see the new row.
        const db::ExecResult inserted = repo.autoCadastra(reg().Matricula, reg().DataHora);
        if (!inserted)
            throw Failure{inserted.error};
        m_person = need(repo.pessoa(reg().Matricula));
    }
    resolveSubject();

    int decision = accessRule();

    // Passage slots release whatever the rule said.
    out.vaga = need(repo.ocupaVaga(dev.code, m_person.found ? m_person.value.code : 0,
                                   withoutMilliseconds(clock.now()))).value;
    if (out.vaga != 0)
        decision = RespostaAmbos;

    // Only a denial can be turned by a function below 100, and only when the device does not take
    // special functions itself.
    if (decision == RespostaNegado && reg().Funcao < kSemFuncao && !cfg.FuncsEspec
        && need(repo.funcaoLibera(dev.code, reg().Funcao)).value)
        decision = RespostaAmbos;

    if (reg().LiberadoMaster)
        decision = RespostaAmbos;

    if (f.visitante && !f.daFaixa && f.code >= 0)
        decision = visitorRoute(decision);

    if (isConcentrator() && decision != RespostaNegado) {
        // The controller list holds zero-based numbers: controller 3 is looked up as "2". Any
        // release becomes Ambos, and with CtrlAcesso 0 the list is not required.
        const bool allowed = f.controladores.contains(QString::number(reg().Controlador - 1));
        decision = allowed || cfg.CtrlAcesso == 0 ? RespostaAmbos : RespostaNegado;
    }

    decision = antipassback(decision);
    // Antipassback judges the rule's direction; direction then rebuilds the final one.
    return direction(decision);
}

void OnlineDecider::Run::resolveSubject()
{
    // The range is found by the badge and read by the replacement when there
    // is one; without a replacement one read does both.
    std::optional<FaixaOnline> matched;
    const QString badgeUsed = badge();
    if (cfg.Faixa && !out.marcacao.Substituto) {
        if (const auto lookup = need(repo.faixa(dev.code, badgeUsed)); lookup.found)
            matched = lookup.value;
    } else if (cfg.Faixa && need(repo.temFaixa(dev.code, reg().Matricula)).value) {
        const auto lookup = need(repo.faixa(dev.code, badgeUsed));
        if (!lookup.found)
            throw Failure{QStringLiteral("access range of %1 no longer found").arg(badgeUsed)};
        matched = lookup.value;
    }
    if (matched) {
        const FaixaOnline &range = *matched;
        // Code 0 marks a range subject: accessRule treats it as known, and listado comes from the
        // range instead of a read.
        f.code = 0;
        f.horario = range.horario;
        f.listado = range.listado;
        f.daFaixa = true;
        f.matricula = badgeUsed;
        f.acesso = range.acesso;
        f.bloqueio = range.bloqueio;
        f.visitante = range.tipoUsuario == 2;
        std::optional<EstadoPessoa> state;
        // Name and presence come from the row already read when the range matched the request's
        // own badge, else from a read by the replacement.
        if (badgeUsed == reg().Matricula) {
            if (m_person.found)
                state = m_person.value;
        } else if (const auto stored = need(repo.estadoPessoa(badgeUsed)); stored.found) {
            state = stored.value;
        }
        if (state) {
            f.nome = state->nome;
            f.dentro = state->dentro;
            f.ultimoAcesso = state->ultimoAcesso;
        }
        return;
    }
    const auto &p = m_person;
    f.matricula = reg().Matricula;
    // An unknown badge leaves f with only its badge set.
    if (!p.found)
        return; // the unknown subject
    f.code = p.value.code;
    f.nome = p.value.nome;
    f.horario = p.value.horario;
    f.acesso = p.value.acesso;
    f.bloqueio = p.value.bloqueio;
    f.visitante = p.value.tipoUsuario == 2;
    f.controladores = p.value.controladores;
    f.dentro = p.value.dentro;
    f.ultimoAcesso = p.value.ultimoAcesso;
}

int OnlineDecider::Run::accessRule()
{
    const int ctrl = cfg.CtrlAcesso;
    // With CtrlAcesso 1 or 2, a subject whose code is not -1 must be listed for the device (a
    // range subject keeps its range's listado) and then passes accessByMode.
    if (f.code != -1 && (ctrl == 1 || ctrl == 2)) {
        if (!f.daFaixa)
            f.listado = need(repo.listado(f.code, dev.code)).value;
        if (f.listado)
            return accessByMode(f, reg().Saida, cfg.TrataBloqueio, reg().DataHora, repo);
        return RespostaNegado;
    }
    // Otherwise CtrlAcesso 0, and 1 for a subject with code -1, release in the requested
    // direction, or both ways on a turnstile with LiberacaoGiro 0; 2 and any other value deny.
    if (ctrl == 0 || ctrl == 1) {
        if (isTurnstile() && opt.LiberacaoGiro == 0)
            return RespostaAmbos;
        return reg().Saida ? RespostaSaida : RespostaEntrada;
    }
    return RespostaNegado;
}

int OnlineDecider::Run::visitorRoute(int decision)
{
    bool skip = false;
    // Without any routes nothing is skipped and the visitor goes straight to the listed and access
    // checks below.
    if (need(repo.temRotas()).value) {
        const auto passage = need(repo.ultimaPassagem(f.matricula));
        const PassagemRota p = passage.found ? passage.value : PassagemRota{};
        out.marcacao.SaidaRota = cfg.Visitante;
        // On a Visitante device the visitor needs a recorded passage; elsewhere an exit request
        // skips the route.
        skip = cfg.Visitante ? !passage.found : reg().Saida;
        if (!skip) {
            const int order = need(repo.ordemRota(p.rota, dev.code)).value;
            // The device must sit at the route's previous or next level.
            skip = order != p.nivelAnterior && order != p.proximoNivel;
        }
        if (!skip)
            skip = reg().Saida ? (!p.entrada.isValid() || p.saida.isValid()) : p.entrada.isValid();
    }
    if (skip || !f.listado || f.acesso == AcessoLivre)
        return decision;
    // Otherwise the access mode's result replaces the decision, including a release from a slot,
    // function or master.
    const int result = accessByMode(f, reg().Saida, cfg.TrataBloqueio, reg().DataHora, repo);
    if ((result == RespostaEntrada || result == RespostaSaida) && opt.LiberacaoGiro == 0)
        return RespostaAmbos;
    return result;
}

int OnlineDecider::Run::antipassback(int decision)
{
    const int turnMode = opt.LiberacaoGiro;
    // Skipped for denials, CtrlAcesso 0, negative subject codes, master or function releases, the
    // two named models, and turnstiles in turn modes 0, 3 and 4.
    const bool applies = decision != RespostaNegado && cfg.CtrlAcesso != 0 && f.code >= 0
                         && !reg().LiberadoMaster && !reg().LiberadoFuncao && opt.ApbEnabled()
                         && cfg.Modelo != kernel::ModeloSenvia && cfg.Modelo != kernel::ModeloPravo
                         && (!isTurnstile() || (turnMode != 0 && turnMode != 3 && turnMode != 4));
    if (!applies)
        return decision;
    if (f.ultimoAcesso.isValid()) {
        const QTime t = opt.ApbTime;
        // ApbTime is a duration: e.g. 00:05:00 after a last access at 10:00:00 denies a request up
        // to 10:04:59 and allows one at 10:05:00.
        const QDateTime releasedAt = f.ultimoAcesso.addSecs(t.hour() * 3600 + t.minute() * 60 + t.second());
        if (releasedAt > withoutMilliseconds(reg().DataHora))
            return RespostaNegado;
    }
    // Entry while inside or exit while outside is denied; Ambos is never caught here.
    if (opt.ApbEntrySaida && ((decision == RespostaEntrada && f.dentro)
                              || (decision == RespostaSaida && !f.dentro)))
        return RespostaNegado;
    return decision;
}

int OnlineDecider::Run::direction(int decision)
{
    if (decision == RespostaNegado)
        return decision;
    const int turnMode = opt.LiberacaoGiro;
    // Turn mode 1 replaces the requested direction by presence, except for visitors at a
    // turnstile.
    if (turnMode == 1 && (!f.visitante || !isTurnstile()))
        reg().Saida = f.dentro;

    // The decision is rebuilt from Entrada, so an earlier Ambos or Saida does not carry over.
    decision = RespostaEntrada;
    int mode;
    // Visitors always use mode 2, turnstiles in turn modes 0, 3 and 4 use mode 0, and elsewhere 3
    // and 4 act as 1 and 2.
    if (f.visitante)
        mode = 2;
    else if (isTurnstile() && (turnMode == 0 || turnMode == 3 || turnMode == 4))
        mode = 0;
    else
        mode = turnMode == 3 ? 1 : turnMode == 4 ? 2 : turnMode;
    if (mode == 0) {
        decision = RespostaAmbos;
    } else if (mode == 1) {
        // Presence sets the direction: a subject inside is leaving.
        reg().Saida = f.dentro;
        decision = f.dentro ? RespostaSaida : RespostaEntrada;
    } else if (mode == 2 && reg().Saida) {
        decision = RespostaSaida;
    }

    // A keypad setting 2-4 names the reader whose setting forces the direction.
    const int readers[] = {cfg.Leitor1, cfg.Leitor2, cfg.Leitor3};
    if (cfg.Teclado >= 2 && cfg.Teclado <= 4) {
        // E.g. Teclado 3 picks Leitor2; that reader's value 2 forces entry, 3 exit, and any other
        // keeps the mode's direction.
        const int reader = readers[cfg.Teclado - 2];
        if (reader == 2)
            decision = RespostaEntrada;
        else if (reader == 3)
            decision = RespostaSaida;
    }
    return decision;
}

void OnlineDecider::Run::answerText(int decision, int seconds)
{
    kernel::SResposta &r = out.resposta;
    r.Decisao = decision;
    r.TempoDisplay = seconds;
    // The AFD model gets no message, and the punch's release and denial flags are cleared.
    if (cfg.Modelo == kernel::ModeloAfd) {
        reg().Saida = false;
        reg().LiberadoMaster = false;
        reg().Negado = false;
        reg().LiberadoFuncao = false;
        return;
    }
    if (isConcentrator()) {
        const int c = reg().Controlador;
        // c is 1-8 here, checked in execute.
        const kernel::SControlador &ctrl = dev.controllers[c - 1];
        // The exit reader's relays for an exit, the entry reader's otherwise.
        const auto &relays = reg().Saida ? ctrl.Leitora2Rele : ctrl.Leitora1Rele;
        r.Controlador = c;
        QString message = reg().Matricula + QStringLiteral(" >> ");
        if (decision != RespostaNegado) {
            message += core::Translate(QStringLiteral("Liberado -"));
            for (int i = 0; i < 3; ++i) {
                if (relays[i] && ctrl.TempoRele[i] > 0) {
                    message += QStringLiteral(" TempoRele %1: ").arg(i + 1)
                             + QStringLiteral("%1").arg(ctrl.TempoRele[i], 3, 10, QLatin1Char('0'));
                    r.TempoRele[i] = ctrl.TempoRele[i];
                }
            }
        } else {
            message += core::Translate(QStringLiteral("Negado"));
        }
        r.Mensagem = message;
    } else {
        r.Mensagem = MontaMensagemDisplay(decision, f.nome, reg().DataHora, badge(), opt);
        if (decision != RespostaNegado && m_person.found) {
            // A specific message for the person on this date replaces the styled lines and their
            // display time, for releases only.
            const auto m = need(repo.mensagemEspecifica(dev.code, m_person.value.code, reg().DataHora.date()));
            if (m.found) {
                r.Mensagem = AplicaEstiloMensagem(m.value.status, m.value.texto, clock.now(), badge());
                r.TempoDisplay = m.value.tempo;
            }
        }
    }
    const bool denied = decision == RespostaNegado;
    // A turnstile's turn report is never marked denied.
    reg().Negado = isTurnstile() ? denied && reg().Flag != kFlagGiro : denied;
    reg().TipoNegacao = reg().Negado ? 2 : 4;
}

OnlineDecider::OnlineDecider(OnlineRepository &repo, const core::Clock &clock)
    : m_repo(repo), m_clock(clock)
{
}

OnlineOutcome OnlineDecider::decide(const device::TThreadData &device, const db::Q9OptionsData &options,
                                    const kernel::SRegistro &request)
{
    Run run(m_repo, m_clock, device, options, request);
    try {
        run.execute();
    } catch (const Failure &failure) {
        // The partial outcome is returned with erro set, so callers must check it.
        run.out.erro = failure.error;
    }
    return run.out;
}

kernel::SResposta OnlineDecider::FuncaoEspecial(int funcao, const QString &matricula, QString *erro)
{
    kernel::SResposta r;
    r.Decisao = kernel::RespostaFuncao;
    // Read without need: a repository error returns a RespostaFuncao answer with no text, after
    // copying the error when a pointer is given.
    const auto m = m_repo.funcaoEspecial(matricula, funcao);
    if (!m.ok) {
        if (erro)
            *erro = m.error;
        return r;
    }
    if (m.found) {
        r.Mensagem = m.value.texto;
        r.TempoDisplay = m.value.tempo;
    } else {
        // Two 16-character lines when nothing is stored, shown 3 seconds.
        r.Mensagem = core::Translate(QStringLiteral("Nenhuma         Mensagem        "));
        r.TempoDisplay = 3;
    }
    return r;
}

int OnlineDecider::VerificaAcesso(const TFuncionario &f, bool saida, bool trataBloqueio,
                                  const QDateTime &dataHora, QString *erro)
{
    // Returns 0 when a read fails, with the error in erro.
    return guarded(erro, [&] { return accessByMode(f, saida, trataBloqueio, dataHora, m_repo); });
}

bool OnlineDecider::VerificaHorario(int horario, const QDateTime &dataHora, QString *erro)
{
    // False when a read fails, told apart from a denial only by erro.
    return guarded(erro, [&] { return scheduleAllows(horario, dataHora, m_repo); });
}

bool OnlineDecider::VerificaEscala(int escala, const QDateTime &dataHora, QString *erro)
{
    return guarded(erro, [&] { return scaleAllows(escala, dataHora, m_repo); });
}

bool OnlineDecider::VerificaBloqueio(const TFuncionario &f, const QDateTime &dataHora)
{
    const BloqueioOnline &b = f.bloqueio;
    // True means not blocked: an inactive block, or one missing either date, never blocks;
    // otherwise both end days are blocked.
    if (!b.ativo || !b.inicio.isValid() || !b.fim.isValid())
        return true;
    const QDate dia = dataHora.date();
    return dia < b.inicio || dia > b.fim;
}

QString OnlineDecider::TextoEquipamento(const device::TThreadData &device, int controlador)
{
    // A concentrator with a valid controller appends that controller's description in parentheses;
    // any other case gives the device's description.
    if (device.fncConcentrador() && controlador >= 1 && controlador <= 8)
        return QStringLiteral("%1 (%2)").arg(device.description,
                                             device.controllerDescription[controlador - 1]);
    return device.description;
}

} // namespace q9::online
