#pragma once

#include "biometrics/biometriascheduledtransfer.h"
#include "biometrics/retryfiles.h"
#include "biometrics/templatefiles.h"
#include "biometrics/templaterepository.h"
#include "device/tthreaddata.h"
#include "kernel/records.h"
#include "operations/deviceaccess.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace q9::core {
class Clock;
}
namespace q9::operations {
class TProgressManager;
}

namespace q9::biometrics {

// A fingerprint user of the device as the "Equipamento" tab lists him.
struct DeviceFingerprint
{
    kernel::SUsuarioBioEx user;
    QString Nome;
};

// The work behind "Manutenção de Digitais - [%s]" for one device: the
// database's templates by group, the device's fingerprint users, and send,
// receive, delete, backup, import and export. Device work runs on the
// device's operation worker, one step after the other; results and progress
// come back here as signals. Lives on the GUI thread and asks its questions
// here, never on a worker. A failed transfer leaves a retry row (KV39), its
// file and a scheduler entry two minutes on.
class FingerprintMaintenance : public QObject
{
    Q_OBJECT
public:
    // The longest user list the window asks the device for.
    static constexpr int kCapacidadeLista = 10000;
    // Above this many users a delete warns that it takes minutes.
    static constexpr int kAvisoDemora = 500;

    FingerprintMaintenance(operations::DeviceAccess access, int deviceCode, const core::Clock &clock,
                           RetryFiles files, ScheduleSink scheduler, QObject *parent = nullptr);
    ~FingerprintMaintenance() override;

    // Byte progress of the device's transfers (pgbrTemplate).
    void setProgressManager(operations::TProgressManager *manager);
    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }

    QString titulo() const;                 // translated and filled
    int tipoBiometria() const { return m_device.configuration.Biometria; }
    bool backupVisivel() const { return tipoBiometria() == 1; }
    bool ocupado() const { return m_ocupado; }
    // "Sem Empresa" (0), "Todos" (-1), then one per employer; names translated.
    QList<QPair<int, QString>> grupos();
    const QList<StoredTemplate> &banco() const { return m_banco; }
    const QList<DeviceFingerprint> &equipamento() const { return m_equipamento; }
    QString tituloEquipamento() const { return m_tituloEquipamento; }

    // After showing: the listing capacity of the device.
    void abre();
    void carregaGrupo(int empresa);
    void carregaEquipamento();
    // Rows of the lists; none selected asks whether to take them all (the
    // listed group's, when a group is selected).
    void envia(QList<int> rows, bool grupoSelecionado = false);
    void recebe(const QList<int> &rows);
    void apagaBanco(const QList<int> &rows);
    void apagaEquipamento(const QList<int> &rows);
    void backup();
    // Asks, then stops the running transfer after its current user.
    void cancela();
    void importa(const QString &folder);
    bool exporta(int row, const QString &path);

Q_SIGNALS:
    void status(const QString &shown);
    void progresso(int done, int total);   // overall (pgbrLongCmd)
    void bytes(int done, int total);       // of the current transfer (pgbrTemplate)
    void itemAtual(int row);               // the database row being sent
    void todosSelecionados();              // every listed template goes
    void bancoMudou();
    void equipamentoMudou();
    void tituloEquipamentoMudou(const QString &shown);
    void ocupadoMudou(bool ocupado);

private:
    struct Job;
    // Runs `work` on the device's worker, then `done` here.
    void executa(std::function<void(db::TdmMain &, Job &)> work, std::function<void(Job &)> done);
    void inicia();
    void termina();
    // The registrations not moved go to a retry row two minutes on.
    static void falhaDe(const QStringList &matriculas, int direction, Job &job, db::TdmMain &dm);
    // How a send or receive ended: cancelled, failed with registrations
    // still to move, or done.
    static void conclui(bool cancelled, const QStringList &pending, int direction, Job &job, db::TdmMain &dm);
    // The free space of a type-3 device, as the "Equipamento" tab shows it.
    static void espaco(Job &job);

    operations::DeviceAccess m_access;
    int m_code = 0;
    const core::Clock &m_clock;
    RetryFiles m_files;
    ScheduleSink m_scheduler;
    device::TThreadData m_device;
    QList<StoredTemplate> m_banco;
    QList<DeviceFingerprint> m_equipamento;
    QString m_tituloEquipamento;
    int m_grupo = -2; // none listed yet
    bool m_ocupado = false;
    std::chrono::milliseconds m_retryDelay{1000};
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Cleared on destruction, so a worker's late report goes nowhere.
    std::shared_ptr<std::atomic<FingerprintMaintenance *>> m_self;
    class ByteProgress;
    ByteProgress *m_byteProgress = nullptr;
    operations::TProgressManager *m_progressManager = nullptr;
};

} // namespace q9::biometrics
