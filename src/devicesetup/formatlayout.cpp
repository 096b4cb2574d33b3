/*
 * Turns item counts into sector sizes and a device format, and turns formats back into the lists
 * the formatting wizard shows. limita clamps the counts, tamanhos asks ModelTable for the byte
 * size of each sector whose button is on, total and livre compare their sum with
 * ModelTable::kDataMax, and monta lays the sectors out one after another from kDataStart.
 * botoesDoFormato and formatoAtual read an existing format, where a sector is present when its
 * start address is at least kDataStart. Concentrator models are kept out of functions, activations
 * and specific messages when buttons, sizes and layout are built.
 */
#include "devicesetup/formatlayout.h"

#include "core/translate.h"
#include "kernel/modeltable.h"

#include <numeric>

namespace q9::devicesetup {

using kernel::ModelTable;

namespace {

bool concentrador(int modelo)
{
    return modelo == kernel::ModeloConcentrador;
}

// Names in sector order with eight entries, so the records sector has one too; formatoAtual
// indexes this by sector number.
const char *const kNomesSetores[] = {"Funções",         "Feriados",           "Acionamentos",
                                     "Lista de Acesso", "Tabela de Períodos", "Tabela de Horários",
                                     "Mensagens Específicas", "Registros"};

} // namespace

BotoesSetor FormatLayout::botoesDoFormato(const kernel::SFormato &f, int modelo)
{
    // A start below kDataStart means the sector is absent from the format.
    auto tem = [&f](int setor) { return f.Enderecos[size_t(setor)] >= ModelTable::kDataStart; };
    BotoesSetor b{};
    b[BotaoFuncoes] = tem(kernel::SetorFuncoes) && !concentrador(modelo);
    b[BotaoFeriados] = tem(kernel::SetorFeriados);
    b[BotaoAcionamentos] = tem(kernel::SetorAcionamentos) && !concentrador(modelo);
    b[BotaoListaAcesso] = tem(kernel::SetorListaAcesso);
    b[BotaoHorarios] = tem(kernel::SetorPeriodos) && tem(kernel::SetorHorarios);
    b[BotaoMensagens] = tem(kernel::SetorMsgEspecificas) && !concentrador(modelo);
    return b;
}

ContagemSetores FormatLayout::limita(ContagemSetores c, const kernel::SConfiguracao &cfg)
{
    // Employees are capped at as many list items as fit in the whole data area.
    c.funcionarios = std::min(c.funcionarios, ModelTable::kDataMax / ModelTable::TamanhoItemLista(cfg));
    c.horarios = std::clamp(c.horarios, 0, 255);
    c.periodosPorHorario = std::clamp(c.periodosPorHorario, 0, 127);
    // Scales share the 255 limit with schedules, so clamping after horarios keeps their sum at
    // most 255; e.g. 200 schedules leave room for 55 scales.
    c.escalas = concentrador(cfg.Modelo) ? 0 : std::clamp(c.escalas, 0, 255 - c.horarios);
    // At least one day per scale, even when the count asked for none.
    c.diasEscala = std::max(c.diasEscala, 1);
    return c;
}

TamanhosSetores FormatLayout::tamanhos(const kernel::SConfiguracao &cfg, const ContagemSetores &c,
                                       const BotoesSetor &b)
{
    TamanhosSetores t{};
    const bool conc = concentrador(cfg.Modelo);
    // Functions are sized per user and per-user count when cfg.FuncsEspec is set, otherwise by a
    // plain item count.
    if (b[BotaoFuncoes] && !conc)
        t[kernel::SetorFuncoes] = cfg.FuncsEspec ? ModelTable::SetoresFuncoesEsp(cfg, c.usuariosFuncEsp, c.funcoesPorUsuario)
                                                 : ModelTable::SetoresFuncoes(cfg, c.funcoes);
    if (b[BotaoFeriados])
        t[kernel::SetorFeriados] = ModelTable::SetoresFeriados(cfg, c.feriados);
    if (b[BotaoAcionamentos] && !conc)
        t[kernel::SetorAcionamentos] = ModelTable::SetoresAcionamentos(cfg, c.acionamentos);
    if (b[BotaoListaAcesso])
        t[kernel::SetorListaAcesso] = ModelTable::SetoresListaAcesso(cfg, c.funcionarios);
    if (b[BotaoHorarios]) {
        t[kernel::SetorPeriodos] = ModelTable::SetoresPeriodos(cfg, c.periodos);
        // A concentrator's schedules are sized with no scales.
        t[kernel::SetorHorarios] =
            ModelTable::SetoresHorarios(cfg, c.horarios, c.periodosPorHorario, conc ? 0 : c.escalas, c.diasEscala);
    }
    if (b[BotaoMensagens] && !conc)
        t[kernel::SetorMsgEspecificas] = ModelTable::SetoresMsgEspecificas(cfg, c.mensagens, c.usuariosPorMensagem);
    return t;
}

int FormatLayout::total(const TamanhosSetores &t)
{
    // Sectors left at 0 add nothing, so the sum covers only the sectors whose buttons were on.
    return std::accumulate(t.begin(), t.end(), 0);
}

int FormatLayout::livre(const TamanhosSetores &t)
{
    return ModelTable::kDataMax - total(t);
}

kernel::SFormato FormatLayout::monta(const TamanhosSetores &t, int modelo)
{
    kernel::SFormato f;
    // Example: sizes 100 and 50 for the first and third sectors only put the first at kDataStart,
    // the third at kDataStart + 100 and the records at kDataStart + 150.
    int endereco = ModelTable::kDataStart;
    for (int s = 0; s < int(t.size()); ++s) {
        const bool semSetor = concentrador(modelo)
            && (s == kernel::SetorFuncoes || s == kernel::SetorAcionamentos || s == kernel::SetorMsgEspecificas);
        if (t[size_t(s)] <= 0 || semSetor)
            continue;
        f.Enderecos[size_t(s)] = quint16(endereco);
        endereco += t[size_t(s)];
    }
    // A full data area ends at 65535, still a valid start for the records.
    f.Enderecos[kernel::SetorRegistros] = quint16(std::min(endereco, 0xFFFF));
    return f;
}

int FormatLayout::capacidadeRegistros(const TamanhosSetores &t, const kernel::SConfiguracao &cfg)
{
    // The memory size follows the expansion flag; the remainder is divided by the record size and
    // truncated, and a remainder of zero or less gives 0 records.
    const int resto = ModelTable::memoria(cfg.Expansion) - total(t);
    return resto > 0 ? resto / ModelTable::TamanhoRegistroPonto(cfg) : 0;
}

QStringList FormatLayout::previa(const ContagemSetores &c, const TamanhosSetores &t, bool funcoesEspecificas)
{
    QStringList linhas;
    auto linha = [&linhas](const char *texto, std::initializer_list<QString> valores) {
        linhas << core::TranslateFill(QString::fromUtf8(texto), valores);
    };
    auto n = [](int v) { return QString::number(v); };
    // Only sectors with a size above zero get a line, so sectors whose buttons are off leave no
    // trace in the preview.
    if (t[kernel::SetorFuncoes] > 0) {
        if (funcoesEspecificas)
            linha("Funcões Específicas: %d usuários com %d funções", {n(c.usuariosFuncEsp), n(c.funcoesPorUsuario)});
        else
            linha("Funcões: %d itens", {n(c.funcoes)});
    }
    if (t[kernel::SetorFeriados] > 0)
        linha("Feriados: %d itens", {n(c.feriados)});
    if (t[kernel::SetorAcionamentos] > 0)
        linha("Acionamentos: %d itens", {n(c.acionamentos)});
    if (t[kernel::SetorListaAcesso] > 0)
        linha("Lista de Acesso: %d itens", {n(c.funcionarios)});
    if (t[kernel::SetorPeriodos] > 0)
        linha("Períodos: %d itens", {n(c.periodos)});
    if (t[kernel::SetorHorarios] > 0) {
        linha("Horários: %d itens com %d períodos", {n(c.horarios), n(c.periodosPorHorario)});
        // The scales line appears only beneath schedules and only when there are scales.
        if (c.escalas > 0)
            linha("Escalas: %d itens com %d horários", {n(c.escalas), n(c.diasEscala)});
    }
    if (t[kernel::SetorMsgEspecificas] > 0)
        linha("Mensagens Específicas: %d mensagens com %d usuários", {n(c.mensagens), n(c.usuariosPorMensagem)});
    return linhas;
}

QString FormatLayout::textoLivre(int livre)
{
    return livre < 0 ? core::Translate(kExcedeLimite)
                     : core::TranslateFill(QStringLiteral("Disponíveis %d bytes"), {QString::number(livre)});
}

QStringList FormatLayout::formatoAtual(const kernel::SFormato &formato, bool expansion)
{
    QStringList linhas;
    // Every address is walked, the records sector included.
    for (int s = 0; s < int(formato.Enderecos.size()); ++s) {
        if (formato.Enderecos[size_t(s)] < ModelTable::kDataStart)
            continue;
        const double pct = ModelTable::CapacidadeFormato(formato, s, expansion);
        // Width 8 with four decimals and zero padding, e.g. 12.3456 becomes "012.3456".
        linhas << QStringLiteral("%1").arg(pct, 8, 'f', 4, QLatin1Char('0')) + QStringLiteral("% - ")
                      + core::Translate(QString::fromUtf8(kNomesSetores[s]));
    }
    // A format with no start at or above kDataStart lists a single placeholder line.
    if (linhas.isEmpty())
        linhas << core::Translate(QStringLiteral("Nenhum setor ativo"));
    return linhas;
}

} // namespace q9::devicesetup
