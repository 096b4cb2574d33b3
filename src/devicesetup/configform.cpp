/*
 * Converts between a stored device configuration and what the configuration window edits and
 * sends. Carrega normalises codes on load, ParaEnvio forces the fields a model fixes before
 * sending, and each index helper has a partner that maps the other way between a combo position
 * and its stored code.
 */
#include "devicesetup/configform.h"

#include "devicesetup/configavailability.h"

#include <algorithm>

namespace q9::devicesetup::configform {

using kernel::SConfiguracao;

namespace {
constexpr int kIndiceCofre = 5;
constexpr int kPrimeiroDigitos = 3;
constexpr int kUltimoDigitos = 20;
constexpr int kSenhaMaxima = 65535;
} // namespace

SConfiguracao Carrega(const SConfiguracao &stored)
{
    SConfiguracao c = stored;
    // Both 5 and 6 on relay 4 load as 6, so the combo has a single Cofre entry to show.
    if (c.Rele[3].Status >= codigo::ReleListaAcesso)
        c.Rele[3].Status = codigo::ReleCofre;
    // Relay 5 has no codes from 5 up, so any such code loads as disabled.
    if (c.Rele[4].Status >= codigo::ReleListaAcesso)
        c.Rele[4].Status = codigo::ReleDesativado;
    if (c.Modelo == kernel::ModeloSenvia || c.Modelo == kernel::ModeloPravo)
        c.Rele[0].Status = codigo::ReleAmbos;
    if (c.Modelo == kernel::ModeloVornII || c.Modelo == kernel::ModeloVornIII || c.Modo == codigo::ModoOffline)
        c.ServerMatch = false;
    if (c.Modelo != kernel::ModeloVornI && c.Modelo != kernel::ModeloVornII && c.Modelo != kernel::ModeloAfd)
        c.BarCode.DigitosAuto = false;
    return c;
}

SConfiguracao ParaEnvio(const SConfiguracao &edited)
{
    SConfiguracao c = edited;
    if (c.Modelo == kernel::ModeloAfd) {
        c.Teclado = 2;
        c.Leitor1 = c.Leitor2 = c.Leitor3 = 1;
        c.CtrlAcesso = 0;
    }
    if (c.Modelo == kernel::ModeloSenvia || c.Modelo == kernel::ModeloPravo)
        c.Rele[0].Status = codigo::ReleAmbos;
    if (!c.AutoOff)
        c.AutoOffTempo = 0;
    // An automatic digit count replaces any count left in the form with 0.
    if (c.BarCode.DigitosAuto)
        c.NumDigitos = 0;
    if (c.Leitor3 == 0)
        c.AutoOn = codigo::AutoOnDesativado;
    return c;
}

int IndiceRele(int rele, int status)
{
    if (rele == 3 && status >= codigo::ReleListaAcesso)
        return kIndiceCofre;
    return status;
}

int StatusDoIndice(int rele, int index)
{
    return rele == 3 && index == kIndiceCofre ? codigo::ReleCofre : index;
}

QStringList ItensDigitos(bool padraoT)
{
    if (padraoT)
        return {QStringLiteral("8 Dígitos"), QStringLiteral("12 Dígitos")};
    QStringList items;
    // Eighteen entries, "03 Dígitos" to "20 Dígitos", where index 0 means 3 digits.
    for (int n = kPrimeiroDigitos; n <= kUltimoDigitos; ++n)
        items << QStringLiteral("%1 Dígitos").arg(n, 2, 10, QLatin1Char('0'));
    return items;
}

int IndiceDigitos(const SConfiguracao &cfg)
{
    if (cfg.BarCode.PadraoT)
        return cfg.NumDigitos == 12 ? 1 : 0;
    // Counts outside 3-20 are clamped: 2 gives index 0 and 25 gives index 17.
    return qBound(0, cfg.NumDigitos - kPrimeiroDigitos, kUltimoDigitos - kPrimeiroDigitos);
}

int DigitosDoIndice(bool padraoT, int index)
{
    if (padraoT)
        return index == 1 ? 12 : 8;
    return qBound(kPrimeiroDigitos, index + kPrimeiroDigitos, kUltimoDigitos);
}

int IndiceTecladoAfd(int teclado)
{
    // Keyboard code 3 gives index 1, code 4 gives index 2, and any other code gives 0.
    return teclado == 3 ? 1 : teclado == 4 ? 2 : 0;
}

QString VerificaSenha(const QString &senha)
{
    // Needs exactly five characters, all digits: both "1234" and "12a45" get the length message.
    if (senha.size() != 5 || !std::all_of(senha.begin(), senha.end(), [](QChar c) { return c.isDigit(); }))
        return QStringLiteral("São necessários 5 dígitos para senha");
    // Five digits can reach 99999, so values from 65536 to 99999 are refused here.
    if (senha.toInt() > kSenhaMaxima)
        return QStringLiteral("A senha limite é 65535");
    return {};
}

} // namespace q9::devicesetup::configform
