#pragma once

#include "devicesetup/formatlayout.h"

namespace q9::devicesetup {

// The formatting wizard's state: which sectors are asked for, the mode, the
// counts, and the page order. The window shows it and asks it.
class AssistenteFormatacao
{
public:
    enum Pagina {
        Welcome,
        FormatAtual,
        SelParticoes,
        Funcoes,
        Feriados,
        Acionamentos,
        ListaAcesso,
        Horarios,
        Mensagens,
        Enviar,
    };

    explicit AssistenteFormatacao(const kernel::SConfiguracao &cfg) : m_cfg(cfg) {}

    const kernel::SConfiguracao &configuracao() const { return m_cfg; }
    bool concentrador() const { return m_cfg.Modelo == kernel::ModeloConcentrador; }

    // Buttons start as the current format has its sectors.
    void iniciaBotoes(const kernel::SFormato &atual);
    // Schedules need the access list, so pressing them presses it too. A
    // concentrator has no function, activation or message button.
    void pressiona(BotaoSetor botao, bool pressionado);
    bool pressionado(BotaoSetor botao) const { return m_botoes[botao]; }
    bool existeBotao(BotaoSetor botao) const;

    // Automatic: every button pressed and the counts of the database.
    void automatica(const ContagemSetores &contagens);
    void manual() { m_automatica = false; }
    bool isAutomatica() const { return m_automatica; }

    ContagemSetores &contagens() { return m_contagens; }
    const ContagemSetores &contagens() const { return m_contagens; }
    // The largest scale count the schedules leave, and the other way round.
    int maximoEscalas() const { return 255 - m_contagens.horarios; }
    int maximoHorarios() const { return 255 - m_contagens.escalas; }
    // Employees the access list can hold at most.
    int maximoFuncionarios() const;

    // The page after `atual`, skipping the pages of unpressed sectors.
    Pagina proxima(Pagina atual) const;
    // Back to the sector choice from any later page, one page back before it.
    Pagina anterior(Pagina atual) const;

    // Sizes of what was asked for: in manual mode only the pages reached.
    TamanhosSetores tamanhos() const;
    int livre() const { return FormatLayout::livre(tamanhos()); }
    bool podeFormatar() const { return livre() >= 0; }
    int capacidadeRegistros() const { return FormatLayout::capacidadeRegistros(tamanhos(), m_cfg); }
    QStringList previa() const { return FormatLayout::previa(m_contagens, tamanhos(), m_cfg.FuncsEspec); }

private:
    kernel::SConfiguracao m_cfg;
    BotoesSetor m_botoes{};
    ContagemSetores m_contagens;
    bool m_automatica = true;
};

} // namespace q9::devicesetup
