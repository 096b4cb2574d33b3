/*
 * Turns a list of device codes into per-device kernel commands that run on operation workers and
 * report back on the GUI thread. targets() resolves each code through the registry into a small
 * by-value Target. run() enqueues one job per target; the job addresses RS-485 devices first,
 * calls the command's work and stores the last error. The completion then calls the command's
 * report, which usually goes through publish(). Two counters are shared: m_pending counts every
 * queued device not yet reported across all batches, and a per-batch counter emits batchFinished
 * when the last device of that batch reports.
 */
#include "app/devicecommands.h"

#include "operations/transfererror.h"

#include "app/eventlog.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "operations/transfererror.h"
#include "operations/transferwindowmodel.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <QThread>

namespace q9::app {

using namespace kernel;
using core::Translate;
using core::TranslateFill;

namespace {

// Source name passed to core::LogError for every failure this class logs.
const QString kClass = QStringLiteral("DeviceCommands");

} // namespace

DeviceCommands::DeviceCommands(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                               operations::OperationPool &pool, EventLog &log, const core::Clock &clock,
                               QObject *parent)
    : QObject(parent), m_registry(registry), m_kernel(kernel), m_pool(pool), m_log(log), m_clock(clock)
{
}

// Codes without a registry record are dropped silently, and so are disconnected ones when
// connectedOnly is set. The result keeps the order of `codes`, and a duplicated code yields a
// duplicated target. An empty result makes every caller return false without starting anything.
QList<DeviceCommands::Target> DeviceCommands::targets(const QList<int> &codes, bool connectedOnly) const
{
    QList<Target> out;
    for (const int code : codes) {
        const device::TThreadData *rec = m_registry.record(code);
        if (!rec || (connectedOnly && !rec->connected))
            continue;
        // The worker reads only this copy of the record's fields, never the registry record
        // itself.
        out.append({code, rec->threadIndex, rec->commType, rec->number, rec->description});
    }
    return out;
}

void DeviceCommands::run(DeviceCommand command, const QList<Target> &list, Work work, Report report)
{
    // Decided once per batch from the resolved list, not from `codes`. For example, two codes
    // where one has no record give a list of one, so the result goes to the status text and not to
    // the log.
    const bool several = list.size() > 1;
    // Shared by every completion of this batch and counted down on each report. Overlapping
    // batches each keep their own counter, so each gets its own batchFinished.
    auto left = std::make_shared<int>(int(list.size()));
    // Raised for the whole batch before any job is queued, so pending() already includes devices
    // whose jobs have not started.
    m_pending += int(list.size());
    for (const Target &t : list) {
        // One per device: the worker fills it and the completion reads it afterwards.
        auto outcome = std::make_shared<Outcome>();
        kernel::TKernel *k = &m_kernel;
        // Keyed by chave(code, threadIndex), the same key DeviceCopy uses for a copy's target
        // device.
        m_pool.enqueue(
            operations::OperationPool::chave(t.code, t.threadIndex),
            [k, t, work, outcome](db::TdmMain &) {
                // A device on an RS-485 line is addressed before every command.
                if (t.commType == ComSerial485 && !k->SelecionaNumero485(t.threadIndex, t.number)) {
                    // A failed selection skips the command entirely: ok stays false and the report
                    // sees the selection's error.
                    outcome->erro = k->UltimoErro(t.threadIndex);
                    operations::GuardaUltimoErro(t.code, outcome->erro);
                    return;
                }
                // The work may also fill outcome->count. The error is read only on failure, so a
                // success stores 0 through GuardaUltimoErro.
                outcome->ok = work(*k, t.threadIndex, *outcome);
                if (!outcome->ok)
                    outcome->erro = k->UltimoErro(t.threadIndex);
                // For "Resultado da última operação" on the GUI thread.
                operations::GuardaUltimoErro(t.code, outcome->erro);
            },
            this,
            [this, command, t, outcome, report, several, left] {
                // Lowered before the report runs, so a report that reads pending() already counts
                // this device as finished.
                --m_pending;
                if (!outcome->ok)
                    core::LogError(kClass, QStringLiteral("command %1 failed: %2").arg(int(command)).arg(outcome->erro),
                                   QStringLiteral("Equipamento %1 (%2)").arg(t.code).arg(t.description));
                report(t, *outcome, several);
                // The batch's last report emits batchFinished; an empty list would queue nothing
                // and never emit it.
                if (--*left == 0)
                    Q_EMIT batchFinished(command);
            });
    }
}

// Always returns true; the real result arrives later through usbDesativado. The status text set
// here is cleared when the job completes, whether it succeeded or failed.
bool DeviceCommands::DesativaUsb()
{
    // The library's USB reader, not a device: a key no device uses.
    constexpr int kLeitorUsb = -1;
    // Written on the worker and read in the completion; it stays false if the kernel call fails.
    auto ok = std::make_shared<bool>(false);
    kernel::TKernel *k = &m_kernel;
    Q_EMIT statusText(Translate(QStringLiteral("Desativando cartucho USB...")));
    m_pool.enqueue(
        kLeitorUsb, [k, ok](db::TdmMain &) { *ok = k->DesativaUsb(); }, this,
        [this, ok] {
            if (!*ok)
                core::LogError(kClass, QStringLiteral("DesativaUsb failed"),
                               kernel::TKernel::DescricaoErro(m_kernel.UltimoErroGeral()));
            Q_EMIT statusText(QString());
            Q_EMIT usbDesativado(*ok);
        });
    return true;
}

// With several devices each result becomes an event-log line, prefixed with the device description
// unless `prefixed` is false. For example, "Portaria" with "Informações recebidas" gives "Portaria
// - Informações recebidas".
void DeviceCommands::publish(const Target &t, const QString &text, bool several, bool prefixed)
{
    if (!several)
        Q_EMIT statusText(text);
    else
        m_log.resultado(prefixed ? t.description + QStringLiteral(" - ") + text : text);
}

// Reaches disconnected devices too. liberado sends 0 to EnviaBip and negado sends 1.
bool DeviceCommands::Bip(const QList<int> &codes, bool liberado)
{
    const QList<Target> list = targets(codes, false);
    if (list.isEmpty())
        return false;
    run(liberado ? DeviceCommand::BipLiberado : DeviceCommand::BipNegado, list,
        [liberado](TKernel &k, int ti, Outcome &) {
            // The line needs a moment after the RS-485 selection; this is a worker.
            QThread::msleep(100);
            // The 100 ms pause runs for every device, not only RS-485 ones.
            return k.EnviaBip(ti, liberado ? 0 : 1);
        },
        [this, liberado](const Target &, const Outcome &o, bool) {
            // Every device's result goes to the status bar, not the log.
            if (liberado)
                Q_EMIT statusText(
                    o.ok ? Translate(QStringLiteral("Bip liberado enviado com sucesso"))
                         : Translate(QStringLiteral("Falha ao enviar Bip liberado")));
            else
                Q_EMIT statusText(o.ok ? Translate(QStringLiteral("Bip negado enviado com sucesso"))
                                       : Translate(QStringLiteral("Falha ao enviar Bip negado")));
        });
    return true;
}

bool DeviceCommands::DataHoraAtual(const QList<int> &codes)
{
    const QList<Target> list = targets(codes, false);
    if (list.isEmpty())
        return false;
    // now() is called on the worker, so each device gets the time at which its own job runs, not
    // the time of the click.
    const core::Clock *clock = &m_clock;
    run(DeviceCommand::DataHoraAtual, list,
        [clock](TKernel &k, int ti, Outcome &) { return k.EnviaDataHora(ti, clock->now()); },
        [this](const Target &t, const Outcome &o, bool several) {
            publish(t,
                    o.ok ? Translate(QStringLiteral("Data e hora enviadas com sucesso"))
                         : Translate(QStringLiteral("Falha ao enviar data e hora")),
                    several);
        });
    return true;
}

bool DeviceCommands::ReceberInformacoes(const QList<int> &codes)
{
    // Only connected devices are asked. The "Recebendo" text shown here stays until a report
    // replaces it.
    const QList<Target> list = targets(codes, true);
    if (list.isEmpty())
        return false;
    Q_EMIT statusText(Translate(QStringLiteral("Recebendo informações...")));
    run(DeviceCommand::ReceberInformacoes, list,
        [](TKernel &k, int ti, Outcome &o) { return k.QuantidadeRegistros(ti, o.count); },
        [this](const Target &t, const Outcome &o, bool several) {
            if (!o.ok) {
                publish(t, Translate(QStringLiteral("Falha ao receber informações")), several);
                return;
            }
            // The record is the GUI thread's: the count is stored here, not on the worker.
            m_registry.setRecordCount(t.code, o.count);
            // Asks for a collection only when a mode provider is set, it returns 2 and the device
            // reported at least one record. With mode 2 and a count of 0, nothing is requested.
            if (m_modoColeta && m_modoColeta() == 2 && o.count > 0)
                Q_EMIT collectRequested(t.code);
            publish(t, Translate(QStringLiteral("Informações recebidas")), several);
        });
    return true;
}

bool DeviceCommands::RecuperarRegistros(const QList<int> &codes)
{
    const QList<Target> list = targets(codes, false);
    if (list.isEmpty())
        return false;
    // Asked once for the whole batch before any job is queued; any answer other than Yes starts
    // nothing and returns false.
    if (core::fncMensagem(QStringLiteral("Deseja realmente restaurar as últimas batidas deste equipamento?"),
                          core::BoxKind::InfoYesNo)
        != core::BoxButton::Yes)
        return false;
    run(DeviceCommand::RecuperarRegistros, list, [](TKernel &k, int ti, Outcome &) { return k.RecuperaRegistros(ti); },
        [this](const Target &t, const Outcome &o, bool several) {
            // The text names the device already: the log line has no prefix.
            publish(t,
                    o.ok ? TranslateFill(QStringLiteral("Registros recuperados no equipamento: %s"),
                                         {t.description})
                         : TranslateFill(QStringLiteral("Falha ao recuperar registros em: %s"),
                                         {t.description}),
                    several, false);
        });
    return true;
}

bool DeviceCommands::FormatarEquipamento(int code)
{
    const QList<Target> list = targets({code}, true);
    if (list.isEmpty())
        return false;
    // VerificaRegistros fills o.count. The report then refuses on a communication failure, refuses
    // when records exist, and otherwise asks the operator before emitting formatacaoLiberada.
    run(DeviceCommand::FormatarEquipamento, list, [](TKernel &k, int ti, Outcome &o) { return k.VerificaRegistros(ti, o.count); },
        [this](const Target &t, const Outcome &o, bool) {
            // Formatting erases the records: refused before the wizard opens.
            if (!o.ok) {
                core::fncMensagem(QStringLiteral("Não foi possível comunicar com o equipamento!\rOperação cancelada."),
                                  core::BoxKind::WarningOk);
            } else if (o.count > 0) {
                core::fncMensagem(QStringLiteral("Existem registros no equipamento!\rOperação cancelada."),
                                  core::BoxKind::WarningOk);
            } else if (core::fncMensagem(QStringLiteral("Estas configurações causam perda dos dados presentes no "
                                                        "equipamento\rDeseja realmente alterar estas configurações?"),
                                         core::BoxKind::WarningYesNoDefaultNo)
                       == core::BoxButton::Yes) {
                Q_EMIT formatacaoLiberada(t.code);
            }
        });
    return true;
}

// Any communication type other than USB backs up the cartridge whatever the item, including
// CarregarImagemUsb. With USB, CarregarImagemUsb restores through an open dialog and asks first,
// and any other item saves a USB backup.
CartridgeStep DeviceCommands::passoCartucho(int commType, DeviceCommand item)
{
    CartridgeStep s;
    if (commType != ComUsb) {
        s.operation = CartridgeStep::BackupCartucho;
        s.dialogCaption =
            Translate(QStringLiteral("Selecionando arquivo para salvar imagem do cartucho USB..."));
    } else if (item == DeviceCommand::CarregarImagemUsb) {
        s.operation = CartridgeStep::RestauraUsb;
        s.dialogCaption =
            Translate(QStringLiteral("Selecionando arquivo para carregar imagem para o USB..."));
        s.saveDialog = false;
        s.asksFirst = true;
    } else {
        s.operation = CartridgeStep::BackupUsb;
        s.dialogCaption =
            Translate(QStringLiteral("Selecionando arquivo para salvar imagem do USB..."));
    }
    return s;
}

bool DeviceCommands::confirmaCartucho(const CartridgeStep &step)
{
    // Only a step with asksFirst set, which passoCartucho sets just for RestauraUsb, shows the
    // question.
    if (!step.asksFirst)
        return true;
    return core::fncMensagem(
               QStringLiteral("Esta operação irá sobrescrever todos os dados contidos no cartucho.\rDeseja prosseguir?"),
               core::BoxKind::InfoYesNo)
           == core::BoxButton::Yes;
}

bool DeviceCommands::ImagemCartucho(int code, DeviceCommand item, const QString &arquivo)
{
    const QList<Target> list = targets({code}, false);
    // Refused for an unknown code or an empty file path; the step comes from the target's own
    // communication type.
    if (list.isEmpty() || arquivo.isEmpty())
        return false;
    const CartridgeStep step = passoCartucho(list.first().commType, item);
    // Copied at call time: a later setTransferWindow does not affect this job, and a null window
    // means none is shown.
    operations::TransferWindowControl *window = m_window;
    run(item, list,
        [step, arquivo, window, code](TKernel &k, int ti, Outcome &) {
            if (window)
                window->openFor(code);
            bool ok = false;
            switch (step.operation) {
            case CartridgeStep::BackupCartucho: ok = k.BackupCartucho(ti, arquivo); break;
            case CartridgeStep::BackupUsb: ok = k.BackupUsb(ti, arquivo); break;
            case CartridgeStep::RestauraUsb: ok = k.RestauraUsb(ti, arquivo); break;
            }
            // closeFor runs whatever the kernel call returned, so the window never stays open
            // after a failure.
            if (window)
                window->closeFor(code);
            return ok;
        },
        [this, step](const Target &, const Outcome &o, bool) {
            // Only a restore has its own texts and the extra incompatible-image message; both
            // backup kinds report with the same texts.
            if (step.operation == CartridgeStep::RestauraUsb) {
                Q_EMIT statusText(
                    o.ok ? Translate(QStringLiteral("Restauração USB executada com sucesso"))
                         : Translate(QStringLiteral("Falha durante restauração USB")));
                if (!o.ok && o.erro == ErroImagemIncompativel)
                    core::fncMensagem(QStringLiteral("Tamanho da imagem incompatível com a capacidade de memória do cartucho"),
                                      core::BoxKind::InfoOk);
            } else {
                Q_EMIT statusText(
                    o.ok ? Translate(QStringLiteral("Backup USB executado com sucesso"))
                         : Translate(QStringLiteral("Falha durante backup USB")));
            }
        });
    return true;
}

} // namespace q9::app
