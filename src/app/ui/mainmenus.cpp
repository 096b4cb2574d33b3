/*
 * Builds the main window's menu bar and the device menu, and turns each chosen item into a signal
 * for the window to handle. The bar is built once, in the constructor. The actions that setters
 * change later are kept in fields or in m_advancedOnly. The device menu is a single QMenu that
 * deviceMenu() clears and refills on every call, from the DeviceMenuState that the policy returns
 * for the focused device and the current selection. Callers should therefore not hold on to its
 * actions between calls. Items that carry a sub-choice (priority, controller) emit
 * commandRequested with their index; the other items emit -1.
 */
#include "app/ui/mainmenus.h"

#include "app/programcore.h"
#include "app/ui/deviceselection.h"
#include "device/deviceregistry.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace q9::app::ui {

namespace {

// The window behind this item comes later: hidden until it exists.
void addPending(QMenu *menu, const QString &caption)
{
    menu->addAction(caption)->setVisible(false);
}

} // namespace

// The bar is built before the device menu exists. The device menu is parented to the window, as
// this object is, so both go when the window is destroyed. The device menu stays empty until
// deviceMenu() fills it.
MainMenus::MainMenus(QMainWindow &window, ProgramCore &core, const DeviceMenuPolicy &policy,
                     const DeviceSelection &selection)
    : QObject(&window), m_core(core), m_policy(policy), m_selection(selection)
{
    buildMenuBar(window);
    m_deviceMenu = new QMenu(&window);
    m_deviceMenu->setObjectName(QStringLiteral("ppRelogio"));
}

void MainMenus::buildMenuBar(QMainWindow &window)
{
    // Menus are appended in call order, so the bar reads Arquivo, Cadastros, Gerenciadores, Saída
    // de Registros.
    QMenu *arquivo = window.menuBar()->addMenu(QStringLiteral("Arquivo"));
    QAction *opcoes = arquivo->addAction(QStringLiteral("Opções"));
    opcoes->setObjectName(QStringLiteral("mnOpcoes"));
    connect(opcoes, &QAction::triggered, this, &MainMenus::opcoesRequested);
    QAction *conexao = arquivo->addAction(QStringLiteral("Conexão com Banco"));
    conexao->setObjectName(QStringLiteral("mnConexaoBanco"));
    connect(conexao, &QAction::triggered, this, &MainMenus::conexaoBancoRequested);
    // Actions collected in m_advancedOnly start visible and stay so until setAdvancedMode(false)
    // hides them.
    m_advancedOnly << conexao;
    QMenu *coletar = arquivo->addMenu(QStringLiteral("Coletar registros"));
    QAction *todos = coletar->addAction(QStringLiteral("Coletar todos agora"));
    todos->setObjectName(QStringLiteral("mnColetarTodos"));
    connect(todos, &QAction::triggered, this, &MainMenus::coletarTodosRequested);
    // Kept in a field so setAgendarEnabled can toggle it after construction.
    m_agendar = coletar->addAction(QStringLiteral("Agendar coletas..."));
    m_agendar->setObjectName(QStringLiteral("mnAgendarColetas"));
    connect(m_agendar, &QAction::triggered, this, &MainMenus::agendarColetasRequested);
    QAction *firmware = arquivo->addAction(QStringLiteral("Firmware Upgrade"));
    firmware->setObjectName(QStringLiteral("mnFirmwareUpgrade"));
    connect(firmware, &QAction::triggered, this, &MainMenus::firmwareUpgradeRequested);
    m_advancedOnly << firmware;
    QAction *agendamento = arquivo->addMenu(QStringLiteral("Biometria"))->addAction(QStringLiteral("Agendamento"));
    agendamento->setObjectName(QStringLiteral("mnAgendamentoBiometria"));
    connect(agendamento, &QAction::triggered, this, &MainMenus::agendamentoBiometriaRequested);
    m_bloquear = arquivo->addAction(QStringLiteral("Bloquear Acesso"));
    m_bloquear->setObjectName(QStringLiteral("mnBloquear"));
    // Starts disabled; only setBloquearEnabled turns it on.
    m_bloquear->setEnabled(false);
    connect(m_bloquear, &QAction::triggered, this, &MainMenus::bloquearRequested);
    arquivo->addSeparator();
    m_fechar = arquivo->addAction(QStringLiteral("Fechar"));
    m_fechar->setObjectName(QStringLiteral("mnFechar"));
    // Starts disabled; only setFecharEnabled turns it on.
    m_fechar->setEnabled(false);
    connect(m_fechar, &QAction::triggered, this, &MainMenus::fecharRequested);

    QMenu *cadastros = window.menuBar()->addMenu(QStringLiteral("Cadastros"));
    QAction *empresas = cadastros->addAction(QStringLiteral("Empresas"));
    connect(empresas, &QAction::triggered, this, &MainMenus::empresasRequested);
    QAction *funcionarios = cadastros->addAction(QStringLiteral("Funcionários"));
    funcionarios->setObjectName(QStringLiteral("mnFuncionarios"));
    connect(funcionarios, &QAction::triggered, this, &MainMenus::funcionariosRequested);
    QAction *horarios = cadastros->addAction(QStringLiteral("Horários"));
    horarios->setObjectName(QStringLiteral("mnHorarios"));
    connect(horarios, &QAction::triggered, this, &MainMenus::horariosRequested);

    QMenu *gerenciadores = window.menuBar()->addMenu(QStringLiteral("Gerenciadores"));
    QAction *banco = gerenciadores->addAction(QStringLiteral("Banco de Dados"));
    banco->setObjectName(QStringLiteral("mnGerenciaBanco"));
    connect(banco, &QAction::triggered, this, &MainMenus::gerenciaBancoRequested);

    QMenu *saida = window.menuBar()->addMenu(QStringLiteral("Saída de Registros"));
    // Each call creates one item in Saída de Registros, gives it an object name and connects its
    // triggered signal to the argument-less member signal passed as a pointer.
    const auto item = [this, saida](const char *name, const QString &caption, void (MainMenus::*signal)()) {
        QAction *a = saida->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, signal);
    };
    item("mnEditorLayouts", QStringLiteral("Editor de Layouts"), &MainMenus::layoutsRequested);
    item("mnConfigSaida", QStringLiteral("Configurações de Saída"), &MainMenus::configuracoesSaidaRequested);
    item("mnExportarRegistros", QStringLiteral("Exportar registros do Banco"), &MainMenus::exportarRegistrosRequested);
    item("mnRelatorios", QStringLiteral("Relatórios"), &MainMenus::relatoriosRequested);
}

void MainMenus::setAdvancedMode(bool on)
{
    // std::as_const keeps the range-for from detaching the shared QList.
    for (QAction *a : std::as_const(m_advancedOnly))
        a->setVisible(on);
}

void MainMenus::setAgendarEnabled(bool on)
{
    m_agendar->setEnabled(on);
}

void MainMenus::setBloquearEnabled(bool on)
{
    m_bloquear->setEnabled(on);
}

void MainMenus::setFecharEnabled(bool on)
{
    m_fechar->setEnabled(on);
}

QMenu *MainMenus::deviceMenu()
{
    // Clearing first makes each call start from an empty menu, so items from an earlier selection
    // never pile up.
    m_deviceMenu->clear();
    // The registry is asked for on each call rather than stored. With no registry, or with no
    // record for the focused code (0 when nothing is selected), the menu is returned empty.
    const device::DeviceRegistry *registry = m_core.registry();
    const device::TThreadData *rec = registry ? registry->record(m_selection.focusedCode()) : nullptr;
    if (rec)
        buildDeviceMenu(m_policy.menu(DeviceFacts::from(*rec),
                                      SelectionFacts::from(*registry, m_selection.selectedCodes())));
    return m_deviceMenu;
}

void MainMenus::showDeviceMenu(const QPoint &globalPos)
{
    // Nothing pops up before setDevicesLoaded() has been called or while the selection is empty.
    // Even then, deviceMenu() can still return an empty menu when the focused code has no record.
    if (!m_devicesLoaded || m_selection.selectedCodes().isEmpty())
        return;
    deviceMenu()->popup(globalPos);
}

void MainMenus::addCommand(QMenu *menu, const DeviceMenuState &state, DeviceCommand command)
{
    // Hidden items are left out altogether; a visible item can still be disabled.
    const MenuItemState s = state.item(command);
    if (!s.visible)
        return;
    QAction *a = menu->addAction(s.caption);
    a->setEnabled(s.enabled);
    // The name is "pp" plus the enum's integer value: a command whose value is 7 gets "pp7".
    a->setObjectName(QStringLiteral("pp%1").arg(int(command)));
    // -1 as the tag means the command has no sub-choice. The command is captured by value, so each
    // action emits its own command.
    connect(a, &QAction::triggered, this, [this, command] { Q_EMIT commandRequested(command, -1); });
}

// Returns null for a hidden submenu, so the caller skips its children. A disabled submenu still
// receives its children but cannot be opened.
QMenu *MainMenus::addSubmenu(const DeviceMenuState &state, DeviceCommand command)
{
    const MenuItemState s = state.item(command);
    if (!s.visible)
        return nullptr;
    QMenu *m = m_deviceMenu->addMenu(s.caption);
    m->setEnabled(s.enabled);
    m->menuAction()->setObjectName(QStringLiteral("pp%1").arg(int(command)));
    return m;
}

void MainMenus::buildDeviceMenu(const DeviceMenuState &state)
{
    // The reduced menu emits novoEquipamentoRequested directly rather than going through
    // commandRequested.
    if (state.reduced) {
        // A selected device is collecting: only a new device may be added.
        const MenuItemState s = state.item(DeviceCommand::NovoEquipamento);
        if (s.visible) {
            QAction *a = m_deviceMenu->addAction(s.caption);
            a->setEnabled(s.enabled);
            connect(a, &QAction::triggered, this, &MainMenus::novoEquipamentoRequested);
        }
        return;
    }
    if (QMenu *prioridade = addSubmenu(state, DeviceCommand::Prioridade)) {
        // The tag is the position in state.priorities, so hidden entries leave gaps: if entry 1 is
        // hidden, the visible entries still emit 0 and 2.
        for (int p = 0; p < int(state.priorities.size()); ++p) {
            const MenuItemState &s = state.priorities[p];
            if (!s.visible)
                continue;
            QAction *a = prioridade->addAction(s.caption);
            a->setCheckable(true);
            a->setChecked(s.checked);
            a->setEnabled(s.enabled);
            // p is captured by value, so each checkable action reports its own priority index.
            connect(a, &QAction::triggered, this, [this, p] { Q_EMIT commandRequested(DeviceCommand::Prioridade, p); });
        }
    }
    addCommand(m_deviceMenu, state, DeviceCommand::ReceberInformacoes);
    if (QMenu *bip = addSubmenu(state, DeviceCommand::Bip)) {
        addCommand(bip, state, DeviceCommand::BipLiberado);
        addCommand(bip, state, DeviceCommand::BipNegado);
    }
    if (QMenu *dataHora = addSubmenu(state, DeviceCommand::DataHora)) {
        addCommand(dataHora, state, DeviceCommand::DataHoraConfiguravel);
        addCommand(dataHora, state, DeviceCommand::DataHoraAtual);
    }
    addCommand(m_deviceMenu, state, DeviceCommand::MensagensPadrao);
    addCommand(m_deviceMenu, state, DeviceCommand::Digitais);
    if (QMenu *setores = addSubmenu(state, DeviceCommand::SetoresDimensionaveis)) {
        addCommand(setores, state, DeviceCommand::Funcoes);
        addCommand(setores, state, DeviceCommand::Feriados);
        addCommand(setores, state, DeviceCommand::Acionamentos);
        addCommand(setores, state, DeviceCommand::ListaAcesso);
        addCommand(setores, state, DeviceCommand::MensagensEspecificas);
    }
    addCommand(m_deviceMenu, state, DeviceCommand::ListaUsuarios);
    addCommand(m_deviceMenu, state, DeviceCommand::RecuperarRegistros);
    addCommand(m_deviceMenu, state, DeviceCommand::ColetarRegistros);
    addCommand(m_deviceMenu, state, DeviceCommand::SalvarImagemUsb);
    addCommand(m_deviceMenu, state, DeviceCommand::CarregarImagemUsb);
    addCommand(m_deviceMenu, state, DeviceCommand::LiberarCatraca);
    addCommand(m_deviceMenu, state, DeviceCommand::FacilityCode);
    addCommand(m_deviceMenu, state, DeviceCommand::AcionarRele);
    if (QMenu *controladores = addSubmenu(state, DeviceCommand::Controladores)) {
        // As with priorities, the tag and the "ppControlador" name suffix are the controller's
        // position in state.controllers, and hidden positions are skipped without renumbering.
        for (int i = 0; i < int(state.controllers.size()); ++i) {
            const MenuItemState &s = state.controllers[size_t(i)];
            if (!s.visible)
                continue;
            QAction *a = controladores->addAction(s.caption);
            a->setEnabled(s.enabled);
            a->setObjectName(QStringLiteral("ppControlador%1").arg(i));
            connect(a, &QAction::triggered, this, [this, i] { Q_EMIT commandRequested(DeviceCommand::Controladores, i); });
        }
    }
    // The separator always appears in the full menu, even when every item after it is hidden.
    m_deviceMenu->addSeparator();
    addCommand(m_deviceMenu, state, DeviceCommand::Configuracao);
    if (QMenu *formatacao = addSubmenu(state, DeviceCommand::Formatacao)) {
        addCommand(formatacao, state, DeviceCommand::FormatarEquipamento);
        addCommand(formatacao, state, DeviceCommand::ReceberFormatacao);
    }
    addCommand(m_deviceMenu, state, DeviceCommand::Velocidade);
    addCommand(m_deviceMenu, state, DeviceCommand::Alterar);
    addCommand(m_deviceMenu, state, DeviceCommand::Conexao);
    addCommand(m_deviceMenu, state, DeviceCommand::ResultadoUltimaOperacao);
    addCommand(m_deviceMenu, state, DeviceCommand::Ativacao);
    addCommand(m_deviceMenu, state, DeviceCommand::Excluir);
}

} // namespace q9::app::ui
