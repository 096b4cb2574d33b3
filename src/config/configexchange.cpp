/*
 * Runs configuration exchanges with a device through TKernel on a thread index, mirrors the result
 * in the database through TdmMain, and reports each exchange as a ConfigOutcome. The device call
 * comes first, and the database is written only after it succeeded. A failure there yields ok=true
 * with stored=false and a "not stored" text. ReceiveDeviceConfiguration builds on
 * RecebeConfiguracao: it reads the device row and the stored configuration, receives, then settles
 * model, work mode and turnstile with the operator before storing. The biometric exchanges choose
 * SConfigBio or SConfigBioEx from the biometric type.
 */
#include "config/configexchange.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <QThread>

namespace q9::config {

using kernel::SConfiguracao;
using kernel::TKernel;

namespace {

const QString kErrorClass = QStringLiteral("ConfigExchange");
constexpr int kBioTentativas = 4;
constexpr int kBioPausaMs = 100;

// Shared failure outcome: a positive UltimoErro gets the library's description, and zero or a
// negative code gets the given fallback text; ok stays false.
ConfigOutcome deviceFailure(TKernel &kernel, int ti, const QString &fallback)
{
    ConfigOutcome out;
    out.erro = kernel.UltimoErro(ti);
    out.texto = out.erro > 0 ? TKernel::DescricaoErro(out.erro) : fallback;
    return out;
}

} // namespace

QString NomeModo(int modo)
{
    switch (modo) {
    case 0: return QStringLiteral("Offline");
    case 1: return QStringLiteral("Online");
    case 2: return QStringLiteral("OnOff");
    case 3: return QStringLiteral("OnOff com Controle de Acesso");
    // Unknown modes give an empty name.
    default: return QString();
    }
}

ConfigOutcome RecebeConfiguracao(TKernel &kernel, int threadIndex, SConfiguracao &cfg)
{
    // Received into a local copy, so cfg stays unchanged when the device call fails.
    SConfiguracao received;
    if (!kernel.RecebeConfiguracao(threadIndex, received))
        return deviceFailure(kernel, threadIndex, kFalhaReceberConfiguracao);
    cfg = received;
    ConfigOutcome out;
    out.ok = true;
    out.texto = kRecebidoComSucesso;
    return out;
}

ConfigOutcome EnviaConfiguracao(TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex,
                                const SConfiguracao &cfg, SConfiguracao *stored)
{
    if (!kernel.EnviaConfiguracao(threadIndex, cfg)) {
        ConfigOutcome out;
        out.erro = kernel.UltimoErro(threadIndex);
        // Only the blocked-digits code gets the library's text; every other refusal reads "Falha
        // ao enviar", with the code kept in erro.
        out.texto = out.erro == kernel::ErroDigitosBloqueados ? TKernel::DescricaoErro(out.erro) : kFalhaEnviar;
        return out;
    }
    ConfigOutcome out;
    out.ok = true;
    // The outcome stays ok even if storing fails; only stored and the text change, so succeeded()
    // is false.
    const db::ReadResult<SConfiguracao> now = AtualizaConfiguracao(dm, deviceCode, cfg);
    if (!now.ok || !now.found) {
        core::LogError(kErrorClass, now.error, QStringLiteral("Enviando configurações"));
        out.stored = false;
        out.texto = kEnviadoNaoGravado;
        return out;
    }
    // stored is written only when the database returned the row.
    if (stored)
        *stored = now.value;
    out.texto = kEnviadoComSucesso;
    return out;
}

ConfigOutcome RecebeConfigBio(TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex, int biometria,
                              ConfigBio &values)
{
    ConfigOutcome out;
    // Types without biometric settings return the default outcome, which also leaves stored true.
    if (!usaConfigBio(biometria) && !usaConfigBioEx(biometria))
        return out;
    ConfigBio received = values;
    bool ok = false;
    // At most four tries, with a pause only between them, so three pauses of 100 ms at worst; the
    // call is picked by type on each try.
    for (int attempt = 0; attempt < kBioTentativas && !ok; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kBioPausaMs);   // operation worker: the device needs a moment
        ok = usaConfigBio(biometria) ? kernel.RecebeConfigBio(threadIndex, received.bio)
                                     : kernel.RecebeConfigBioEx(threadIndex, received.bioEx);
    }
    if (!ok) {
        out.erro = kernel.UltimoErro(threadIndex);
        out.texto = QStringLiteral("Falha ao receber configuração de biometria.");
        return out;
    }
    // values changes only after a successful receive, and a later database failure still leaves it
    // holding what the device sent.
    values = received;
    out.ok = true;
    const db::ExecResult written = GravaConfigBio(dm, deviceCode, biometria, values);
    if (!written.ok) {
        core::LogError(kErrorClass, written.error, QStringLiteral("Recebendo configuração de biometria"));
        out.stored = false;
        out.texto = kRecebidoNaoGravado;
        return out;
    }
    out.texto = QStringLiteral("Configuração de biometria recebidas.");
    return out;
}

ConfigOutcome EnviaConfigBio(TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex, int biometria,
                             const ConfigBio &values)
{
    ConfigOutcome out;
    if (!usaConfigBio(biometria) && !usaConfigBioEx(biometria))
        return out;
    // Sending gets a single try, unlike receiving.
    const bool sent = usaConfigBio(biometria) ? kernel.EnviaConfigBio(threadIndex, values.bio)
                                              : kernel.EnviaConfigBioEx(threadIndex, values.bioEx);
    if (!sent) {
        out.erro = kernel.UltimoErro(threadIndex);
        out.texto = usaConfigBio(biometria) ? QStringLiteral("Falha ao enviar configurações de biometria")
                                            : QStringLiteral("Falha ao enviar Configurações de biometria");
        return out;
    }
    out.ok = true;
    const db::ExecResult written = GravaConfigBio(dm, deviceCode, biometria, values);
    if (!written.ok) {
        core::LogError(kErrorClass, written.error, QStringLiteral("Enviando configurações de biometria"));
        out.stored = false;
        out.texto = kEnviadoNaoGravado;
        return out;
    }
    out.texto = QStringLiteral("Configurações de biometria enviadas.");
    return out;
}

void AvisoGprsAguardando(core::BalloonClick onClick)
{
    // Empty title, warning kind, 40 seconds; the click handler is moved in and may be empty.
    core::Notifier::instance().balloon(
        QString(),
        QStringLiteral("Por favor, aguarde enquanto a comunicação entre o software e o equipamento é estabelecida. "
                       "Esta operação pode demorar alguns minutos. Para ser avisado quando este equipamento estiver "
                       "conectado clique aqui."),
        core::BalloonKind::Warning, 40, std::move(onClick));
}

ConfigOutcome ReceiveDeviceConfiguration(TKernel &kernel, db::TdmMain &dm, int deviceCode, int threadIndex,
                                         SConfiguracao *stored, bool vivo)
{
    ConfigOutcome out;
    // Both reads come before any device call, so a missing row or stored configuration fails
    // without contacting the device.
    const db::QueryResult device =
        dm.OpenQuery(QStringLiteral("SELECT KV01_BL_CONFIRMADO, KV01_NR_TIPOCOM FROM KV01 WHERE KV01_AT_COD = ?"),
                     {deviceCode});
    const db::ReadResult<SConfiguracao> current = CarregaConfiguracao(dm, deviceCode);
    if (!device.ok || device.isEmpty() || !current.ok || !current.found) {
        out.stored = false;
        out.texto = kFalhaReceberConfiguracao;
        // The logged error is the device query's when that query failed, otherwise the
        // configuration read's.
        core::LogError(kErrorClass, device.ok ? current.error : device.error, QStringLiteral("Recebendo configurações"));
        return out;
    }
    const bool confirmado = device.integer(0, QStringLiteral("KV01_BL_CONFIRMADO")) != 0;
    const int tipoCom = int(device.integer(0, QStringLiteral("KV01_NR_TIPOCOM")));
    const SConfiguracao &atual = current.value;

    SConfiguracao recebida;
    out = RecebeConfiguracao(kernel, threadIndex, recebida);
    if (!out.ok) {
        // Only a GPRS device that is not yet alive gets the patience balloon, and without a click
        // handler; the receive failure outcome is returned unchanged.
        if (tipoCom == kernel::ComGprs && !vivo)
            AvisoGprsAguardando();
        return out;
    }

    // The model mismatch is asked about only for a confirmed device; declining returns with ok
    // still true, cancelled set and no text, and nothing is stored.
    if (confirmado && atual.Modelo != recebida.Modelo
        && core::fncMensagem(QStringLiteral("Equipamento detectado diferente do informado.\rPermite executar a atualização?"),
                             core::BoxKind::InfoYesNo) != core::BoxButton::Yes) {
        out.cancelled = true;
        out.texto.clear();
        return out;
    }

    // The device reports its own work mode; the stored one is what the operator chose.
    auto perguntaModo = [&]() {
        const QString pergunta = core::TranslateFill(
            QStringLiteral("O modo de comunicação do equipamento é %s\rDeseja modificar o modo de comunicação para %s?"),
            {core::Translate(NomeModo(recebida.Modo)), core::Translate(NomeModo(atual.Modo))});
        // Yes keeps the stored mode and No takes the device's. Example: the device reports 1 and
        // the stored mode is 0; the question names Online, then Offline, and Yes writes 0.
        return core::showMessage(pergunta, core::BoxKind::InfoYesNo) == core::BoxButton::Yes ? atual.Modo
                                                                                              : recebida.Modo;
    };
    int modo = recebida.Modo;
    // For the AFD model, a stored mode other than 0 or 1 is forced to 0 with a balloon; otherwise
    // a difference is asked about.
    if (recebida.Modelo == kernel::ModeloAfd) {
        if (atual.Modo != 0 && atual.Modo != 1) {
            core::Notifier::instance().balloon(
                QString(),
                QStringLiteral("Alterando modo de comunicação para offline.\rEste equipamento trabalha somente em modo offline ou online."),
                core::BalloonKind::Warning, 40);
            modo = 0;
        } else if (atual.Modo != recebida.Modo) {
            modo = perguntaModo();
        }
    } else if (tipoCom == kernel::ComUsb) {
        modo = atual.Modo;
    } else if (atual.Modo != recebida.Modo) {
        modo = perguntaModo();
    }

    bool catraca = atual.Catraca;
    // Asked only for non-Tarvik devices whose flag differs; Yes keeps the stored flag and No takes
    // the device's, and Tarvik devices always keep the stored flag.
    if (!recebida.Tarvik && recebida.Catraca != atual.Catraca) {
        const QString pergunta = recebida.Catraca
            ? QStringLiteral("O equipamento está configurado como Catraca\rAlterar equipamento para Relógio?")
            : QStringLiteral("O equipamento está trabalhando como Relógio\rAlterar equipamento para Catraca?");
        catraca = core::fncMensagem(pergunta, core::BoxKind::WarningYesNoDefaultNo) == core::BoxButton::Yes
            ? atual.Catraca
            : recebida.Catraca;
    }

    SConfiguracao nova = recebida;
    nova.Modo = modo;
    nova.Catraca = catraca;
    // The device does not report whether it takes badge ranges.
    const db::ReadResult<bool> faixa = CarregaFaixa(dm, deviceCode);
    // If the range flag cannot be read, storing is skipped and its error goes through the
    // not-stored path below.
    nova.Faixa = faixa.ok ? faixa.value : atual.Faixa;
    const db::ReadResult<SConfiguracao> now = faixa.ok ? AtualizaConfiguracao(dm, deviceCode, nova)
                                                       : db::ReadResult<SConfiguracao>::failure(faixa.error);
    if (!now.ok || !now.found) {
        core::LogError(kErrorClass, now.error, QStringLiteral("Recebendo configurações"));
        out.stored = false;
        out.texto = kRecebidoNaoGravado;
        return out;
    }
    if (stored)
        *stored = now.value;
    // Reached with out still holding ok from the receive; only the text is replaced.
    out.texto = kRecebidoComSucesso;
    return out;
}

} // namespace q9::config
