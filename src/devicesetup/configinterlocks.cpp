/*
 * Applies the settings that have to follow one user edit in the configuration window, writing
 * straight into the configuration the object was built on, and returns the translated messages to
 * show. Each public handler checks only the rules tied to its kind of change. releAlterado and
 * leitorAlterado both end with regraCofre, which checks reader 2 again against relay 4 as Cofre on
 * firmware 7100 and later. aviso appends a translated text as given, while linha adds a carriage
 * return after it, so the texts passed to linha carry none of their own.
 */
#include "devicesetup/configinterlocks.h"

#include "core/translate.h"
#include "devicesetup/configavailability.h"

namespace q9::devicesetup {

using namespace codigo;

namespace {

// Reader codes.
constexpr int LeitorDesativado = 0;
constexpr int LeitorEntradaSaida = 1;
constexpr int LeitorEntrada = 2;
constexpr int LeitorSaida = 3;
constexpr int LeitorSaidaEntrada = 4;
constexpr int LeitorAutomatico = 5;
constexpr int LeitorSensitivo = 7;
// Keyboard codes that route to a reader.
constexpr int TecladoDesativado = 0;
// Keyboard codes 2 to 4 route to readers 1 to 3; leitorAlterado subtracts this value to find the
// reader.
constexpr int TecladoLeitor1 = 2;

void desativaRele(kernel::SRele &r)
{
    // Replaces the relay with a value-initialised record, which clears status, NA/NF and every
    // other field in one step.
    r = kernel::SRele{};
}

} // namespace

void ConfigInterlocks::aviso(InterlockNotice &n, const QString &texto)
{
    n.avisos += core::Translate(texto);
}

void ConfigInterlocks::linha(InterlockNotice &n, const QString &texto)
{
    n.avisos += core::Translate(texto) + QLatin1Char('\r');
}

void ConfigInterlocks::regraCofre(InterlockNotice &n)
{
    // Acts only on firmware 7100 or later with relay 4 as Cofre; on older firmware reader 2 is
    // left alone.
    if (NumeroFirmware(m_cfg.Firmware) < kFirmwareCofre || !Rele4Cofre(m_cfg))
        return;
    int &l2 = m_cfg.Leitor2;
    // With the safe, reader 2 must work in one direction: each two-way code keeps its first-named
    // direction, so Saída/Entrada becomes Saída and Entrada/Saída becomes Entrada.
    if (l2 == LeitorSaidaEntrada) {
        l2 = LeitorSaida;
        aviso(n, QStringLiteral("O Leitor 2 foi configurado como \"Saída\".\r"));
    } else if (l2 == LeitorEntradaSaida) {
        l2 = LeitorEntrada;
        aviso(n, QStringLiteral("O Leitor 2 foi configurado como \"Entrada\".\r"));
    } else if (l2 != LeitorDesativado && l2 != LeitorEntrada && l2 != LeitorSaida) {
        if (m_cfg.Visitante) {
            aviso(n, QStringLiteral("Para desabilitar o Leitor 2, desabilite "));
            aviso(n, QStringLiteral("a opção de visitantes.\r"));
        } else {
            l2 = LeitorDesativado;
            desativaRele(m_cfg.Rele[3]);
            aviso(n, QStringLiteral("O Leitor 2 foi desativado.\r"));
        }
    }
    // Checked again because the branch above may have cleared relay 4. Relay 4's NA/NF follows
    // reader 2: 1 for Saída and 0 otherwise.
    if (Rele4Cofre(m_cfg))
        m_cfg.Rele[3].NaNf = l2 == LeitorSaida ? 1 : 0;
}

InterlockNotice ConfigInterlocks::releAlterado(int rele)
{
    InterlockNotice n;
    if (rele < 0 || rele > 4)
        return n;
    auto &r = m_cfg.Rele;
    const int status = r[size_t(rele)].Status;
    // Only one relay may drive the siren. The scan runs from relay 5 down, clears the first other
    // siren relay it finds, and stops there.
    if (status == ReleSirene) {
        for (int j = 4; j >= 0; --j) {
            if (j != rele && r[size_t(j)].Status == ReleSirene) {
                desativaRele(r[size_t(j)]);
                aviso(n, core::TranslateFill(
                             QStringLiteral("O relé %d foi desativado pois somente um relé pode utilizar sirene\r"),
                             {QString::number(j + 1)}));
                break;
            }
        }
    }
    // A pictogram on relay 2 also takes relay 3, which is cleared with a warning only if it was in
    // use, and relay 2 is forced to NA (0).
    if (rele == 1 && status == RelePictograma) {
        if (r[2].Status != ReleDesativado)
            aviso(n, QStringLiteral("O relé 3 foi desabilitado pois também será usado para pictograma\r"));
        desativaRele(r[2]);
        if (r[1].NaNf != 0) {
            r[1].NaNf = 0;
            aviso(n, QStringLiteral("O relé 2 teve seu estado alterado para NA\r"));
        }
    }
    if (rele == 3 && Rele4Cofre(m_cfg)) {
        // The warning appears only if relay 5 was in use, but relay 5 is cleared either way.
        if (r[4].Status != ReleDesativado)
            aviso(n, QStringLiteral("O relé 5 foi desabilitado pois será usado para cofre\r"));
        desativaRele(r[4]);
    }
    // Relay 1 as access list and visitors cannot both be on, so visitors are turned off.
    if (rele == 0 && status == ReleListaAcesso && m_cfg.Visitante) {
        m_cfg.Visitante = false;
        aviso(n, QStringLiteral("Esta alteração desativou o recurso de visitantes\r"));
    }
    regraCofre(n);
    return n;
}

InterlockNotice ConfigInterlocks::leitorAlterado(bool leitor3Visivel)
{
    InterlockNotice n;
    const int leitores[3] = {m_cfg.Leitor1, m_cfg.Leitor2, m_cfg.Leitor3};
    // For example, Teclado 3 gives 1, which is reader 2; codes 0 and 1 give negative values and
    // skip the check.
    const int teclado = m_cfg.Teclado - TecladoLeitor1; // 0-2: the reader it routes to
    if (teclado >= 0 && teclado < 3 && leitores[teclado] == LeitorDesativado) {
        m_cfg.Teclado = TecladoDesativado;
        linha(n, QStringLiteral("Esta ação alterou a configuração de Teclado."));
    }
    if (m_cfg.Leitor1 == LeitorSaida && m_cfg.Visitante) {
        m_cfg.Visitante = false;
        linha(n, QStringLiteral("Esta ação desativou o uso de visitantes."));
    }
    // A disabled reader counts as either direction.
    auto todos = [&](int sentido) {
        // Reader 3 counts only when it is visible. With every counted reader disabled, both
        // directions return true.
        for (int i = 0; i < (leitor3Visivel ? 3 : 2); ++i) {
            if (leitores[i] != LeitorDesativado && leitores[i] != sentido)
                return false;
        }
        return true;
    };
    // Entry/exit anti-passback needs readers in both directions, so it is turned off when every
    // reader faces one way.
    if (m_cfg.ApbModoEntSai && (todos(LeitorEntrada) || todos(LeitorSaida))) {
        m_cfg.ApbModoEntSai = false;
        linha(n, QStringLiteral("Esta ação alterou a configuração de AntiPassBack."));
    }
    // AutoOn and online biometrics both need reader 3, so disabling that reader turns both off,
    // each with its own message.
    if (m_cfg.Leitor3 == LeitorDesativado) {
        if (m_cfg.AutoOn != AutoOnDesativado) {
            m_cfg.AutoOn = AutoOnDesativado;
            linha(n, QStringLiteral("Esta ação desativou o AutoOn Biométrico."));
        }
        if (m_cfg.ServerMatch) {
            m_cfg.ServerMatch = false;
            linha(n, QStringLiteral("Esta ação desativou a Biometria Online."));
        }
    }
    regraCofre(n);
    return n;
}

InterlockNotice ConfigInterlocks::visitantesAlterado()
{
    InterlockNotice n;
    const bool novoCofre = NumeroFirmware(m_cfg.Firmware) >= kFirmwareCofre;
    // When visitors are turned off, firmware 7100 or later clears reader 2 and relay 4; older
    // firmware changes nothing.
    if (!m_cfg.Visitante) {
        if (novoCofre) {
            m_cfg.Leitor2 = LeitorDesativado;
            desativaRele(m_cfg.Rele[3]);
            aviso(n, QStringLiteral("Leitor 2 foi desativado.\rRelé 4 foi desativado."));
        }
        return n;
    }
    // When visitors are turned on, three settings are undone one by one: relay 1 as access list,
    // off-board AutoOn, and reader 1 as exit only. Reader 2 then must be Entrada or Saída and
    // becomes Saída if it was anything else.
    if (m_cfg.Rele[0].Status == ReleListaAcesso) {
        desativaRele(m_cfg.Rele[0]);
        aviso(n, QStringLiteral("O relé 1 foi Desativado\r"));
    }
    if (m_cfg.AutoOn == AutoOnOffBoard) {
        m_cfg.AutoOn = AutoOnDesativado;
        aviso(n, QStringLiteral("AutoOn do equipamento foi desativado\r"));
    }
    if (m_cfg.Leitor1 == LeitorSaida) {
        m_cfg.Leitor1 = LeitorEntradaSaida;
        aviso(n, QStringLiteral("O Leitor 1 foi configurado como \"entrada/saída\"\r"));
    }
    if (m_cfg.Leitor2 != LeitorEntrada && m_cfg.Leitor2 != LeitorSaida) {
        m_cfg.Leitor2 = LeitorSaida;
        aviso(n, QStringLiteral("O Leitor 2 foi configurado como saída\r"));
    }
    // On firmware 7100 or later, relay 4 becomes Cofre with NA/NF 1, without a message.
    if (novoCofre) {
        m_cfg.Rele[3].Status = ReleCofre;
        m_cfg.Rele[3].NaNf = 1;
    }
    return n;
}

InterlockNotice ConfigInterlocks::autoOnAlterado()
{
    InterlockNotice n;
    const int modelo = m_cfg.Modelo;
    // With AutoOn off, reader 2 goes back to entrada/saída on AFD and to disabled elsewhere. The
    // message goes to the information balloon rather than the warnings.
    if (m_cfg.AutoOn == AutoOnDesativado) {
        m_cfg.Leitor2 = modelo == kernel::ModeloAfd ? LeitorEntradaSaida : LeitorDesativado;
        n.informacao = core::Translate(QStringLiteral("AutoOn do equipamento foi desativado"));
        return n;
    }
    // Off-board AutoOn, except on the two IP models, puts reader 2 in sensitive mode (AFD uses
    // entrada/saída) and turns reader 3 on as entrada/saída if it was off. That is why the
    // automatic default below then does not apply.
    if (m_cfg.AutoOn == AutoOnOffBoard && modelo != kernel::ModeloSenvia && modelo != kernel::ModeloPravo) {
        if (modelo == kernel::ModeloAfd) {
            m_cfg.Leitor2 = LeitorEntradaSaida;
        } else if (m_cfg.Leitor2 != LeitorSensitivo) {
            m_cfg.Leitor2 = LeitorSensitivo;
            aviso(n, QStringLiteral("O Leitor 2 foi configurado como sensitivo\r"));
        }
        if (m_cfg.Leitor3 == LeitorDesativado)
            m_cfg.Leitor3 = LeitorEntradaSaida;
    }
    if (m_cfg.Leitor3 == LeitorDesativado) {
        m_cfg.Leitor3 = LeitorAutomatico;
        aviso(n, QStringLiteral("O Leitor 3 foi configurado para automático\r"));
    }
    // Any active AutoOn turns off 1-to-N verification.
    if (m_cfg.Digitais11) {
        m_cfg.Digitais11 = false;
        aviso(n, QStringLiteral("Sua configuração de digital em 1 para N foi desativada\r"));
    }
    // On-board AutoOn leaves reader 2 disabled, without a message.
    if (m_cfg.AutoOn == AutoOnOnBoard)
        m_cfg.Leitor2 = LeitorDesativado;
    return n;
}

} // namespace q9::devicesetup
