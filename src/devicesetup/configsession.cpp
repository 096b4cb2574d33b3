/*
 * Runs the configuration window's device operations: probing the connection, checking digit
 * counts, sending and receiving the main and biometric settings, and importing a configuration
 * file. Every send and receive goes through noQuadro. It opens the transfer frame without reading
 * the memory format, selects the device on the RS-485 bus, and only then runs the work, so a
 * failed selection or a busy channel comes back as an ordinary failed ConfigOutcome. A send also
 * stores the GPRS time and builds a warning when a change calls for sending the access list again.
 */
#include "devicesetup/configsession.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "devicesetup/devicejob.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"
#include "operations/transferframe.h"

namespace q9::devicesetup {

using kernel::SConfiguracao;
using kernel::TKernel;

namespace {

// VerificaRegistros is tried up to this many times and stops at the first success; the AFD path
// tries only once.
constexpr int kTentativasProbe = 3;

operations::TransferRequest semFormato(const device::TThreadData &device)
{
    operations::TransferRequest r = PedidoTransferencia(device);
    r.leFormato = false; // settings travel whatever the memory's format
    return r;
}

// Runs `work` in the transfer frame after the RS-485 selection and carries
// its outcome out; the frame's own failure (channel busy) becomes the outcome.
config::ConfigOutcome noQuadro(TKernel &kernel, const device::TThreadData &device,
                               operations::TransferWindowControl *window,
                               const std::function<config::ConfigOutcome()> &work)
{
    config::ConfigOutcome out;
    // Set only after selection succeeds, so the code after the frame can tell whether `out` came
    // from `work`.
    bool ran = false;
    const operations::TransferResult frame =
        operations::ExecutaTransferencia(kernel, semFormato(device), window, [&](const kernel::SFormato &) {
            operations::TransferResult r;
            // A failed selection ends the frame with the kernel's last error and its description,
            // and `work` never runs.
            if (!SelecionaEquipamento(kernel, device)) {
                r.erro = kernel.UltimoErro(device.threadIndex);
                r.texto = TKernel::DescricaoErro(r.erro);
                return r;
            }
            ran = true;
            out = work();
            // Only the success flag goes back to the frame; the full outcome is carried out
            // through `out`.
            r.ok = out.ok;
            return r;
        });
    if (!ran) {
        out.ok = false;
        out.erro = frame.erro;
        // When `work` never ran, the frame's error is used, with a generic send-failure text if
        // the frame gave no text.
        out.texto = frame.texto.isEmpty() ? QStringLiteral("Falha ao enviar") : frame.texto;
    }
    return out;
}

} // namespace

ConfigProbe ProbeConfiguracao(TKernel &kernel, db::TdmMain &dm, device::TThreadData &device)
{
    ConfigProbe p;
    const int ti = device.threadIndex;
    const int modelo = device.configuration.Modelo;
    // AFD checks turnstile records, and other models use the retried VerificaRegistros; either way
    // p.registros gets the count.
    if (SelecionaEquipamento(kernel, device)) {
        if (modelo == kernel::ModeloAfd) {
            p.ok = kernel.VerificaRegistrosCatraca(ti, p.registros);
        } else {
            for (int i = 0; i < kTentativasProbe && !p.ok; ++i)
                p.ok = kernel.VerificaRegistros(ti, p.registros);
        }
    }
    // On a serial link, a failed check tries to detect the speed. A code found is stored for the
    // device, and the probe then counts as connected with zero records. A failed store is only
    // logged.
    if (!p.ok && device.commType == kernel::ComSerial) {
        int codigo = -1;
        if (kernel.DetectaVelocidade(ti, codigo) && codigo >= 0) {
            const db::ExecResult stored = device.GravaVelocidade(dm, codigo);
            if (!stored)
                core::LogError(QStringLiteral("ProbeConfiguracao"), stored.error, QStringLiteral("GravaVelocidade"));
            p.velocidadeDetectada = codigo;
            p.ok = true;
            p.registros = 0;
        }
    }
    if (!p.ok) {
        const int erro = kernel.UltimoErro(ti);
        // An error code of zero or less gets the generic connection text instead of a kernel
        // description.
        p.texto = erro <= 0 ? QStringLiteral("Não foi possível conectar com o equipamento") : TKernel::DescricaoErro(erro);
        return p;
    }
    const bool ip = modelo == kernel::ModeloSenvia || modelo == kernel::ModeloConcentrador || modelo == kernel::ModeloPravo;
    // The records panel appears only when records exist on a model that is neither AFD nor one of
    // the two IP models or the concentrator. The badge-format lock applies on every model but AFD.
    p.painelRegistros = p.registros > 0 && !ip && modelo != kernel::ModeloAfd;
    p.recordsLock = p.registros > 0 && modelo != kernel::ModeloAfd;
    p.texto = QStringLiteral("Conexão executada com sucesso.");
    return p;
}

QString VerificaDigitos(const TKernel &kernel, const SConfiguracao &cfg, const QString &nomeModelo)
{
    // Padrão T skips the check entirely.
    if (cfg.BarCode.PadraoT)
        return {};
    const int n = kernel.QuantidadeDigitos(cfg);
    const int menor = kernel.LimiteDigitos(cfg.Modelo, true);
    const int maior = kernel.LimiteDigitos(cfg.Modelo, false);
    // Accepts counts within the model's limits, inclusive. When the two limits are equal, the
    // single-count message is used, for example "must have 8 digits".
    if (n >= menor && n <= maior)
        return {};
    const QString limite = menor == maior
        ? core::TranslateFill(QStringLiteral("O %s deve possuir %d digítos válidos"), {nomeModelo, QString::number(menor)})
        : core::TranslateFill(QStringLiteral("O %s deve possuir entre %d e %d digítos válidos"), {nomeModelo, QString::number(menor), QString::number(maior)});
    return core::Translate(QStringLiteral("Número de digitos incompatível com modelo.\r")) + limite;
}

ConfigSend EnviaConfiguracaoEquipamento(TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                        const SConfiguracao &nova, int tempoGprs,
                                        operations::TransferWindowControl *window)
{
    ConfigSend s;
    const SConfiguracao &antes = device.configuration;
    // Set before sending and true only when online verification goes from off to on; it is cleared
    // again if the send fails.
    s.onlineVerificationOn = nova.ServerMatch && !antes.ServerMatch;
    s.outcome = noQuadro(kernel, device, window, [&] {
        // EnviaConfiguracao also reports through s.stored whether the configuration was saved.
        config::ConfigOutcome out =
            config::EnviaConfiguracao(kernel, dm, device.code, device.threadIndex, nova, &s.stored);
        if (!out.ok)
            return out;
        // GravaTempoGprs works on a copy, because `device` is const here.
        device::TThreadData gravado = device;
        // Failing to store the GPRS time marks the outcome as sent but not stored; ok stays true.
        if (const db::ExecResult t = gravado.GravaTempoGprs(dm, tempoGprs); !t) {
            core::LogError(QStringLiteral("EnviaConfiguracao"), t.error, QStringLiteral("GravaTempoGprs"));
            out.stored = false;
            out.texto = config::kEnviadoNaoGravado;
        }
        // Only GPRS links get the time set on the device. A failure there is logged and leaves the
        // outcome unchanged.
        if (device.commType == kernel::ComGprs && !kernel.DefineTempoGprs(device.threadIndex, tempoGprs))
            core::LogError(QStringLiteral("EnviaConfiguracao"),
                           kernel::TKernel::DescricaoErro(kernel.UltimoErro(device.threadIndex)),
                           QStringLiteral("DefineTempoGprs"));
        return out;
    });
    if (!s.outcome.ok) {
        // recordsLock is set only when the failure is ErroDigitosBloqueados and the model is not
        // AFD.
        s.recordsLock = s.outcome.erro == kernel::ErroDigitosBloqueados && nova.Modelo != kernel::ModeloAfd;
        s.onlineVerificationOn = false;
        return s;
    }
    QString aviso;
    // Each change that affects access adds one line. Digit counts are compared through the kernel
    // and skipped for AFD. Any line at all adds the closing advice to send the access list again.
    if (nova.Visitante != antes.Visitante)
        aviso += core::Translate(QStringLiteral("A configuração de visitantes foi alterada\r"));
    if (nova.AtivaMaster != antes.AtivaMaster)
        aviso += core::Translate(QStringLiteral("A configuração de master foi alterada\r"));
    if (nova.Modelo != kernel::ModeloAfd && kernel.QuantidadeDigitos(nova) != kernel.QuantidadeDigitos(antes))
        aviso += core::Translate(QStringLiteral("A quantidade de dígitos foi alterada\r"));
    if (!aviso.isEmpty())
        s.aviso = aviso + core::Translate(QStringLiteral("Envie sua lista de acesso para manter a segurança do sistema"));
    return s;
}

void AvisoGprs(const device::TThreadData &device)
{
    // The flags are shared by every copy of the record, so the click reaches
    // the registry's own record even after this copy is gone.
    std::shared_ptr<device::DeviceRunFlags> flags = device.flags;
    // The lambda holds its own shared_ptr, so the flags outlive this call.
    config::AvisoGprsAguardando([flags] { flags->announceConnection = true; });
}

config::ConfigOutcome RecebeConfiguracaoEquipamento(TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                                    operations::TransferWindowControl *window, SConfiguracao *stored)
{
    // The balloon is shown here, with its click, also when the channel
    // could not even be opened.
    config::ConfigOutcome out = noQuadro(kernel, device, window, [&] {
        return config::ReceiveDeviceConfiguration(kernel, dm, device.code, device.threadIndex, stored, true);
    });
    // The GPRS waiting balloon appears only when the receive failed without being cancelled on a
    // GPRS link whose alive flag is off.
    if (!out.ok && !out.cancelled && device.commType == kernel::ComGprs && !device.flags->alive.load())
        AvisoGprs(device);
    return out;
}

config::ConfigOutcome RecebeBiometria(TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                      operations::TransferWindowControl *window, config::ConfigBio &values)
{
    return noQuadro(kernel, device, window, [&] {
        // The biometric type comes from the device's stored configuration.
        return config::RecebeConfigBio(kernel, dm, device.code, device.threadIndex, device.configuration.Biometria,
                                       values);
    });
}

config::ConfigOutcome EnviaBiometria(TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                     operations::TransferWindowControl *window, const config::ConfigBio &values)
{
    return noQuadro(kernel, device, window, [&] {
        return config::EnviaConfigBio(kernel, dm, device.code, device.threadIndex, device.configuration.Biometria,
                                      values);
    });
}

SConfiguracao MantemCamposDoEquipamento(const SConfiguracao &device, const SConfiguracao &imported)
{
    // Starts from the imported values and puts back the fields that describe the device itself, so
    // an import cannot change model, firmware, mode, biometric type or the hardware flags.
    SConfiguracao c = imported;
    c.Firmware = device.Firmware;
    c.Modelo = device.Modelo;
    c.Expansion = device.Expansion;
    c.Modo = device.Modo;
    c.Biometria = device.Biometria;
    c.Catraca = device.Catraca;
    c.Tarvik = device.Tarvik;
    c.Ctrls = device.Ctrls;
    c.Faixa = device.Faixa;
    c.PassRequired = device.PassRequired;
    c.ToquesAtend = device.ToquesAtend;
    c.BarCode.PadraoLivre = device.BarCode.PadraoLivre;
    c.Reservado = device.Reservado;
    return c;
}

std::optional<SConfiguracao> ImportaConfiguracao(TKernel &kernel, const QString &arquivo, const SConfiguracao &device)
{
    // The kernel reads the file into a copy of the device's configuration; a failed read returns
    // nullopt.
    SConfiguracao lida = device;
    if (!kernel.ImportaConfiguracao(arquivo, lida))
        return std::nullopt;
    return MantemCamposDoEquipamento(device, lida);
}

} // namespace q9::devicesetup
