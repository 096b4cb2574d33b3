#pragma once

#include "kernel/records.h"

#include <QString>
#include <QStringList>

namespace q9::devicesetup {

// How the configuration window shows a configuration and what it sends:
// the field codes that its choices stand for, by model.
namespace configform {

// The configuration as the window loads it: relay 4 "Cofre" is one choice
// whatever code it was stored as, relay 5 knows no codes above "Ambos",
// models 6 and 8 always use relay 1 for both directions, models 1 and 2 never
// verify online, and no device verifies online in Offline mode.
kernel::SConfiguracao Carrega(const kernel::SConfiguracao &stored);

// The configuration as the window sends it: model 3 has fixed keyboard and
// readers and no access choice; hibernation without its check box, automatic
// digits and the AutoOn of a disabled biometric module send 0.
kernel::SConfiguracao ParaEnvio(const kernel::SConfiguracao &edited);

// Relay choice index <-> stored code (relay 4 shows "Cofre" at index 5, stored as 6).
int IndiceRele(int rele, int status);
int StatusDoIndice(int rele, int index);

// The digit-count choice: "03 Dígitos" … "20 Dígitos", or with "Padrão T"
// "8 Dígitos" and "12 Dígitos".
QStringList ItensDigitos(bool padraoT);
int IndiceDigitos(const kernel::SConfiguracao &cfg);
int DigitosDoIndice(bool padraoT, int index);

// The model-3 keyboard choice ("Leitor1", "Leitor2", "Leitor3") of a stored code.
int IndiceTecladoAfd(int teclado);

// The settings password: five digits, at most 65535. Empty when it may be
// sent; otherwise the text to show (untranslated).
QString VerificaSenha(const QString &senha);

} // namespace configform

} // namespace q9::devicesetup
