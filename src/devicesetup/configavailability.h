#pragma once

#include "kernel/records.h"

#include <QString>
#include <array>

namespace q9::devicesetup {

// The firmware text read as a number ("7100" -> 7100). Versions are compared
// as numbers: as text "800" would sort above "7100". No leading digits: 0.
int NumeroFirmware(const QString &firmware);

// What the configuration window needs to know about the device beyond its
// configuration.
struct ConfigFacts
{
    int tipoCom = kernel::ComTcpIp;
    bool confirmado = false;
    bool advancedMode = false;
    bool recordsLock = false; // the device holds records: badge format is locked
};

// The configuration window's pages, in their order.
struct ConfigPages
{
    bool geral = true;
    bool perifericos = false;
    bool acesso = false;
    bool avancado = false;
    bool biometriaFFL = false;
    bool biometriaS = false;
    bool gprs = false;
    bool empregador = false;
};

ConfigPages PaginasConfiguracao(const kernel::SConfiguracao &cfg, const ConfigFacts &facts);

// Which controls of the configuration window can be used, by model, firmware,
// turnstile, biometric type and the choices currently made in `cfg`.
struct ConfigAvailability
{
    bool antiPassBack = false;      // the group
    bool apbHabilitado = false;
    bool trataBloqueio = false;
    bool serverMatch = false;       // "Verificar digitais em Online"
    bool touch = false;             // "Som ao digitar"
    bool autoOn = false;            // the group
    bool autoOnDesativado = false;
    bool autoOnOffBoard = false;
    bool autoOnOnBoard = false;
    bool hibernacao = false;
    bool digitais11 = false;        // "Bloquear verificação 1 para N"
    bool leitorNotVerifDig = false;
    bool revista = false;
    bool sinaliza50 = false;
    bool ativaMaster = false;
    bool catracaDupla = false;
    bool catBioLibAmbos = false;
    bool catracaInv = false;
    bool hideSel = false;
    bool visitante = false;
    bool padraoTVisivel = false;
    bool digitosAuto = false;
    bool formatoCartao = false;     // "Letras", "Padrão D", "Padrão T", digit choice and list
    bool sensores = false;          // the sensor pages
    bool sensor1 = false;           // "Sensor 1 Ativado"
    bool sensor2 = false;           // the "Sensor2" page
    bool sensor1Detalhe = false;    // its "Porta"/"Botao" and relay list
    bool sensor2Detalhe = false;
    bool rele1 = false;
    bool rele2 = false;
    bool rele3 = false;             // not while relay 2 is a pictogram
    bool rele4 = false;
    bool rele5 = false;
    bool entradaDados = false;
    bool gravacao = false;          // the group
    bool gravacaoEscolha = false;   // its combo
    bool seguranca = false;
    bool liberacao = false;         // "Liberação dos usuários"
    bool senhaAjustes = false;
    bool funcsEspec = false;
    bool online = false;            // the tab
    bool onlineTempos = false;      // its two spins
    bool teclado = false;
    bool leitor1 = false;
    bool leitor2 = false;
    bool leitor3 = false;
    // Per relay: its NA/NF choice and its time.
    std::array<bool, 5> naNf{};
    std::array<bool, 5> tempo{};
};

ConfigAvailability Disponibilidade(const kernel::SConfiguracao &cfg, const ConfigFacts &facts);

// Codes of the configuration fields the rules look at.
namespace codigo {
inline constexpr int ReleDesativado = 0;
inline constexpr int ReleSirene = 1;
inline constexpr int ReleAmbos = 4;
inline constexpr int ReleListaAcesso = 5;
inline constexpr int ReleCofre = 6;       // relay 4 only
inline constexpr int RelePictograma = 6;  // relay 2 only
inline constexpr int GravarSomenteBloqueados = 1;
inline constexpr int NaoGravar = 3;
inline constexpr int AutoOnDesativado = 0;
inline constexpr int AutoOnOffBoard = 1;
inline constexpr int AutoOnOnBoard = 2;
inline constexpr int ModoOffline = 0;
} // namespace codigo

// Relay 4 stores "Cofre" as 6; older rows hold 5.
bool Rele4Cofre(const kernel::SConfiguracao &cfg);

} // namespace q9::devicesetup
