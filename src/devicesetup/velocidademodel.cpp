/*
 * Changes or detects a device's line speed by queuing kernel calls on an operation pool, then
 * handling the outcome in a completion callback tied to this object. The device's thread index,
 * line type and number are copied from the registry before queuing, so the worker holds only
 * copies and a shared result. Only after the device confirms does grava store the speed code and
 * reload the registry entry. inicia and termina bracket every run with the busy flag and the
 * ocupadoMudou signal.
 */
#include "devicesetup/velocidademodel.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "device/comdetalhes.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "kernel/records.h"
#include "kernel/tkernel.h"

#include <memory>

namespace q9::devicesetup {

namespace {
const QString kErrorClass = QStringLiteral("Velocidade");

struct Canal
{
    // Stays -1 when the registry has no record, which makes seleciona fail without calling the
    // kernel.
    int threadIndex = -1;
    bool rs485 = false;
    int numero = 0;
};

Canal canalDe(const device::DeviceRegistry &registry, int code)
{
    Canal c;
    if (const device::TThreadData *rec = registry.record(code)) {
        c.threadIndex = rec->threadIndex;
        c.rs485 = rec->commType == kernel::ComSerial485;
        c.numero = rec->number;
    }
    return c;
}

// On an RS-485 line the device is addressed first.
bool seleciona(kernel::TKernel &kernel, const Canal &c)
{
    // Non-RS-485 lines skip SelecionaNumero485; on RS-485 a failed selection stops the speed call
    // from running.
    return c.threadIndex >= 0 && (!c.rs485 || kernel.SelecionaNumero485(c.threadIndex, c.numero));
}
} // namespace

VelocidadeModel::VelocidadeModel(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool,
                                 db::TdmMain &dm, int code, QObject *parent)
    : QObject(parent), m_registry(registry), m_kernel(kernel), m_pool(pool), m_dm(dm), m_code(code)
{
}

QString VelocidadeModel::titulo() const
{
    const device::TThreadData *rec = m_registry.record(m_code);
    // A missing record still yields a title, with an empty description.
    return core::TranslateFill(QStringLiteral("Velocidade - [%s]"), {rec ? rec->description : QString()});
}

int VelocidadeModel::codigoAtual() const
{
    const device::TThreadData *rec = m_registry.record(m_code);
    return rec ? rec->speed : 0;
}

QString VelocidadeModel::textoAtual() const
{
    const QString velocidade = device::TextoVelocidade(codigoAtual());
    // An unknown code gives an empty result, left untranslated.
    if (velocidade.isEmpty())
        return {};
    return core::Translate(velocidade + QStringLiteral(" Bytes por segundo"));
}

void VelocidadeModel::inicia(const char *texto)
{
    m_ocupado = true;
    Q_EMIT ocupadoMudou(true);
    Q_EMIT status(core::Translate(QString::fromUtf8(texto)));
}

void VelocidadeModel::termina()
{
    m_ocupado = false;
    Q_EMIT ocupadoMudou(false);
}

void VelocidadeModel::grava(int codigo, const char *sucesso)
{
    const std::optional<device::TThreadData> rec = m_registry.snapshot(m_code);
    // Works on a copy, or on a fresh record keyed by the code if none exists, and the registry is
    // reloaded only after the save succeeds.
    device::TThreadData copia = rec ? *rec : device::TThreadData(m_code);
    const db::ExecResult r = copia.GravaVelocidade(m_dm, codigo);
    // On a failed save the error is logged and shown, and neither the success status nor
    // velocidadeGravada is emitted.
    if (!r.ok) {
        core::LogError(kErrorClass, r.error, QStringLiteral("Equipamento %1").arg(m_code));
        core::fncMensagem(QStringLiteral("Falha ao salvar"), core::BoxKind::ErrorOk);
        return;
    }
    m_registry.reload(m_code);
    Q_EMIT status(core::Translate(QString::fromUtf8(sucesso)));
    Q_EMIT velocidadeGravada(codigo);
}

void VelocidadeModel::altera(int codigo)
{
    // A second request while one is queued or running is dropped without notice.
    if (m_ocupado)
        return;
    const Canal canal = canalDe(m_registry, m_code);
    inicia("Alterando velocidade de comunicação...");
    // Shared so that the worker can write the result and the completion callback can read it,
    // whichever of them finishes last.
    auto ok = std::make_shared<bool>(false);
    m_pool.enqueue(
        operations::OperationPool::chave(m_code, canal.threadIndex),
        [&kernel = m_kernel, canal, codigo, ok](db::TdmMain &) {
            *ok = seleciona(kernel, canal) && kernel.AlteraVelocidade(canal.threadIndex, codigo);
        },
        this, [this, codigo, ok] {
            // Clearing the busy flag first lets the detecta call below pass its own busy check.
            termina();
            if (*ok) {
                grava(codigo, "Velocidade alterada com sucesso.");
                return;
            }
            Q_EMIT status(QString());
            // Answering Yes starts a new, separately queued detection.
            if (core::fncMensagem(QStringLiteral("Falha ao alterar velocidade!\rProvavelmente seu equipamento esta "
                                                 "trabalhando em outra velocidade.\rDeseja detectar a velocidade atual "
                                                 "do equipamento?"),
                                  core::BoxKind::InfoYesNo)
                == core::BoxButton::Yes)
                detecta();
        });
}

void VelocidadeModel::detecta()
{
    if (m_ocupado)
        return;
    const Canal canal = canalDe(m_registry, m_code);
    inicia("Detectando velocidade...");
    struct Deteccao
    {
        bool ok = false;
        int codigo = 0;
    };
    auto d = std::make_shared<Deteccao>();
    m_pool.enqueue(
        operations::OperationPool::chave(m_code, canal.threadIndex),
        [&kernel = m_kernel, canal, d](db::TdmMain &) {
            d->ok = seleciona(kernel, canal) && kernel.DetectaVelocidade(canal.threadIndex, d->codigo);
        },
        this, [this, d] {
            termina();
            // Only codes 0 to 3 count as a detected speed; a detected 5, for example, is reported
            // as a communication failure.
            if (d->ok && d->codigo >= 0 && d->codigo <= 3) {
                grava(d->codigo, "Velocidade detectada com sucesso.");
                return;
            }
            Q_EMIT status(QString());
            core::fncMensagem(QStringLiteral("Não foi possível comunicar com o equipamento"), core::BoxKind::ErrorOk);
        });
}

} // namespace q9::devicesetup
