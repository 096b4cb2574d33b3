// What the configuration window offers and what it changes on its own: the
// availability by model, firmware, turnstile and biometric type; the
// interlocks between settings; the codes its choices stand for.
#include "devicesetup/configavailability.h"
#include "devicesetup/configform.h"
#include "devicesetup/configinterlocks.h"
#include "devicesetup/configsession.h"

#include <gtest/gtest.h>

using namespace q9;
using namespace q9::devicesetup;
using kernel::SConfiguracao;

namespace {

// cfgOf sets only model, firmware text, turnstile and biometric type, with no turnstile and
// biometric type -1 by default. Modo is fixed at 2 in every configuration built here, so a check
// that needs another mode, such as the online-verification one, has to overwrite it.
SConfiguracao cfgOf(int modelo, const char *firmware, bool catraca = false, int biometria = -1)
{
    SConfiguracao c;
    c.Modelo = modelo;
    c.Firmware = QString::fromLatin1(firmware);
    c.Catraca = catraca;
    c.Biometria = biometria;
    c.Modo = 2;
    return c;
}

} // namespace

// NumeroFirmware reads the firmware text as a number: a leading space is ignored, trailing letters
// are dropped ("7025b" gives 7025), and empty text gives 0, so a device that reports no firmware
// falls below every threshold.
TEST(ConfigAvailability, FirmwareIsComparedAsANumber)
{
    EXPECT_EQ(NumeroFirmware(QStringLiteral("7100")), 7100);
    EXPECT_EQ(NumeroFirmware(QStringLiteral(" 800")), 800);
    EXPECT_EQ(NumeroFirmware(QStringLiteral("7025b")), 7025);
    EXPECT_EQ(NumeroFirmware(QStringLiteral("")), 0);
    // As text "800" sorts above "7100"; as a number it has none of 7010's features.
    EXPECT_FALSE(Disponibilidade(cfgOf(kernel::ModeloVornV, "800"), {}).antiPassBack);
    // 7010 is the first firmware on model V that offers anti-passback; the table test below shows
    // 7009 without it.
    EXPECT_TRUE(Disponibilidade(cfgOf(kernel::ModeloVornV, "7010"), {}).antiPassBack);
}

// Each row fixes eleven availability flags for one combination of model, firmware, turnstile and
// biometric type. The rows pin the thresholds: 7009 against 7010 for anti-passback on model V, and
// the AFD and Senvia models without anti-passback even at 7300. A rule change in Disponibilidade
// shows up as a mismatch in a named row.
TEST(ConfigAvailability, TableByModelFirmwareTurnstileAndBiometricType)
{
    // The bool members follow the column header comment in the table below, so a new column must
    // be added at the same position in both.
    struct Case
    {
        const char *name;
        SConfiguracao cfg;
        bool apb, hibernacao, visitante, digitais11, leitorNotVerif, autoOn, catracaDupla, catBioLib, padraoT,
            onlineTempos, sensores;
    };
    // With the turnstile, V at 7025 drops sensores and autoOn but offers catracaDupla and
    // catBioLibAmbos. Rows built with biometric type 3 (the "bio S" ones) are the only V rows here
    // that offer autoOn.
    const Case cases[] = {
        // name                  cfg                                         apb    hib    vis    1:N    notV   autoOn dupla  bioLib padT   onlT   sens
        {"V 7010 clock", cfgOf(kernel::ModeloVornV, "7010"), true, false, false, false, false, false, false, false, false, false, true},
        {"V 7018 bio S", cfgOf(kernel::ModeloVornV, "7018", false, 3), true, true, true, false, false, true, false, false, false, false, true},
        {"V 7025 turnstile", cfgOf(kernel::ModeloVornV, "7025", true), true, true, true, true, true, false, true, true, true, false, false},
        {"V 7100", cfgOf(kernel::ModeloVornV, "7100", false, 3), true, true, true, true, true, true, false, false, true, false, true},
        {"V 7300", cfgOf(kernel::ModeloVornV, "7300"), true, true, true, true, true, false, false, false, true, true, true},
        {"II 7018 turnstile", cfgOf(kernel::ModeloVornII, "7018", true), true, true, true, false, false, false, true, false, true, false, false},
        {"III 7025", cfgOf(kernel::ModeloVornIII, "7025"), true, true, true, false, true, false, false, false, false, false, true},
        {"AFD 7300", cfgOf(kernel::ModeloAfd, "7300", false, 3), false, false, false, false, true, true, false, false, true, false, true},
        {"IP 7300", cfgOf(kernel::ModeloSenvia, "7300"), false, false, false, false, false, false, false, false, false, true, true},
        {"V 7009", cfgOf(kernel::ModeloVornV, "7009"), false, false, false, false, false, false, false, false, false, false, true},
    };
    // SCOPED_TRACE tags each failure with the row name, so a wrong flag points to its row rather
    // than only to the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Default ConfigFacts (not confirmed, no communication facts), so these flags depend on
        // the configuration alone.
        const ConfigAvailability a = Disponibilidade(c.cfg, {});
        EXPECT_EQ(a.antiPassBack, c.apb);
        EXPECT_EQ(a.hibernacao, c.hibernacao);
        EXPECT_EQ(a.visitante, c.visitante);
        EXPECT_EQ(a.digitais11, c.digitais11);
        EXPECT_EQ(a.leitorNotVerifDig, c.leitorNotVerif);
        EXPECT_EQ(a.autoOn, c.autoOn);
        EXPECT_EQ(a.catracaDupla, c.catracaDupla);
        EXPECT_EQ(a.catBioLibAmbos, c.catBioLib);
        EXPECT_EQ(a.padraoTVisivel, c.padraoT);
        EXPECT_EQ(a.onlineTempos, c.onlineTempos);
        EXPECT_EQ(a.sensores, c.sensores);
    }
}

// Availability also follows settings already chosen in the configuration, not only the hardware
// the device reports.
TEST(ConfigAvailability, ChoicesMadeChangeWhatFollows)
{
    SConfiguracao c = cfgOf(kernel::ModeloVornV, "7100");
    EXPECT_TRUE(Disponibilidade(c, {}).apbHabilitado);
    // Setting CtrlGravacao to NaoGravar is enough to withdraw apbHabilitado on a device that
    // otherwise offers it.
    c.CtrlGravacao = codigo::NaoGravar;
    EXPECT_FALSE(Disponibilidade(c, {}).apbHabilitado);

    // Relay 4 as safe takes relay 5 and, from 7100 on, its own NA/NF and time.
    c.Rele[3].Status = codigo::ReleCofre;
    // Index 3 is relay 4; relay indexes are zero-based while the relay names used in the notices
    // are one-based.
    ConfigAvailability a = Disponibilidade(c, {});
    EXPECT_FALSE(a.rele5);
    EXPECT_FALSE(a.naNf[3]);
    EXPECT_FALSE(a.tempo[3]);
    // 7099 sits just below the 7100 threshold named above. Only the firmware-dependent NA/NF comes
    // back, because the time stays tied to the status.
    c.Firmware = QStringLiteral("7099");
    a = Disponibilidade(c, {});
    EXPECT_TRUE(a.naNf[3]);
    EXPECT_FALSE(a.tempo[3]); // the time is for "Ambos" only

    // Relay 2 as pictogram takes relay 3.
    c.Rele[1].Status = codigo::RelePictograma;
    // Index 1 is relay 2, and its partner relay 3 is reported through the separate rele3 flag.
    EXPECT_FALSE(Disponibilidade(c, {}).rele3);

    // Online verification needs a network device in an online mode.
    SConfiguracao v = cfgOf(kernel::ModeloVornV, "7010");
    ConfigFacts tcp;
    tcp.tipoCom = kernel::ComTcpIp;
    EXPECT_TRUE(Disponibilidade(v, tcp).serverMatch);
    // Only the mode changes here, so turning serverMatch off is due to ModoOffline alone.
    v.Modo = codigo::ModoOffline;
    EXPECT_FALSE(Disponibilidade(v, tcp).serverMatch);
    // Modo 1 is set so that the mode is not the reason. With serial communication, serverMatch
    // stays off.
    v.Modo = 1;
    ConfigFacts serial;
    serial.tipoCom = kernel::ComSerial;
    EXPECT_FALSE(Disponibilidade(v, serial).serverMatch);

    // Records waiting lock the badge format.
    ConfigFacts lock;
    // recordsLock is a fact from outside the configuration; it withdraws formatoCartao while the
    // same configuration alone still offers it.
    lock.recordsLock = true;
    EXPECT_TRUE(Disponibilidade(v, {}).formatoCartao);
    EXPECT_FALSE(Disponibilidade(v, lock).formatoCartao);
}

// Each case lists eight page flags in the order geral, perifericos, acesso, avancado,
// biometriaFFL, biometriaS, gprs, empregador. Unconfirmed gives only geral, and the concentrator
// loses perifericos. Biometric type 0 needs advanced mode for the FFL page, and type 3 needs it
// for the S page. On AFD, type 3 gives empregador instead of the S page, and GPRS communication
// adds the gprs page.
TEST(ConfigPages, AnUnconfirmedDeviceShowsOnlyItsInformation)
{
    struct Case
    {
        const char *name;
        SConfiguracao cfg;
        ConfigFacts facts;
        ConfigPages expected;
    };
    // A default ConfigFacts counts as unconfirmed.
    ConfigFacts unconfirmed;
    ConfigFacts confirmed;
    confirmed.confirmado = true;
    // advanced and gprs are copies of confirmed, so both cases are also confirmed devices.
    ConfigFacts advanced = confirmed;
    advanced.advancedMode = true;
    ConfigFacts gprs = confirmed;
    gprs.tipoCom = kernel::ComGprs;
    const Case cases[] = {
        {"unconfirmed", cfgOf(kernel::ModeloVornV, "7100"), unconfirmed, {true, false, false, false, false, false, false, false}},
        {"confirmed", cfgOf(kernel::ModeloVornV, "7100"), confirmed, {true, true, true, true, false, false, false, false}},
        {"concentrator", cfgOf(kernel::ModeloConcentrador, "7100"), confirmed, {true, false, true, true, false, false, false, false}},
        {"bio F advanced", cfgOf(kernel::ModeloVornV, "7100", false, 0), advanced, {true, true, true, true, true, false, false, false}},
        {"bio S not advanced", cfgOf(kernel::ModeloVornV, "7100", false, 3), confirmed, {true, true, true, true, false, false, false, false}},
        {"bio S advanced", cfgOf(kernel::ModeloVornV, "7100", false, 3), advanced, {true, true, true, true, false, true, false, false}},
        {"AFD bio S", cfgOf(kernel::ModeloAfd, "7100", false, 3), advanced, {true, true, true, true, false, false, false, true}},
        {"GPRS", cfgOf(kernel::ModeloVornV, "7100"), gprs, {true, true, true, true, false, false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigPages p = PaginasConfiguracao(c.cfg, c.facts);
        const ConfigPages &e = c.expected;
        // Comparing as two std::arrays shows all eight flags side by side when any one of them
        // differs.
        EXPECT_EQ((std::array{p.geral, p.perifericos, p.acesso, p.avancado, p.biometriaFFL, p.biometriaS, p.gprs,
                              p.empregador}),
                  (std::array{e.geral, e.perifericos, e.acesso, e.avancado, e.biometriaFFL, e.biometriaS, e.gprs,
                              e.empregador}));
    }
}

TEST(ConfigInterlocks, OnlyOneRelayKeepsTheSiren)
{
    SConfiguracao c = cfgOf(kernel::ModeloVornV, "7100");
    c.Rele[0].Status = codigo::ReleSirene;
    c.Rele[1].Status = codigo::ReleSirene;
    c.Rele[2].Status = codigo::ReleSirene; // the user's choice on relay 3
    // releAlterado receives the zero-based index of the relay the user changed; that relay keeps
    // its choice. The call edits c in place and returns the warnings.
    const InterlockNotice n = ConfigInterlocks(c).releAlterado(2);
    EXPECT_EQ(c.Rele[0].Status, codigo::ReleSirene);
    EXPECT_EQ(c.Rele[1].Status, codigo::ReleDesativado); // the last other one only
    EXPECT_EQ(c.Rele[2].Status, codigo::ReleSirene);
    // The notice names the relay one-based ("relé 2" for index 1), and each warning line ends in a
    // carriage return.
    EXPECT_EQ(n.avisos, QStringLiteral("O relé 2 foi desativado pois somente um relé pode utilizar sirene\r"));
}

TEST(ConfigInterlocks, PictogramAndSafeTakeTheirPartnerRelays)
{
    SConfiguracao c = cfgOf(kernel::ModeloVornV, "7100");
    // Both relays start with values other than the defaults, so the reset of the partner relay and
    // the NaNf change are both visible.
    c.Rele[1] = {codigo::RelePictograma, 1, 3};
    c.Rele[2] = {codigo::ReleAmbos, 1, 9};
    InterlockNotice n = ConfigInterlocks(c).releAlterado(1);
    // The partner relay is reset to a default-constructed SRele in every field, not only in its
    // status.
    EXPECT_EQ(c.Rele[2], kernel::SRele{});
    // NaNf 0 is what the notice reports as "NA". The warnings come in order: first the freed
    // partner relay, then the state change.
    EXPECT_EQ(c.Rele[1].NaNf, 0);
    EXPECT_EQ(n.avisos, QStringLiteral("O relé 3 foi desabilitado pois também será usado para pictograma\r"
                                       "O relé 2 teve seu estado alterado para NA\r"));

    // From 7100 on the safe follows reader 2: "Saida / Entrada" becomes "Saida", NF.
    c.Rele[4] = {codigo::ReleAmbos, 0, 5};
    c.Rele[3].Status = codigo::ReleCofre;
    c.Leitor2 = 4;
    // Relay 5 is cleared and Leitor2 moves from 4 to 3, which the notice calls "Saída".
    n = ConfigInterlocks(c).releAlterado(3);
    EXPECT_EQ(c.Rele[4], kernel::SRele{});
    EXPECT_EQ(c.Leitor2, 3);
    // NaNf 1 is the NF state, the opposite of the 0 that the pictogram case forced.
    EXPECT_EQ(c.Rele[3].NaNf, 1);
    EXPECT_EQ(n.avisos, QStringLiteral("O relé 5 foi desabilitado pois será usado para cofre\r"
                                       "O Leitor 2 foi configurado como \"Saída\".\r"));

    // Below 7100 (compared as a number) the safe leaves reader 2 alone.
    SConfiguracao old = cfgOf(kernel::ModeloVornV, "800");
    old.Rele[3].Status = codigo::ReleCofre;
    old.Leitor2 = 4;
    // The returned notice is ignored here; only the side effect on Leitor2 is checked.
    ConfigInterlocks(old).releAlterado(3);
    EXPECT_EQ(old.Leitor2, 4);
}

TEST(ConfigInterlocks, VisitorsAndReadersKeepEachOtherConsistent)
{
    // Model V at 7100 with biometric type 3, a combination that offers AutoOn off board until
    // visitors are turned on.
    SConfiguracao c = cfgOf(kernel::ModeloVornV, "7100", false, 3);
    c.Rele[0].Status = codigo::ReleListaAcesso;
    c.AutoOn = codigo::AutoOnOffBoard;
    c.Leitor1 = 3;
    c.Leitor2 = 7;
    c.Visitante = true;
    // Turning visitors on disables the access-list relay 1, switches AutoOn off, moves Leitor1
    // from 3 to 1 and Leitor2 from 7 to 3, and makes relay 4 a safe with NF, all in one call.
    InterlockNotice n = ConfigInterlocks(c).visitantesAlterado();
    EXPECT_EQ(c.Rele[0].Status, codigo::ReleDesativado);
    EXPECT_EQ(c.AutoOn, codigo::AutoOnDesativado);
    EXPECT_EQ(c.Leitor1, 1);
    EXPECT_EQ(c.Leitor2, 3);
    EXPECT_EQ(c.Rele[3].Status, codigo::ReleCofre);
    EXPECT_EQ(c.Rele[3].NaNf, 1);
    // Once visitors are on, the off-board AutoOn choice is withdrawn as well.
    EXPECT_FALSE(Disponibilidade(c, {}).autoOnOffBoard);
    // Four warnings, counted by their carriage-return endings rather than by their text.
    EXPECT_EQ(n.avisos.count(QLatin1Char('\r')), 4);

    // The keyboard cannot route to a disabled reader; all readers one way
    // clears entry/exit mode; no biometric module, no online verification.
    c.Teclado = 3;  // "Leitor2"
    c.Leitor1 = 2;  // "Entrada", and the others off: all one way
    c.Leitor2 = 0;
    c.Leitor3 = 0;
    c.ApbModoEntSai = true;
    c.ServerMatch = true;
    // The three warnings come in the order keyboard, anti-passback, online biometrics, one for
    // each setting cleared above.
    n = ConfigInterlocks(c).leitorAlterado(true);
    EXPECT_EQ(c.Teclado, 0);
    EXPECT_FALSE(c.ApbModoEntSai);
    EXPECT_FALSE(c.ServerMatch);
    EXPECT_EQ(n.avisos, QStringLiteral("Esta ação alterou a configuração de Teclado.\r"
                                       "Esta ação alterou a configuração de AntiPassBack.\r"
                                       "Esta ação desativou a Biometria Online.\r"));
}

TEST(ConfigInterlocks, AutoOnTurnsTheBiometricReaderOn)
{
    SConfiguracao c = cfgOf(kernel::ModeloVornV, "7100", false, 3);
    c.Leitor2 = 1;
    c.Leitor3 = 0;
    c.Digitais11 = true;
    // Switching AutoOn to off board sets Leitor2 from 1 to 7, reported as "sensitivo". It also
    // sets Leitor3 to 1 and clears the 1-to-N fingerprint setting, with one warning for the reader
    // and one for 1:N.
    c.AutoOn = codigo::AutoOnOffBoard;
    InterlockNotice n = ConfigInterlocks(c).autoOnAlterado();
    EXPECT_EQ(c.Leitor2, 7);
    EXPECT_EQ(c.Leitor3, 1);
    EXPECT_FALSE(c.Digitais11);
    EXPECT_EQ(n.avisos, QStringLiteral("O Leitor 2 foi configurado como sensitivo\r"
                                       "Sua configuração de digital em 1 para N foi desativada\r"));
    // Turning AutoOn off resets Leitor2 to 0 without any warning. The notice carries a single
    // informacao message instead, so callers must read both fields.
    c.AutoOn = codigo::AutoOnDesativado;
    n = ConfigInterlocks(c).autoOnAlterado();
    EXPECT_EQ(c.Leitor2, 0);
    EXPECT_TRUE(n.avisos.isEmpty());
    EXPECT_EQ(n.informacao, QStringLiteral("AutoOn do equipamento foi desativado"));
}

TEST(ConfigForm, ChoicesAndTheCodesTheyStandFor)
{
    // An empty QString means the password is accepted. It needs five digits, and its value may not
    // exceed 65535.
    EXPECT_EQ(configform::VerificaSenha(QStringLiteral("65535")), QString());
    EXPECT_EQ(configform::VerificaSenha(QStringLiteral("65536")), QStringLiteral("A senha limite é 65535"));
    EXPECT_EQ(configform::VerificaSenha(QStringLiteral("1234")), QStringLiteral("São necessários 5 dígitos para senha"));

    // The status-to-index mapping depends on its first argument. With 3, statuses 5 and 6 share
    // combo index 5, and index 5 maps back to 6. With 2, index 5 maps straight to status 5.
    EXPECT_EQ(configform::IndiceRele(3, 5), 5);
    EXPECT_EQ(configform::IndiceRele(3, 6), 5);
    EXPECT_EQ(configform::StatusDoIndice(3, 5), 6);
    EXPECT_EQ(configform::StatusDoIndice(2, 5), 5);

    // Without PadraoT the digit list has 18 entries starting at "03 Dígitos", so index 0 stands
    // for 3 digits.
    EXPECT_EQ(configform::ItensDigitos(false).size(), 18);
    EXPECT_EQ(configform::ItensDigitos(false).first(), QStringLiteral("03 Dígitos"));
    SConfiguracao t;
    t.BarCode.PadraoT = true;
    t.NumDigitos = 12;
    // With PadraoT, 12 digits sits at index 1 and 10 at index 0. DigitosDoIndice(true, 1) maps
    // back to 12.
    EXPECT_EQ(configform::IndiceDigitos(t), 1);
    t.NumDigitos = 10;
    EXPECT_EQ(configform::IndiceDigitos(t), 0);
    EXPECT_EQ(configform::DigitosDoIndice(true, 1), 12);
    EXPECT_EQ(configform::DigitosDoIndice(false, 0), 3);

    SConfiguracao stored = cfgOf(kernel::ModeloVornII, "7100");
    stored.Rele[3].Status = 5;
    stored.Rele[4].Status = 5;
    stored.ServerMatch = true;
    // Loading on model II at 7100 turns status 5 into 6 on relay 4 and into 0 on relay 5, and
    // always clears ServerMatch.
    const SConfiguracao loaded = configform::Carrega(stored);
    EXPECT_EQ(loaded.Rele[3].Status, 6);
    EXPECT_EQ(loaded.Rele[4].Status, 0);
    EXPECT_FALSE(loaded.ServerMatch);

    SConfiguracao afd = cfgOf(kernel::ModeloAfd, "7100");
    afd.Teclado = 4;
    afd.CtrlAcesso = 2;
    afd.AutoOff = false;
    afd.AutoOffTempo = 30;
    // For AFD, the configuration to send has Teclado 4 become 2, Leitor3 set to 1 and CtrlAcesso
    // set to 0. With AutoOff false, the AutoOff time of 30 goes out as 0.
    const SConfiguracao sent = configform::ParaEnvio(afd);
    EXPECT_EQ(sent.Teclado, 2);
    EXPECT_EQ(sent.Leitor3, 1);
    EXPECT_EQ(sent.CtrlAcesso, 0);
    EXPECT_EQ(sent.AutoOffTempo, 0);
}

// The device keeps what describes its hardware and identity: firmware, biometric type, turnstile,
// expansion, Tarvik, Ctrls, mode and Faixa. The file supplies the user settings, such as visitors,
// relays and digit count.
TEST(ConfigImport, KeepsWhatDescribesTheDevice)
{
    SConfiguracao device = cfgOf(kernel::ModeloVornV, "7300", true, 3);
    device.Expansion = true;
    device.Tarvik = true;
    device.Ctrls = QStringLiteral("01");
    device.Faixa = true;
    SConfiguracao file = cfgOf(kernel::ModeloVornV, "7010", false, 0);
    file.Modo = 0;
    file.Visitante = true;
    file.Rele[0] = {codigo::ReleAmbos, 1, 7};
    file.NumDigitos = 12;
    // The device configuration is the first argument, and the imported file the second.
    const SConfiguracao merged = MantemCamposDoEquipamento(device, file);
    EXPECT_EQ(merged.Firmware, device.Firmware);
    EXPECT_EQ(merged.Biometria, 3);
    EXPECT_TRUE(merged.Catraca);
    EXPECT_TRUE(merged.Expansion);
    EXPECT_TRUE(merged.Tarvik);
    EXPECT_EQ(merged.Ctrls, device.Ctrls);
    EXPECT_EQ(merged.Modo, device.Modo);
    EXPECT_TRUE(merged.Faixa);
    EXPECT_TRUE(merged.Visitante);
    EXPECT_EQ(merged.Rele[0], file.Rele[0]);
    EXPECT_EQ(merged.NumDigitos, 12);
}
