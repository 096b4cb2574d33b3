#include "online/onlinedecider.h"

#include "core/clock.h"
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
struct Falha
{
    QString erro;
};

template <typename T>
const db::ReadResult<T> &need(const db::ReadResult<T> &r)
{
    if (!r.ok)
        throw Falha{r.error};
    return r;
}

bool soZeros(const QString &matricula)
{
    return QString(matricula).remove(QLatin1Char('0')).isEmpty();
}

QDateTime semSegundosFracionarios(const QDateTime &dt)
{
    QDateTime out = dt;
    out.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return out;
}

// Periods end at whole minutes; an end stored as 00:00 means the end of the
// day, so a period up to midnight still matches in its last minutes.
bool dentroDoPeriodo(const PeriodoOnline &p, const QTime &hora)
{
    const QTime fim = p.fim == QTime(0, 0) ? QTime(23, 59) : p.fim;
    return p.inicio <= hora && hora <= fim;
}

bool horarioValido(int horario, const QDateTime &dataHora, OnlineRepository &repo)
{
    const QDate dia = dataHora.date();
    const HorarioDia h = need(repo.horarioDia(horario, dia)).value;
    const QString codigoDia = QString::number(h.feriado ? 7 : dia.dayOfWeek() % 7);
    const QTime hora(dataHora.time().hour(), dataHora.time().minute());
    return std::any_of(h.periodos.begin(), h.periodos.end(), [&](const PeriodoOnline &p) {
        return p.dias.contains(codigoDia) && dentroDoPeriodo(p, hora);
    });
}

bool escalaValida(int escala, const QDateTime &dataHora, OnlineRepository &repo)
{
    const auto limites = need(repo.limitesEscala(escala));
    if (!limites.found)
        return false;
    const auto [primeiro, ultimo] = limites.value;
    QDate dia = dataHora.date();
    if (dia < primeiro)
        return false;
    if (dia > ultimo) {
        // The scale repeats after its last day.
        const quint16 comprimento = quint16(primeiro.daysTo(ultimo));
        const quint16 decorridos = quint16(primeiro.daysTo(dia));
        dia = primeiro.addDays(decorridos % quint16(comprimento + 1));
    }
    const int horario = need(repo.horarioEscala(escala, dia)).value;
    return horario != 0 && horarioValido(horario, dataHora, repo);
}

int acessoPorModo(const TFuncionario &f, bool saida, bool trataBloqueio, const QDateTime &dataHora,
                  OnlineRepository &repo)
{
    const int livre = saida ? RespostaSaida : RespostaEntrada;
    int decisao = RespostaNegado;
    switch (f.acesso) {
    case AcessoLivre:
        decisao = livre;
        break;
    case AcessoHorario:
        decisao = horarioValido(f.horario, dataHora, repo) ? livre : RespostaNegado;
        break;
    case AcessoEscala:
        decisao = escalaValida(f.horario, dataHora, repo) ? livre : RespostaNegado;
        break;
    default:
        break;
    }
    if (decisao != RespostaNegado && trataBloqueio && !OnlineDecider::VerificaBloqueio(f, dataHora))
        return RespostaNegado;
    return decisao;
}

template <typename F>
auto guarded(QString *erro, F &&fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const Falha &f) {
        if (erro)
            *erro = f.erro;
        return {};
    }
}

} // namespace

// One request's decision: the state the steps share.
class OnlineDecider::Run
{
public:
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
    OnlineOutcome out;
    TFuncionario f;

private:
    kernel::SRegistro &reg() { return out.marcacao.Registro; }
    QString cracha() const
    {
        return out.marcacao.Substituto ? out.marcacao.Substituicao : out.marcacao.Registro.Matricula;
    }
    bool catraca() const { return cfg.Catraca; }
    bool concentrador() const { return cfg.Modelo == kernel::ModeloConcentrador; }

    void completa();
    int decide();

    db::ReadResult<PessoaOnline> m_linha; // KV02 row of the request's badge
    void sujeito();
    int regraAcesso();
    int rotaVisitante(int decisao);
    int antipassback(int decisao);
    int sentido(int decisao);
    void texto(int decisao, int tempo);
};

void OnlineDecider::Run::execute()
{
    const int controlador = reg().Controlador;
    if (concentrador() && (controlador < 1 || controlador > 8))
        throw Falha{QStringLiteral("controller %1 out of range 1-8").arg(controlador)};
    out.textoEquipamento = TextoEquipamento(dev, controlador);
    completa();

    int decisao = RespostaNegado;
    if ((reg().Flag != kFlagGiro || !catraca()) && cfg.Modelo != kernel::ModeloAfd)
        decisao = decide();
    texto(decisao, opt.TempoDisplay);
}

void OnlineDecider::Run::completa()
{
    out.marcacao.Catraca = catraca();
    out.marcacao.NumeroEquipamento = dev.number;
    if (opt.ServerDateTime)
        reg().DataHora = clock.now();
    // The badge's own row serves the replacement now and the person later.
    m_linha = need(repo.pessoa(reg().Matricula));
    QString semBrancos = m_linha.value.descripto;
    semBrancos.remove(QLatin1Char(' '));
    if (!QString(semBrancos).remove(QLatin1Char('0')).isEmpty()) {
        out.marcacao.Substituto = true;
        out.marcacao.Substituicao = ZerosEsquerda(semBrancos, records::TMarcacao::kMatriculaLength);
    }
}

int OnlineDecider::Run::decide()
{
    if (soZeros(reg().Matricula))
        return RespostaNegado;

    if (opt.AutoCadastro && !m_linha.found) {
        const db::ExecResult inserted = repo.autoCadastra(reg().Matricula, reg().DataHora);
        if (!inserted)
            throw Falha{inserted.error};
        m_linha = need(repo.pessoa(reg().Matricula));
    }
    sujeito();

    int decisao = regraAcesso();

    // Passage slots release whatever the rule said.
    out.vaga = need(repo.ocupaVaga(dev.code, m_linha.found ? m_linha.value.code : 0,
                                   semSegundosFracionarios(clock.now()))).value;
    if (out.vaga != 0)
        decisao = RespostaAmbos;

    if (decisao == RespostaNegado && reg().Funcao < kSemFuncao && !cfg.FuncsEspec
        && need(repo.funcaoLibera(dev.code, reg().Funcao)).value)
        decisao = RespostaAmbos;

    if (reg().LiberadoMaster)
        decisao = RespostaAmbos;

    if (f.visitante && !f.daFaixa && f.code >= 0)
        decisao = rotaVisitante(decisao);

    if (concentrador() && decisao != RespostaNegado) {
        const bool permitido = f.controladores.contains(QString::number(reg().Controlador - 1));
        decisao = permitido || cfg.CtrlAcesso == 0 ? RespostaAmbos : RespostaNegado;
    }

    decisao = antipassback(decisao);
    return sentido(decisao);
}

void OnlineDecider::Run::sujeito()
{
    // The range is found by the badge and read by the replacement when there
    // is one; without a replacement one read does both.
    std::optional<FaixaOnline> achada;
    const QString usada = cracha();
    if (cfg.Faixa && !out.marcacao.Substituto) {
        if (const auto lida = need(repo.faixa(dev.code, usada)); lida.found)
            achada = lida.value;
    } else if (cfg.Faixa && need(repo.temFaixa(dev.code, reg().Matricula)).value) {
        const auto lida = need(repo.faixa(dev.code, usada));
        if (!lida.found)
            throw Falha{QStringLiteral("access range of %1 no longer found").arg(usada)};
        achada = lida.value;
    }
    if (achada) {
        const FaixaOnline &faixa = *achada;
        f.code = 0;
        f.horario = faixa.horario;
        f.listado = faixa.listado;
        f.daFaixa = true;
        f.matricula = usada;
        f.acesso = faixa.acesso;
        f.bloqueio = faixa.bloqueio;
        f.visitante = faixa.tipoUsuario == 2;
        std::optional<EstadoPessoa> estado;
        if (usada == reg().Matricula) {
            if (m_linha.found)
                estado = m_linha.value;
        } else if (const auto lido = need(repo.estadoPessoa(usada)); lido.found) {
            estado = lido.value;
        }
        if (estado) {
            f.nome = estado->nome;
            f.dentro = estado->dentro;
            f.ultimoAcesso = estado->ultimoAcesso;
        }
        return;
    }
    const auto &p = m_linha;
    f.matricula = reg().Matricula;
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

int OnlineDecider::Run::regraAcesso()
{
    const int ctrl = cfg.CtrlAcesso;
    if (f.code != -1 && (ctrl == 1 || ctrl == 2)) {
        if (!f.daFaixa)
            f.listado = need(repo.listado(f.code, dev.code)).value;
        if (f.listado)
            return acessoPorModo(f, reg().Saida, cfg.TrataBloqueio, reg().DataHora, repo);
        return RespostaNegado;
    }
    if (ctrl == 0 || ctrl == 1) {
        if (catraca() && opt.LiberacaoGiro == 0)
            return RespostaAmbos;
        return reg().Saida ? RespostaSaida : RespostaEntrada;
    }
    return RespostaNegado;
}

int OnlineDecider::Run::rotaVisitante(int decisao)
{
    bool pula = false;
    if (need(repo.temRotas()).value) {
        const auto passagem = need(repo.ultimaPassagem(f.matricula));
        const PassagemRota p = passagem.found ? passagem.value : PassagemRota{};
        out.marcacao.SaidaRota = cfg.Visitante;
        pula = cfg.Visitante ? !passagem.found : reg().Saida;
        if (!pula) {
            const int ordem = need(repo.ordemRota(p.rota, dev.code)).value;
            pula = ordem != p.nivelAnterior && ordem != p.proximoNivel;
        }
        if (!pula)
            pula = reg().Saida ? (!p.entrada.isValid() || p.saida.isValid()) : p.entrada.isValid();
    }
    if (pula || !f.listado || f.acesso == AcessoLivre)
        return decisao;
    const int resultado = acessoPorModo(f, reg().Saida, cfg.TrataBloqueio, reg().DataHora, repo);
    if ((resultado == RespostaEntrada || resultado == RespostaSaida) && opt.LiberacaoGiro == 0)
        return RespostaAmbos;
    return resultado;
}

int OnlineDecider::Run::antipassback(int decisao)
{
    const int giro = opt.LiberacaoGiro;
    const bool aplica = decisao != RespostaNegado && cfg.CtrlAcesso != 0 && f.code >= 0
                        && !reg().LiberadoMaster && !reg().LiberadoFuncao && opt.ApbEnabled()
                        && cfg.Modelo != kernel::ModeloSenvia && cfg.Modelo != kernel::ModeloPravo
                        && (!catraca() || (giro != 0 && giro != 3 && giro != 4));
    if (!aplica)
        return decisao;
    if (f.ultimoAcesso.isValid()) {
        const QTime t = opt.ApbTime;
        const QDateTime liberaEm = f.ultimoAcesso.addSecs(t.hour() * 3600 + t.minute() * 60 + t.second());
        if (liberaEm > semSegundosFracionarios(reg().DataHora))
            return RespostaNegado;
    }
    if (opt.ApbEntrySaida && ((decisao == RespostaEntrada && f.dentro)
                              || (decisao == RespostaSaida && !f.dentro)))
        return RespostaNegado;
    return decisao;
}

int OnlineDecider::Run::sentido(int decisao)
{
    if (decisao == RespostaNegado)
        return decisao;
    const int giro = opt.LiberacaoGiro;
    if (giro == 1 && (!f.visitante || !catraca()))
        reg().Saida = f.dentro;

    decisao = RespostaEntrada;
    int modo;
    if (f.visitante)
        modo = 2;
    else if (catraca() && (giro == 0 || giro == 3 || giro == 4))
        modo = 0;
    else
        modo = giro == 3 ? 1 : giro == 4 ? 2 : giro;
    if (modo == 0) {
        decisao = RespostaAmbos;
    } else if (modo == 1) {
        reg().Saida = f.dentro;
        decisao = f.dentro ? RespostaSaida : RespostaEntrada;
    } else if (modo == 2 && reg().Saida) {
        decisao = RespostaSaida;
    }

    // A keypad setting 2-4 names the reader whose setting forces the direction.
    const int leitores[] = {cfg.Leitor1, cfg.Leitor2, cfg.Leitor3};
    if (cfg.Teclado >= 2 && cfg.Teclado <= 4) {
        const int leitor = leitores[cfg.Teclado - 2];
        if (leitor == 2)
            decisao = RespostaEntrada;
        else if (leitor == 3)
            decisao = RespostaSaida;
    }
    return decisao;
}

void OnlineDecider::Run::texto(int decisao, int tempo)
{
    kernel::SResposta &r = out.resposta;
    r.Decisao = decisao;
    r.TempoDisplay = tempo;
    if (cfg.Modelo == kernel::ModeloAfd) {
        reg().Saida = false;
        reg().LiberadoMaster = false;
        reg().Negado = false;
        reg().LiberadoFuncao = false;
        return;
    }
    if (concentrador()) {
        const int c = reg().Controlador;
        const kernel::SControlador &ctrl = dev.controllers[c - 1];
        const auto &reles = reg().Saida ? ctrl.Leitora2Rele : ctrl.Leitora1Rele;
        r.Controlador = c;
        QString texto = reg().Matricula + QStringLiteral(" >> ");
        if (decisao != RespostaNegado) {
            texto += core::Translate(QStringLiteral("Liberado -"));
            for (int i = 0; i < 3; ++i) {
                if (reles[i] && ctrl.TempoRele[i] > 0) {
                    texto += QStringLiteral(" TempoRele %1: ").arg(i + 1)
                             + QStringLiteral("%1").arg(ctrl.TempoRele[i], 3, 10, QLatin1Char('0'));
                    r.TempoRele[i] = ctrl.TempoRele[i];
                }
            }
        } else {
            texto += core::Translate(QStringLiteral("Negado"));
        }
        r.Mensagem = texto;
    } else {
        r.Mensagem = MontaMensagemDisplay(decisao, f.nome, reg().DataHora, cracha(), opt);
        if (decisao != RespostaNegado && m_linha.found) {
            const auto m = need(repo.mensagemEspecifica(dev.code, m_linha.value.code, reg().DataHora.date()));
            if (m.found) {
                r.Mensagem = AplicaEstiloMensagem(m.value.status, m.value.texto, clock.now(), cracha());
                r.TempoDisplay = m.value.tempo;
            }
        }
    }
    const bool negado = decisao == RespostaNegado;
    reg().Negado = catraca() ? negado && reg().Flag != kFlagGiro : negado;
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
    } catch (const Falha &f) {
        run.out.erro = f.erro;
    }
    return run.out;
}

kernel::SResposta OnlineDecider::FuncaoEspecial(int funcao, const QString &matricula, QString *erro)
{
    kernel::SResposta r;
    r.Decisao = kernel::RespostaFuncao;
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
        r.Mensagem = core::Translate(QStringLiteral("Nenhuma         Mensagem        "));
        r.TempoDisplay = 3;
    }
    return r;
}

int OnlineDecider::VerificaAcesso(const TFuncionario &f, bool saida, bool trataBloqueio,
                                  const QDateTime &dataHora, QString *erro)
{
    return guarded(erro, [&] { return acessoPorModo(f, saida, trataBloqueio, dataHora, m_repo); });
}

bool OnlineDecider::VerificaHorario(int horario, const QDateTime &dataHora, QString *erro)
{
    return guarded(erro, [&] { return horarioValido(horario, dataHora, m_repo); });
}

bool OnlineDecider::VerificaEscala(int escala, const QDateTime &dataHora, QString *erro)
{
    return guarded(erro, [&] { return escalaValida(escala, dataHora, m_repo); });
}

bool OnlineDecider::VerificaBloqueio(const TFuncionario &f, const QDateTime &dataHora)
{
    const BloqueioOnline &b = f.bloqueio;
    if (!b.ativo || !b.inicio.isValid() || !b.fim.isValid())
        return true;
    const QDate dia = dataHora.date();
    return dia < b.inicio || dia > b.fim;
}

QString OnlineDecider::TextoEquipamento(const device::TThreadData &device, int controlador)
{
    if (device.fncConcentrador() && controlador >= 1 && controlador <= 8)
        return QStringLiteral("%1 (%2)").arg(device.description,
                                             device.controllerDescription[controlador - 1]);
    return device.description;
}

} // namespace q9::online
