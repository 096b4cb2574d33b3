#pragma once

#include "config/tconfiguracao.h"
#include "core/notifier.h"
#include "kernel/records.h"

#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::config {

// What one exchange of configuration with a device came to. `texto` is the
// status text to show (untranslated; the window passes it through Translate).
struct ConfigOutcome
{
    bool ok = false;        // the device part succeeded
    bool stored = true;     // the database part succeeded (or was not needed)
    bool cancelled = false; // the operator declined a question; nothing changed
    int erro = 0;           // UltimoErro of the failed device call
    QString texto;

    bool succeeded() const { return ok && stored && !cancelled; }
};

// Status texts of the exchange.
inline const QString kRecebidoComSucesso = QStringLiteral("Recebido com sucesso");
inline const QString kFalhaReceberConfiguracao = QStringLiteral("Falha ao receber configuração");
inline const QString kEnviadoComSucesso = QStringLiteral("Enviado com sucesso");
inline const QString kFalhaEnviar = QStringLiteral("Falha ao enviar");
// The device took the configuration but the database refused it: never "success".
inline const QString kEnviadoNaoGravado = QStringLiteral("Enviado ao equipamento, mas não gravado no banco de dados");
inline const QString kRecebidoNaoGravado = QStringLiteral("Recebido do equipamento, mas não gravado no banco de dados");

// RecebeConfiguracao into `cfg`; on failure the text is DescricaoErro of the
// code, or "Falha ao receber configuração" when the library gave none.
ConfigOutcome RecebeConfiguracao(kernel::TKernel &kernel, int threadIndex, kernel::SConfiguracao &cfg);

// Sends `cfg`; only after the device took it the configuration is stored
// (AtualizaConfiguracao) and `stored` receives what the database now holds.
// A refusal with code 700 reports the library's own text for it.
ConfigOutcome EnviaConfiguracao(kernel::TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex,
                                const kernel::SConfiguracao &cfg, kernel::SConfiguracao *stored = nullptr);

// Biometric settings by type (0/1: SConfigBio, 3: SConfigBioEx). Receiving tries
// up to four times, 100 ms apart, then stores what came. Other types do nothing
// and report ok=false with an empty text.
ConfigOutcome RecebeConfigBio(kernel::TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex,
                              int biometria, ConfigBio &values);
ConfigOutcome EnviaConfigBio(kernel::TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex,
                             int biometria, const ConfigBio &values);

// Names of the work modes as the questions show them.
QString NomeModo(int modo);

// Receives a device's configuration and stores it with the operator's
// decisions: a confirmed device reporting another model asks before anything
// changes; the work mode and the turnstile flag follow the receive rules
// (questions and balloons through the Notifier); the stored badge-range flag
// is kept. Afterwards the device is confirmed with its model and firmware.
// Runs on an operation worker: it blocks on the device.
// `vivo`: the device's alive flag; a GPRS device that is not alive and fails
// to answer gets the balloon that asks for patience.
ConfigOutcome ReceiveDeviceConfiguration(kernel::TKernel &kernel, db::TdmMain &dm, int deviceCode,
                                         int threadIndex, kernel::SConfiguracao *stored = nullptr,
                                         bool vivo = true);

// The balloon for a GPRS device that has not connected yet (40 s, warning);
// its click asks to be told when the device connects.
void AvisoGprsAguardando(core::BalloonClick onClick = {});

} // namespace q9::config
