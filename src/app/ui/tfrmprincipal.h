#pragma once

#include "app/devicemenupolicy.h"
#include "app/ui/deviceselection.h"
#include "devicesetup/deviceaccess.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
class QTextEdit;
class QTreeView;
class QGroupBox;
class QPushButton;
class QSplitter;
class QWidget;

namespace q9::core::ui {
class GuiNotifier;
}
namespace q9::db {
class TQ9OptionsEx;
}
namespace q9::db::ui {
class TfrmDBClosed;
}
namespace q9::operations {
class TransferWindowModel;
}
namespace q9::collection::ui {
class TfrmColetaMultipla;
}
namespace q9::records::ui {
class TfrmWizExportDBRegs;
}
namespace q9::reports::ui {
class TfrmRelatorio;
}

namespace q9::app {
class DeviceCommands;
class DeviceCopy;
class DeviceListModel;
class EventLog;
class GroupedListProxy;
class ProgramCore;
}

namespace q9::app::ui {

class DeviceDragDrop;
class MainMenus;
class TfrmLogin;
class TVelmarSystray;

// The program's main window: the grouped device list with its status
// images, the selected device's details, the event log, the status bar and
// the tray icon. Its menus (MainMenus) and drag and drop (DeviceDragDrop)
// are parts of their own; `executa` is the one entry point of device
// commands. It shows what the core decides; rules live in the core.
class TfrmPrincipal : public QMainWindow, public DeviceSelection
{
    Q_OBJECT
public:
    // The caption names the platform the program runs on.
    static inline const QString kCaption = QStringLiteral("Velmar Q9 - Versão %s");
    static QString caption();           // translated
    static QString untranslatedCaption();
    static constexpr int kStatusPanels = 5;
    // Device loading yields to the event loop after this long.
    static constexpr int kLoadStepMs = 30;

    TfrmPrincipal(ProgramCore &core, core::ui::GuiNotifier *notifier, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    // The second half of the start, once the event loop runs: placement,
    // devices and channels, then the window is enabled. `startHidden` for the
    // STARTUP and service arguments.
    void IniciaAdiado(bool startHidden);
    bool devicesLoaded() const { return m_devicesLoaded; }

    // "Fechar" / "Finalizar" / QUIT from another instance: really end.
    void mnFecharClick();
    // SIGTERM, another instance's QUIT: ends even while collections run
    // (they stop after the packet in hand).
    void encerra();
    // Brings the window forward (RAISE from a second launch): always shows it.
    void mostraJanela();
    void toggleHideShow();
    bool isShutDown() const { return m_shutDown; }

    // Multi-device rule: one device's result goes to panel 0.
    void setStatusText(const QString &text);
    QString statusText(int panel) const;
    // Device commands started and not yet reported.
    int pendingCommands() const;

    // The device menu for the current selection (rebuilt on every opening).
    QMenu *deviceMenu();
    // Runs a device-menu command for the current selection, through the policy.
    void executa(DeviceCommand command, int tag = -1);
    // Whether the policy allows `command` for the current selection.
    bool allowed(DeviceCommand command) const;
    QList<int> selectedCodes() const override;
    int focusedCode() const override;
    void selectCodes(const QList<int> &codes) override;

    // "Bloquear Acesso": the login window until the password is given.
    void bloqueiaAcesso();
    // "Opções" (menu, F8): the options dialog, then the options are applied again.
    void abreOpcoes();
    // The login window, made at the first lock (null before).
    TfrmLogin *login() const;

    EventLog &eventLog() { return *m_log; }
    DeviceMenuPolicy &policy() { return m_policy; }
    TVelmarSystray *tray() const { return m_tray; }

Q_SIGNALS:
    // The deferred start has loaded the devices and enabled the window.
    void devicesLoadedChanged();
    // After the shutdown sequence; the application then quits.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildInterface();
    void buildMenus();
    void buildStatusBar();
    void buildShortcuts();
    void applyOptions();
    // Whether the access lock lets anything but the login window through.
    bool unlocked() const;
    // Runs `fn` only while the program is not locked.
    template <typename F>
    auto whenUnlocked(F fn)
    {
        return [this, fn] {
            if (unlocked())
                fn();
        };
    }
    void mostraLogin();
    void abreLayoutPendente();
    void lockChanged(bool locked);
    // Deferred start: the login, or the question for a missing password.
    void loginInicial();
    // Window placement and the sizes of the left bar and the log panel.
    void restoreLayout();
    void saveLayout();
    // "Carregar Digitais": the matching store again, its lines in the event log.
    void carregaDigitais(QPushButton *button);
    // The matching store loaded again on a worker, its lines in the event log;
    // `after` runs once it is done.
    void recarregaDigitais(std::function<void()> after, bool onlyWithTemplates = false);
    void connectCollections();
    void availableCommands();
    void postShowChecks();
    void fimCarga(bool startHidden);
    void updateDetails();
    void refreshStatusImages();
    void onDatabaseLost();
    void onDatabaseRecovered();
    void shutdownSequence();
    void onDoubleClick();
    void excluiSelecionados();
    // "Coletar todos agora": every device that may be collected; names the others.
    void coletaTodos();
    void novoEquipamento();
    void abreConexaoBanco();
    void abreGerenciaBanco();
    void abreAgendaColetas();
    void abreAgendaBiometria();
    void abreEmpresas();
    void abreFirmwareUpgrade();
    devicesetup::DeviceAccess deviceAccess();
    void abreDigitais(int code); // "Digitais": the fingerprint maintenance window
    // The formatting wizard; `somenteVer` only receives the current format.
    void abreFormatacao(int code, bool somenteVer);
    void abreConfiguracao(int code);
    // "Saída de Registros": the layout editor (on `path` when given), the
    // output configurations and the export wizard (modeless, one at a time).
    void abreLayouts(const QString &path = {});
    void abreConfiguracoesSaida();
    void abreExportacao();
    void abreFuncionarios();
    void abreHorarios();
    // "Relatórios": the report wizard (modeless, one at a time).
    void abreRelatorios();
    void abreErro();
    void imagemCartucho(DeviceCommand item);

    ProgramCore &m_core;
    core::ui::GuiNotifier *m_notifier = nullptr;
    std::unique_ptr<EventLog> m_log;
    std::unique_ptr<DeviceListModel> m_model;
    std::unique_ptr<GroupedListProxy> m_proxy;
    std::unique_ptr<DeviceCommands> m_commands;
    std::unique_ptr<DeviceCopy> m_copy;
    // Holds m_copy: ends before it.
    std::unique_ptr<DeviceDragDrop> m_dragDrop;
    std::unique_ptr<operations::TransferWindowModel> m_transferWindow;
    std::unique_ptr<db::TQ9OptionsEx> m_optionsEx;
    DeviceMenuPolicy m_policy;
    MainMenus *m_menus = nullptr;

    QSplitter *m_mainSplit = nullptr;
    QSplitter *m_centreSplit = nullptr;
    QTabWidget *m_pages = nullptr;
    QTreeView *m_list = nullptr;
    QWidget *m_logPanel = nullptr;
    QTextEdit *m_logView = nullptr;
    QGroupBox *m_selected = nullptr;
    QLabel *m_commImage = nullptr;
    QLabel *m_lbEqpName = nullptr;
    QLabel *m_lbHost = nullptr;
    QLabel *m_lbModo = nullptr;
    QLabel *m_lbRegistros = nullptr;
    QLabel *m_lbSemCanal = nullptr;
    QGroupBox *m_ultimaColeta = nullptr;
    QLabel *m_lbUltColeta = nullptr;
    QGroupBox *m_dataBox = nullptr;
    QListWidget *m_lvData = nullptr;
    std::array<QLabel *, kStatusPanels> m_panels{};
    QPushButton *m_btnUsb = nullptr;
    TVelmarSystray *m_tray = nullptr;
    QPointer<db::ui::TfrmDBClosed> m_dbClosed;
    collection::ui::TfrmColetaMultipla *m_coleta = nullptr;
    QPointer<records::ui::TfrmWizExportDBRegs> m_exportacao;
    QPointer<TfrmLogin> m_login;
    QString m_pendingLayout;   // from the command line, opened once unlocked
    QPointer<reports::ui::TfrmRelatorio> m_relatorios;

    bool m_closeRequested = false;
    bool m_forceClose = false;
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_devicesLoaded = false;
    bool m_shown = true;
    bool m_postShowDone = false;
};

} // namespace q9::app::ui
