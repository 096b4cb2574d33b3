#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace q9::db {
class TConnectionMonitor;
class TdmMain;
class TQ9Options;
}
namespace q9::i18n {
class TVQ9Idioma;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
class TProgressManager;
}
namespace q9::online {
class TVManagerOnline;
}
namespace q9::collection {
class CollectionService;
class TAgendaEvents;
class TAgendaEventsStore;
}
namespace q9::biometrics {
class BiometriaService;
}

namespace q9::app {

class AccessLock;

// The program's long-lived objects and the order in which they start and
// stop, shared by the desktop window and the headless service. Lives on the
// GUI (main) thread; device work goes to the operation pool.
class ProgramCore : public QObject
{
    Q_OBJECT
public:
    // Receives each start-up and shutdown step's text, untranslated (splash,
    // status bar or log).
    using StatusSink = std::function<void(const QString &text)>;
    static inline const QString kVersion = QStringLiteral("7.2.0.44");
    static inline const QString kReportRequest =
        QStringLiteral("Por favor, informe este problema ao suporte da Velmar.");

    explicit ProgramCore(QObject *parent = nullptr);
    ~ProgramCore() override;

    void setStatusSink(StatusSink sink) { m_status = std::move(sink); }
    // Receives (position, maximum) of a long start-up step (a schema upgrade).
    using ProgressSink = std::function<void(int pos, int max)>;
    void setProgressSink(ProgressSink sink) { m_progressSink = std::move(sink); }
    // The language engine's file; empty: looked up beside the program.
    void setLanguageEngine(const QString &path) { m_enginePath = path; }

    // "Verificando estrutura de diretórios...": folders and shipped files; a
    // failure is told in a box and the start goes on.
    void prepareDirectories();
    // "Carregando banco de dados..." and the engine's text. False when the
    // database is not open (the data module has said why).
    bool openDatabase(bool interactive);
    // Retries the first open (service mode waits for the database).
    bool retryOpenDatabase(bool interactive);
    // Kernel, options, language, progress manager, operation workers and the
    // device registry. False when a step failed: the error is logged and
    // shown in the unexpected-error box, and the program must end.
    bool startServices();
    // "Carregando Equipamentos ...": the device list and its channels.
    bool loadDevices();
    // The same, a few devices per turn of the event loop (a turn ends after
    // `stepMs`) so that windows keep answering while a large fleet loads;
    // `done` runs after the last one.
    void loadDevicesInSteps(int stepMs, std::function<void(bool ok)> done);
    bool devicesLoaded() const { return m_devicesLoaded; }
    // Re-reads the options (after the options dialog) and applies what the
    // core holds of them: no pending records on any channel, the collection
    // schedule, the biometric schedule and the biometric mode and level.
    void reloadOptions();

    // Database maintenance swaps the file: scheduled and running collections
    // stop, online requests are left to their devices, and every worker
    // closes its connection. False, with everything running again, when a
    // job did not end within `timeoutMs`.
    bool suspendDatabaseUsers(int timeoutMs = 60000);
    void resumeDatabaseUsers();

    // Producers first (channels, workers), the database last. Idempotent.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    db::TConnectionMonitor &monitor() { return *m_monitor; }
    db::TdmMain *dm() { return m_dm.get(); }
    db::TQ9Options *options() { return m_options.get(); }
    AccessLock *accessLock() const { return m_lock.get(); }
    kernel::TKernel *kernel() { return m_kernel.get(); }
    device::DeviceRegistry *registry() { return m_registry.get(); }
    operations::OperationPool *pool() { return m_pool.get(); }
    operations::TProgressManager *progress() { return m_progress.get(); }
    i18n::TVQ9Idioma *language() { return m_language.get(); }
    online::TVManagerOnline *online() { return m_online.get(); }
    collection::CollectionService *collections() { return m_collections.get(); }
    collection::TAgendaEvents *agenda() { return m_agenda.get(); }
    collection::TAgendaEventsStore *agendaStore() { return m_agendaStore.get(); }
    biometrics::BiometriaService *biometria() { return m_biometria.get(); }
    // The collection schedule follows the options ("Agendar coletas..." only
    // in scheduled mode).
    void loadSchedule();

    // "Firebird > 7076": the status bar's database panel.
    QString databaseDescription() const { return m_databaseDescription; }

Q_SIGNALS:
    // On the GUI thread, once per transition. Channels are already
    // disconnected (lost) or follow their devices' own flags again (recovered).
    void databaseLost();
    void databaseRecovered();

private:
    void status(const QString &text) const;
    // The steps of startServices; the error text of the first that failed.
    QString startSteps();
    // "Ocorreu um erro inesperado com a mensagem: " + error + the request to
    // report it, translated.
    static QString unexpectedErrorText(const QString &error);
    void onLost();
    void onRecovered();
    void loadLanguage();
    void startBiometrics();
    void loadBiometricSchedule();
    void applyBiometricOptions();

    StatusSink m_status;
    ProgressSink m_progressSink;
    std::unique_ptr<db::TConnectionMonitor> m_monitor;
    std::unique_ptr<db::TdmMain> m_dm;
    std::unique_ptr<db::TQ9Options> m_options;
    std::unique_ptr<AccessLock> m_lock;
    std::unique_ptr<i18n::TVQ9Idioma> m_language;
    std::unique_ptr<kernel::TKernel> m_kernel;
    std::unique_ptr<operations::TProgressManager> m_progress;
    std::unique_ptr<operations::OperationPool> m_pool;
    std::unique_ptr<device::DeviceRegistry> m_registry;
    std::unique_ptr<online::TVManagerOnline> m_online;
    std::unique_ptr<collection::CollectionService> m_collections;
    std::unique_ptr<collection::TAgendaEvents> m_agenda;
    std::unique_ptr<collection::TAgendaEventsStore> m_agendaStore;
    std::unique_ptr<biometrics::BiometriaService> m_biometria;
    QString m_databaseDescription;
    QString m_enginePath;
    bool m_devicesLoaded = false;
    bool m_shutDown = false;
};

} // namespace q9::app
