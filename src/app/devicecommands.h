#pragma once

#include "app/devicemenupolicy.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace q9::core {
class Clock;
}
namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
class TransferWindowControl;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::app {

class EventLog;

// What "Salvar imagem..." / "Carregar imagem..." do for a device: a device
// with a cartridge slot always backs its cartridge up; a USB cartridge is
// saved or restored.
struct CartridgeStep
{
    enum Operation { BackupCartucho, BackupUsb, RestauraUsb };
    Operation operation = BackupCartucho;
    QString dialogCaption; // translated caption of the file dialog
    bool saveDialog = true;
    bool asksFirst = false; // RestauraUsb overwrites the cartridge
};

// The device commands the main window runs itself ("Bip", "Data e Hora" →
// "Atual", "Receber Informações", "Recuperar registros", cartridge images).
// Each device's work runs on an operation worker under its channel's key;
// results come back on the GUI thread. One device: its result is a status
// text; several: one event-log line per device.
class DeviceCommands : public QObject
{
    Q_OBJECT
public:
    DeviceCommands(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool,
                   EventLog &log, const core::Clock &clock, QObject *parent = nullptr);

    // The collection mode option (2 = collect when records exist).
    void setModoColeta(std::function<int()> provider) { m_modoColeta = std::move(provider); }
    void setTransferWindow(operations::TransferWindowControl *window) { m_window = window; }

    // Every command returns false when nothing was started.
    bool Bip(const QList<int> &codes, bool liberado);
    bool DataHoraAtual(const QList<int> &codes);
    // Connected devices only.
    bool ReceberInformacoes(const QList<int> &codes);
    // Asks "Deseja realmente restaurar ..." first.
    bool RecuperarRegistros(const QList<int> &codes);

    // "Formatar equipamento" (connected devices): the device must answer and
    // hold no records, then the operator confirms; formatacaoLiberada follows.
    bool FormatarEquipamento(int code);

    // Which file dialog the window shows for the item (SalvarImagemUsb or
    // CarregarImagemUsb) and the device's communication type.
    static CartridgeStep passoCartucho(int commType, DeviceCommand item);
    // The question a restore asks before its file dialog; false = stop.
    static bool confirmaCartucho(const CartridgeStep &step);
    bool ImagemCartucho(int code, DeviceCommand item, const QString &arquivo);
    // "Desativar USB": releases the cartridge reader on a worker.
    bool DesativaUsb();

    int pending() const { return m_pending; }

Q_SIGNALS:
    void statusText(const QString &text); // status panel 0
    // "Receber Informações" found records and the collection mode asks to
    // collect them: the window clicks "Coletar Registros" for this device.
    void collectRequested(int code);
    // The formatting wizard may open for the device in "format" mode.
    void formatacaoLiberada(int code);
    void usbDesativado(bool ok);
    // Every device of a command has reported.
    void batchFinished(q9::app::DeviceCommand command);

private:
    struct Target
    {
        int code;
        int threadIndex;
        int commType;
        int number;
        QString description;
    };
    struct Outcome
    {
        bool ok = false;
        int erro = 0;
        int count = 0;
    };
    using Work = std::function<bool(kernel::TKernel &, int threadIndex, Outcome &)>;
    using Report = std::function<void(const Target &, const Outcome &, bool several)>;

    QList<Target> targets(const QList<int> &codes, bool connectedOnly) const;
    // Runs `work` for every target on its channel's worker, then `report` on
    // the GUI thread; the batch ends when every device reported.
    void run(DeviceCommand command, const QList<Target> &list, Work work, Report report);
    // The multi-device rule for one device's result text.
    void publish(const Target &t, const QString &text, bool several, bool prefixed = true);

    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    operations::OperationPool &m_pool;
    EventLog &m_log;
    const core::Clock &m_clock;
    std::function<int()> m_modoColeta;
    operations::TransferWindowControl *m_window = nullptr;
    int m_pending = 0;
};

} // namespace q9::app
