/*
 * Works out, from a device configuration and a few facts about the connection, which pages and
 * controls of the configuration window can be used. Disponibilidade reads the model, the firmware
 * as a number, the turnstile flags and the choices already made. It fills ConfigAvailability in an
 * order where later flags build on earlier ones: apbHabilitado on antiPassBack, the AutoOn
 * variants on autoOn, and the relay flags on antiPassBack and on each other. Rele4Cofre and
 * NumeroFirmware are also used by the interlock rules, so both places agree on what counts as
 * Cofre and on the firmware thresholds.
 */
#include "devicesetup/configavailability.h"

#include "devicesetup/configinterlocks.h"

#include <initializer_list>

namespace q9::devicesetup {

using namespace kernel;

namespace {

bool oneOf(int value, std::initializer_list<int> values)
{
    for (int v : values) {
        if (v == value)
            return true;
    }
    return false;
}

// Models 3 (AFD), 6 and 8 (IP access) and 7 (concentrator) lack most settings.
bool padrao(int modelo)
{
    // False for the AFD, the two IP models and the concentrator; every flag set from `std` is off
    // for those four.
    return !oneOf(modelo, {ModeloAfd, ModeloSenvia, ModeloConcentrador, ModeloPravo});
}

} // namespace

bool Rele4Cofre(const SConfiguracao &cfg)
{
    // Any status from ReleListaAcesso (5) up counts, so both the current code 6 and the older 5
    // read as Cofre.
    return cfg.Rele[3].Status >= codigo::ReleListaAcesso;
}

int NumeroFirmware(const QString &firmware)
{
    const QString text = firmware.trimmed();
    qsizetype digits = 0;
    // Stops after nine leading digits, because nine digits always fit an int. For example, "7100a"
    // gives 7100 and "v7100" gives 0.
    while (digits < text.size() && digits < 9 && text.at(digits).isDigit())
        ++digits;
    return digits == 0 ? 0 : text.left(digits).toInt();
}

ConfigPages PaginasConfiguracao(const SConfiguracao &cfg, const ConfigFacts &facts)
{
    ConfigPages p;
    const bool c = facts.confirmado;
    p.perifericos = c && cfg.Modelo != ModeloConcentrador;
    p.acesso = c;
    p.avancado = c;
    // The biometric pages depend only on advanced mode and the biometric type, not on confirmado:
    // type 0 or 1 gives FFL, and type 3 gives S on every model but AFD.
    p.biometriaFFL = facts.advancedMode && (cfg.Biometria == 0 || cfg.Biometria == 1);
    p.biometriaS = facts.advancedMode && cfg.Biometria == 3 && cfg.Modelo != ModeloAfd;
    p.gprs = c && facts.tipoCom == ComGprs;
    p.empregador = c && cfg.Modelo == ModeloAfd;
    return p;
}

ConfigAvailability Disponibilidade(const SConfiguracao &cfg, const ConfigFacts &facts)
{
    const int m = cfg.Modelo;
    const int fw = NumeroFirmware(cfg.Firmware);
    const bool std = padrao(m);
    const bool catraca = cfg.Catraca;
    const bool dupla = cfg.CatracaDupla;
    ConfigAvailability a;

    // The thresholds compare numbers: firmware "7018" passes the 7010 and 7018 checks but not 7025
    // or 7102.
    a.antiPassBack = fw >= 7010 && !oneOf(m, {ModeloAfd, ModeloSenvia, ModeloPravo});
    a.apbHabilitado = a.antiPassBack
                      && !oneOf(cfg.CtrlGravacao, {codigo::GravarSomenteBloqueados, codigo::NaoGravar});
    a.trataBloqueio = fw >= 7010 && m != ModeloAfd;
    a.serverMatch = fw >= 7010 && oneOf(m, {ModeloVornV, ModeloSenvia}) && oneOf(facts.tipoCom, {ComTcpIp, ComGprs})
                    && cfg.Modo != codigo::ModoOffline;
    a.touch = fw >= 7018 && cfg.Tarvik;
    a.autoOn = fw >= 7018 && cfg.Biometria == 3;
    a.hibernacao = fw >= 7018 && !oneOf(m, {ModeloAfd, ModeloSenvia, ModeloPravo});
    a.digitais11 = oneOf(m, {ModeloVornII, ModeloVornV}) && fw >= 7025;
    a.leitorNotVerifDig = oneOf(m, {ModeloVornIII, ModeloAfd, ModeloVornV}) && fw >= 7025;
    a.autoOnDesativado = a.autoOn && !oneOf(m, {ModeloAfd, ModeloSenvia});
    a.autoOnOffBoard = a.autoOn && m != ModeloAfd;
    // On-board AutoOn also needs the reader verification option and server match turned off.
    a.autoOnOnBoard = a.autoOn && a.leitorNotVerifDig && !cfg.ServerMatch && m != ModeloAfd;
    a.revista = std;
    a.sinaliza50 = std;
    a.ativaMaster = std;
    a.catracaDupla = fw >= 7012 && std && catraca;
    a.catBioLibAmbos = std && m != ModeloVornII && catraca;
    a.catracaInv = std && catraca;
    a.hideSel = std;
    a.visitante = fw >= 7018 && std;
    a.padraoTVisivel = oneOf(m, {ModeloVornI, ModeloVornII, ModeloAfd}) || (m == ModeloVornV && fw > 7022);
    a.formatoCartao = std && !facts.recordsLock;
    a.digitosAuto = !cfg.BarCode.PadraoT && std && m != ModeloVornV;
    a.sensores = !catraca;
    a.sensor1 = a.sensores && !oneOf(m, {ModeloAfd, ModeloSenvia, ModeloPravo});
    a.sensor2 = a.sensor1;
    a.sensor1Detalhe = a.sensor1 && cfg.Sensor1.Ativo;
    a.sensor2Detalhe = a.sensor2 && cfg.Sensor2.Ativo;
    // With a turnstile, relay 1 depends only on the double-turnstile flag; without one, it is
    // usable on all but AFD and the two IP models.
    a.rele1 = catraca ? dupla : !oneOf(m, {ModeloAfd, ModeloSenvia, ModeloPravo});
    a.rele2 = a.antiPassBack && m != ModeloAfd;
    a.rele4 = a.antiPassBack && !dupla;
    // Relay 5 is unavailable while relay 4 is Cofre, whatever the firmware.
    a.rele5 = a.rele2 && !dupla && !Rele4Cofre(cfg);
    const bool ip = oneOf(m, {ModeloSenvia, ModeloPravo});
    a.entradaDados = !ip;
    a.gravacao = !ip;
    a.seguranca = !ip;
    a.gravacaoEscolha = !ip && m != ModeloAfd;
    a.liberacao = m != ModeloAfd;
    a.senhaAjustes = !oneOf(m, {ModeloSenvia, ModeloConcentrador, ModeloPravo});
    a.funcsEspec = std;
    a.online = cfg.Modo != codigo::ModoOffline;
    a.onlineTempos = a.online && fw >= 7102 && m != ModeloAfd;
    a.teclado = !ip;
    a.leitor1 = !ip && m != ModeloAfd;
    a.leitor3 = a.leitor1;
    const bool novoCofre = fw >= ConfigInterlocks::kFirmwareCofre;
    // Reader 2 is locked while AutoOn is off-board, and also while visitors are on with firmware
    // below kFirmwareCofre (7100).
    a.leitor2 = a.leitor1 && cfg.AutoOn != codigo::AutoOnOffBoard && !(cfg.Visitante && !novoCofre);
    // Reassigned here, after its first value: with visitors on, off-board AutoOn is unavailable.
    a.autoOnOffBoard = a.autoOnOffBoard && !cfg.Visitante;
    // Relay 2 as pictogram drives relay 3 too.
    const bool pictograma = cfg.Rele[1].Status == codigo::RelePictograma;
    const bool rele3 = a.rele2 && !pictograma;
    const bool cofreLeitor = novoCofre && Rele4Cofre(cfg);
    const std::array<bool, 5> ativo = {a.rele1, a.rele2, rele3, a.rele4, a.rele5};
    // A relay's NA/NF is usable when the relay is usable and not disabled, and its time only when
    // the status is Ambos (4). For example, relay 3 usable with status 4 turns both flags on.
    for (size_t i = 0; i < 5; ++i) {
        const int status = cfg.Rele[i].Status;
        a.naNf[i] = ativo[i] && status != codigo::ReleDesativado;
        a.tempo[i] = ativo[i] && status == codigo::ReleAmbos;
    }
    // These overrides run after the loop. The two IP models keep relay 1's NA/NF fixed, a
    // pictogram on relay 2 fixes NA/NF for relays 2 and 3, and relay 4 as Cofre on firmware 7100
    // or later gets its state from reader 2 through regraCofre.
    if (m == ModeloSenvia || m == ModeloPravo)
        a.naNf[0] = false;
    if (pictograma) {
        a.naNf[1] = false;
        a.naNf[2] = false;
    }
    if (cofreLeitor) {
        a.naNf[3] = false;
        a.tempo[3] = false;
    }
    a.rele3 = rele3;
    return a;
}

} // namespace q9::devicesetup
