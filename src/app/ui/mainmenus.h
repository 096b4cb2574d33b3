#pragma once

#include "app/devicemenupolicy.h"

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QPoint;

namespace q9::app {
class ProgramCore;
}

namespace q9::app::ui {

class DeviceSelection;

// The main window's menu bar and its device menu. What the device menu
// offers comes from DeviceMenuPolicy; what an item runs is the window's,
// reached through the signals.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    MainMenus(QMainWindow &window, ProgramCore &core, const DeviceMenuPolicy &policy,
              const DeviceSelection &selection);

    // The device menu for the current selection, rebuilt on every call.
    QMenu *deviceMenu();
    // Pops the device menu up once devices are loaded and one is selected.
    void showDeviceMenu(const QPoint &globalPos);

    void setDevicesLoaded() { m_devicesLoaded = true; }
    void setAdvancedMode(bool on);
    void setAgendarEnabled(bool on);
    void setFecharEnabled(bool on);
    // "Bloquear Acesso" needs a password to unlock with.
    void setBloquearEnabled(bool on);

Q_SIGNALS:
    void commandRequested(DeviceCommand command, int tag);
    void novoEquipamentoRequested();
    void coletarTodosRequested();
    void agendarColetasRequested();
    void agendamentoBiometriaRequested();
    void conexaoBancoRequested();
    void gerenciaBancoRequested();
    void empresasRequested();
    void layoutsRequested();
    void configuracoesSaidaRequested();
    void exportarRegistrosRequested();
    void relatoriosRequested();
    void funcionariosRequested();
    void horariosRequested();
    void firmwareUpgradeRequested();
    void fecharRequested();
    void opcoesRequested();
    void bloquearRequested();

private:
    void buildMenuBar(QMainWindow &window);
    void buildDeviceMenu(const DeviceMenuState &state);
    void addCommand(QMenu *menu, const DeviceMenuState &state, DeviceCommand command);
    QMenu *addSubmenu(const DeviceMenuState &state, DeviceCommand command);

    // Asked on every opening: the registry ends with the shutdown.
    ProgramCore &m_core;
    const DeviceMenuPolicy &m_policy;
    const DeviceSelection &m_selection;
    QMenu *m_deviceMenu = nullptr;
    QAction *m_fechar = nullptr;
    QAction *m_agendar = nullptr;
    QAction *m_bloquear = nullptr;
    QList<QAction *> m_advancedOnly;
    bool m_devicesLoaded = false;
};

} // namespace q9::app::ui
