/*
 * Decides which sector buttons exist and are pressed, and which page follows or precedes another
 * in the formatting wizard. Buttons are indexed by BotaoSetor in m_botoes, and kPaginas pairs each
 * sector page with its button in page order, so proxima can skip pages of unpressed sectors.
 * Sizes, free space, capacity and preview are handed to FormatLayout with the configuration,
 * counts and buttons.
 */
#include "devicesetup/assistenteformatacao.h"

#include "kernel/modeltable.h"

namespace q9::devicesetup {

namespace {

// The page each button opens, in page order.
constexpr std::pair<AssistenteFormatacao::Pagina, BotaoSetor> kPaginas[] = {
    {AssistenteFormatacao::Funcoes, BotaoFuncoes},        {AssistenteFormatacao::Feriados, BotaoFeriados},
    {AssistenteFormatacao::Acionamentos, BotaoAcionamentos}, {AssistenteFormatacao::ListaAcesso, BotaoListaAcesso},
    {AssistenteFormatacao::Horarios, BotaoHorarios},      {AssistenteFormatacao::Mensagens, BotaoMensagens},
};

} // namespace

void AssistenteFormatacao::iniciaBotoes(const kernel::SFormato &atual)
{
    m_botoes = FormatLayout::botoesDoFormato(atual, m_cfg.Modelo);
}

bool AssistenteFormatacao::existeBotao(BotaoSetor botao) const
{
    // Only a concentrator lacks buttons; any other model has them all.
    return !concentrador() || (botao != BotaoFuncoes && botao != BotaoAcionamentos && botao != BotaoMensagens);
}

void AssistenteFormatacao::pressiona(BotaoSetor botao, bool pressionado)
{
    if (!existeBotao(botao))
        return;
    m_botoes[botao] = pressionado;
    // Releasing Horarios leaves ListaAcesso pressed.
    if (botao == BotaoHorarios && pressionado)
        m_botoes[BotaoListaAcesso] = true;
}

void AssistenteFormatacao::automatica(const ContagemSetores &contagens)
{
    m_automatica = true;
    for (int b = 0; b < int(m_botoes.size()); ++b)
        m_botoes[size_t(b)] = existeBotao(BotaoSetor(b));
    m_contagens = FormatLayout::limita(contagens, m_cfg);
}

int AssistenteFormatacao::maximoFuncionarios() const
{
    // Integer division drops the remainder too small for one more item.
    return kernel::ModelTable::kDataMax / kernel::ModelTable::TamanhoItemLista(m_cfg);
}

AssistenteFormatacao::Pagina AssistenteFormatacao::proxima(Pagina atual) const
{
    // Welcome, FormatAtual and SelParticoes are always shown in order.
    if (atual < SelParticoes)
        return Pagina(atual + 1);
    if (m_automatica)
        return Enviar;
    // Example: from SelParticoes with only Feriados and Horarios pressed, the order is Feriados,
    // Horarios, then Enviar.
    for (const auto &[pagina, botao] : kPaginas)
        if (pagina > atual && m_botoes[botao])
            return pagina;
    return Enviar;
}

AssistenteFormatacao::Pagina AssistenteFormatacao::anterior(Pagina atual) const
{
    if (atual <= SelParticoes)
        return atual == Welcome ? Welcome : Pagina(atual - 1);
    return SelParticoes;
}

TamanhosSetores AssistenteFormatacao::tamanhos() const
{
    return FormatLayout::tamanhos(m_cfg, m_contagens, m_botoes);
}

} // namespace q9::devicesetup
