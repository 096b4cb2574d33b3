#pragma once

#include "device/tthreaddata.h"

#include <QList>
#include <QObject>
#include <map>
#include <optional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {

// Owns the device records of the program, keyed by device code, and their
// channels in the device library. Lives on the GUI thread: windows view the
// records, queued work names devices by code and other threads take
// snapshots. Questions go through fncMensagem.
class DeviceRegistry : public QObject
{
    Q_OBJECT
public:
    DeviceRegistry(db::TdmMain &dm, kernel::TKernel &kernel, QObject *parent = nullptr);
    ~DeviceRegistry() override;

    // code < 1: every device (devices gone from the database are dropped);
    // otherwise that device only. Each loaded device gets its channel anew
    // when it is active. False when a device could not be loaded.
    bool CarregaEquipamentos(int code = 0);
    // Reloads a record after a dialog changed its rows; the channel stays.
    bool reload(int code);

    QList<int> codes() const;                 // ordered by description
    bool contains(int code) const;
    const TThreadData *record(int code) const; // GUI thread only
    std::optional<TThreadData> snapshot(int code) const;
    // The device whose channel this is (RS-485 devices share one: the first).
    int codeForThreadIndex(int threadIndex) const;

    // Asks once (by the focused device's flag) and toggles every device.
    void AlternaAtivacao(const QList<int> &codes, int focused);
    void AlternaConexao(const QList<int> &codes, int focused);
    // Asks once; returns the devices deleted. A device whose channel cannot be
    // removed, or whose rows cannot all be deleted, stays as it was.
    QList<int> ExcluiEquipamentos(const QList<int> &codes);
    bool DefinePrioridade(const QList<int> &codes, int prioridade);
    // In-place rename (first 30 characters); the order follows the new name.
    db::ExecResult GravaDescricao(int code, const QString &descricao);
    // The last QuantidadeRegistros result, read on a worker, kept here.
    void setRecordCount(int code, int count);
    // The turnstile status the device last reported or accepted.
    void setTurnstileState(int code, const kernel::SStatusCatraca &status);
    // The records the device's last collection took ("Última Coleta").
    void setRunningTotal(int code, qint64 total);

    // Editing ("Alterar"): a GPRS device is announced to need a resynchronisation
    // before the dialog opens; after its OK the record and its channel are reloaded.
    void announceEdit(int code);
    bool afterEdit(int code);

    // Status events of the device library, passed on by the online manager.
    void setAlive(int code, bool alive);

    // Database lost: every channel stops using its line, stored flags stay.
    void disconnectAll();
    // Database back: each channel follows its device's own connected flag.
    void reconnectAll();
    bool databaseLost() const { return m_dbLost; }

    // Closes every channel (shutdown).
    void closeChannels();

Q_SIGNALS:
    void deviceChanged(int code);
    void devicesReloaded();
    void deviceRemoved(int code);

private:
    bool loadOne(int code);
    void openChannel(TThreadData &rec);
    bool configureChannel(TThreadData &rec);
    void closeChannel(TThreadData &rec);
    bool activate(TThreadData &rec);
    bool deactivate(TThreadData &rec);
    // Shows nothing (its transaction is open): the caller reports a failure.
    bool deleteDevice(TThreadData &rec);
    void sortCodes();
    void placeCode(int code);
    TThreadData *find(int code);

    db::TdmMain &m_dm;
    kernel::TKernel &m_kernel;
    std::map<int, TThreadData> m_records;
    QList<int> m_order;
    bool m_dbLost = false;
};

} // namespace q9::device
