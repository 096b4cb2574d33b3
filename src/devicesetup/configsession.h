#pragma once

#include "config/configexchange.h"
#include "core/notifier.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"

#include <QString>
#include <optional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::operations {
class TransferWindowControl;
}

namespace q9::devicesetup {

// What the configuration window learns when it opens on a device.
struct ConfigProbe
{
    bool ok = false;
    int registros = 0;
    bool painelRegistros = false; // "Existem registros"
    bool recordsLock = false;     // badge format locked while records wait
    int velocidadeDetectada = -1; // a serial line found at another speed (stored)
    QString texto;                // status text, untranslated
};

// Asks the device whether it holds records (model 3: once, its turnstile
// count; others: up to three tries). A serial device that does not answer
// gets its speed detected and stored once; the probe is not repeated.
ConfigProbe ProbeConfiguracao(kernel::TKernel &kernel, db::TdmMain &dm, device::TThreadData &device);

// The digit-count check before a send; empty when the count fits the model,
// otherwise the warning to show (translated and filled).
QString VerificaDigitos(const kernel::TKernel &kernel, const kernel::SConfiguracao &cfg, const QString &nomeModelo);

// The outcome of a configuration send from the window.
struct ConfigSend
{
    config::ConfigOutcome outcome;
    kernel::SConfiguracao stored;   // what the database holds after a success
    bool recordsLock = false;       // refused with 700: the device locks its badge digits
    QString aviso;                  // balloon after a success (translated), empty when none
    bool onlineVerificationOn = false;
};

// Sends `nova` (the window's edited copy) inside the transfer frame. Only
// after the device took it are the configuration and the GPRS reconnection
// time stored; a refusal leaves device record and database as they were.
ConfigSend EnviaConfiguracaoEquipamento(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                        const kernel::SConfiguracao &nova, int tempoGprs,
                                        operations::TransferWindowControl *window);

// Receives the configuration inside the transfer frame with the receive
// rules (questions, mode, turnstile). A GPRS device that is not connected yet
// gets the balloon whose click asks to be told when it connects.
config::ConfigOutcome RecebeConfiguracaoEquipamento(kernel::TKernel &kernel, db::TdmMain &dm,
                                                    const device::TThreadData &device,
                                                    operations::TransferWindowControl *window,
                                                    kernel::SConfiguracao *stored = nullptr);

// The GPRS balloon for `device`: clicking it announces the next connection.
void AvisoGprs(const device::TThreadData &device);

// Biometric settings inside the transfer frame, by the device's type.
config::ConfigOutcome RecebeBiometria(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                      operations::TransferWindowControl *window, config::ConfigBio &values);
config::ConfigOutcome EnviaBiometria(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                     operations::TransferWindowControl *window, const config::ConfigBio &values);

// An imported configuration takes the user's settings only: what describes
// the device itself (model, firmware, expansion, biometric type, turnstile,
// work mode, controllers, ...) stays as the device reported it.
kernel::SConfiguracao MantemCamposDoEquipamento(const kernel::SConfiguracao &device,
                                                const kernel::SConfiguracao &imported);

// Reads a ".cfgQ9" file for this device; nothing when it cannot be read or
// was made for another model.
std::optional<kernel::SConfiguracao> ImportaConfiguracao(kernel::TKernel &kernel, const QString &arquivo,
                                                         const kernel::SConfiguracao &device);

} // namespace q9::devicesetup
